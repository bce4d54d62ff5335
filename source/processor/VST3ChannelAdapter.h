#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's own headers do not build cleanly with our warning set.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "processor/VST3RefCounted.h"

/**
    An IAudioProcessor placed in front of the framework wrapper's own, which hands
    process() no more channels per bus than the layout agreed in setBusArrangements.

    Some hosts agree a layout and then keep handing over buses with the channel count
    the plug-in reported when it was first scanned: Ardour 7 on a mono track with
    strict I/O settles on mono in and mono out and still passes two-channel buses.
    The framework wrapper refuses any bus that does not match the agreed layout and
    outputs silence. This adapter passes the first channels of such a bus on, lets the
    plug-in process them in the agreed layout, and fills each surplus output channel
    with a copy of the last processed one. A host that passes the agreed channel
    counts goes straight through, and every other call is forwarded unchanged.

    It is reference counted the VST3 way, holds one reference on the wrapper's
    component for its whole life, and deletes itself on the last release; create it
    only with new. Interfaces other than IAudioProcessor are answered by the
    component itself, so the host still sees one object.
*/
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
class VST3ChannelAdapter : public orvane::vst3::RefCounted<Steinberg::Vst::IAudioProcessor>
{
public:
    /** Starts with one reference, owned by whoever created it, and takes one on the
        wrapped processor. `processor` is the plug-in whose main buses give the agreed
        channel counts; it must outlive the wrapped component. */
    VST3ChannelAdapter (Steinberg::Vst::IAudioProcessor& wrapped, const juce::AudioProcessor& processor);

    /** IAudioProcessor: this adapter (adding a reference). Anything else: the wrapped
        component's own answer. */
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedId, void** obj) override;

    /** Forwarded. */
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    /** Forwarded. */
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir,
                                                     Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override;
    /** Forwarded. */
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    /** Forwarded. */
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    /** Forwarded. */
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    /** Forwarded. */
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    /** Forwarded; main buses wider than the agreed layout are narrowed for the call and
        their surplus output channels filled afterwards. Allocates nothing. */
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    /** Forwarded. */
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

private:
    // Only release() may end the object's life.
    ~VST3ChannelAdapter() override;

    Steinberg::Vst::IAudioProcessor& wrapped;
    const juce::AudioProcessor& plugin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VST3ChannelAdapter)
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
