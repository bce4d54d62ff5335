#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One font file offered to loadTypefaces: its file name and bytes. */
struct FontFile
{
    /** The original file name; ".otf" or ".ttf" marks a font, "bold" the bold weight. */
    juce::String fileName;

    /** The file's bytes. */
    const void* data = nullptr;

    /** Their count. */
    size_t size = 0;
};

/** The regular and the bold typeface of the house font. */
struct TypefacePair
{
    /** The regular weight, or null. */
    juce::Typeface::Ptr normal;

    /** The bold weight, or null. */
    juce::Typeface::Ptr bold;
};

/**
    Loads the house font from a list of files, in list order: every file whose
    name ends in ".otf" or ".ttf" (any case) becomes the bold weight when its name
    contains "bold" (any case) and the regular weight otherwise; a later file for
    the same weight replaces an earlier one, and a file that does not load leaves
    that weight empty. When only one weight loads, both use it.
*/
TypefacePair loadTypefaces (const std::vector<FontFile>& files);

/**
    The embedded house typeface of the given weight, loaded from the resources on
    the first call and kept for the life of the process; null when no font
    resource loads. Message thread only.
*/
juce::Typeface::Ptr metaProTypeface (bool bold);

/**
    The house font at this height: the embedded typeface of that weight (its own
    bold face, never a synthetic bold), or the framework's default sans-serif face
    with the bold style when the typeface is missing.
*/
juce::Font cbcFont (float height, bool bold);

/**
    cbcFont at this height, made proportionally smaller in a single step when the
    text laid out on one line would be wider than maximumWidth; never below 6 pixels.
*/
juce::Font fittedFont (const juce::String& text, float maximumWidth, float height, bool bold);

/** The width of text laid out as a single line in font: the bounding box of all
    its glyphs, whitespace included. */
float singleLineWidth (const juce::Font& font, const juce::String& text);
