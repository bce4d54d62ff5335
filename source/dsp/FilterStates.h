#pragma once

#include <vector>

/**
    What happens to the states of the product's recursive filters near zero.

    After every block a state within snapLimit of zero becomes exactly zero, as the
    framework's own filters and oversampler do, so that a decaying filter never
    reaches the denormal range, where arithmetic slows down by orders of magnitude.
*/
struct FilterStates
{
    /** States this close to zero, or closer, become zero. */
    static constexpr double snapLimit = 1.0e-8;

    /** Sets every state within snapLimit of zero to zero. */
    template <typename Sample>
    static void snapToZero (std::vector<Sample>& states) noexcept
    {
        constexpr auto limit = static_cast<Sample> (snapLimit);

        for (auto& x : states)
            if (! (x < -limit || x > limit))
                x = Sample {};
    }
};
