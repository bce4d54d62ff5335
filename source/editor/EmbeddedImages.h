#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The bytes of the embedded resource whose original file name is exactly
    fileName (case-sensitive), searched in the resource table's order; null with
    a size of 0 when there is none.
*/
const char* findEmbeddedFile (const juce::String& fileName, int& sizeInBytes);

/**
    Decodes the embedded image whose original file name is fileName. Returns a
    null image when no resource has that file name or its bytes do not decode.
    Nothing is cached: every call decodes again, so callers keep the result.
*/
juce::Image loadEmbeddedImage (const juce::String& fileName);
