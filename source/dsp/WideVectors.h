#pragma once

#include <atomic>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 /** Compiles a function for AVX2 as well as for the processor baseline; only called
     when WideVectors::isEnabled(). The SimdQuad operations inlined into such a
     function work on all four lanes at once. */
 #define ORVANE_WIDE_TARGET __attribute__ ((target ("avx2")))
 #define ORVANE_HAS_WIDE_TARGET 1
#else
 #define ORVANE_WIDE_TARGET
 #define ORVANE_HAS_WIDE_TARGET 0
#endif

/**
    Whether the processing blocks use their AVX2 variants. The processor baseline
    (SSE2 on x86-64) is what the plug-in is built for; where the running processor
    has AVX2, the few loops that work on SimdQuad values run in variants compiled for
    it. Both variants do the same IEEE operations in the same order, so they give the
    same numbers bit for bit; the switch exists so that tests can show that.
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

private:
    WideVectors() = delete;

    static std::atomic<bool> enabled;
};
