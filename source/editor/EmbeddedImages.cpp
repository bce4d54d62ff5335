#include "editor/EmbeddedImages.h"

#include "BinaryData.h"

#include <thread>
#include <vector>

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

    // The cache keys an image by the address and size of its bytes, which for an
    // embedded resource never change.
    if (const auto* data = findEmbeddedFile (fileName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

void preloadEmbeddedImages (const juce::StringArray& fileNames)
{
    std::vector<std::thread> decoders;

    for (const auto& name : fileNames)
        decoders.emplace_back ([name] { loadEmbeddedImage (name); });

    for (auto& decoder : decoders)
        decoder.join();
}
