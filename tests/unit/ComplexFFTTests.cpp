#include <gtest/gtest.h>

#include "dsp/ComplexFFT.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
    // The transform summed term by term in double, with each exponent reduced
    // modulo N first so that the angles stay exact for every size.
    std::vector<std::complex<double>> naiveTransform (const std::vector<float>& re, const std::vector<float>& im)
    {
        const auto n = re.size();
        std::vector<std::complex<double>> out (n);

        for (size_t k = 0; k < n; ++k)
            for (size_t t = 0; t < n; ++t)
            {
                const auto angle = -2.0 * M_PI * static_cast<double> ((k * t) % n) / static_cast<double> (n);
                out[k] += std::complex<double> (re[t], im[t]) * std::polar (1.0, angle);
            }

        return out;
    }
} // namespace

TEST (ComplexFFT, MatchesTheTransformSummedTermByTermAtEverySize)
{
    std::mt19937 rng (20261213);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (int order = 0; order <= 11; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const ComplexFFT fft (order);
        const auto n = static_cast<size_t> (1 << order);
        ASSERT_EQ (fft.getSize(), static_cast<int> (n));

        std::vector<float> re (n), im (n), outRe (n), outIm (n);
        for (size_t i = 0; i < n; ++i)
        {
            re[i] = sample (rng);
            im[i] = sample (rng);
        }

        fft.forward (re.data(), im.data(), outRe.data(), outIm.data());
        const auto expected = naiveTransform (re, im);

        // Float rounding grows with the number of stages; a wrong twiddle, sign or
        // order is off by the size of the values themselves (about sqrt N here).
        const auto tolerance = 2.0e-6 * std::sqrt (static_cast<double> (n)) * (order + 1);
        double worst = 0.0;
        for (size_t k = 0; k < n; ++k)
            worst = std::max (worst, std::abs (std::complex<double> (outRe[k], outIm[k]) - expected[k]));
        EXPECT_LE (worst, tolerance);
    }
}

TEST (ComplexFFT, PutsAToneIntoItsBinAndLeavesTheInputAlone)
{
    // e^(2 pi i 37 t / 256) transforms to 256 at bin 37 and nothing elsewhere.
    constexpr int order = 8, n = 1 << order, bin = 37;
    std::vector<float> re (n), im (n), outRe (n), outIm (n);
    for (int t = 0; t < n; ++t)
    {
        re[static_cast<size_t> (t)] = static_cast<float> (std::cos (2.0 * M_PI * bin * t / n));
        im[static_cast<size_t> (t)] = static_cast<float> (std::sin (2.0 * M_PI * bin * t / n));
    }
    const auto inputRe = re, inputIm = im;

    ComplexFFT (order).forward (re.data(), im.data(), outRe.data(), outIm.data());

    for (int k = 0; k < n; ++k)
    {
        SCOPED_TRACE ("bin " + std::to_string (k));
        EXPECT_NEAR (outRe[static_cast<size_t> (k)], k == bin ? n : 0.0f, 1.0e-3f);
        EXPECT_NEAR (outIm[static_cast<size_t> (k)], 0.0f, 1.0e-3f);
    }
    EXPECT_EQ (re, inputRe);
    EXPECT_EQ (im, inputIm);
}
