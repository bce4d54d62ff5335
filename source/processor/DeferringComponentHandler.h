#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's own headers do not build cleanly with our warning set.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "processor/VST3RefCounted.h"

namespace orvane
{
    /**
        The component handler the framework's edit controller talks to in place of
        the host's: everything goes straight to the host's handler, except a
        restartComponent that comes while a state call is held, which is sent on
        the message thread once the call has returned (the thread the framework's
        controller sends all its other restarts from).

        The framework's controller announces new values with restartComponent from
        inside setComponentState, while the host's state call is still running. A
        host that holds a lock for the whole of a state call and takes the same
        lock in restartComponent then waits for itself for ever: Ardour 7.3 does
        so when it loads a preset from its own menu. Sent afterwards, the host
        still hears of the change.

        Reference counted the VST3 way, starting at one; create it only with new.
    */
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
    class DeferringComponentHandler : public vst3::RefCounted<Steinberg::Vst::IComponentHandler>
    {
    public:
        DeferringComponentHandler() = default;

        /** The host's handler every call goes to (held with a reference), or null. */
        void setHostHandler (Steinberg::Vst::IComponentHandler* handler);

        /** The host's handler, or null. */
        Steinberg::Vst::IComponentHandler* getHostHandler() const;

        /** While at least one hold is taken, restartComponent only collects its flags. */
        void holdRestarts();

        /** Ends a hold; when the last one ends and flags were collected, sends them to
            the host on the message thread, after the current call has returned. */
        void releaseRestarts();

        /** The flags collected and not yet sent. */
        Steinberg::int32 pendingFlags() const;

        /** Sends the collected flags to the host now, if there are any. */
        void sendPending();

        /** IComponentHandler and FUnknown: this handler; anything else, the host's answer. */
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedId, void** obj) override;

        /** Forwarded. */
        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
        /** Forwarded. */
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
        /** Forwarded. */
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
        /** Forwarded, or collected while a hold is taken. */
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    private:
        // Only release() may end the object's life.
        ~DeferringComponentHandler() override;

        // Taken for a moment around each of these, never while calling the host.
        juce::CriticalSection stateLock;
        Steinberg::Vst::IComponentHandler* host = nullptr;
        int holds = 0;
        Steinberg::int32 pending = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeferringComponentHandler)
    };
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
} // namespace orvane
