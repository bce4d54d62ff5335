#pragma once

#include "processor/OrvaneChannelProcessor.h"

namespace orvane::test
{
    /** The one processor a fuzz target feeds, with the framework initialised around
        it. Created on first use and never destroyed: at exit the framework's shutdown
        would otherwise run after its own statics are gone, and crash. It is one
        allocation, held by a pointer that every call reads, so that leak checkers see
        it as reachable rather than lost. */
    inline OrvaneChannelProcessor& fuzzProcessor()
    {
        struct Host
        {
            juce::ScopedJuceInitialiser_GUI framework;
            OrvaneChannelProcessor instance;
        };

        static auto* host = new Host();
        return host->instance;
    }
}
