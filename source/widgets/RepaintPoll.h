#pragma once

#include <atomic>

/**
    Lets a widget that polls its parameter from a timer repaint only when the
    value it shows has changed. The switches and selectors read their parameter
    when they paint and poll it so that automation, presets and the host show
    without notification; repainting them on every poll would redraw them, and
    the panel beneath them, several times a second for nothing.
*/
class RepaintPoll
{
public:
    /** Watches the raw value (may be null: then nothing ever changes). */
    explicit RepaintPoll (const std::atomic<float>* rawValue) noexcept;

    /** Call at the start of paint: remembers the value being drawn. */
    void painted() noexcept;

    /** True when the value differs from the one last painted, or when nothing
        has been painted yet. */
    bool changed() const noexcept;

private:
    const std::atomic<float>* raw = nullptr;
    float shown = 0.0f;
    bool everPainted = false;
};
