#include "widgets/RepaintPoll.h"

RepaintPoll::RepaintPoll (const std::atomic<float>* rawValue) noexcept : raw (rawValue) {}

void RepaintPoll::painted() noexcept
{
    // Read before the widget draws: a change between here and its own read
    // only costs one extra repaint, never a missed one.
    shown = raw != nullptr ? raw->load() : 0.0f;
    everPainted = true;
}

bool RepaintPoll::changed() const noexcept
{
    if (! everPainted)
        return true;

    const auto now = raw != nullptr ? raw->load() : 0.0f;
    return now != shown; // exact: any change at all must show
}
