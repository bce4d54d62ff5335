#include "processor/DeferringComponentHandler.h"

#include "processor/VST3InterfaceId.h"

namespace orvane
{
    DeferringComponentHandler::~DeferringComponentHandler()
    {
        setHostHandler (nullptr);
    }

    void DeferringComponentHandler::setHostHandler (Steinberg::Vst::IComponentHandler* handler)
    {
        const juce::ScopedLock lock (hostLock);

        if (handler != nullptr)
            handler->addRef();

        if (host != nullptr)
            host->release();

        host = handler;
    }

    void DeferringComponentHandler::holdRestarts() noexcept
    {
        ++holds;
    }

    void DeferringComponentHandler::releaseRestarts()
    {
        if (--holds > 0 || pending.load() == 0)
            return;

        // The host's call is still on the stack: send once it has returned. The
        // message keeps this handler alive until then.
        addRef();
        const auto posted = juce::MessageManager::callAsync ([this] {
            sendPending();
            release();
        });

        // Without a message loop there is no later: the host hears of it now.
        if (! posted)
        {
            sendPending();
            release();
        }
    }

    void DeferringComponentHandler::sendPending()
    {
        // A host may let go of its handler on its own thread while a held restart
        // goes out on the message thread.
        const juce::ScopedLock lock (hostLock);
        const auto flags = pending.exchange (0);

        if (flags != 0 && host != nullptr)
            host->restartComponent (flags);
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::queryInterface (const Steinberg::TUID queriedId, void** obj)
    {
        if (obj == nullptr)
            return Steinberg::kNoInterface;

        if (vst3::matches (queriedId, vst3::componentHandlerId) || vst3::matches (queriedId, vst3::funknownId))
        {
            addRef();
            *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }

        // The host's further handler interfaces (context menus, dirty state, bus
        // activation) are the host's own objects.
        if (host != nullptr)
            return host->queryInterface (queriedId, obj);

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::beginEdit (Steinberg::Vst::ParamID id)
    {
        return host != nullptr ? host->beginEdit (id) : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized)
    {
        return host != nullptr ? host->performEdit (id, valueNormalized) : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::endEdit (Steinberg::Vst::ParamID id)
    {
        return host != nullptr ? host->endEdit (id) : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::restartComponent (Steinberg::int32 flags)
    {
        if (holds.load() > 0)
        {
            pending |= flags;
            return Steinberg::kResultOk;
        }

        return host != nullptr ? host->restartComponent (flags) : Steinberg::kResultFalse;
    }
} // namespace orvane
