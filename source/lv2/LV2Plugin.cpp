#include "lv2/LV2Plugin.h"

#include "lv2/LV2Features.h"
#include "lv2/LV2Identity.h"
#include "lv2/LV2Options.h"
#include "processor/HostMeterUpdater.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace orvane::lv2
{
    namespace
    {
        // Used when the host names no block size: longer blocks are processed in
        // pieces of this size, so any value works, and this one is common.
        constexpr int fallbackBlockSize = 4096;

        // The processing blocks hold work buffers of the prepared size (eight times
        // it in the oversampler): a host's much larger maximum is prepared as this
        // and its blocks processed in pieces, instead of taking memory it never
        // fills, or more than there is.
        constexpr int largestPreparedBlockSize = 16384;

        thread_local bool deliveringHostChanges = false;

        int blockSizeFrom (const LV2_Feature* const* features, const LV2_URID_Map* map)
        {
            if (map == nullptr)
                return fallbackBlockSize;

            const LV2Options options (static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options)), *map);

            for (const auto* key : { LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength })
                if (const auto size = options.integer (key); size.has_value() && *size > 0)
                    return static_cast<int> (std::min<int64_t> (*size, largestPreparedBlockSize));

            return fallbackBlockSize;
        }
    } // namespace

    LV2Plugin::LV2Plugin (int numChannels, double sampleRate, const LV2_Feature* const* features)
        : layout (numChannels)
    {
        map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));

        if (map != nullptr)
        {
            atomString = map->map (map->handle, LV2_ATOM__String);
            atomInt = map->map (map->handle, LV2_ATOM__Int);
            atomLong = map->map (map->handle, LV2_ATOM__Long);
            stateKey = map->map (map->handle, stateKeyUri);
            controlPortsKey = map->map (map->handle, controlPortsKeyUri);
            programKey = map->map (map->handle, programKeyUri);
        }

        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        processor = std::make_unique<OrvaneChannelProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (set);
        buses.outputBuses.add (set);
        processor->setBusesLayout (buses);

        const auto& all = processor->getParameters();

        for (size_t i = 0; i < PortLayout::parameterCount; ++i)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[static_cast<int> (i)]);
            jassert (parameter != nullptr);
            parameters[i] = parameter;
            rawValues[i] = processor->valueTreeState.getRawParameterValue (parameter->paramID);
            lastSeen[i] = std::numeric_limits<float>::quiet_NaN();
            lastSeenShared[i].store (lastSeen[i]);
        }

        const int blockSize = blockSizeFrom (features, map);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    LV2Plugin::~LV2Plugin()
    {
        processor.reset();
    }

    void LV2Plugin::connect (uint32_t port, void* data) noexcept
    {
        if (port < PortLayout::parameterCount)
        {
            controlPorts[port] = static_cast<const float*> (data);
            return;
        }

        switch (port)
        {
            case PortLayout::gainReduction: gainReductionPort = static_cast<float*> (data); return;
            case PortLayout::latency: latencyPort = static_cast<float*> (data); return;
            case PortLayout::enabled: enabledPort = static_cast<const float*> (data); return;
            case PortLayout::freeWheeling: freeWheelingPort = static_cast<const float*> (data); return;
            default: break;
        }

        for (int channel = 0; channel < layout.numChannels; ++channel)
        {
            if (port == layout.audioInput (channel))
                audioInputs[static_cast<size_t> (channel)] = static_cast<const float*> (data);
            else if (port == layout.audioOutput (channel))
                audioOutputs[static_cast<size_t> (channel)] = static_cast<float*> (data);
        }
    }

    void LV2Plugin::activate()
    {
        // Hosts set the controls before they activate: preparing with them in
        // place starts the channel trim and the oversampling where they belong,
        // instead of gliding there from the defaults during the first blocks.
        applyControlPorts();
        processor->prepareToPlay (processor->getSampleRate(), processor->getBlockSize());
    }

    void LV2Plugin::applyControlPorts() noexcept
    {
        const auto restored = afterRestore.exchange (AfterRestore::nothing);

        for (size_t i = 0; i < PortLayout::parameterCount; ++i)
        {
            if (controlPorts[i] == nullptr)
                continue;

            const float value = *controlPorts[i];

            // Not a number: no host means to send one.
            if (! std::isfinite (value))
                continue;

            const bool neverSeen = std::isnan (lastSeen[i]);
            const bool changed = value != lastSeen[i];
            lastSeen[i] = value;
            lastSeenShared[i].store (value, std::memory_order_relaxed);

            const bool apply = restored == AfterRestore::reapplyPorts ? ! neverSeen
                               : restored == AfterRestore::keepState  ? false
                                                                      : changed;

            if (! apply)
                continue;

            auto* parameter = parameters[i];
            const auto& range = parameter->getNormalisableRange();
            const float normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, value));

            parameter->setValue (normalised);
            rawValues[i]->store (parameter->convertFrom0to1 (normalised));
            undelivered[i].store (true);
        }
    }

    void LV2Plugin::run (uint32_t frames) noexcept
    {
        applyControlPorts();

        if (freeWheelingPort != nullptr)
            processor->setNonRealtime (*freeWheelingPort > 0.5f);

        const auto numSamples = static_cast<int> (frames);
        std::array<float*, 2> channels {};

        for (size_t c = 0; c < static_cast<size_t> (layout.numChannels); ++c)
        {
            if (audioOutputs[c] == nullptr)
                return;

            // Hosts may run in place: copying then only costs a move of nothing.
            if (audioInputs[c] == nullptr)
                juce::FloatVectorOperations::clear (audioOutputs[c], numSamples);
            else if (audioInputs[c] != audioOutputs[c])
                std::memmove (audioOutputs[c], audioInputs[c], frames * sizeof (float));

            channels[c] = audioOutputs[c];
        }

        if (numSamples > 0)
        {
            buffer.setDataToReferTo (channels.data(), layout.numChannels, numSamples);

            if (enabledPort != nullptr && *enabledPort < 0.5f)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
        }

        writeOutputPorts();
    }

    void LV2Plugin::writeOutputPorts() noexcept
    {
        if (latencyPort != nullptr)
            *latencyPort = static_cast<float> (processor->getLatencySamples());

        if (gainReductionPort != nullptr)
            *gainReductionPort = juce::jlimit (HostMeterUpdater::minimumDb, HostMeterUpdater::maximumDb,
                                               processor->meterState->grDb.load (std::memory_order_relaxed));
    }

    void LV2Plugin::deliverHostChanges()
    {
        const juce::ScopedValueSetter<bool> delivering (deliveringHostChanges, true);

        for (size_t i = 0; i < PortLayout::parameterCount; ++i)
        {
            if (! undelivered[i].exchange (false))
                continue;

            auto* parameter = parameters[i];

            // The parameter state keeps its tree in step through the parameter's
            // listeners, which see no change (the raw value is already new): the
            // tree is brought up to date here, so that a saved state holds it. The
            // parameter state itself must not hear of this write: run() may have
            // moved the value again meanwhile, and it would set the parameter back
            // to the value read here.
            auto child = processor->valueTreeState.state.getChildWithProperty ("id", parameter->paramID);

            if (child.isValid())
                child.setPropertyExcludingListener (parameterStateAsTreeListener(), "value", rawValues[i]->load(), nullptr);

            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }
    }

    juce::ValueTree::Listener* LV2Plugin::parameterStateAsTreeListener() noexcept
    {
        // The parameter state listens to its own tree through a private base; only a
        // C-style cast reaches that base.
        return (juce::ValueTree::Listener*) &processor->valueTreeState;
    }

    bool LV2Plugin::isDeliveringHostChanges() noexcept
    {
        return deliveringHostChanges;
    }

    bool LV2Plugin::portsAgreeWithParameters() const noexcept
    {
        for (size_t i = 0; i < PortLayout::parameterCount; ++i)
        {
            if (controlPorts[i] == nullptr)
                continue;

            // A port value as the parameter takes it (held to the range, snapped).
            const auto* parameter = parameters[i];
            const auto& range = parameter->getNormalisableRange();

            const auto seen = lastSeenShared[i].load (std::memory_order_relaxed);

            if (std::isnan (seen)
                || parameter->convertFrom0to1 (parameter->convertTo0to1 (juce::jlimit (range.start, range.end, seen))) != rawValues[i]->load())
                return false;
        }

        return true;
    }

    float LV2Plugin::lastPortValueSeen (int port) const noexcept
    {
        if (port < 0 || port >= static_cast<int> (PortLayout::parameterCount))
            return std::numeric_limits<float>::quiet_NaN();

        return lastSeenShared[static_cast<size_t> (port)].load (std::memory_order_relaxed);
    }

    int LV2Plugin::portForParameter (int parameterIndex) const noexcept
    {
        return parameterIndex >= 0 && parameterIndex < static_cast<int> (PortLayout::parameterCount) ? parameterIndex : -1;
    }

    LV2_State_Status LV2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        if (map == nullptr || store == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;

        deliverHostChanges();

        juce::MemoryBlock block;
        processor->getStateInformation (block);
        const auto text = block.toBase64Encoding();

        const auto flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

        // The mark that the host's ports may decide after a restore, only while they
        // hold what the plug-in runs with: after a session of the earlier builds,
        // the host's ports stay at their defaults while the state holds the
        // settings, and the settings must win again at the next load.
        // Between a restore and the next block, the state restored says it: a state
        // saved then must restore as the restored one did.
        const auto pending = afterRestore.load();
        const bool portsDecide = pending == AfterRestore::reapplyPorts
                                 || (pending == AfterRestore::nothing && portsAgreeWithParameters());

        if (portsDecide)
        {
            const int32_t withPorts = 1;
            const auto status = store (handle, controlPortsKey, &withPorts, sizeof (withPorts), atomInt, flags);

            if (status != LV2_STATE_SUCCESS)
                return status;
        }

        return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString, flags);
    }

    LV2_State_Status LV2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        if (map == nullptr || retrieve == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;

        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));

        if (data == nullptr)
        {
            // Earlier builds' hosts could store a program number instead; the
            // plug-in has one program, so there is nothing to restore.
            const bool programOnly = retrieve (handle, programKey, &size, &type, &flags) != nullptr
                                     && (type == atomInt || type == atomLong);
            return programOnly ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
        }

        if (type != atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        // The text is meant to end with its terminating zero; a host that dropped
        // it still gives the size.
        const auto length = size > 0 && data[size - 1] == '\0' ? size - 1 : size;
        juce::MemoryBlock block;

        if (! block.fromBase64Encoding (juce::String::fromUTF8 (data, static_cast<int> (length))))
            return LV2_STATE_ERR_UNKNOWN;

        // The tree first catches up with the ports, so that the state is restored
        // against what is playing.
        deliverHostChanges();
        const bool savedWithPorts = retrieve (handle, controlPortsKey, &size, &type, &flags) != nullptr;
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        afterRestore.store (savedWithPorts ? AfterRestore::reapplyPorts : AfterRestore::keepState);
        return LV2_STATE_SUCCESS;
    }
} // namespace orvane::lv2
