#include "editor/EmbeddedImages.h"

#include "BinaryData.h"

const char* findEmbeddedFile (const juce::String& fileName, int& sizeInBytes)
{
    sizeInBytes = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName == BinaryData::originalFilenames[i])
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], sizeInBytes);
    }

    return nullptr;
}

juce::Image loadEmbeddedImage (const juce::String& fileName)
{
    int size = 0;

    if (const auto* data = findEmbeddedFile (fileName, size); data != nullptr && size > 0)
        return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));

    return {};
}
