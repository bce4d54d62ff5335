#pragma once

#include "lv2/HostDrivenMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/ui/ui.h>

#include <map>
#include <memory>

namespace orvane::lv2
{
    class LV2Plugin;

    /**
        The editor as an LV2 X11 user interface, embedded in the window the host
        gives it.

        The editor works on the processor's parameters, as under every other host.
        Each change it makes is also written to the parameter's control port, so
        the host's own controls, automation lanes and saved values follow, and its
        change gestures become the host's touch notifications where the host
        offers them. Changes that came from the host's ports are not sent back.
        The host's interface thread runs the framework's messages while the editor
        is open; it calls idle() for that.
    */
    class LV2EditorUI : private juce::Component,
                        private juce::ComponentListener,
                        private juce::AudioProcessorParameter::Listener
    {
    public:
        /** What the host handed to the interface. resize and touch may be null. */
        struct HostInterface
        {
            LV2UI_Write_Function write = nullptr;
            LV2UI_Controller controller = nullptr;
            const LV2UI_Resize* resize = nullptr;
            const LV2UI_Touch* touch = nullptr;
            void* parentWindow = nullptr;
        };

        /** Creates the editor inside the host's parent window. */
        LV2EditorUI (LV2Plugin& plugin, const HostInterface& host);

        /** Closes the editor and gives the message loop back to the module's thread. */
        ~LV2EditorUI() override;

        /** The X11 window the host shows. */
        void* getWidget() const;

        /** The host's idle callback: runs the waiting messages and window events,
            hands port changes to the editor and ends delivered touches. */
        void idle();

        /** The host resizes the window. */
        void hostResized (int width, int height);

    private:
        void resized() override;
        void paint (juce::Graphics&) override;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

        /** Asks the host for the editor's size. */
        void requestResize();

        /** Ends the touches whose last value has reached the plug-in's port, or
            that have waited too long. */
        void releaseDeliveredTouches();

        /** A touch the editor has ended whose last value may not have reached
            the port yet: hosts that pass the interface's port writes to the
            plug-in later (with the next block) would otherwise see the value
            arrive after the touch ended. */
        struct PendingRelease
        {
            float value;
            juce::uint32 deadlineMs;
        };

        juce::SharedResourcePointer<HostDrivenMessages> messages;
        LV2Plugin& plugin;
        const HostInterface host;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool resizingForHost = false;
        std::map<int, float> lastWritten;
        std::map<int, PendingRelease> pendingReleases;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV2EditorUI)
    };
} // namespace orvane::lv2
