#include "processor/VST3ChannelAdapter.h"

#include "processor/VST3InterfaceId.h"

#include <algorithm>
#include <cstring>

namespace
{
    // More buses than this and the call goes through untouched: this plug-in has one bus
    // each way, so a host passing more is doing something this adapter has no view on.
    constexpr int maxBusesNarrowed = 8;

    Steinberg::uint64 lowChannelMask (int channels) noexcept
    {
        return channels >= 64 ? ~Steinberg::uint64 {} : (Steinberg::uint64 { 1 } << channels) - 1;
    }

    template <typename Sample>
    void copyLastAgreedChannel (Sample** channels, int agreed, int total, Steinberg::int32 numSamples) noexcept
    {
        const auto* source = channels[agreed - 1];

        for (int c = agreed; c < total; ++c)
            if (channels[c] != nullptr && source != nullptr && channels[c] != source)
                std::copy (source, source + numSamples, channels[c]);
    }
} // namespace

VST3ChannelAdapter::VST3ChannelAdapter (Steinberg::Vst::IAudioProcessor& wrappedIn, const juce::AudioProcessor& processor)
    : wrapped (wrappedIn), plugin (processor)
{
    wrapped.addRef();
}

VST3ChannelAdapter::~VST3ChannelAdapter()
{
    wrapped.release();
}

Steinberg::tresult PLUGIN_API VST3ChannelAdapter::queryInterface (const Steinberg::TUID queriedId, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kNoInterface;

    if (orvane::vst3::matches (queriedId, orvane::vst3::audioProcessorId))
    {
        addRef();
        *obj = static_cast<Steinberg::Vst::IAudioProcessor*> (this);
        return Steinberg::kResultOk;
    }

    return wrapped.queryInterface (queriedId, obj);
}

Steinberg::tresult PLUGIN_API VST3ChannelAdapter::setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                                      Steinberg::int32 numIns,
                                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                                      Steinberg::int32 numOuts)
{
    return wrapped.setBusArrangements (inputs, numIns, outputs, numOuts);
}

Steinberg::tresult PLUGIN_API VST3ChannelAdapter::getBusArrangement (Steinberg::Vst::BusDirection dir,
                                                                     Steinberg::int32 index,
                                                                     Steinberg::Vst::SpeakerArrangement& arr)
{
    return wrapped.getBusArrangement (dir, index, arr);
}

Steinberg::tresult PLUGIN_API VST3ChannelAdapter::canProcessSampleSize (Steinberg::int32 symbolicSampleSize)
{
    return wrapped.canProcessSampleSize (symbolicSampleSize);
}

Steinberg::uint32 PLUGIN_API VST3ChannelAdapter::getLatencySamples()
{
    return wrapped.getLatencySamples();
}

Steinberg::tresult PLUGIN_API VST3ChannelAdapter::setupProcessing (Steinberg::Vst::ProcessSetup& setup)
{
    return wrapped.setupProcessing (setup);
}

Steinberg::tresult PLUGIN_API VST3ChannelAdapter::setProcessing (Steinberg::TBool state)
{
    return wrapped.setProcessing (state);
}

Steinberg::uint32 PLUGIN_API VST3ChannelAdapter::getTailSamples()
{
    return wrapped.getTailSamples();
}

Steinberg::tresult PLUGIN_API VST3ChannelAdapter::process (Steinberg::Vst::ProcessData& data)
{
    // The layout only changes while the plug-in is inactive, so reading it here races
    // with nothing.
    const auto agreedIn = plugin.getMainBusNumInputChannels();
    const auto agreedOut = plugin.getMainBusNumOutputChannels();

    const auto wider = [] (const Steinberg::Vst::AudioBusBuffers* buses, Steinberg::int32 count, int agreed) { return buses != nullptr && count > 0 && agreed > 0 && buses[0].numChannels > agreed; };

    const auto wideIn = wider (data.inputs, data.numInputs, agreedIn);
    const auto wideOut = wider (data.outputs, data.numOutputs, agreedOut);

    if ((! wideIn && ! wideOut) || data.numInputs > maxBusesNarrowed || data.numOutputs > maxBusesNarrowed)
        return wrapped.process (data);

    std::array<Steinberg::Vst::AudioBusBuffers, maxBusesNarrowed> inputs {}, outputs {};
    if (data.inputs != nullptr)
        std::copy (data.inputs, data.inputs + std::max (data.numInputs, Steinberg::int32 {}), inputs.begin());

    if (data.outputs != nullptr)
        std::copy (data.outputs, data.outputs + std::max (data.numOutputs, Steinberg::int32 {}), outputs.begin());

    if (wideIn)
    {
        inputs[0].numChannels = agreedIn;
        inputs[0].silenceFlags &= lowChannelMask (agreedIn);
    }

    if (wideOut)
        outputs[0].numChannels = agreedOut;

    auto narrowed = data;
    narrowed.inputs = data.inputs != nullptr ? inputs.data() : nullptr;
    narrowed.outputs = data.outputs != nullptr ? outputs.data() : nullptr;

    const auto result = wrapped.process (narrowed);

    for (Steinberg::int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
        data.outputs[bus].silenceFlags = outputs[(size_t) bus].silenceFlags;

    if (wideOut && data.numSamples > 0)
    {
        auto& host = data.outputs[0];
        const auto lastAgreedIsSilent = (host.silenceFlags >> (agreedOut - 1)) & 1u;

        if (data.symbolicSampleSize == Steinberg::Vst::kSample64)
        {
            if (host.channelBuffers64 != nullptr)
                copyLastAgreedChannel (host.channelBuffers64, agreedOut, host.numChannels, data.numSamples);
        }
        else if (host.channelBuffers32 != nullptr)
        {
            copyLastAgreedChannel (host.channelBuffers32, agreedOut, host.numChannels, data.numSamples);
        }

        if (lastAgreedIsSilent != 0)
            host.silenceFlags |= lowChannelMask (host.numChannels) & ~lowChannelMask (agreedOut);
        else
            host.silenceFlags &= lowChannelMask (agreedOut);
    }

    return result;
}
