#include "editor/Fonts.h"

#include "BinaryData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
    // Smallest height fittedFont shrinks to: below it the house font's small
    // capitals no longer read at all.
    constexpr float smallestFittedHeight = 6.0f;

    std::vector<FontFile> embeddedFontFiles()
    {
        std::vector<FontFile> files;

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            files.push_back ({ BinaryData::originalFilenames[i], data, static_cast<size_t> (juce::jmax (size, 0)) });
        }

        return files;
    }

    // The framework's font engine reads a charmap of the new face without checking
    // that the face opened, so bytes it cannot read (a damaged or wrong file) would
    // crash the editor. The same engine is asked first, on a face of our own.
    bool fontEngineCanRead (const void* data, size_t size)
    {
        FT_Library library = nullptr;

        if (FT_Init_FreeType (&library) != 0)
            return false;

        FT_Face face = nullptr;
        const auto opened = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (size), 0, &face) == 0;
        const auto readable = opened && face != nullptr && face->num_charmaps > 0;

        if (face != nullptr)
            FT_Done_Face (face);

        FT_Done_FreeType (library);
        return readable;
    }
} // namespace

TypefacePair loadTypefaces (const std::vector<FontFile>& files)
{
    TypefacePair pair;

    for (const auto& file : files)
    {
        const auto name = file.fileName.toLowerCase();

        if (! (name.endsWith (".otf") || name.endsWith (".ttf")))
            continue;

        juce::Typeface::Ptr typeface;

        if (file.data != nullptr && file.size > 0 && fontEngineCanRead (file.data, file.size))
            typeface = juce::Typeface::createSystemTypefaceFor (file.data, file.size);

        if (name.contains ("bold"))
            pair.bold = typeface;
        else
            pair.normal = typeface;
    }

    if (pair.bold == nullptr)
        pair.bold = pair.normal;

    if (pair.normal == nullptr)
        pair.normal = pair.bold;

    return pair;
}

juce::Typeface::Ptr metaProTypeface (bool bold)
{
    // Never destroyed: fonts made from them may outlive any editor, and the
    // framework's own typeface cache refers to them until the process ends.
    static auto* typefaces = new TypefacePair (loadTypefaces (embeddedFontFiles()));

    return bold ? typefaces->bold : typefaces->normal;
}

juce::Font cbcFont (float height, bool bold)
{
    if (auto typeface = metaProTypeface (bold))
        return juce::Font (typeface).withHeight (height);

    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

float singleLineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Font fittedFont (const juce::String& text, float maximumWidth, float height, bool bold)
{
    auto font = cbcFont (height, bold);
    const auto width = singleLineWidth (font, text);

    if (width > maximumWidth && width > 1.0f)
        font = cbcFont (juce::jmax (maximumWidth * height / width, smallestFittedHeight), bold);

    return font;
}
