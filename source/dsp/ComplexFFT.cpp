#include "dsp/ComplexFFT.h"

#include <cmath>

namespace
{
    constexpr int largestOrder = 20;

    // One run of butterflies: a[k], b[k] become a[k] + w[k] b[k] and a[k] - w[k] b[k].
    // The four runs never overlap; saying so lets the compiler use vector code.
    void butterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                      const float* __restrict wr, const float* __restrict wi, int m) noexcept
    {
        for (int k = 0; k < m; ++k)
        {
            const auto tr = wr[k] * br[k] - wi[k] * bi[k];
            const auto ti = wr[k] * bi[k] + wi[k] * br[k];
            br[k] = ar[k] - tr;
            bi[k] = ai[k] - ti;
            ar[k] += tr;
            ai[k] += ti;
        }
    }
} // namespace

ComplexFFT::ComplexFFT (int order) : size (1 << juce::jlimit (0, largestOrder, order))
{
    jassert (order >= 0 && order <= largestOrder);
    const auto n = static_cast<size_t> (size);
    bitReversed.resize (n);
    cosine.resize (n);
    sine.resize (n);

    for (int i = 0, bits = juce::jlimit (0, largestOrder, order); i < size; ++i)
    {
        int reversed = 0;

        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);

        bitReversed[static_cast<size_t> (i)] = reversed;
    }

    // W = e^(-i pi k / m) for the stage that joins halves of length m, worked out in
    // double so that each factor is the float nearest its exact value.
    for (int m = 1; m < size; m *= 2)
        for (int k = 0; k < m; ++k)
        {
            const auto angle = juce::MathConstants<double>::pi * static_cast<double> (k) / static_cast<double> (m);
            cosine[static_cast<size_t> (m + k)] = static_cast<float> (std::cos (angle));
            sine[static_cast<size_t> (m + k)] = static_cast<float> (-std::sin (angle));
        }
}

void ComplexFFT::forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    for (int i = 0; i < size; ++i)
    {
        const auto from = bitReversed[static_cast<size_t> (i)];
        outRe[i] = inRe[from];
        outIm[i] = inIm[from];
    }

    if (size == 2)
    {
        const auto r = outRe[1], m = outIm[1];
        outRe[1] = outRe[0] - r;
        outIm[1] = outIm[0] - m;
        outRe[0] += r;
        outIm[0] += m;
        return;
    }

    // Stages 1 and 2 together, four points at a time: two sums and differences of
    // pairs, then the pairs joined with the twiddles 1 and -i, where
    // -i (r + i m) = m - i r.
    for (int j = 0; j + 3 < size; j += 4)
    {
        const auto s0r = outRe[j] + outRe[j + 1], s0i = outIm[j] + outIm[j + 1];
        const auto d0r = outRe[j] - outRe[j + 1], d0i = outIm[j] - outIm[j + 1];
        const auto s1r = outRe[j + 2] + outRe[j + 3], s1i = outIm[j + 2] + outIm[j + 3];
        const auto d1r = outRe[j + 2] - outRe[j + 3], d1i = outIm[j + 2] - outIm[j + 3];
        outRe[j] = s0r + s1r;
        outIm[j] = s0i + s1i;
        outRe[j + 2] = s0r - s1r;
        outIm[j + 2] = s0i - s1i;
        outRe[j + 1] = d0r + d1i;
        outIm[j + 1] = d0i - d1r;
        outRe[j + 3] = d0r - d1i;
        outIm[j + 3] = d0i + d1r;
    }

    for (int m = 4; m < size; m *= 2)
        for (int j = 0; j < size; j += 2 * m)
            butterflies (outRe + j, outIm + j, outRe + j + m, outIm + j + m, cosine.data() + m, sine.data() + m, m);
}
