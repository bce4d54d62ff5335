#pragma once

#include "dsp/SimdQuad.h"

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

/** Declares, in a class, the two variants of `name` and the forced-inline `nameBody`
    they both run; ORVANE_DEFINE_WIDE_VARIANTS defines them. */
#define ORVANE_DECLARE_WIDE_VARIANTS(ReturnType, name, parameters) \
 ReturnType name##Wide parameters noexcept;                        \
 ReturnType name##Baseline parameters noexcept;                    \
 ORVANE_QUAD_INLINE ReturnType name##Body parameters noexcept;

/** Defines Class::name as a call of the AVX2 variant when WideVectors::isEnabled(),
    else of the baseline one; both variants run Class::nameBody, the one compiled for
    AVX2 with its shorter instruction forms. */
#define ORVANE_DEFINE_WIDE_VARIANTS(Class, ReturnType, name, parameters, arguments)                   \
 ReturnType Class::name parameters noexcept                                                           \
 {                                                                                                    \
  return WideVectors::isEnabled() ? name##Wide arguments : name##Baseline arguments;                  \
 }                                                                                                    \
 ORVANE_WIDE_TARGET ReturnType Class::name##Wide parameters noexcept { return name##Body arguments; } \
 ReturnType Class::name##Baseline parameters noexcept { return name##Body arguments; }

/**
    Whether the processing blocks use their AVX2 variants. The processor baseline
    (SSE2 on x86-64) is what the plug-in is built for; where the running processor
    has AVX2, the blocks' loops run in variants compiled for it, with its shorter
    instruction forms and, for SimdQuad values, four lanes in one register. FMA is not
    used: both variants do the same IEEE operations in the same order and give the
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
