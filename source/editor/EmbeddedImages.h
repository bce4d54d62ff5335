#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The bytes of the embedded resource whose original file name is exactly
    fileName (case-sensitive), searched in the resource table's order; null with
    a size of 0 when there is none.
*/
const char* findEmbeddedFile (const juce::String& fileName, int& sizeInBytes);

/**
    The embedded image whose original file name is fileName, decoded. Returns a
    null image when no resource has that file name or its bytes do not decode.

    Decoded images are shared through the framework's image cache: every editor
    of the process draws from the same pixels (the knob strips alone are some
    150 MB decoded), and an editor reopened while another is open, or soon after
    one closed, decodes nothing. The pixels must therefore never be written to.
*/
juce::Image loadEmbeddedImage (const juce::String& fileName);

/**
    Decodes these embedded images at once, one thread each, into the shared
    cache, and returns when all are there; loadEmbeddedImage then finds them.
    The threads only decode: the cache is filled on the calling thread (the
    message thread), as the cache wants.
    Decoding the editor's large images is what opening it mostly costs, and
    they decode independently.
*/
void preloadEmbeddedImages (const juce::StringArray& fileNames);
