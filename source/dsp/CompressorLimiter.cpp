#include "dsp/CompressorLimiter.h"

#include "dsp/FastMath.h"
#include "dsp/SimdQuad.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace
{
    // e^(-1 / (seconds * fs)): a one-pole with the given time constant.
    float onePole (float seconds, float fs) noexcept
    {
        return std::exp (-1.0f / (seconds * fs));
    }

    // 10^(d/20) above -100 dB, else exactly 0, as for every gain of the chain.
    float gainOf (float db) noexcept
    {
        return juce::Decibels::decibelsToGain (db);
    }
}

CompressorLimiter::CompressorLimiter() noexcept
{
    attackCoeff = onePole (attackSeconds, fs());
    updateReleaseCoefficients();
    detectorCoeff = onePole (detectorSeconds, fs());
}

void CompressorLimiter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    // The attack and the detector depend on the rate alone; the releases also on the
    // release setting, so they follow it in setParameters.
    attackCoeff = onePole (attackSeconds, fs());
    detectorCoeff = onePole (detectorSeconds, fs());

    sideChainLowPass.fill (0.0f);
    envelope.fill (0.0f);
    fastEnvelope.fill (0.0f);
    slowEnvelope.fill (0.0f);
    meanSquare.fill (0.0f);

    grAll = 0.0f;
    grChannel.fill (0.0f);
}

void CompressorLimiter::setParameters (float newThresholdDb, float newReleaseMs, float makeupDb,
                                       bool newLink, float newSideChainHz) noexcept
{
    thresholdDb = newThresholdDb;
    makeupGain = gainOf (makeupDb);
    link = newLink;
    releaseMs = newReleaseMs;
    updateReleaseCoefficients();
    sideChainHz = newSideChainHz;
    sideChainOn = sideChainHz > sideChainOffHz;

    if (sideChainOn)
        sideChainCoeff = std::exp (-juce::MathConstants<float>::twoPi * sideChainHz / fs());
}

void CompressorLimiter::setTolerance (float newThresholdOffsetDb, float newReleaseMultiplier) noexcept
{
    thresholdOffsetDb = newThresholdOffsetDb;
    releaseMultiplier = newReleaseMultiplier;
    updateReleaseCoefficients();
}

void CompressorLimiter::updateReleaseCoefficients() noexcept
{
    constexpr float minimumReleaseMs = 1.0f, secondsPerMs = 0.001f;
    const auto x = std::max (minimumReleaseMs, releaseMs * releaseMultiplier);
    fastReleaseCoeff = onePole (x * secondsPerMs, fs());
    slowReleaseCoeff = onePole (slowReleaseFactor * x * secondsPerMs, fs());
}

namespace
{
    using FloatPair = SimdPair<float>;

    constexpr double dbPerLog2 = 6.0205999132796239;  // 20 log10(2): dB per octave of level
    constexpr double log2PerDb = 0.16609640474436813; // log2(10) / 20

    using DoublePair = SimdPair<double>;

    // Envelopes are floored here before the logarithm; -600 dB is far below the
    // curve's own floor.
    constexpr double smallestEnvelope = 1.0e-30;

    // The static curve for both channels' envelopes, in double precision: 0 below
    // the knee, the quadratic knee, then the ratio's straight line.
    inline DoublePair reductionFor (DoublePair envelopes, double threshold) noexcept
    {
        using P = DoublePair;
        constexpr auto halfKnee = 0.5 * static_cast<double> (CompressorLimiter::kneeWidthDb);
        constexpr auto slope = static_cast<double> (CompressorLimiter::slopeFor2to1);
        constexpr auto kneeScale = slope / (2.0 * static_cast<double> (CompressorLimiter::kneeWidthDb));

        const auto level = P::max (P::broadcast (dbPerLog2) * FastMath::log2 (P::max (envelopes, P::broadcast (smallestEnvelope))),
                                   P::broadcast (static_cast<double> (CompressorLimiter::floorDb)));
        const auto over = level - P::broadcast (threshold);
        const auto k = over + P::broadcast (halfKnee);
        const auto inKnee = P::greaterThan (P::broadcast (halfKnee), over);
        const auto curve = P::select (inKnee, P::broadcast (kneeScale) * k * k, P::broadcast (slope) * over);
        return P::select (P::greaterThan (over, P::broadcast (-halfKnee)), curve, P::broadcast (0.0));
    }

    // The gain of the static curve for both lanes' envelopes, given the threshold T as
    // an envelope value. With gr the reduction in dB, the gain is 10^(-gr / 20); written
    // in the envelope itself that needs no logarithm above the knee and only a short
    // series inside it:
    //   above the knee  gr = s (L - t)                 -> gain = (e / T)^-s = sqrt (T / e) for s = 1/2
    //   in the knee     gr = s (L - t + w/2)^2 / (2w)  -> gain = 2^(-c l^2), l = log2 (e / kneeStart)
    // with L = 20 log10 e, t = 20 log10 T and w the knee width. From the mute point on
    // (gr >= 100 dB, as for every gain of the chain) the gain is exactly 0.
    struct CurveConstants
    {
        double threshold; // T
        double kneeStart, kneeEnd;
        double log2KneeStart;
        double muteEnvelope; // the envelope at which gr reaches the mute point
    };

    constexpr double halfKneeDb = 0.5 * static_cast<double> (CompressorLimiter::kneeWidthDb);
    constexpr double kneeOctaves = static_cast<double> (CompressorLimiter::kneeWidthDb) * log2PerDb;
    constexpr double kneeCurvature = static_cast<double> (CompressorLimiter::slopeFor2to1)
                                     / (2.0 * static_cast<double> (CompressorLimiter::kneeWidthDb))
                                     * dbPerLog2 * dbPerLog2 * log2PerDb;
    static_assert (static_cast<double> (CompressorLimiter::slopeFor2to1) == 0.5, "the square root is the 2:1 line");

    CurveConstants curveConstantsFor (double thresholdDb) noexcept
    {
        const auto muteOverDb = static_cast<double> (CompressorLimiter::muteReductionDb / CompressorLimiter::slopeFor2to1);
        return { FastMath::exp2 (thresholdDb * log2PerDb),
                 FastMath::exp2 ((thresholdDb - halfKneeDb) * log2PerDb),
                 FastMath::exp2 ((thresholdDb + halfKneeDb) * log2PerDb),
                 (thresholdDb - halfKneeDb) * log2PerDb,
                 FastMath::exp2 ((thresholdDb + muteOverDb) * log2PerDb) };
    }

    template <typename P>
    ORVANE_SIMD_INLINE P gainsFor (P envelopes, const CurveConstants& c) noexcept
    {
        const auto one = P::broadcast (1.0);
        const auto aboveKnee = P::greaterThan (envelopes, P::broadcast (c.kneeEnd));
        const auto inKnee = P::greaterThan (envelopes, P::broadcast (c.kneeStart));
        const auto aboveStart = P::max (envelopes, P::broadcast (c.kneeStart));

        // Each part of the curve is only worked out when a lane is on it: the square
        // root and the logarithm both wait on the processor's one divider.
        auto gains = one;

        if (P::anyTrue (inKnee))
        {
            const auto octaves = P::min (P::max (FastMath::log2 (aboveStart) - P::broadcast (c.log2KneeStart), P::broadcast (0.0)),
                                         P::broadcast (kneeOctaves));
            gains = P::select (inKnee, FastMath::exp2Small (P::broadcast (-kneeCurvature) * octaves * octaves), one);
        }

        if (P::anyTrue (aboveKnee))
            gains = P::select (aboveKnee, P::sqrt (P::broadcast (c.threshold) / aboveStart), gains);

        return P::select (P::greaterThan (P::broadcast (c.muteEnvelope), envelopes), P::min (gains, one), P::broadcast (0.0));
    }

    // The gains for a piece's envelopes (both channels of each sample, interleaved),
    // in place, two samples at a time. An odd piece has one more (silent) sample.
    ORVANE_SIMD_INLINE void gainsOfPiece (double* envelopes, size_t length, const CurveConstants& c) noexcept
    {
        for (size_t i = 0; i < 2 * length; i += 4)
        {
            const auto e = SimdQuad<double>::loadFrame (envelopes + i);
            gainsFor (e, c).storeFrame (envelopes + i);
        }
    }

    // Envelopes are worked on in pieces of this many samples: the detector's feedback
    // loop runs over a piece first, then the curve over the piece's envelopes, which do
    // not depend on each other and so overlap in the processor.
    constexpr size_t pieceLength = 64;
}

// The curve's constants for the block's threshold.
struct CompressorLimiter::Curve : CurveConstants
{
};

// Both channels' detectors side by side, each lane with the arithmetic of one
// channel, carried from piece to piece of a block.
struct CompressorLimiter::Detectors
{
    FloatPair lowPass, square, env, fast, slow;

    // The largest envelope the curve saw: the curve only rises, so its reduction is
    // the block's largest.
    DoublePair loudest;
};

void CompressorLimiter::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), static_cast<size_t> (maxChannels));
    const auto numSamples = block.getNumSamples();

    double blockMaxAll = 0.0;
    std::array<double, maxChannels> blockMax {};

    if (numChannels > 0 && numSamples > 0)
    {
        // A mono block runs its channel in both lanes and keeps lane 0.
        auto* const left = block.getChannelPointer (0);
        auto* const right = numChannels > 1 ? block.getChannelPointer (1) : left;
        const bool stereo = numChannels > 1;
        const auto threshold = static_cast<double> (thresholdDb + thresholdOffsetDb);
        const Curve curve { curveConstantsFor (threshold) };

        // For a mono block both lanes start from channel 0's states, so that the
        // second lane repeats the first.
        const size_t second = stereo ? 1 : 0;
        Detectors d { FloatPair::load (&sideChainLowPass[0], &sideChainLowPass[second]),
                      FloatPair::load (&meanSquare[0], &meanSquare[second]),
                      FloatPair::load (&envelope[0], &envelope[second]),
                      FloatPair::load (&fastEnvelope[0], &fastEnvelope[second]),
                      FloatPair::load (&slowEnvelope[0], &slowEnvelope[second]),
                      DoublePair::broadcast (0.0) };

        // Each piece in two passes: the detectors' feedback loop over the piece, then
        // the curve over its envelopes and the gains onto the samples. The two passes
        // are separate loops (each with the processor's registers to itself); the
        // curve's values do not depend on each other, so they overlap in the processor.
        alignas (32) std::array<double, 2 * pieceLength + 2> envelopes;

        for (size_t start = 0; start < numSamples; start += pieceLength)
        {
            const auto length = std::min (pieceLength, numSamples - start);
            WideVectors::run<&CompressorLimiter::detect> (*this, d, left + start, right + start, length, envelopes.data());
            WideVectors::run<&CompressorLimiter::applyCurve> (*this, curve, left + start, right + start, length,
                                                              envelopes.data());
        }

        const auto reductions = reductionFor (d.loudest, threshold);
        blockMax = { reductions.lane0(), stereo ? reductions.lane1() : reductions.lane0() };
        blockMaxAll = std::max (blockMax[0], blockMax[1]);

        if (link)
            blockMax = { blockMaxAll, blockMaxAll };

        // A mono block keeps the lane of its own channel only.
        if (stereo)
        {
            d.lowPass.store (&sideChainLowPass[0], &sideChainLowPass[1]);
            d.square.store (&meanSquare[0], &meanSquare[1]);
            d.env.store (&envelope[0], &envelope[1]);
            d.fast.store (&fastEnvelope[0], &fastEnvelope[1]);
            d.slow.store (&slowEnvelope[0], &slowEnvelope[1]);
        }
        else
        {
            sideChainLowPass[0] = d.lowPass.lane0();
            meanSquare[0] = d.square.lane0();
            envelope[0] = d.env.lane0();
            fastEnvelope[0] = d.fast.lane0();
            slowEnvelope[0] = d.slow.lane0();
        }
    }

    const auto smooth = [] (float previous, double value) {
        return outputSmoothing * previous
               + (1.0f - outputSmoothing) * std::clamp (static_cast<float> (value), 0.0f, maxReportedDb);
    };

    grAll = smooth (grAll, blockMaxAll);
    grChannel[0] = smooth (grChannel[0], blockMax[0]);
    grChannel[1] = smooth (grChannel[1], numChannels >= 2 ? blockMax[1] : blockMax[0]);
}

void CompressorLimiter::detect (Detectors& detectors, const float* left, const float* right, size_t length,
                                double* envelopes) noexcept
{
    const auto k = FloatPair::broadcast (sideChainCoeff), oneMinusK = FloatPair::broadcast (1.0f - sideChainCoeff);
    const auto d = FloatPair::broadcast (detectorCoeff), oneMinusD = FloatPair::broadcast (1.0f - detectorCoeff);
    const auto a = FloatPair::broadcast (attackCoeff), oneMinusA = FloatPair::broadcast (1.0f - attackCoeff);
    const auto r1 = FloatPair::broadcast (fastReleaseCoeff), oneMinusR1 = FloatPair::broadcast (1.0f - fastReleaseCoeff);
    const auto r2 = FloatPair::broadcast (slowReleaseCoeff), oneMinusR2 = FloatPair::broadcast (1.0f - slowReleaseCoeff);
    const auto fastShare = FloatPair::broadcast (fastReleaseShare), slowShare = FloatPair::broadcast (slowReleaseShare);
    const bool filterDetector = sideChainOn, linked = link;

    // The states in registers for the piece.
    auto lowPass = detectors.lowPass, square = detectors.square, env = detectors.env;
    auto fast = detectors.fast, slow = detectors.slow;
    auto loudest = detectors.loudest;

    for (size_t n = 0; n < length; ++n)
    {
        auto x = FloatPair::load (left + n, right + n);

        if (filterDetector)
        {
            lowPass = k * lowPass + oneMinusK * x;
            x = x - lowPass;
        }

        square = d * square + oneMinusD * x * x;
        const auto rms = FloatPair::sqrt (square);

        const auto attacking = FloatPair::greaterThan (rms, env);
        const auto attacked = a * fast + oneMinusA * rms;
        const auto releasedFast = r1 * fast + oneMinusR1 * rms;
        const auto releasedSlow = r2 * slow + oneMinusR2 * rms;

        fast = FloatPair::select (attacking, attacked, releasedFast);
        slow = FloatPair::select (attacking, attacked, releasedSlow);
        env = FloatPair::select (attacking, attacked, fastShare * releasedFast + slowShare * releasedSlow);

        // Linked, both channels take the larger reduction, that of the larger envelope.
        auto e = env.toDouble();

        if (linked)
            e = DoublePair::broadcast (std::max (e.lane0(), e.lane1()));

        loudest = DoublePair::max (loudest, e);
        e.storeFrame (envelopes + 2 * n);
    }

    // An odd piece has one more (silent) sample for the curve's two-sample steps.
    if ((length & 1) != 0)
        DoublePair::broadcast (0.0).storeFrame (envelopes + 2 * length);

    detectors = { lowPass, square, env, fast, slow, loudest };
}

void CompressorLimiter::applyCurve (const Curve& curve, float* left, float* right, size_t length,
                                    double* envelopes) noexcept
{
    gainsOfPiece (envelopes, length, curve);

    const auto makeup = FloatPair::broadcast (makeupGain);

    for (size_t n = 0; n < length; ++n)
    {
        const auto gains = FloatPair::fromDouble (DoublePair::loadFrame (envelopes + 2 * n)) * makeup;
        (FloatPair::load (left + n, right + n) * gains).store (left + n, right + n);
    }
}
