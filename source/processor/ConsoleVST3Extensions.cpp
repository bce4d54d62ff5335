#include "processor/ConsoleVST3Extensions.h"

#include "processor/GainReductionReporter.h"
#include "processor/VST3ChannelAdapter.h"
#include "processor/VST3ControllerAdapter.h"
#include "processor/VST3InterfaceId.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>
#include <utility>

namespace
{
    // The factory of the module this code is linked into: a host may have loaded
    // other plug-ins' modules, so the symbol is looked up in ours alone. Null
    // outside a VST3 module. The caller releases what it gets.
    Steinberg::IPluginFactory* ownPluginFactory()
    {
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&ownPluginFactory), &info) == 0 || info.dli_fname == nullptr)
            return nullptr;

        auto* module = dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);

        if (module == nullptr)
            return nullptr;

        using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();
        auto* symbol = dlsym (module, "GetPluginFactory");
        auto* factory = symbol != nullptr ? reinterpret_cast<GetFactory> (symbol)() : nullptr;
        dlclose (module);
        return factory;
    }
} // namespace

ConsoleVST3Extensions::ConsoleVST3Extensions (std::shared_ptr<MeterState> meters, const juce::AudioProcessor& processor)
    : meterState (std::move (meters)), plugin (processor)
{
}

ConsoleVST3Extensions::~ConsoleVST3Extensions()
{
    componentGone();
}

void ConsoleVST3Extensions::componentGone()
{
    // The framework's component still holds the processor here, so whatever this
    // release ends cannot end the processor with it.
    if (auto* adapter = std::exchange (controllerAdapter, nullptr))
        adapter->release();
}

int32_t ConsoleVST3Extensions::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kNoInterface;

    if (orvane::vst3::matches (iid, orvane::vst3::gainReductionInfoId))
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

    if (orvane::vst3::matches (iid, orvane::vst3::editControllerId))
        return queryEditController (obj);

    if (! orvane::vst3::matches (iid, orvane::vst3::audioProcessorId))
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

int32_t ConsoleVST3Extensions::queryEditController (void** obj)
{
    if (controllerAdapter != nullptr)
    {
        controllerAdapter->addRef();
        *obj = static_cast<Steinberg::Vst::IEditController*> (controllerAdapter);
        return Steinberg::kResultOk;
    }

    // Only inside the framework's VST3 wrapper, whose component is the play head.
    auto* component = dynamic_cast<Steinberg::Vst::IComponent*> (plugin.getPlayHead());
    Steinberg::TUID controllerClass {};

    if (component == nullptr || component->getControllerClassId (controllerClass) != Steinberg::kResultOk)
        return Steinberg::kNoInterface;

    auto* factory = ownPluginFactory();

    if (factory == nullptr)
        return Steinberg::kNoInterface;

    void* created = nullptr;
    const auto result = factory->createInstance (controllerClass, reinterpret_cast<const char*> (orvane::vst3::editControllerId.data()), &created);
    factory->release();

    if (result != Steinberg::kResultOk || created == nullptr)
        return Steinberg::kNoInterface;

    // A controller that is part of its component lives as long as the component:
    // hosts that take it from the component may hold it only through the component.
    auto* controller = static_cast<Steinberg::Vst::IEditController*> (created);
    controllerAdapter = new orvane::VST3ControllerAdapter (*controller);
    controller->release(); // the adapter holds its own reference

    controllerAdapter->addRef(); // the caller's
    *obj = static_cast<Steinberg::Vst::IEditController*> (controllerAdapter);
    return Steinberg::kResultOk;
}
