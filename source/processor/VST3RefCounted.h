#pragma once

#include <juce_core/juce_core.h>

// The SDK's own headers do not build cleanly with our warning set.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>

namespace orvane::vst3
{
    /**
        A VST3 interface implemented by an object that counts its references the
        VST3 way and deletes itself on the last release: it starts with one
        reference, owned by whoever created it with new.

        The SDK's interfaces have no virtual destructor by design: they are never
        deleted through an interface pointer, only by release(), which reaches the
        full type through this class's virtual destructor.
    */
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
    template <typename Interface>
    class RefCounted : public Interface
    {
    public:
        /** Adds a reference; returns the new count. */
        Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32> (++referenceCount); }

        /** Drops a reference and deletes the object when it was the last; returns the
            count after the release. */
        Steinberg::uint32 PLUGIN_API release() override
        {
            const auto remaining = --referenceCount;

            if (remaining == 0)
                delete this;

            return static_cast<Steinberg::uint32> (remaining);
        }

    protected:
        RefCounted() = default;

        // Only release() may end the object's life.
        virtual ~RefCounted() = default;

    private:
        std::atomic<Steinberg::int32> referenceCount { 1 };
    };
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
} // namespace orvane::vst3
