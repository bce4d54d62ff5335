#include "dsp/WideVectors.h"

bool WideVectors::isAvailable() noexcept
{
#if ORVANE_HAS_WIDE_TARGET
    // The runtime reads the CPU model before main(); this also runs during static
    // initialisation, so it asks for the model itself first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

std::atomic<bool> WideVectors::enabled { WideVectors::isAvailable() };

void WideVectors::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled.store (shouldBeEnabled && isAvailable(), std::memory_order_relaxed);
}
