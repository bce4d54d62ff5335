/*
 * Starts a private Xvfb server for the test process and drives it through Xlib and xdotool.
 * VirtualDisplay::get builds one instance on first call. Its constructor tries display numbers
 * until startServer gets a number back from Xvfb, then points DISPLAY at that server and creates
 * the window-protocol atoms; the destructor stops the server. captureScreen, requestClose and
 * windowChain each open their own connection through DISPLAY and close it before returning, so
 * they reach this server only after get() has run. The remaining helpers run xdotool as a child
 * process, write PNGs beside the test binary and step the framework's message loop.
 */
#include "host/VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
    // The framework's own step of its message loop (Linux).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace orvane::test
{
    namespace
    {
        // Returning 0 lets Xlib carry on after the error; the constructor installs this once
        // DISPLAY names the new server.
        int ignoreXError (::Display*, XErrorEvent*) { return 0; }

        // Seconds to wait for Xvfb to report its display number.
        constexpr int serverStartTimeoutMs = 10000;
    }

    VirtualDisplay& VirtualDisplay::get()
    {
        // A function-local static is built once, on the first call, and destroyed at normal
        // process exit, which runs the destructor that stops the server.
        static VirtualDisplay display;
        return display;
    }

    int VirtualDisplay::startServer (int displayNumber, std::string& reported)
    {
        // The parent keeps the read end, fds[0]; the write end, fds[1], is handed to Xvfb by its
        // number through -displayfd, which works because it stays open across exec.
        int fds[2];

        if (pipe (fds) != 0)
            return -1;

        const auto display = ":" + std::to_string (displayNumber);
        // With the class constants this gives "3300x1900x24", a 24-bit screen.
        const auto screen = std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + "x24";
        const auto writeFd = std::to_string (fds[1]);

        const auto pid = fork();

        if (pid == 0)
        {
            // The server must not outlive a test that crashed, and must not hold
            // the test's output open: ctest waits for that to close.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            const auto devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            close (fds[0]);
            execlp ("Xvfb", "Xvfb", display.c_str(), "-displayfd", writeFd.c_str(), "-screen", "0", screen.c_str(),
                    "-nolisten", "tcp", "-noreset", static_cast<char*> (nullptr));
            // Reached only when execlp fails, for example when Xvfb is not installed; _exit skips
            // the exit handlers copied from the test process.
            _exit (127);
        }

        // The parent closes its write end straight away so that Xvfb holds the only writer; read
        // then sees end of file when Xvfb closes the pipe or dies, instead of waiting for a writer
        // that never comes.
        close (fds[1]);

        if (pid < 0)
        {
            close (fds[0]);
            return -1;
        }

        // Xvfb writes the display number and a newline once it accepts clients,
        // and closes the pipe unread when the number is taken.
        const auto deadline = juce::Time::getMillisecondCounter() + serverStartTimeoutMs;
        char c = 0;

        // Reads one byte at a time until a newline, end of file, a read error or the deadline; for
        // a server that reports "117\n", reported becomes "117", without the newline.
        while (juce::Time::getMillisecondCounter() < deadline && read (fds[0], &c, 1) == 1 && c != '\n')
            reported += c;

        close (fds[0]);

        // Nothing was read, so the number was taken or the server never started; the child is
        // killed and reaped so that no zombie remains.
        if (reported.empty())
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            return -1;
        }

        return pid;
    }

    VirtualDisplay::VirtualDisplay()
    {
        // Never display 0: the framework connects to ":0.0" when DISPLAY is not
        // set, so a test without a display of its own would attach to ours and
        // die with it. The numbers are spread by process so parallel tests
        // rarely try the same one; a taken number is skipped.
        constexpr int firstNumber = 100;
        constexpr int numberSpread = 500;
        constexpr int attempts = 20;
        // For process id 12345, 12345 % 500 = 345, so the displays tried are 445 to 464.
        const auto start = firstNumber + static_cast<int> (getpid() % numberSpread);
        std::string number;

        // The loop ends at the first attempt that returns a process id, because serverPid is then
        // no longer negative.
        for (int attempt = 0; attempt < attempts && serverPid < 0; ++attempt)
            serverPid = startServer (start + attempt, number);

        if (serverPid < 0)
        {
            error = "Xvfb did not start (is it installed? scripts/setup installs it)";
            return;
        }

        const auto name = ":" + number;
        // Overwrite is 1, so a DISPLAY inherited from the environment is replaced and the
        // framework's later connection comes here.
        setenv ("DISPLAY", name.c_str(), 1);
        XSetErrorHandler (ignoreXError);

        // A desktop's window manager creates the window-protocol atoms; applications
        // only look them up, and without them ignore a close request. The server
        // keeps atoms after the client that made them leaves (it runs -noreset).
        if (auto* display = XOpenDisplay (nullptr))
        {
            // With only_if_exists set to False, XInternAtom creates each atom that does not exist
            // yet.
            for (const auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                XInternAtom (display, atom, False);

            XCloseDisplay (display);
        }

        running = true;
    }

    VirtualDisplay::~VirtualDisplay()
    {
        if (serverPid > 0)
        {
            kill (serverPid, SIGTERM);
            waitpid (serverPid, nullptr, 0);
        }
    }

    juce::Image captureScreen (juce::Rectangle<int> area)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        const auto root = DefaultRootWindow (display);

        // An empty area is replaced by the whole default screen, 3300 by 1900 here.
        if (area.isEmpty())
            area = { 0, 0, DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };

        juce::Image image;

        // When XGetImage returns null, the default image is returned unchanged, and callers test
        // it with isValid.
        if (auto* pixelsOnServer = XGetImage (display, root, area.getX(), area.getY(), static_cast<unsigned> (area.getWidth()),
                                              static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto value = XGetPixel (pixelsOnServer, x, y);
                    // Red, green and blue are taken from bits 16 to 23, 8 to 15 and 0 to 7 of each
                    // pixel value.
                    pixels.setPixelColour (x, y, juce::Colour (static_cast<juce::uint8> ((value >> 16) & 0xff), static_cast<juce::uint8> ((value >> 8) & 0xff), static_cast<juce::uint8> (value & 0xff)));
                }

            XDestroyImage (pixelsOnServer);
        }

        XCloseDisplay (display);
        return image;
    }

    juce::String xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);

        juce::ChildProcess process;

        if (! process.start (command))
            return {};

        const auto output = process.readAllProcessOutput();
        // A successful command with no output, such as mousemove, returns "ok", so callers can
        // test success with isNotEmpty; a nonzero exit code returns an empty string.
        return process.getExitCode() == 0 ? (output.isEmpty() ? juce::String ("ok") : output) : juce::String();
    }

    void requestClose (unsigned long window)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
        // The second data word is the timestamp that the WM_DELETE_WINDOW message carries.
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
        XCloseDisplay (display);
    }

    std::vector<juce::Rectangle<int>> windowChain (unsigned long window)
    {
        std::vector<juce::Rectangle<int>> chain;
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return chain;

        // At each level this records the window's geometry relative to its parent, then descends
        // into its largest child; among children of equal area, the first one is kept.
        for (auto current = static_cast<Window> (window); current != 0;)
        {
            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, current, &attributes) == 0)
                break;

            chain.emplace_back (attributes.x, attributes.y, attributes.width, attributes.height);

            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            Window largest = 0;
            long largestArea = 0;

            if (XQueryTree (display, current, &root, &parent, &children, &count) != 0)
            {
                for (unsigned int i = 0; i < count; ++i)
                {
                    XWindowAttributes child;

                    if (XGetWindowAttributes (display, children[i], &child) != 0
                        && static_cast<long> (child.width) * child.height > largestArea)
                    {
                        largestArea = static_cast<long> (child.width) * child.height;
                        largest = children[i];
                    }
                }

                // XQueryTree allocates the children list, and it must be released with XFree.
                if (children != nullptr)
                    XFree (children);
            }

            // JUCE's 1 x 1 helper windows are not part of the nesting.
            current = largestArea > 1 ? largest : 0;
        }

        XCloseDisplay (display);
        return chain;
    }

    juce::File savePicture (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getChildFile ("host-pictures");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        // FileOutputStream writes after any existing content, so an older picture of the same name
        // is deleted first.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (stream.openedOk())
            png.writeImageToStream (image, stream);

        return file;
    }

    void pumpMessageLoop (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        // When no message is pending, the dispatch call returns false and the loop sleeps for 1 ms
        // instead of spinning; a long message can push the run past the requested time.
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
}
