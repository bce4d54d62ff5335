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

namespace
{
    // The key the framework's image cache files an image loaded from memory under.
    juce::int64 cacheKey (const char* data)
    {
        return static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (data));
    }
} // namespace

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
    // The threads only decode; the cache is filled here, on the calling thread:
    // adding to it starts the cache's purge timer, which is not safe from
    // several threads at once. The keys are the framework's own for images
    // loaded from memory (the data's address), so loadEmbeddedImage finds them.
    struct Job
    {
        const char* data = nullptr;
        int size = 0;
        juce::Image image;
    };

    std::vector<Job> jobs;

    for (const auto& name : fileNames)
    {
        Job job;
        job.data = findEmbeddedFile (name, job.size);

        if (job.data != nullptr && job.size > 0 && ! juce::ImageCache::getFromHashCode (cacheKey (job.data)).isValid())
            jobs.push_back (job);
    }

    std::vector<std::thread> decoders;

    for (auto& job : jobs)
        decoders.emplace_back ([&job] { job.image = juce::ImageFileFormat::loadFrom (job.data, static_cast<size_t> (job.size)); });

    for (auto& decoder : decoders)
        decoder.join();

    for (const auto& job : jobs)
        if (job.image.isValid())
            juce::ImageCache::addImageToCache (job.image, cacheKey (job.data));
}
