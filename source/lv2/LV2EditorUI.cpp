/*
 * Shows the processor's editor as an embedded LV2 interface and carries its edits back to the
 * host. The constructor builds the editor, puts this component on the desktop inside the host's
 * window, and listens to each parameter that has a control port. parameterValueChanged writes the
 * editor's changes to the port and records them in lastWritten. parameterGestureChanged turns
 * gestures into host touches, and keeps a touch's end in pendingReleases until lastPortValueSeen
 * shows the written value or a second passes. The host's idle call dispatches messages, delivers
 * port changes and ends the touches that are due.
 */
#include "lv2/LV2EditorUI.h"

#include "lv2/LV2Plugin.h"
#include "processor/OrvaneChannelProcessor.h"

namespace orvane::lv2
{
    namespace
    {
        // How long an ended touch may wait for its value to reach the port.
        constexpr juce::uint32 releaseTimeoutMs = 1000;
    } // namespace

    LV2EditorUI::LV2EditorUI (LV2Plugin& pluginIn, const HostInterface& hostIn)
        : plugin (pluginIn), host (hostIn)
    {
        auto& processor = plugin.getProcessor();
        // The component owns the editor. When the processor returns null, the component stays off
        // the desktop and getWidget yields null.
        editor.reset (processor.createEditorIfNeeded());

        if (editor == nullptr)
            return;

        setOpaque (true);
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);

        // Style flags 0 give a plain window attached to the host's parent, without title bar or
        // border.
        addToDesktop (0, host.parentWindow);
        setVisible (true);

        // Only parameters with a port are listened to; portForParameter returns -1 for the others.
        for (auto* parameter : processor.getParameters())
            if (plugin.portForParameter (parameter->getParameterIndex()) >= 0)
                parameter->addListener (this);

        // Reports the editor's starting size to the host once the window exists.
        requestResize();
    }

    LV2EditorUI::~LV2EditorUI()
    {
        auto& processor = plugin.getProcessor();

        // The editor goes first, while this still listens: a control deleted in
        // mid-drag ends its gesture, and the host's touch with it.
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);

        // Nothing may stay touched once the editor is gone.
        for (const auto& [port, release] : pendingReleases)
            if (host.touch != nullptr && host.touch->touch != nullptr)
                host.touch->touch (host.touch->handle, static_cast<uint32_t> (port), false);

        removeFromDesktop();
    }

    void* LV2EditorUI::getWidget() const
    {
        return getWindowHandle();
    }

    void LV2EditorUI::idle()
    {
        // Order matters here: framework messages run first, then the port changes read by run()
        // reach the parameter listeners, then the touches whose values the ports now show are
        // ended.
        messages->dispatchPending();
        plugin.deliverHostChanges();
        releaseDeliveredTouches();
    }

    void LV2EditorUI::releaseDeliveredTouches()
    {
        const auto now = juce::Time::getMillisecondCounter();

        for (auto it = pendingReleases.begin(); it != pendingReleases.end();)
        {
            // A touch ends once the port shows the last value written, or once its deadline
            // passes. Example: a drag ends at 0.3 while the port still reads 0.25, so the touch
            // waits; after a block reads 0.3, the next idle releases it.
            if (plugin.lastPortValueSeen (it->first) == it->second.value || now >= it->second.deadlineMs)
            {
                if (host.touch != nullptr && host.touch->touch != nullptr)
                    host.touch->touch (host.touch->handle, static_cast<uint32_t> (it->first), false);

                // erase returns the following iterator, which keeps the loop valid while entries
                // are removed.
                it = pendingReleases.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    void LV2EditorUI::hostResized (int width, int height)
    {
        // While this is set, editor resizes reported to componentMovedOrResized are not sent back
        // to the host as a request.
        const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
        setSize (width, height);
    }

    void LV2EditorUI::resized()
    {
        // The editor keeps its own size and is only pinned to the top-left; the black fill covers
        // any extra area.
        if (editor != nullptr)
            editor->setTopLeftPosition (0, 0);
    }

    void LV2EditorUI::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
    }

    void LV2EditorUI::componentMovedOrResized (juce::Component&, bool, bool wasResized)
    {
        // A change in the editor's size is passed on to the host, except while the host itself is
        // resizing.
        if (wasResized && ! resizingForHost)
            requestResize();
    }

    void LV2EditorUI::requestResize()
    {
        if (editor == nullptr)
            return;

        // The editor's bounds in this component's coordinates, so any transform on the editor
        // counts toward the size requested.
        const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());

        if (host.resize != nullptr && host.resize->ui_resize != nullptr)
            host.resize->ui_resize (host.resize->handle, bounds.getWidth(), bounds.getHeight());

        // This component follows the editor's size even when the host offers no resize feature.
        setSize (bounds.getWidth(), bounds.getHeight());
    }

    void LV2EditorUI::parameterValueChanged (int parameterIndex, float newValue)
    {
        // Only the editor's own changes, made on the message thread, go to the
        // host; the audio thread's and the ports' own do not come back.
        if (! juce::MessageManager::existsAndIsCurrentThread() || LV2Plugin::isDeliveringHostChanges()
            || host.write == nullptr)
            return;

        const auto port = plugin.portForParameter (parameterIndex);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (plugin.getProcessor().getParameters()[parameterIndex]);

        if (port < 0 || parameter == nullptr)
            return;

        // Listeners get a normalised 0 to 1 value, while ports carry the parameter's plain value.
        const float value = parameter->convertFrom0to1 (newValue);
        // Remembered so that the end of the gesture can check whether this value has reached the
        // port.
        lastWritten[port] = value;
        // Protocol 0 is a plain float write to a control port, sizeof(float) bytes long.
        host.write (host.controller, static_cast<uint32_t> (port), sizeof (float), 0, &value);
    }

    void LV2EditorUI::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
    {
        const auto port = plugin.portForParameter (parameterIndex);

        if (port < 0 || host.touch == nullptr || host.touch->touch == nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
            return;

        if (gestureIsStarting)
        {
            // A touch still waiting for its value simply goes on.
            if (pendingReleases.erase (port) == 0)
                host.touch->touch (host.touch->handle, static_cast<uint32_t> (port), true);

            // A new gesture starts with no written value, so a gesture that ends without a change
            // releases the touch at once.
            lastWritten.erase (port);
            return;
        }

        const auto written = lastWritten.find (port);

        // The end waits only when a value was written and the port does not show it yet. Example:
        // written 0.7, port last seen 0.5, so the release is due one second later.
        if (written != lastWritten.end() && plugin.lastPortValueSeen (port) != written->second)
            pendingReleases[port] = { written->second, juce::Time::getMillisecondCounter() + releaseTimeoutMs };
        else
            host.touch->touch (host.touch->handle, static_cast<uint32_t> (port), false);
    }
} // namespace orvane::lv2
