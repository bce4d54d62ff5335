#include "processor/OrvaneChannelProcessor.h"

#include "dsp/ChannelTolerance.h"
#include "dsp/InputGuard.h"
#include "editor/OrvaneChannelEditor.h"
#include "presets/FactoryPresets.h"
#include "presets/HostPresets.h"
#include "processor/HostMeterUpdater.h"
#include "processor/ParameterLayout.h"
#include "processor/StateBlockParser.h"
#include "processor/StateRestorer.h"

#include <algorithm>

namespace
{
    const juce::Identifier stateType { "PARAMS" };
    const juce::Identifier compactViewProperty { "compactView" };
}

OrvaneChannelProcessor::OrvaneChannelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, orvane::createParameterLayout()),
      meterState (std::make_shared<MeterState>())
{
    const auto raw = [this] (const char* id) {
        auto* value = valueTreeState.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    namespace id = orvane::ParamIDs;
    params.inputGain = raw (id::inputGain);
    params.polarity = raw (id::polarity);
    params.outputGain = raw (id::outputGain);
    params.hpfFreq = raw (id::hpfFreq);
    params.eqOn = raw (id::eqOn);
    params.lfGain = raw (id::lfGain);
    params.lfFreqHi = raw (id::lfFreqHi);
    params.mfFreq = raw (id::mfFreq);
    params.mfGain = raw (id::mfGain);
    params.hfGain = raw (id::hfGain);
    params.hfFreqHi = raw (id::hfFreqHi);
    params.compOn = raw (id::compOn);
    params.compThresh = raw (id::compThresh);
    params.compRelease = raw (id::compRelease);
    params.compMakeup = raw (id::compMakeup);
    params.compScHpf = raw (id::compScHpf);
    params.compPreEq = raw (id::compPreEq);
    params.compLink = raw (id::compLink);
    params.bloomMode = raw (id::bloomMode);
    params.silkTexture = raw (id::silkTexture);
    params.tmtChannel = raw (id::tmtChannel);
    params.stWidth = raw (id::stWidth);
    params.monoMakerHz = raw (id::monoMakerHz);
    params.osRealtime = raw (id::osRealtime);
    params.osOffline = raw (id::osOffline);

    auto meter = orvane::createGainReductionMeterParameter();
    grMeterParameter = meter.get();
    addParameter (meter.release());

    vst3Extensions = std::make_unique<ConsoleVST3Extensions> (meterState, *this);
}

OrvaneChannelProcessor::~OrvaneChannelProcessor()
{
    // Hosts destroy instances from their own threads while the wrapper's message thread
    // keeps running the parameter state's timer.
    teardownLock.acquire();

    // First, so that nothing can hand out a reporter while the rest goes away.
    vst3Extensions.reset();
}

//==============================================================================
int OrvaneChannelProcessor::chooseOversamplingIndex (float osRealtime, float osOffline, bool nonRealtime) noexcept
{
    auto index = juce::roundToInt (osRealtime);

    if (nonRealtime)
    {
        // Offline choice 0 is "Same as Realtime"; 1..4 are Off, 2x, 4x, 8x.
        const auto offline = juce::roundToInt (osOffline);

        if (offline >= 1)
            index = offline - 1;
    }

    return std::clamp (index, 0, maximumOsIndex);
}

void OrvaneChannelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numChannels = std::max (getTotalNumOutputChannels(), 1);

    // Every block starts from silence: rates and coefficients set, states zeroed.
    filters.prepare (sampleRate, numChannels);
    equaliser.prepare (sampleRate, std::min (numChannels, ParametricEQ::maxChannels));
    compressor.prepare (sampleRate);
    silk.prepare (sampleRate, numChannels >= 2 ? 2 : 1, maximumExpectedSamplesPerBlock);
    stereo.prepare (sampleRate);
    MeterWriter::writePrepare (*meterState, sampleRate, getMainBusNumInputChannels());

    // The trims ramp over 20 ms; the channel trim starts at its channel's offset
    // rather than ramping to it, and the input and output trims with no ramp running.
    channelTrim.reset (sampleRate, gainRampSeconds);
    channelTrim.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (
        ChannelTolerance::computeTolerance (params.tmtChannel->load()).trimOffsetDb));
    inputGain.reset (sampleRate, gainRampSeconds);
    outputGain.reset (sampleRate, gainRampSeconds);

    // The oversampling the settings ask for, and its latency reported even when
    // unchanged: the host may have forgotten it across a re-preparation.
    selectOversampling();
    lastLatencySamples = currentSilkLatency();
    setLatencySamples (lastLatencySamples);

    // Blocks longer than this are split; the bypass delay holds the largest latency
    // with room to spare (the 8x oversampler delays by a few samples).
    preparedBlockSize = std::max (maximumExpectedSamplesPerBlock, 1);
    bypassDelay.setSize (std::max (numChannels, 2), bypassDelaySize);
    bypassDelay.clear();
    bypassDelayPosition = 0;
    bypassScratch.setSize (numChannels, preparedBlockSize);
}

void OrvaneChannelProcessor::releaseResources() {}

void OrvaneChannelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    InputGuard::sanitise (buffer);
    runBypassDelay (buffer, false);

    processInPieces (buffer);
}

void OrvaneChannelProcessor::processInPieces (juce::AudioBuffer<float>& buffer) noexcept
{
    // Some hosts (LV2 among them) send more samples than they announced; the
    // oversamplers and work buffers hold the announced size, so such a block is
    // processed as consecutive blocks of that size.
    const auto numSamples = buffer.getNumSamples();

    if (preparedBlockSize <= 0 || numSamples <= preparedBlockSize)
    {
        processChunk (buffer);
        return;
    }

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (preparedBlockSize, numSamples - start));
        processChunk (piece);
    }
}

void OrvaneChannelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    InputGuard::sanitise (buffer);

    // The chain keeps running on a copy, so that its filters and oversamplers are
    // warm when the host switches bypass off again and the switch is seamless.
    const auto numChannels = std::min (buffer.getNumChannels(), bypassScratch.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; numChannels > 0 && start < numSamples; start += bypassScratch.getNumSamples())
    {
        const auto n = std::min (bypassScratch.getNumSamples(), numSamples - start);

        for (int ch = 0; ch < numChannels; ++ch)
            bypassScratch.copyFrom (ch, 0, buffer, ch, start, n);

        juce::AudioBuffer<float> piece (bypassScratch.getArrayOfWritePointers(), numChannels, 0, n);
        processChunk (piece);
    }

    runBypassDelay (buffer, true);
}

void OrvaneChannelProcessor::runBypassDelay (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), bypassDelay.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    if (bypassDelay.getNumSamples() == 0 || numSamples == 0)
        return;

    // The ring is fed in both modes, so that switching bypass while playing neither
    // jumps in time nor plays stale samples.
    const auto latency = std::clamp (lastLatencySamples, 0, bypassDelaySize - 1);
    const auto mask = bypassDelaySize - 1;
    auto position = bypassDelayPosition;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        auto* ring = bypassDelay.getWritePointer (ch);
        position = bypassDelayPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            ring[position] = data[i];

            if (bypassed)
                data[i] = ring[(position - latency) & mask];

            position = (position + 1) & mask;
        }
    }

    bypassDelayPosition = position;
}

void OrvaneChannelProcessor::processChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    // Every parameter is read once, and every setting updated, before any audio is touched.
    updateParameters();

    const auto numChannels = buffer.getNumChannels();
    MeterWriter::writeChannelCount (*meterState, numChannels);
    inputLevels = MeterWriter::measure (buffer); // on the untouched input

    juce::dsp::AudioBlock<float> block (buffer);
    applySmoothedGain (block, inputGain, polaritySign);

    const bool eqOn = params.eqOn->load() > switchOnThreshold;
    const bool compOn = params.compOn->load() > switchOnThreshold;
    const bool compPreEq = params.compPreEq->load() > switchOnThreshold;

    filters.process (block); // skips itself while the high-pass filter is off

    // Equaliser and compressor in the chosen order; a section that is off is skipped.
    if (compPreEq)
    {
        if (compOn)
            compressor.process (block);
        if (eqOn)
            equaliser.process (block);
    }
    else
    {
        if (eqOn)
            equaliser.process (block);
        if (compOn)
            compressor.process (block);
    }

    runSilkStage (block);

    // The channel trim acts on the first two channels, which are all a block has.
    applySmoothedGain (block.getSubsetChannelBlock (0, std::min (block.getNumChannels(), size_t { 2 })), channelTrim, 1.0f);

    if (numChannels >= 2)
        stereo.process (block);

    applySmoothedGain (block, outputGain, 1.0f);

    // Meters, and the host's gain-reduction parameter.
    const MeterWriter::GainReduction gainReduction { compressor.getGainReductionDb(),
                                                     compressor.getGainReductionChannel0Db(),
                                                     compressor.getGainReductionChannel1Db() };
    writeMeters (buffer, compOn, gainReduction);
}

//==============================================================================
void OrvaneChannelProcessor::updateParameters() noexcept
{
    // Read in this order, each value once per block.
    const auto inputDb = params.inputGain->load();
    inputGain.setTargetValue (juce::Decibels::decibelsToGain (inputDb));

    const auto outputDb = params.outputGain->load();
    outputGain.setTargetValue (outputDb <= orvane::outputSilenceDb ? 0.0f : juce::Decibels::decibelsToGain (outputDb));

    polaritySign = params.polarity->load() > switchOnThreshold ? -1.0f : 1.0f;

    updateTolerance (params.tmtChannel->load());

    filters.setHighPass (params.hpfFreq->load());

    const bool lfFreqHi = params.lfFreqHi->load() > switchOnThreshold;
    const bool hfFreqHi = params.hfFreqHi->load() > switchOnThreshold;
    const auto mfGainDb = params.mfGain->load();
    const auto lfGainDb = params.lfGain->load();
    const auto hfGainDb = params.hfGain->load();
    const auto mfFreqHz = params.mfFreq->load();
    equaliser.update (EqSettings::fromParameters (lfFreqHi, hfFreqHi, mfGainDb, lfGainDb, hfGainDb, mfFreqHz));

    const auto thresholdDb = params.compThresh->load();
    const auto releaseMs = params.compRelease->load();
    const auto makeupDb = params.compMakeup->load();
    const bool link = params.compLink->load() > switchOnThreshold;
    const auto sideChainHz = params.compScHpf->load();
    compressor.setParameters (thresholdDb, releaseMs, makeupDb, link, sideChainHz);

    silk.setMode (juce::roundToInt (params.bloomMode->load()));
    silk.setAmount (params.silkTexture->load());

    if (selectOversampling())
    {
        lastLatencySamples = currentSilkLatency();
        setLatencySamples (lastLatencySamples);
    }

    const auto stWidth = params.stWidth->load();
    const auto monoMakerHz = params.monoMakerHz->load();
    stereo.update (stWidth, monoMakerHz);
}

bool OrvaneChannelProcessor::selectOversampling() noexcept
{
    const auto index = chooseOversamplingIndex (params.osRealtime->load(), params.osOffline->load(), isNonRealtime());

    // Selects and resets the oversampler for the index and recomputes the emphasis
    // filters and the latency.
    if (index != silk.getOsIndex())
        silk.applyOsIndex (index);

    return currentSilkLatency() != lastLatencySamples;
}

template <typename Smoothing>
void OrvaneChannelProcessor::applySmoothedGain (const juce::dsp::AudioBlock<float>& block,
                                                juce::SmoothedValue<float, Smoothing>& gain, float sign) noexcept
{
    const auto numChannels = static_cast<int> (block.getNumChannels());
    const auto numSamples = static_cast<int> (block.getNumSamples());

    if (numChannels == 0)
    {
        gain.skip (numSamples); // the ramp keeps time even without channels
        return;
    }

    if (! gain.isSmoothing())
    {
        // Without a ramp every sample gets the target: one multiplication per channel run.
        const auto g = gain.getTargetValue() * sign;

        if (g != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (block.getChannelPointer (static_cast<size_t> (ch)), g, numSamples);

        return;
    }

    // The smoother advances once per sample, not once per channel.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = gain.getNextValue() * sign;

        for (int ch = 0; ch < numChannels; ++ch)
            block.getChannelPointer (static_cast<size_t> (ch))[i] *= g;
    }
}

//==============================================================================
void OrvaneChannelProcessor::updateTolerance (float tmtChannel) noexcept
{
    const auto t = ChannelTolerance::computeTolerance (tmtChannel);

    equaliser.setTolerance ({ t.lfFreqMultiplier, t.mfFreqMultiplier, t.hfFreqMultiplier },
                            { t.lfGainMultiplier, t.mfGainMultiplier, t.hfGainMultiplier });
    compressor.setTolerance (t.thresholdOffsetDb, t.releaseMultiplier);
    channelTrim.setTargetValue (juce::Decibels::decibelsToGain (t.trimOffsetDb));
}

void OrvaneChannelProcessor::runSilkStage (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());

    // Before the first prepareToPlay the stage has no oversamplers and is skipped;
    // the Silk ring still advances with the audio.
    if (! silk.isPrepared())
    {
        MeterWriter::appendSilkRing (*meterState, nullptr, 0, numSamples);
        return;
    }

    silk.process (block);
    MeterWriter::appendSilkRing (*meterState, silk.getAddedSignal(), silk.getAddedSignalLength(), numSamples);
}

void OrvaneChannelProcessor::writeMeters (const juce::AudioBuffer<float>& buffer, bool compOn,
                                          const MeterWriter::GainReduction& gainReduction)
{
    const auto outputLevels = MeterWriter::measure (buffer);
    const auto grDb = MeterWriter::writeEndOfBlock (*meterState, compOn, gainReduction, inputLevels, outputLevels, buffer);

    // LV2 hosts read the reduction from the plug-in's output port, which the LV2
    // shell fills from the meter record; the meter parameter's notification (and
    // the lock it takes) is for the other formats' hosts.
    if (wrapperType != wrapperType_LV2)
        HostMeterUpdater::update (grMeterParameter, lastGrSent, grDb);
}

//==============================================================================
bool OrvaneChannelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

int32_t OrvaneChannelProcessor::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    if (vst3Extensions != nullptr)
        return vst3Extensions->queryIEditController (iid, obj);

    return juce::VST3ClientExtensions::queryIEditController (iid, obj);
}

int32_t OrvaneChannelProcessor::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    if (vst3Extensions != nullptr)
        return vst3Extensions->queryIAudioProcessor (iid, obj);

    return juce::VST3ClientExtensions::queryIAudioProcessor (iid, obj);
}

void OrvaneChannelProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    juce::AudioProcessor::setPlayHead (newPlayHead);

    if (newPlayHead == nullptr && vst3Extensions != nullptr)
        vst3Extensions->componentGone();
}

void OrvaneChannelProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    if (vst3Extensions != nullptr)
        vst3Extensions->setIComponentHandler (handler);
}

void OrvaneChannelProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    if (vst3Extensions != nullptr)
        vst3Extensions->setIHostApplication (host);
}

bool OrvaneChannelProcessor::getPluginHasMainInput() const
{
    return vst3Extensions != nullptr ? vst3Extensions->getPluginHasMainInput()
                                     : juce::VST3ClientExtensions::getPluginHasMainInput();
}

juce::AudioProcessorEditor* OrvaneChannelProcessor::createEditor()
{
    return new OrvaneChannelEditor (*this);
}

void OrvaneChannelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();
    state.setProperty (compactViewProperty, compactView, nullptr);

    juce::MemoryOutputStream stream (destData, true);
    state.writeToStream (stream);
}

void OrvaneChannelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = StateBlockParser::parse (data, static_cast<size_t> (sizeInBytes));

    if (! tree.isValid())
        return;

    // A preset from the host's own menu names its factory preset: applied the way
    // the toolbar applies it, and the editor's view stays as it is.
    const auto presetIndex = FactoryPresets::indexOf (tree.getProperty (HostPresets::factoryPresetProperty).toString());

    if (tree.hasProperty (HostPresets::factoryPresetProperty) && presetIndex >= 0)
    {
        FactoryPresets::apply (*this, valueTreeState, presetIndex);
    }
    else
    {
        compactView = static_cast<bool> (tree.getProperty (compactViewProperty, false));
        StateRestorer::replaceKeepingMissing (valueTreeState, tree);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneChannelProcessor();
}
