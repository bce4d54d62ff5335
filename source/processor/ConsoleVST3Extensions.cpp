#include "processor/ConsoleVST3Extensions.h"

#include "processor/GainReductionReporter.h"
#include "processor/VST3ChannelAdapter.h"

ConsoleVST3Extensions::ConsoleVST3Extensions (std::shared_ptr<MeterState> meters, const juce::AudioProcessor& processor)
    : meterState (std::move (meters)), plugin (processor)
{
}

ConsoleVST3Extensions::~ConsoleVST3Extensions() = default;

int32_t ConsoleVST3Extensions::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kNoInterface;

    if (GainReductionReporter::matches (iid, GainReductionReporter::gainReductionInfoId))
    {
        // Every query gets its own reporter; the host releases it when it is done.
        *obj = static_cast<Presonus::IGainReductionInfo*> (new GainReductionReporter (meterState));
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

int32_t ConsoleVST3Extensions::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kNoInterface;

    *obj = nullptr;

    if (! VST3ChannelAdapter::matches (iid, VST3ChannelAdapter::audioProcessorId))
        return Steinberg::kNoInterface;

    // The framework's VST3 component makes itself the plug-in's play head, and it is
    // the wrapper's IAudioProcessor: this is the one way to reach it from here. Under
    // any other wrapper the play head is something else and the wrapper answers alone.
    auto* wrapped = dynamic_cast<Steinberg::Vst::IAudioProcessor*> (plugin.getPlayHead());

    if (wrapped == nullptr)
        return Steinberg::kNoInterface;

    *obj = static_cast<Steinberg::Vst::IAudioProcessor*> (new VST3ChannelAdapter (*wrapped, plugin));
    return Steinberg::kResultOk;
}
