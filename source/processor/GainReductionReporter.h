#pragma once

#include <juce_core/juce_core.h>

// The SDK's own headers do not build cleanly with our warning set.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pslextensions/ipslgainreduction.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "dsp/MeterState.h"
#include "processor/VST3RefCounted.h"

#include <array>
#include <atomic>
#include <memory>

/**
    Answers a host's IGainReductionInfo queries with the compressor's current gain
    reduction.

    Hosts that draw a gain-reduction meter in their mixer ask the edit controller for
    this interface and then poll it from any thread they like. Each reporter holds its
    own share of the meter record, so it stays valid even when the host keeps it after
    the processor is gone. It is reference counted the VST3 way and deletes itself
    when the last reference is released; create it only with new.
*/
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
class GainReductionReporter : public orvane::vst3::RefCounted<Presonus::IGainReductionInfo>
{
public:
    /** Starts with one reference, owned by whoever created it. The meter record may
        be null; the reporter then reads 0. */
    explicit GainReductionReporter (std::shared_ptr<MeterState> meters);

    /** Hands out this object for FUnknown and IGainReductionInfo (adding a reference);
        anything else gets the no-interface result and a null pointer. */
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedId, void** obj) override;

    /** The current gain reduction as the host wants it: 0 or negative dB. */
    double PLUGIN_API getGainReductionValueInDb() override;

private:
    // Only release() may end the object's life.
    ~GainReductionReporter() override;

    std::shared_ptr<MeterState> meterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionReporter)
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
