#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's own headers do not build cleanly with our warning set.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "processor/VST3RefCounted.h"

namespace orvane
{
    class DeferringComponentHandler;

    /**
        An IEditController placed in front of the framework's own, so that a host
        never hears of new values while it is still inside one of its own state
        calls.

        The framework's controller calls the host's restartComponent from inside
        setComponentState. Ardour 7.3 holds a lock for the whole of that call when
        it loads a preset from its own menu, takes the same lock in
        restartComponent, and waits for itself for ever. This adapter hands the
        framework's controller a DeferringComponentHandler in place of the host's
        handler, and holds its restarts for the length of setComponentState and
        setState: they reach the host on the message thread as soon as the call
        has returned. Every other call is forwarded unchanged.

        Hosts ask the plug-in's component for its controller before they create
        one from the controller class, and a host that has a controller from the
        component uses that one, so the component answers IEditController with
        this adapter. Interfaces other than IEditController and IPluginBase are
        answered by the framework's controller itself.

        Reference counted the VST3 way, starting at one; create it only with new.
    */
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
    class VST3ControllerAdapter : public vst3::RefCounted<Steinberg::Vst::IEditController>
    {
    public:
        /** Wraps `controller`, taking a reference on it. */
        explicit VST3ControllerAdapter (Steinberg::Vst::IEditController& controller);

        /** The handler the wrapped controller is given. */
        DeferringComponentHandler& getHandler() noexcept { return *handler; }

        /** IEditController, IPluginBase and FUnknown: this adapter. Anything else:
            the wrapped controller's own answer. */
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedId, void** obj) override;

        /** Forwarded, unless the controller is initialised already. */
        Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
        /** Forwarded, unless the controller is not initialised or ended already. */
        Steinberg::tresult PLUGIN_API terminate() override;

        /** Forwarded with the controller's restarts held until it has returned. */
        Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
        /** Forwarded with the controller's restarts held until it has returned. */
        Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
        /** Forwarded. */
        Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

        /** Forwarded. */
        Steinberg::int32 PLUGIN_API getParameterCount() override;
        /** Forwarded. */
        Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
        /** Forwarded. */
        Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized,
                                                             Steinberg::Vst::String128 string) override;
        /** Forwarded. */
        Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                             Steinberg::Vst::ParamValue& valueNormalized) override;
        /** Forwarded. */
        Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
        /** Forwarded. */
        Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue) override;
        /** Forwarded. */
        Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override;
        /** Forwarded. */
        Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;

        /** The host's handler goes behind the deferring one, which the wrapped
            controller gets (null stays null); a new host handler in place of another
            reaches the controller as a new handler, so it asks it afresh. */
        Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* hostHandler) override;

        /** Forwarded. */
        Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    private:
        // Only release() may end the object's life.
        ~VST3ControllerAdapter() override;

        Steinberg::Vst::IEditController& wrapped;
        DeferringComponentHandler* handler;
        bool initialised = false, terminated = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VST3ControllerAdapter)
    };
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
} // namespace orvane
