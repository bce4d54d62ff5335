/*
 * Builds the C tables an LV2 host reads to create and drive the plug-ins and the editor, and
 * forwards each C callback to the LV2Plugin or LV2EditorUI object behind the opaque handle.
 * pluginDescriptor hands out one table per channel count. Each table's instantiate creates an
 * LV2Plugin whose pointer becomes the host's handle; connect, activate, run, cleanup and the state
 * interface's save and restore all forward to it. uiDescriptor hands out the single editor table.
 * Its instantiate needs the instance-access and parent features, and its cleanup deletes the
 * LV2EditorUI while the HostDrivenMessages resource is held.
 */
#include "lv2/LV2Descriptors.h"

#include "lv2/LV2EditorUI.h"
#include "lv2/LV2Features.h"
#include "lv2/LV2Identity.h"
#include "lv2/LV2Plugin.h"
#include "processor/OrvaneChannelProcessor.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>

#include <cstring>
#include <memory>

namespace orvane::lv2
{
    namespace
    {
        LV2Plugin* pluginOf (LV2_Handle handle) { return static_cast<LV2Plugin*> (handle); }
        LV2EditorUI* uiOf (LV2UI_Handle handle) { return static_cast<LV2EditorUI*> (handle); }

        // Templated on the channel count so each table gets a plain function pointer with the
        // count fixed in it; the bundle path and descriptor arguments are unused.
        template <int numChannels>
        LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
        {
            // Written as a negated comparison so that a NaN rate is rejected along with zero and
            // negative ones; null tells the host that instantiation failed.
            if (! (sampleRate > 0.0))
                return nullptr;

            // Nothing may leave through the C interface: a host cannot catch it.
            try
            {
                return new LV2Plugin (numChannels, sampleRate, features);
            }
            catch (...)
            {
                return nullptr;
            }
        }

        const void* extensionData (const char* uri)
        {
            // Built on the first call and returned by address, so the pointer stays valid while
            // the module is loaded; the flags and features arguments are ignored.
            static const LV2_State_Interface state {
                [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                    const LV2_Feature* const*) { return pluginOf (instance)->save (store, handle); },
                [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                    const LV2_Feature* const*) { return pluginOf (instance)->restore (retrieve, handle); }
            };

            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return &state;

            return nullptr;
        }

        // A variable template, so descriptorFor<2> and descriptorFor<1> are two separate static
        // tables, each with its own URI and instantiate. Deactivate is empty, and the next
        // activate re-prepares the processor.
        template <int numChannels>
        const LV2_Descriptor descriptorFor {
            pluginUri (numChannels),
            instantiate<numChannels>,
            [] (LV2_Handle instance, uint32_t port, void* data) { pluginOf (instance)->connect (port, data); },
            [] (LV2_Handle instance) { pluginOf (instance)->activate(); },
            [] (LV2_Handle instance, uint32_t frames) { pluginOf (instance)->run (frames); },
            [] (LV2_Handle) {},
            [] (LV2_Handle instance) { delete pluginOf (instance); },
            extensionData
        };

        LV2UI_Handle instantiateUI (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                                    LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
        {
            // Instance access carries the handle instantiate returned, which is the LV2Plugin
            // pointer, so the editor works on the same processor; the parent feature is the host
            // window to embed in.
            auto* plugin = static_cast<LV2Plugin*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
            auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));

            // Without either feature, or without a place to return the widget, no editor can be
            // made, so the host gets null.
            if (plugin == nullptr || parent == nullptr || widget == nullptr)
                return nullptr;

            LV2EditorUI::HostInterface host;
            host.write = write;
            host.controller = controller;
            // Resize and touch stay null when the host does not offer them; LV2EditorUI checks for
            // null before each use.
            host.resize = static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize));
            host.touch = static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch));
            host.parentWindow = parent;

            // One editor per instance: a second interface would share, and delete, the first's.
            if (plugin->getProcessor().getActiveEditor() != nullptr)
                return nullptr;

            // The host's thread runs the messages from before the interface's window
            // exists until after it is gone.
            const juce::SharedResourcePointer<HostDrivenMessages> messages;
            // The local reference keeps HostDrivenMessages alive while the editor and its window
            // are built; after that, the UI's own member holds it.
            auto ui = std::make_unique<LV2EditorUI> (*plugin, host);

            // A null handle means the processor gave no editor, so the component never went to the
            // desktop; unique_ptr then deletes the half-built UI.
            if (ui->getWidget() == nullptr)
                return nullptr;

            *widget = ui->getWidget();
            // Ownership passes to the host, which hands the pointer back to cleanup for deletion.
            return ui.release();
        }

        const void* uiExtensionData (const char* uri)
        {
            // Returning 0 tells the host that the interface is still open.
            static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) {
                uiOf (handle)->idle();
                return 0;
            } };

            // The host calls this with the interface's own handle, so the stored feature handle
            // stays null and uiOf recovers the LV2EditorUI from the argument.
            static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
                                                  uiOf (handle)->hostResized (width, height);
                                                  return 0;
                                              } };

            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idle;

            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resize;

            return nullptr;
        }

        const LV2UI_Descriptor editorDescriptor {
            uiUri,
            instantiateUI,
            [] (LV2UI_Handle handle) {
                // Holds the messages resource through the deletion, so the host's thread still
                // drives messages while the editor tears down, even though the UI's own reference
                // goes with it.
                const juce::SharedResourcePointer<HostDrivenMessages> messages;
                delete uiOf (handle);
            },
            // The editor follows the processor's parameters itself.
            [] (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {},
            uiExtensionData
        };
    } // namespace

    // Returns the addresses of static tables, which live as long as the module is loaded.
    const LV2_Descriptor* pluginDescriptor (uint32_t index)
    {
        switch (index)
        {
            case 0: return &descriptorFor<2>;
            case 1: return &descriptorFor<1>;
            default: return nullptr;
        }
    }

    const LV2UI_Descriptor* uiDescriptor (uint32_t index)
    {
        return index == 0 ? &editorDescriptor : nullptr;
    }
} // namespace orvane::lv2
