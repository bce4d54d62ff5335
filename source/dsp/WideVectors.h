#pragma once

#include <atomic>
#include <utility>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
/** Compiles a function for AVX2 as well as for the processor baseline; only called
    when WideVectors::isEnabled(). */
 #define ORVANE_WIDE_TARGET __attribute__ ((target ("avx2")))
 #define ORVANE_HAS_WIDE_TARGET 1
#else
 #define ORVANE_WIDE_TARGET
 #define ORVANE_HAS_WIDE_TARGET 0
#endif

#if defined(__GNUC__)
 #define ORVANE_FLATTEN __attribute__ ((flatten))
#else
 #define ORVANE_FLATTEN
#endif

/**
    Whether the processing blocks use their AVX2 variants, and the one place where the
    choice is made. The processor baseline (SSE2 on x86-64) is what the plug-in is
    built for; where the running processor has AVX2, a block's loop runs in a variant
    compiled for it, with its shorter instruction forms and, for SimdQuad<double>
    values, four lanes in one register. FMA is not used: both variants do the same
    IEEE operations in the same order and give the same numbers bit for bit; the
    switch exists so that tests can show that.

    A block dispatches once, at its entry: WideVectors::run<&Class::loop> (*this, ...)
    calls the member function `loop` in one of two functions, one compiled for AVX2
    and one for the baseline, into each of which everything `loop` calls is inlined
    (so the AVX2 one reaches down to the last vector operation). Nothing below the
    entry chooses again. Only source files include this header.
*/
class WideVectors
{
public:
    /** Whether this build has AVX2 variants and the running processor can run them. */
    static bool isAvailable() noexcept;

    /** Whether the AVX2 variants are used: available and not switched off. Lock-free. */
    static bool isEnabled() noexcept { return enabled.load (std::memory_order_relaxed); }

    /** Switches the AVX2 variants on (where available) or off, for comparisons in tests. */
    static void setEnabled (bool shouldBeEnabled) noexcept;

    /** Calls (object.*loop) (arguments...) in its AVX2 variant when isEnabled(), else
        in its baseline one, and returns what it returns. */
    template <auto loop, typename Object, typename... Arguments>
    static auto run (Object& object, Arguments&&... arguments) noexcept
    {
        if (isEnabled())
            return runWide<loop> (object, std::forward<Arguments> (arguments)...);

        return runBaseline<loop> (object, std::forward<Arguments> (arguments)...);
    }

private:
    WideVectors() = delete;

    template <auto loop, typename Object, typename... Arguments>
    ORVANE_WIDE_TARGET ORVANE_FLATTEN static auto runWide (Object& object, Arguments&&... arguments) noexcept
    {
        return (object.*loop) (std::forward<Arguments> (arguments)...);
    }

    template <auto loop, typename Object, typename... Arguments>
    ORVANE_FLATTEN static auto runBaseline (Object& object, Arguments&&... arguments) noexcept
    {
        return (object.*loop) (std::forward<Arguments> (arguments)...);
    }

    static std::atomic<bool> enabled;
};
