#include "dsp/SilkStage.h"

#include "dsp/BiquadDesign.h"
#include "dsp/StereoBiquad.h"

#include "dsp/FastMath.h"
#include "dsp/SimdQuad.h"
#include "dsp/WideVectors.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float percent = 0.01f;

    // Drive and mix grow with the amount; the compensation follows the drive so that
    // the loudness stays roughly constant.
    constexpr float baseDrive = 1.12f;
    constexpr float driveRange = 2.8f;
    constexpr float baseMix = 0.2f;
    constexpr float mixRange = 0.45f;
    constexpr float compensationSlope = 0.45f;

    // Below this amount the stage counts as adding nothing audible to the display.
    constexpr float addedSignalThreshold = 0.0001f;

    // The curve's value at zero input. Computed once at load time, not on first use,
    // so that the audio thread never waits on a static initialisation guard.
    // With the same tanh as the curve itself, so that silence in is exactly silence out.
    const double curveOffset = FastMath::tanh (static_cast<double> (SilkStage::curveScale) * static_cast<double> (SilkStage::curveBias));

    constexpr int dryDelayMask = SilkStage::dryDelaySize - 1;
    static_assert ((SilkStage::dryDelaySize & dryDelayMask) == 0, "the ring is indexed with a mask");

    double dcTrackerCoefficientFor (double rate) noexcept
    {
        return std::exp (-juce::MathConstants<double>::twoPi * SilkStage::dcTrackerHz / rate);
    }
}

//==============================================================================
SilkStage::BlockConstants SilkStage::computeBlockConstants (int mode, float amount) noexcept
{
    const auto t = mode != modeOff ? amount : 0.0f;
    const auto drive = baseDrive + driveRange * t;
    const auto mix = baseMix + mixRange * t;
    const auto compensation = 1.0f / (1.0f + compensationSlope * (driveRange * t + (baseDrive - 1.0f)));
    return { t, drive, mix, compensation };
}

SilkStage::SilkStage() : dcTrackerCoefficient (dcTrackerCoefficientFor (oversampledRate)) {}

void SilkStage::resetEmphasisStates() noexcept
{
    preEmphasisState = {};
    deEmphasisState = {};
}

SilkStage::~SilkStage() = default;

void SilkStage::prepare (double newSampleRate, int numChannels, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    channelCount = numChannels >= 2 ? 2 : 1;

    // A host that announces no block size still gets working (if chunked) processing.
    maxBlockSize = static_cast<size_t> (std::max (maximumBlockSize, 1));

    alignedDry.assign (maxBlockSize, 0.0f);
    added.assign (maxBlockSize, 0.0f);
    addedLength = 0;

    activeOversampler = nullptr;

    for (size_t i = 0; i < oversamplers.size(); ++i)
        oversamplers[i].prepare (static_cast<int> (i + 1), maxBlockSize);

    prepared = true;

    if (sampleRate > 0.0)
    {
        dcBlockerCoefficient = 1.0 - juce::MathConstants<double>::twoPi * dcBlockerHz / sampleRate;

        const auto fs = sampleRate;
        const auto highHz = std::max (static_cast<float> (BiquadDesign::minimumFrequencyHz),
                                      std::min (consoleHighRateFraction * static_cast<float> (fs), consoleHighMaxHz));
        lowShelf = BiquadDesign::lowShelf (fs, consoleLowHz, consoleLowQ, consoleLowDb);
        highShelf = BiquadDesign::highShelf (fs, highHz, consoleHighQ, consoleHighDb);
    }

    applyOsIndex (osIndex);

    dcTrackerState.fill (0.0);
    feedbackState.fill (0.0);
    dcBlockerX1.fill (0.0);
    dcBlockerY1.fill (0.0);

    resetEmphasisStates();
    lowShelfState = {};
    highShelfState = {};

    // A new stream: the old dry history would only misalign the first added samples.
    dryDelay.fill (0.0f);
    dryDelayPos = 0;

    if (activeOversampler != nullptr)
        activeOversampler->reset();
}

void SilkStage::setMode (int newMode) noexcept
{
    newMode = std::clamp (newMode, static_cast<int> (modeOff), static_cast<int> (modeBody));

    if (newMode == mode)
        return;

    mode = newMode;
    updateEmphasis();
}

void SilkStage::setAmount (float silkTexturePercent) noexcept
{
    amount = std::clamp (silkTexturePercent * percent, 0.0f, 1.0f);
}

void SilkStage::applyOsIndex (int index) noexcept
{
    osIndex = std::clamp (index, 0, maximumOsIndex);

    if (osIndex == 0)
    {
        activeOversampler = nullptr;
        oversampledRate = sampleRate;
    }
    else
    {
        activeOversampler = &oversamplers[static_cast<size_t> (osIndex - 1)];
        oversampledRate = sampleRate * static_cast<double> (1 << osIndex);
    }

    if (oversampledRate > 0.0)
        dcTrackerCoefficient = dcTrackerCoefficientFor (oversampledRate);

    updateEmphasis();

    latency = 0;

    if (activeOversampler != nullptr)
    {
        latency = juce::roundToInt (activeOversampler->getLatencyInSamples());
        activeOversampler->reset();
    }

    resetEmphasisStates();
    dcTrackerState.fill (0.0);
}

void SilkStage::updateEmphasis() noexcept
{
    if (oversampledRate <= 0.0 || mode == modeOff)
        return;

    const auto fo = oversampledRate;
    // Air lifts the highs before the saturator and takes them back after it; Body
    // does the same with the lows.
    const auto design = mode == modeAir ? &BiquadDesign::highShelf : &BiquadDesign::lowShelf;
    const auto frequency = mode == modeAir ? airHz : bodyHz;

    preEmphasis = design (fo, frequency, emphasisQ, emphasisDb);
    deEmphasis = design (fo, frequency, emphasisQ, -emphasisDb);
}

//==============================================================================
void SilkStage::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! isPrepared())
        return;

    const auto numSamples = block.getNumSamples();

    if (numSamples == 0)
    {
        addedLength = 0;
        return;
    }

    // The oversamplers and work arrays hold maxBlockSize samples. A host that sends
    // more than it announced gets its block processed in pieces instead of an
    // overrun; the added signal then describes the last piece.
    for (size_t start = 0; start < numSamples; start += maxBlockSize)
    {
        auto chunk = block.getSubBlock (start, std::min (maxBlockSize, numSamples - start));
        processChunk (chunk);
    }
}

namespace
{
    using DoublePair = SimdPair<double>;
    using FloatPair = SimdPair<float>;

    ORVANE_SIMD_INLINE DoublePair pairOf (const std::array<double, 2>& a) noexcept { return DoublePair::make (a[0], a[1]); }

    ORVANE_SIMD_INLINE void storePair (DoublePair p, std::array<double, 2>& a) noexcept { p.store (&a[0], &a[1]); }

    ORVANE_SIMD_INLINE DoublePair loadSamples (const float* left, const float* right) noexcept
    {
        return DoublePair::make (static_cast<double> (*left), static_cast<double> (*right));
    }

    // Right first, so that a mono block (left == right) keeps the left lane.
    ORVANE_SIMD_INLINE void storeSamples (DoublePair p, float* left, float* right) noexcept
    {
        *right = static_cast<float> (p.lane1());
        *left = static_cast<float> (p.lane0());
    }
}

void SilkStage::processChunk (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();

    // Never more channels than the oversamplers were built for.
    const auto k = std::min (block.getNumChannels(), static_cast<size_t> (channelCount));
    const auto monoScale = 1.0f / static_cast<float> (std::max (k, static_cast<size_t> (1)));

    // A mono block runs its one channel in both lanes and keeps the left one.
    float* const left = k > 0 ? block.getChannelPointer (0) : nullptr;
    float* const right = k > 1 ? block.getChannelPointer (1) : left;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto sum = k == 0 ? 0.0f : (k == 1 ? left[i] : left[i] + right[i]);
        dryDelay[static_cast<size_t> (dryDelayPos & dryDelayMask)] = sum * monoScale;
        alignedDry[i] = dryDelay[static_cast<size_t> ((dryDelayPos - latency) & dryDelayMask)];
        dryDelayPos = (dryDelayPos + 1) & dryDelayMask;
    }

    addedLength = static_cast<int> (numSamples);

    if (k == 0)
    {
        std::fill (added.begin(), added.begin() + static_cast<std::ptrdiff_t> (numSamples), 0.0f);
        return;
    }

    const auto constants = computeBlockConstants (mode, amount);

    if (activeOversampler != nullptr)
    {
        // Both channels interleaved at the oversampled rate (a mono stage fills both
        // lanes with its channel).
        auto* up = activeOversampler->processUp (left, right, numSamples);
        const auto upSamples = numSamples * activeOversampler->getFactor();

        if (mode != modeOff)
            WideVectors::run<&SilkStage::saturate<true, true>> (*this, up, up + 1, upSamples, constants.drive, constants.mix);
        else
            WideVectors::run<&SilkStage::saturate<false, true>> (*this, up, up + 1, upSamples, constants.drive, constants.mix);

        activeOversampler->processDown (left, right, numSamples);
    }
    else if (mode != modeOff)
    {
        WideVectors::run<&SilkStage::saturate<true, false>> (*this, left, right, numSamples, constants.drive, constants.mix);
    }
    else
    {
        WideVectors::run<&SilkStage::saturate<false, false>> (*this, left, right, numSamples, constants.drive, constants.mix);
    }

    WideVectors::run<&SilkStage::finishChunk> (*this, left, right, numSamples, k, constants.compensation, constants.amount);
}

void SilkStage::finishChunk (float* left, float* right, size_t numSamples, size_t k, float compensation, float blockAmount) noexcept
{
    // Console shelves, DC blocker and compensation at the host rate, and what the
    // stage added to the sound.
    const auto low = StereoBiquad::of (lowShelf), high = StereoBiquad::of (highShelf);
    auto low1 = pairOf (lowShelfState.s1), low2 = pairOf (lowShelfState.s2);
    auto high1 = pairOf (highShelfState.s1), high2 = pairOf (highShelfState.s2);
    auto x1 = pairOf (dcBlockerX1), y1 = pairOf (dcBlockerY1);
    const auto r = DoublePair::broadcast (dcBlockerCoefficient);
    const auto gain = DoublePair::broadcast (static_cast<double> (compensation));
    const bool describe = blockAmount > addedSignalThreshold;
    const auto monoScale = 1.0f / static_cast<float> (std::max (k, static_cast<size_t> (1)));

    for (size_t i = 0; i < numSamples; ++i)
    {
        auto y = low.step (loadSamples (left + i, right + i), low1, low2);
        y = high.step (y, high1, high2);

        const auto z = y - x1 + r * y1;
        x1 = y;
        y1 = z;

        storeSamples (z * gain, left + i, right + i);

        added[i] = describe ? (k == 1 ? left[i] : left[i] + right[i]) * monoScale - alignedDry[i] : 0.0f;
    }

    storePair (low1, lowShelfState.s1);
    storePair (low2, lowShelfState.s2);
    storePair (high1, highShelfState.s1);
    storePair (high2, highShelfState.s2);
    storePair (x1, dcBlockerX1);
    storePair (y1, dcBlockerY1);
}

namespace
{
    // The saturator works through the block in pieces of this many samples (an even
    // number), in three passes over each piece (see saturate()).
    constexpr size_t saturatorPiece = 32;

    // Both channels of every sample of a piece, interleaved: first the arguments of the
    // curve, then (in place) their tanh.
    struct SaturatorPiece
    {
        alignas (32) std::array<double, 2 * saturatorPiece> values;
    };

    // The curve's argument is the feed-forward part u = scale (drive h + bias) plus the
    // small feedback part e = scale feedbackAmount fb, |e| < 0.1. tanh (u + e) is
    // expanded around u, where the derivatives of tanh are polynomials in T = tanh u:
    //   tanh (u + e) = T + D e - T D e^2 + D (T^2 - 1/3) e^3 + T D (2/3 - T^2) e^4
    //                  + D (T^4 - T^2 + 2/15) e^5 + T D (-T^4 + 4/3 T^2 - 17/45) e^6 + ...
    // with D = 1 - T^2. The series converges like (e / (pi / 2))^n; the first term left
    // out is below 3e-9 for the largest e the feedback can reach, and below 1e-12 for
    // ordinary levels. With the feedback's smoothing folded in, the new feedback is a
    // polynomial in the old one whose coefficients do not depend on it:
    //   fb' = keep fb + take (tanh (u + e) - offset) / scale = c0 + c1 fb + ... + c6 fb^6.
    class FeedbackExpansion
    {
    public:
        FeedbackExpansion (double scale, double feedbackAmount, double smoothing, double offset) noexcept
        {
            const auto e1 = scale * feedbackAmount;
            const auto out = (1.0 - smoothing) / scale;
            const auto e2 = e1 * e1, e3 = e2 * e1, e4 = e3 * e1, e5 = e4 * e1, e6 = e5 * e1;

            outScale = DoublePair::broadcast (out);
            outOffset = DoublePair::broadcast (out * offset);
            keep = DoublePair::broadcast (smoothing);
            k1 = DoublePair::broadcast (out * e1);
            k2 = DoublePair::broadcast (-out * e2);
            k3 = DoublePair::broadcast (out * e3);
            k4 = DoublePair::broadcast (out * e4);
            k5 = DoublePair::broadcast (out * e5);
            k6 = DoublePair::broadcast (out * e6);
        }

        // The new feedback for T = tanh u of this sample and the old feedback. The
        // coefficients do not wait for fb; Estrin's order keeps the chain from fb to fb'
        // three steps long.
        DoublePair next (DoublePair t, DoublePair fb) const noexcept
        {
            const auto one = DoublePair::broadcast (1.0);
            const auto t2 = t * t;
            const auto d1 = one - t2;
            const auto td = t * d1;

            const auto c0 = outScale * t - outOffset;
            const auto c1 = keep + k1 * d1;
            const auto c2 = k2 * td;
            const auto c3 = (t2 - DoublePair::broadcast (1.0 / 3.0)) * (k3 * d1);
            const auto c4 = (DoublePair::broadcast (2.0 / 3.0) - t2) * (k4 * td);
            const auto c5 = (t2 * (t2 - one) + DoublePair::broadcast (2.0 / 15.0)) * (k5 * d1);
            const auto c6 = (t2 * (DoublePair::broadcast (4.0 / 3.0) - t2) - DoublePair::broadcast (17.0 / 45.0)) * (k6 * td);

            const auto fb2 = fb * fb;
            const auto fb4 = fb2 * fb2;
            const auto low = (c0 + c1 * fb) + fb2 * (c2 + c3 * fb);
            const auto high = (c4 + c5 * fb) + fb2 * c6;
            return low + fb4 * high;
        }

        DoublePair keep;

    private:
        DoublePair outScale, outOffset, k1, k2, k3, k4, k5, k6;
    };

    // The second pass: the tanh of every argument of a piece, two samples at a time.
    ORVANE_SIMD_INLINE void tanhOfPiece (SaturatorPiece& piece, size_t length) noexcept
    {
        for (size_t i = 0; i < 2 * length; i += 4)
            FastMath::tanh (SimdQuad<double>::loadFrame (piece.values.data() + i)).storeFrame (piece.values.data() + i);
    }
}

template <bool emphasised, bool interleaved>
void SilkStage::saturate (float* left, float* right, size_t numSamples, float drive, float mix) noexcept
{
    // Interleaved (at the oversampled rate), right is left + 1 and a sample of both
    // channels is one frame of two floats.
    constexpr size_t stride = interleaved ? 2 : 1;
    const auto load = [] (const float* l, const float* r) {
        return interleaved ? FloatPair::loadFrame (l).toDouble() : loadSamples (l, r);
    };
    const auto store = [] (DoublePair p, float* l, float* r) {
        if (interleaved)
            FloatPair::fromDouble (p).storeFrame (l);
        else
            storeSamples (p, l, r);
    };

    const auto d = DoublePair::broadcast (dcTrackerCoefficient);
    const auto oneMinusD = DoublePair::broadcast (1.0 - dcTrackerCoefficient);
    const auto wet = DoublePair::broadcast (static_cast<double> (mix));
    const auto dry = DoublePair::broadcast (1.0 - static_cast<double> (mix));
    const auto scaledDrive = DoublePair::broadcast (static_cast<double> (curveScale) * static_cast<double> (drive));
    const auto scaledBias = DoublePair::broadcast (static_cast<double> (curveScale) * static_cast<double> (curveBias));
    const auto inverseTake = DoublePair::broadcast (1.0 / (1.0 - static_cast<double> (feedbackSmoothing)));
    const FeedbackExpansion expansion (static_cast<double> (curveScale), static_cast<double> (feedbackAmount),
                                       static_cast<double> (feedbackSmoothing), curveOffset);
    const auto keep = expansion.keep;

    const auto pre = StereoBiquad::of (preEmphasis), de = StereoBiquad::of (deEmphasis);
    auto fb = pairOf (feedbackState);
    auto dc = pairOf (dcTrackerState);
    auto pre1 = pairOf (preEmphasisState.s1), pre2 = pairOf (preEmphasisState.s2);
    auto de1 = pairOf (deEmphasisState.s1), de2 = pairOf (deEmphasisState.s2);

    // Three passes over each piece: the curve's arguments (through the pre-emphasis,
    // whose state runs from sample to sample), then the tanh of every argument
    // (independent of each other, so they run two samples at a time and the processor
    // overlaps many of them), then the feedback loop, DC tracker, de-emphasis and mix.
    // One loop doing all of it holds more work per sample than the processor can look
    // ahead over, and waits for each tanh in turn. The first pass of the next piece
    // runs in the loop of the last pass of this one, into the other of two pieces, so
    // that the pre-emphasis and the feedback loop wait for their results side by side.
    std::array<SaturatorPiece, 2> pieces;
    size_t current = 0;

    const auto argumentOf = [&] (SaturatorPiece& piece, const float* l, const float* r, size_t i) {
        const auto x = load (l + i * stride, r + i * stride);
        const auto h = emphasised ? pre.step (x, pre1, pre2) : x;
        (scaledDrive * h + scaledBias).storeFrame (piece.values.data() + 2 * i);
    };

    const auto outputOf = [&] (const SaturatorPiece& piece, float* l, float* r, size_t i) {
        const auto x = load (l + i * stride, r + i * stride);
        const auto next = expansion.next (DoublePair::loadFrame (piece.values.data() + 2 * i), fb);

        // The curve's output, (tanh - offset) / scale, is what the feedback took in.
        auto s = (next - keep * fb) * inverseTake;
        fb = next;

        // What the asymmetric curve leaves as a slow offset is tracked and removed.
        dc = d * dc + oneMinusD * s;
        s = s - dc;

        const auto w = emphasised ? de.step (s, de1, de2) : s;
        store (dry * x + wet * w, l + i * stride, r + i * stride);
    };

    // An odd piece is expanded with one more (silent) sample, never used.
    const auto padArguments = [&] (SaturatorPiece& piece, size_t length) {
        if ((length & 1) != 0)
            DoublePair::broadcast (0.0).storeFrame (piece.values.data() + 2 * length);
    };

    auto length = std::min (saturatorPiece, numSamples);

    for (size_t i = 0; i < length; ++i)
        argumentOf (pieces[current], left, right, i);

    padArguments (pieces[current], length);

    for (size_t start = 0; start < numSamples;)
    {
        auto& piece = pieces[current];
        auto& nextPiece = pieces[1 - current];
        tanhOfPiece (piece, length);

        const auto nextStart = start + length;
        const auto nextLength = std::min (saturatorPiece, numSamples - nextStart);
        auto* const l = left + start * stride;
        auto* const r = right + start * stride;
        auto* const nextL = left + nextStart * stride;
        auto* const nextR = right + nextStart * stride;

        size_t i = 0;

        for (; i < nextLength; ++i)
        {
            argumentOf (nextPiece, nextL, nextR, i);
            outputOf (piece, l, r, i);
        }

        for (; i < length; ++i)
            outputOf (piece, l, r, i);

        padArguments (nextPiece, nextLength);
        start = nextStart;
        length = nextLength;
        current = 1 - current;
    }

    storePair (fb, feedbackState);
    storePair (dc, dcTrackerState);
    storePair (pre1, preEmphasisState.s1);
    storePair (pre2, preEmphasisState.s2);
    storePair (de1, deEmphasisState.s1);
    storePair (de2, deEmphasisState.s2);
}
