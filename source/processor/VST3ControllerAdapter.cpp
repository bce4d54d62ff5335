#include "processor/VST3ControllerAdapter.h"

#include "processor/DeferringComponentHandler.h"
#include "processor/VST3InterfaceId.h"

namespace orvane
{
    namespace
    {
        // Holds the handler's restarts for one call into the wrapped controller.
        struct RestartHold
        {
            explicit RestartHold (DeferringComponentHandler& h) : handler (h) { handler.holdRestarts(); }
            ~RestartHold() { handler.releaseRestarts(); }
            DeferringComponentHandler& handler;
        };
    } // namespace

    VST3ControllerAdapter::VST3ControllerAdapter (Steinberg::Vst::IEditController& controller)
        : wrapped (controller), handler (new DeferringComponentHandler())
    {
        wrapped.addRef();
    }

    VST3ControllerAdapter::~VST3ControllerAdapter()
    {
        // A host that took this controller from the component may leave ending it
        // to the component: the framework's controller must still let go of the
        // processor it listens to.
        if (! terminated)
            wrapped.terminate();

        wrapped.release();
        handler->setHostHandler (nullptr);
        handler->release();
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::queryInterface (const Steinberg::TUID queriedId, void** obj)
    {
        if (obj == nullptr)
            return Steinberg::kNoInterface;

        if (vst3::matches (queriedId, vst3::editControllerId) || vst3::matches (queriedId, vst3::pluginBaseId)
            || vst3::matches (queriedId, vst3::funknownId))
        {
            addRef();
            *obj = static_cast<Steinberg::Vst::IEditController*> (this);
            return Steinberg::kResultOk;
        }

        return wrapped.queryInterface (queriedId, obj);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::initialize (Steinberg::FUnknown* context)
    {
        if (initialised && ! terminated)
            return Steinberg::kResultFalse;

        initialised = true;
        terminated = false;
        return wrapped.initialize (context);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::terminate()
    {
        if (terminated)
            return Steinberg::kResultOk;

        terminated = true;
        return wrapped.terminate();
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::setComponentState (Steinberg::IBStream* state)
    {
        const RestartHold hold (*handler);
        return wrapped.setComponentState (state);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::setState (Steinberg::IBStream* state)
    {
        const RestartHold hold (*handler);
        return wrapped.setState (state);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::getState (Steinberg::IBStream* state)
    {
        return wrapped.getState (state);
    }

    Steinberg::int32 PLUGIN_API VST3ControllerAdapter::getParameterCount()
    {
        return wrapped.getParameterCount();
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::getParameterInfo (Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info)
    {
        return wrapped.getParameterInfo (paramIndex, info);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::getParamStringByValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized,
                                                                                Steinberg::Vst::String128 string)
    {
        return wrapped.getParamStringByValue (id, valueNormalized, string);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                                                Steinberg::Vst::ParamValue& valueNormalized)
    {
        return wrapped.getParamValueByString (id, string, valueNormalized);
    }

    Steinberg::Vst::ParamValue PLUGIN_API VST3ControllerAdapter::normalizedParamToPlain (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized)
    {
        return wrapped.normalizedParamToPlain (id, valueNormalized);
    }

    Steinberg::Vst::ParamValue PLUGIN_API VST3ControllerAdapter::plainParamToNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue)
    {
        return wrapped.plainParamToNormalized (id, plainValue);
    }

    Steinberg::Vst::ParamValue PLUGIN_API VST3ControllerAdapter::getParamNormalized (Steinberg::Vst::ParamID id)
    {
        return wrapped.getParamNormalized (id);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        return wrapped.setParamNormalized (id, value);
    }

    Steinberg::tresult PLUGIN_API VST3ControllerAdapter::setComponentHandler (Steinberg::Vst::IComponentHandler* hostHandler)
    {
        // The framework's controller ignores the same handler set twice, and would
        // keep what it asked of the host's previous one.
        if (hostHandler != nullptr && handler->getHostHandler() != nullptr && handler->getHostHandler() != hostHandler)
            wrapped.setComponentHandler (nullptr);

        handler->setHostHandler (hostHandler);
        return wrapped.setComponentHandler (hostHandler != nullptr ? handler : nullptr);
    }

    Steinberg::IPlugView* PLUGIN_API VST3ControllerAdapter::createView (Steinberg::FIDString name)
    {
        return wrapped.createView (name);
    }
} // namespace orvane
