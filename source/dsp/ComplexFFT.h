#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The forward discrete Fourier transform of a fixed power-of-two size, on split
    real and imaginary arrays:

        X[k] = sum over n of x[n] e^(-2 pi i k n / N)

    It is an iterative radix-2 transform in decimation in time. The first two
    stages, whose twiddle factors are 1 and -i, run together without a single
    multiplication; every later stage runs over contiguous runs of the split
    arrays, which the compiler turns into vector code. The curve display
    transforms 2048 points on every tick of its timer: the framework's portable
    transform spent about five times as long on it.

    All storage is allocated at construction; forward() allocates nothing.
*/
class ComplexFFT
{
public:
    /** A transform of 2^order points; order lies in 0 to 20. */
    explicit ComplexFFT (int order);

    /** The number of points, 2^order. */
    int getSize() const noexcept { return size; }

    /** Transforms inRe + i inIm, getSize() points each, into outRe + i outIm.
        The outputs may not overlap the inputs. */
    void forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept;

private:
    int size;
    std::vector<int> bitReversed;    // input index that lands at each output index
    std::vector<float> cosine, sine; // the stage joining halves of length m keeps its m twiddles at [m, 2m)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexFFT)
};
