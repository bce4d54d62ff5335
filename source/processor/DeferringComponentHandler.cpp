#include "processor/DeferringComponentHandler.h"

#include "processor/VST3InterfaceId.h"

namespace orvane
{
    namespace
    {
        // A reference on the host's handler for the length of one call into it, so
        // that the host can let go of it on another thread meanwhile.
        struct HostCall
        {
            explicit HostCall (Steinberg::Vst::IComponentHandler* h) : handler (h)
            {
                if (handler != nullptr)
                    handler->addRef();
            }

            ~HostCall()
            {
                if (handler != nullptr)
                    handler->release();
            }

            Steinberg::Vst::IComponentHandler* const handler;
            JUCE_DECLARE_NON_COPYABLE (HostCall)
        };
    } // namespace

    DeferringComponentHandler::~DeferringComponentHandler()
    {
        setHostHandler (nullptr);
    }

    void DeferringComponentHandler::setHostHandler (Steinberg::Vst::IComponentHandler* handler)
    {
        if (handler != nullptr)
            handler->addRef();

        Steinberg::Vst::IComponentHandler* previous = nullptr;

        {
            const juce::ScopedLock lock (stateLock);
            previous = host;
            host = handler;
        }

        if (previous != nullptr)
            previous->release();
    }

    Steinberg::Vst::IComponentHandler* DeferringComponentHandler::getHostHandler() const
    {
        const juce::ScopedLock lock (stateLock);
        return host;
    }

    void DeferringComponentHandler::holdRestarts()
    {
        const juce::ScopedLock lock (stateLock);
        ++holds;
    }

    void DeferringComponentHandler::releaseRestarts()
    {
        {
            const juce::ScopedLock lock (stateLock);

            if (--holds > 0 || pending == 0)
                return;
        }

        // The host's call is still on the stack: the flags go out on the message
        // thread, as every other restart of the framework's controller does. The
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

    Steinberg::int32 DeferringComponentHandler::pendingFlags() const
    {
        const juce::ScopedLock lock (stateLock);
        return pending;
    }

    void DeferringComponentHandler::sendPending()
    {
        Steinberg::int32 flags = 0;
        Steinberg::Vst::IComponentHandler* target = nullptr;

        {
            const juce::ScopedLock lock (stateLock);

            // Restarts that came while a new hold was taken wait for that hold.
            if (holds > 0)
                return;

            flags = pending;
            pending = 0;
            target = host;
        }

        const HostCall call (target);

        if (flags != 0 && target != nullptr)
            target->restartComponent (flags);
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
        const HostCall call (getHostHandler());

        if (call.handler != nullptr)
            return call.handler->queryInterface (queriedId, obj);

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::beginEdit (Steinberg::Vst::ParamID id)
    {
        const HostCall call (getHostHandler());
        return call.handler != nullptr ? call.handler->beginEdit (id) : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized)
    {
        const HostCall call (getHostHandler());
        return call.handler != nullptr ? call.handler->performEdit (id, valueNormalized) : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::endEdit (Steinberg::Vst::ParamID id)
    {
        const HostCall call (getHostHandler());
        return call.handler != nullptr ? call.handler->endEdit (id) : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API DeferringComponentHandler::restartComponent (Steinberg::int32 flags)
    {
        Steinberg::Vst::IComponentHandler* target = nullptr;

        {
            // The framework's controller may restart from its own message thread
            // while the host's thread holds or releases: one lock keeps a restart
            // from slipping between the check and the collection.
            const juce::ScopedLock lock (stateLock);

            if (holds > 0)
            {
                pending |= flags;
                return Steinberg::kResultOk;
            }

            target = host;
        }

        const HostCall call (target);
        return target != nullptr ? target->restartComponent (flags) : Steinberg::kResultFalse;
    }
} // namespace orvane
