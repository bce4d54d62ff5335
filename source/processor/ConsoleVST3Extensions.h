#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/MeterState.h"

#include <memory>

namespace orvane
{
    class VST3ControllerAdapter;
}

/**
    The processor's VST3-specific answers: the edit controller hands out a
    GainReductionReporter to hosts that ask for Presonus::IGainReductionInfo; the
    component answers IAudioProcessor with a VST3ChannelAdapter in front of the
    wrapper's own, so that hosts passing wider buses than they agreed are still heard,
    and IEditController with a VST3ControllerAdapter in front of the wrapper's
    controller, so that no host hears of new values inside its own state calls.

    Holds a share of the meter record, so every reporter it creates can take its own.
*/
class ConsoleVST3Extensions : public juce::VST3ClientExtensions
{
public:
    /** Keeps a share of the processor's meter record; `processor` is the plug-in these
        answers are for and must outlive them. */
    ConsoleVST3Extensions (std::shared_ptr<MeterState> meters, const juce::AudioProcessor& processor);

    /** Releases its share of the meter record (reporters handed out keep theirs)
        and its reference on the controller adapter, if it still holds one. */
    ~ConsoleVST3Extensions() override;

    /** The framework's VST3 component is going (it takes itself away as the
        plug-in's play head): lets go of the controller adapter, which the component
        has held for its whole life, so that the host's references alone keep it. */
    void componentGone();

    /** For the IGainReductionInfo identifier: a new reporter with one reference,
        which the caller owns, and the success result. For any other identifier, a
        null identifier too: a null pointer and the no-interface result. */
    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;

    /** Asked on every query of the framework's VST3 component. When the plug-in
        runs inside the framework's VST3 wrapper: for the IAudioProcessor identifier,
        a new VST3ChannelAdapter; for the IEditController identifier, the component's
        VST3ControllerAdapter (made with the module's own controller on the first
        query, and the same one for every later query as long as the component
        lives, as a controller that is part of its component would be). Each
        comes with one reference, which the caller owns, and the success result.
        Otherwise a null pointer and the no-interface result, so that the wrapper
        answers itself. */
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;

private:
    std::shared_ptr<MeterState> meterState;
    const juce::AudioProcessor& plugin;

    // The component's controller adapter, with one reference of ours, or null.
    orvane::VST3ControllerAdapter* controllerAdapter = nullptr;
    int32_t queryEditController (void** obj);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConsoleVST3Extensions)
};
