#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace orvane::test
{
    /**
        A private X server (Xvfb) for the tests that need real windows, started on
        first use and stopped when the test process ends (or dies).

        Each test process starts its own server on a free display number of 100
        or more, so tests running in parallel never meet, and none of them takes
        display 0, where the framework looks when DISPLAY is not set. The process's DISPLAY is pointed at it
        before the framework opens its connection, which it does on the first window.
        A no-op X error handler is installed: Xlib's default one ends the process on
        harmless errors that arise without a window manager.
    */
    class VirtualDisplay
    {
    public:
        /** The display of this process, started if need be; check isRunning(). */
        static VirtualDisplay& get();

        /** True when the server is up and DISPLAY names it. */
        bool isRunning() const noexcept { return running; }

        /** Why the server could not be started. */
        const juce::String& getError() const noexcept { return error; }

        /** The screen's size in pixels. */
        static constexpr int screenWidth = 3300;
        static constexpr int screenHeight = 1900;

        ~VirtualDisplay();

    private:
        VirtualDisplay();

        // Starts Xvfb on this display; returns its process id, or -1 when the
        // number is taken or the server failed, and the number it reported.
        static int startServer (int displayNumber, std::string& reported);

        int serverPid = -1;
        bool running = false;
        juce::String error;
    };

    /** The pixels of this screen area as an opaque image (the whole screen when
        the area is empty), read straight from the X server. */
    juce::Image captureScreen (juce::Rectangle<int> area = {});

    /** Runs xdotool with these arguments and waits for it; returns its output, or
        an empty string when it failed. */
    juce::String xdotool (const juce::StringArray& arguments);

    /** Asks the X window to close as a window manager's close button would
        (WM_DELETE_WINDOW). */
    void requestClose (unsigned long window);

    /** The sizes of the nested X windows from this top-level window down to the
        innermost one, following the largest child at each level: for a plug-in
        editor, the host's windows and, last, the plug-in's own. */
    std::vector<juce::Rectangle<int>> windowChain (unsigned long window);

    /** Writes the image as host-pictures/<name>.png beside the test binary. */
    juce::File savePicture (const juce::Image& image, const juce::String& name);

    /** Runs the message loop on this thread for about this long. */
    void pumpMessageLoop (int milliseconds);
}
