#pragma once

#include "lv2/LV2MessageThread.h"
#include "lv2/LV2PortLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>

class OrvaneChannelProcessor;

namespace orvane::lv2
{
    /**
        One instance of the mono or the stereo LV2 plug-in: the processor behind
        the LV2 port and state interfaces.

        Ports and parameters. Each layout parameter is an input control port. A
        port's value is applied when it differs from the value this instance last
        saw on it, so a host that leaves its ports alone never overrides a change
        made elsewhere (the editor). The first block applies every port, so a
        host's initial values take effect at once.

        After a state is restored, what the next block does with the ports depends
        on where the state came from. A host restores the ports it saved along with
        a state this build wrote, so then every port applies again at the next block
        (the host's ports and the plug-in agree, whatever the host did to its ports
        around the restore); only ports a fresh instance has never seen are taken
        as they are. A state written before the plug-in had control ports holds
        the only record of the settings, and the host leaves the ports at their
        defaults: then the next block only takes note of the ports, and the state
        stands.

        A port value is applied on the audio thread without a lock or an
        allocation: the parameter's value and the processor's raw value are set
        directly, and the parameter's listeners (the editor, the parameter tree)
        hear of it later, from deliverHostChanges() on a thread that may block.
    */
    class LV2Plugin
    {
    public:
        /** Creates and prepares the processor for numChannels (1 or 2) at the rate,
            with the host's features (the URID map and the block-size options,
            each optional). */
        LV2Plugin (int numChannels, double sampleRate, const LV2_Feature* const* features);

        /** Releases the processor with the message thread held off. */
        ~LV2Plugin();

        /** Connects a port to the host's buffer; unknown ports are ignored. */
        void connect (uint32_t port, void* data) noexcept;

        /** Applies the controls the host has set and prepares the processing
            blocks afresh, before the host starts running. */
        void activate();

        /** Processes frames samples: applies changed control ports, runs the chain
            (or the bypass when the enable port is off) and writes the outputs. */
        void run (uint32_t frames) noexcept;

        /** Stores the processor's state block under the state key. */
        LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);

        /** Restores a block stored by save() or by earlier builds. */
        LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

        /** Tells the parameters' listeners about the port values run() applied since
            the last call, and brings the parameter tree up to date. Never call it
            on the audio thread. */
        void deliverHostChanges();

        /** True on a thread that is delivering port values to the parameters'
            listeners: the editor must not send those back to the host. */
        static bool isDeliveringHostChanges() noexcept;

        /** The processor, for the editor. */
        OrvaneChannelProcessor& getProcessor() noexcept { return *processor; }

        /** The port of a parameter (by its index among the processor's
            parameters), or -1 for one without a port. */
        int portForParameter (int parameterIndex) const noexcept;

        /** The value run() last found on a parameter's control port (NaN before
            the first block); read from any thread. */
        float lastPortValueSeen (int port) const noexcept;

    private:
        void applyControlPorts() noexcept;

        /** Whether every connected control port last held what its parameter now
            has. */
        bool portsAgreeWithParameters() const noexcept;

        /** The parameter state as its value tree's listener. */
        juce::ValueTree::Listener* parameterStateAsTreeListener() noexcept;
        void writeOutputPorts() noexcept;

        const juce::ScopedJuceInitialiser_GUI framework;
        juce::SharedResourcePointer<LV2MessageThread> messageThread;
        std::unique_ptr<OrvaneChannelProcessor> processor;
        const PortLayout layout;

        std::array<const float*, PortLayout::parameterCount> controlPorts {};
        std::array<float, PortLayout::parameterCount> lastSeen {};
        std::array<std::atomic<float>, PortLayout::parameterCount> lastSeenShared {};
        std::array<juce::RangedAudioParameter*, PortLayout::parameterCount> parameters {};
        std::array<std::atomic<float>*, PortLayout::parameterCount> rawValues {};
        std::array<std::atomic<bool>, PortLayout::parameterCount> undelivered {};
        /** What the next block does after a restore (see the class comment). */
        enum class AfterRestore
        {
            nothing,
            reapplyPorts,
            keepState
        };

        std::atomic<AfterRestore> afterRestore { AfterRestore::nothing };

        float* gainReductionPort = nullptr;
        float* latencyPort = nullptr;
        const float* enabledPort = nullptr;
        const float* freeWheelingPort = nullptr;
        std::array<const float*, 2> audioInputs {};
        std::array<float*, 2> audioOutputs {};

        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        const LV2_URID_Map* map = nullptr;
        LV2_URID atomString = 0, atomInt = 0, atomLong = 0, stateKey = 0, controlPortsKey = 0, programKey = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV2Plugin)
    };
} // namespace orvane::lv2
