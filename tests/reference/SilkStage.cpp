/*
 * The Silk stage of the reference chain. Each chunk is first summed to a mono dry copy that is
 * delayed by the oversampler's latency. The channels are then saturated, oversampled or not: an
 * optional pre-emphasis shelf, a biased tanh curve with smoothed feedback, a DC tracker and the
 * mirrored de-emphasis. At the host rate they then pass two fixed console shelves, an 8 Hz DC
 * blocker and a compensation gain. The mono output minus the aligned dry is kept in `added`.
 * prepare() builds the oversamplers and console shelves, and applyOsIndex() picks the factor and
 * retunes what runs at the oversampled rate.
 */
#include "reference/SilkStage.h"

#include <algorithm>
#include <cmath>

namespace reference
{

    namespace
    {
        // Turns the 0 to 100 control into a 0 to 1 amount in setAmount().
        constexpr float percent = 0.01f;

        // Below this amount the stage counts as adding nothing audible to the display.
        constexpr float addedSignalThreshold = 0.0001f;

        // The saturator curve: tanh of a scaled, biased input. The bias makes the curve
        // asymmetric (even harmonics); subtracting its value at zero and dividing by the
        // scale gives a curve through 0 with a slope close to the drive.
        constexpr float curveScale = 0.6f;
        constexpr float curveBias = 0.25f;

        // The curve's value at zero input. Computed once at load time, not on first use,
        // so that the audio thread never waits on a static initialisation guard.
        const double curveOffset = std::tanh (static_cast<double> (curveScale) * static_cast<double> (curveBias));

        // The tracker runs inside saturate() at the oversampled rate; the blocker runs after
        // downsampling at the host rate.
        constexpr double dcTrackerHz = 20.0;
        constexpr double dcBlockerHz = 8.0;

        // Emphasis: a +6 dB shelf in front of the saturator and the mirrored -6 dB shelf
        // after it, so that only the saturation, not the level, of the region changes.
        constexpr float emphasisDb = 6.0f;
        constexpr float emphasisQ = 0.6f;
        // Air mode uses a high shelf at airHz; Body uses a low shelf at bodyHz.
        constexpr float airHz = 3000.0f;
        constexpr float bodyHz = 300.0f;

        // The fixed console shelves at the host rate.
        constexpr float consoleLowHz = 50.0f;
        constexpr float consoleLowQ = 0.7f;
        constexpr float consoleLowDb = 0.5f;
        constexpr float consoleHighQ = 0.5f;
        constexpr float consoleHighDb = -0.7f;
        // The high console shelf sits at min(0.4 * fs, 18 kHz): 17640 Hz at 44.1 kHz, and 18000 Hz
        // at 48 kHz, where 0.4 * fs would be 19200 Hz.
        constexpr float consoleHighMaxHz = 18000.0f;
        constexpr float consoleHighRateFraction = 0.4f;
        // Floor on every shelf frequency, so that w in shelf() never reaches zero.
        constexpr float lowestShelfHz = 2.0f;

        // dryDelaySize must be a power of two, so that `& mask` wraps the ring index, negative
        // indices included.
        constexpr int dryDelayMask = SilkStage::dryDelaySize - 1;
        static_assert ((SilkStage::dryDelaySize & dryDelayMask) == 0, "the ring is indexed with a mask");

        enum class ShelfKind
        {
            low,
            high
        };

        // Audio EQ Cookbook shelves with A the square root of the linear gain, in the
        // order b0, b1, b2, a0, a1, a2 the framework's coefficient sets normalise.
        std::array<double, 6> shelf (ShelfKind kind, float frequency, float q, float gainDb, double rate) noexcept
        {
            // For +6 dB the gain is about 1.995, so a is about 1.413.
            const auto gain = juce::Decibels::decibelsToGain (static_cast<double> (gainDb));
            const auto a = std::sqrt (gain);
            const auto w = juce::MathConstants<double>::twoPi * static_cast<double> (std::max (frequency, lowestShelfHz)) / rate;
            const auto cs = std::cos (w);
            // beta is the cookbook's 2 * sqrt(A) * alpha, with alpha = sin(w) / (2Q).
            const auto beta = std::sin (w) * std::sqrt (a) / static_cast<double> (q);

            if (kind == ShelfKind::low)
                return { a * ((a + 1.0f) - (a - 1.0f) * cs + beta),
                         2.0f * a * ((a - 1.0f) - (a + 1.0f) * cs),
                         a * ((a + 1.0f) - (a - 1.0f) * cs - beta),
                         (a + 1.0f) + (a - 1.0f) * cs + beta,
                         -2.0f * ((a - 1.0f) + (a + 1.0f) * cs),
                         (a + 1.0f) + (a - 1.0f) * cs - beta };

            return { a * ((a + 1.0f) + (a - 1.0f) * cs + beta),
                     -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cs),
                     a * ((a + 1.0f) + (a - 1.0f) * cs - beta),
                     (a + 1.0f) - (a - 1.0f) * cs + beta,
                     2.0f * ((a - 1.0f) - (a + 1.0f) * cs),
                     (a + 1.0f) - (a - 1.0f) * cs - beta };
        }

        // A pass-through (b0 = a0 = 1) used until prepare() or updateEmphasis() writes real
        // coefficients into the same object.
        juce::dsp::IIR::Coefficients<double>::Ptr makeIdentity()
        {
            return new juce::dsp::IIR::Coefficients<double> (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
        }

        // e^(-2 pi * 20 / rate); at 96 kHz this gives about 0.99869.
        double dcTrackerCoefficientFor (double rate) noexcept
        {
            return std::exp (-juce::MathConstants<double>::twoPi * dcTrackerHz / rate);
        }
    }

    //==============================================================================

    SilkStage::SilkStage() : dcTrackerCoefficient (dcTrackerCoefficientFor (oversampledRate)),
                             preEmphasisCoefficients (makeIdentity()),
                             deEmphasisCoefficients (makeIdentity()),
                             lowShelfCoefficients (makeIdentity()),
                             highShelfCoefficients (makeIdentity())
    {
        // Both channels' filters share one coefficient object per kind. Writing through the
        // pointer in prepare() or updateEmphasis() therefore retunes both channels at once.
        for (size_t ch = 0; ch < 2; ++ch)
        {
            preEmphasis[ch].coefficients = preEmphasisCoefficients;
            deEmphasis[ch].coefficients = deEmphasisCoefficients;
            lowShelf[ch].coefficients = lowShelfCoefficients;
            highShelf[ch].coefficients = highShelfCoefficients;

            for (auto* f : { &preEmphasis[ch], &deEmphasis[ch], &lowShelf[ch], &highShelf[ch] })
                f->reset();
        }
    }

    SilkStage::~SilkStage() = default;

    void SilkStage::prepare (double newSampleRate, int numChannels, int maximumBlockSize)
    {
        sampleRate = newSampleRate;
        // More than two channels is treated as two; zero or one as one.
        channelCount = numChannels >= 2 ? 2 : 1;

        // A host that announces no block size still gets working (if chunked) processing.
        maxBlockSize = static_cast<size_t> (std::max (maximumBlockSize, 1));

        // The capacity reserved here lets the assign() calls in processChunk() run without
        // allocating.
        alignedDry.reserve (maxBlockSize);
        added.reserve (maxBlockSize);
        alignedDry.clear();
        added.clear();
        addedLength = 0;

        // Cleared before the old oversamplers are replaced, so that applyOsIndex() below points at
        // a new one.
        activeOversampler = nullptr;

        // Slot i oversamples by 2^(i+1), with the maximum-quality half-band IIR and integer
        // latency. applyOsIndex() reads slot osIndex - 1.
        for (size_t i = 0; i < oversamplers.size(); ++i)
        {
            oversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>> (
                static_cast<size_t> (channelCount), i + 1,
                juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
            oversamplers[i]->initProcessing (maxBlockSize);
        }

        if (sampleRate > 0.0)
        {
            // For example, 1 - 2 pi * 8 / 48000 is about 0.998953.
            dcBlockerCoefficient = 1.0 - juce::MathConstants<double>::twoPi * dcBlockerHz / sampleRate;

            const auto fs = sampleRate;
            const auto highHz = std::max (lowestShelfHz, std::min (consoleHighRateFraction * static_cast<float> (fs), consoleHighMaxHz));
            *lowShelfCoefficients = shelf (ShelfKind::low, consoleLowHz, consoleLowQ, consoleLowDb, fs);
            *highShelfCoefficients = shelf (ShelfKind::high, highHz, consoleHighQ, consoleHighDb, fs);
        }

        // Re-applies the stored index, so that the new oversamplers, rate, latency and emphasis
        // take effect.
        applyOsIndex (osIndex);

        dcTrackerState.fill (0.0);
        feedbackState.fill (0.0);
        dcBlockerX1.fill (0.0);
        dcBlockerY1.fill (0.0);

        for (size_t ch = 0; ch < 2; ++ch)
            for (auto* f : { &preEmphasis[ch], &deEmphasis[ch], &lowShelf[ch], &highShelf[ch] })
                f->reset();

        // A new stream: the old dry history would only misalign the first added samples.
        dryDelay.fill (0.0f);
        dryDelayPos = 0;

        if (activeOversampler != nullptr)
            activeOversampler->reset();
    }

    void SilkStage::setMode (int newMode) noexcept
    {
        // Out-of-range modes are pinned to the nearest valid one.
        newMode = std::clamp (newMode, static_cast<int> (modeOff), static_cast<int> (modeBody));

        // An unchanged mode leaves the emphasis coefficients, and so the filter states, untouched.
        if (newMode == mode)
            return;

        mode = newMode;
        updateEmphasis();
    }

    void SilkStage::setAmount (float silkTexturePercent) noexcept
    {
        // 35 gives 0.35; 150 gives 1.0; a negative value gives 0.
        amount = std::clamp (silkTexturePercent * percent, 0.0f, 1.0f);
    }

    void SilkStage::applyOsIndex (int index) noexcept
    {
        // Index 0 means no oversampling. Index n oversamples by 2^n: index 2 at 48 kHz runs at 192
        // kHz.
        osIndex = std::clamp (index, 0, maximumOsIndex);

        if (osIndex == 0)
        {
            activeOversampler = nullptr;
            oversampledRate = sampleRate;
        }
        else
        {
            activeOversampler = oversamplers[static_cast<size_t> (osIndex - 1)].get();
            oversampledRate = sampleRate * static_cast<double> (1 << osIndex);
        }

        // With no rate yet (before prepare), the tracker keeps its previous coefficient.
        if (oversampledRate > 0.0)
            dcTrackerCoefficient = dcTrackerCoefficientFor (oversampledRate);

        updateEmphasis();

        // Rounded to whole samples, because processChunk() delays the dry copy by this amount.
        latency = 0;

        if (activeOversampler != nullptr)
        {
            latency = juce::roundToInt (activeOversampler->getLatencyInSamples());
            activeOversampler->reset();
        }

        // The emphasis filters and the DC tracker run at the oversampled rate, so a rate change
        // clears their states. The feedback state is kept.
        for (size_t ch = 0; ch < 2; ++ch)
        {
            preEmphasis[ch].reset();
            deEmphasis[ch].reset();
        }

        dcTrackerState.fill (0.0);
    }

    void SilkStage::updateEmphasis() noexcept
    {
        // In Off mode saturate() bypasses both emphasis filters, so their coefficients are left as
        // they were. setMode() recomputes them when a mode is turned on.
        if (oversampledRate <= 0.0 || mode == modeOff)
            return;

        const auto fo = oversampledRate;
        // The de-emphasis is the same shelf at -6 dB, so around the saturator the two shelves
        // cancel in level.
        const auto kind = mode == modeAir ? ShelfKind::high : ShelfKind::low;
        const auto frequency = mode == modeAir ? airHz : bodyHz;

        *preEmphasisCoefficients = shelf (kind, frequency, emphasisQ, emphasisDb, fo);
        *deEmphasisCoefficients = shelf (kind, frequency, emphasisQ, -emphasisDb, fo);
    }

    //==============================================================================
    void SilkStage::process (juce::dsp::AudioBlock<float>& block) noexcept
    {
        if (! isPrepared())
            return;

        const auto numSamples = block.getNumSamples();

        // An empty block leaves no added signal to display.
        if (numSamples == 0)
        {
            added.clear();
            addedLength = 0;
            return;
        }

        // The oversamplers and work arrays hold maxBlockSize samples. A host that sends
        // more than it announced gets its block processed in pieces instead of an
        // overrun; the added signal then describes the last piece.
        for (size_t start = 0; start < numSamples; start += maxBlockSize)
        {
            // For example, with maxBlockSize 512 a 1200-sample block runs as chunks of 512, 512
            // and 176.
            auto chunk = block.getSubBlock (start, std::min (maxBlockSize, numSamples - start));
            processChunk (chunk);
        }
    }

    void SilkStage::processChunk (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto numSamples = block.getNumSamples();

        // Never more channels than the oversamplers were built for.
        const auto k = std::min (block.getNumChannels(), static_cast<size_t> (channelCount));
        // Averages rather than sums: 0.5 for stereo, and 1 also when there are no channels.
        const auto monoScale = 1.0f / static_cast<float> (std::max (k, static_cast<size_t> (1)));

        // Within the capacity reserved in prepare(): no allocation.
        alignedDry.assign (numSamples, 0.0f);

        // Each dry mono sample goes into the ring and is read back latency samples later. With
        // latency 3, output i pairs with the dry sample written 3 steps earlier. This only holds
        // while latency is below dryDelaySize.
        for (size_t i = 0; i < numSamples; ++i)
        {
            auto sum = 0.0f;

            for (size_t ch = 0; ch < k; ++ch)
                sum += block.getSample (static_cast<int> (ch), static_cast<int> (i));

            dryDelay[static_cast<size_t> (dryDelayPos & dryDelayMask)] = sum * monoScale;
            alignedDry[i] = dryDelay[static_cast<size_t> ((dryDelayPos - latency) & dryDelayMask)];
            dryDelayPos = (dryDelayPos + 1) & dryDelayMask;
        }

        // Drive, mix, compensation and the amount come from the global SilkStage's block constants
        // for the current mode and amount.
        const auto constants = ::SilkStage::computeBlockConstants (mode, amount);

        if (k > 0)
        {
            auto channels = block.getSubsetChannelBlock (0, k);

            if (activeOversampler != nullptr)
            {
                // The upsampled block has k channels and 2^osIndex times the samples;
                // processSamplesDown() writes the result back into channels.
                auto up = activeOversampler->processSamplesUp (channels);
                saturate (up, k, constants.drive, constants.mix);
                activeOversampler->processSamplesDown (channels);
            }
            else
            {
                saturate (channels, k, constants.drive, constants.mix);
            }
        }

        // The console shelves come first, then the one-zero, one-pole DC blocker z = y - x1 + R *
        // y1, then the compensation gain. Both blocker states carry over between chunks.
        for (size_t ch = 0; ch < k; ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            auto x1 = dcBlockerX1[ch];
            auto y1 = dcBlockerY1[ch];

            for (size_t i = 0; i < numSamples; ++i)
            {
                auto y = lowShelf[ch].processSample (static_cast<double> (data[i]));
                y = highShelf[ch].processSample (y);

                const auto z = y - x1 + dcBlockerCoefficient * y1;
                x1 = y;
                y1 = z;

                data[i] = static_cast<float> (z * static_cast<double> (constants.compensation));
            }

            dcBlockerX1[ch] = x1;
            dcBlockerY1[ch] = y1;
        }

        // Left all zeros when the amount is at or below the threshold.
        added.assign (numSamples, 0.0f);
        addedLength = static_cast<int> (numSamples);

        if (constants.amount > addedSignalThreshold)
        {
            for (size_t i = 0; i < numSamples; ++i)
            {
                auto sum = 0.0f;

                for (size_t ch = 0; ch < k; ++ch)
                    sum += block.getSample (static_cast<int> (ch), static_cast<int> (i));

                // What the stage added: the mono average of the output minus the latency-aligned
                // dry.
                added[i] = sum * monoScale - alignedDry[i];
            }
        }
    }

    void SilkStage::saturate (juce::dsp::AudioBlock<float>& block, size_t numChannelsToProcess,
                              float drive, float mix) noexcept
    {
        const auto emphasised = mode != modeOff;
        const auto d = dcTrackerCoefficient;
        const auto numSamples = block.getNumSamples();

        for (size_t ch = 0; ch < numChannelsToProcess; ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            auto fb = feedbackState[ch];
            auto dc = dcTrackerState[ch];

            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto x = static_cast<double> (data[i]);
                const auto h = emphasised ? preEmphasis[ch].processSample (x) : x;

                const auto scale = static_cast<double> (curveScale);
                // s = (tanh(0.6 * (feedback + drive * h + 0.25)) - tanh(0.15)) / 0.6. At zero
                // input and zero feedback, s is 0. Near zero the slope is drive * (1 -
                // tanh^2(0.15)), about 0.978 * drive.
                auto s = (std::tanh (scale * (static_cast<double> (feedbackAmount) * fb + static_cast<double> (drive) * h + static_cast<double> (curveBias)))
                          - curveOffset)
                         / scale;
                // A one-pole smoothing of the curve's output, fed back into the next sample's
                // curve input.
                fb = static_cast<double> (feedbackSmoothing) * fb + (1.0 - static_cast<double> (feedbackSmoothing)) * s;

                // What the asymmetric curve leaves as a slow offset is tracked and removed.
                dc = d * dc + (1.0 - d) * s;
                s -= dc;

                const auto w = emphasised ? deEmphasis[ch].processSample (s) : s;
                // x is the stage's input before emphasis, so a mix of 0 passes the input through
                // unchanged.
                data[i] = static_cast<float> ((1.0 - static_cast<double> (mix)) * x + static_cast<double> (mix) * w);
            }

            // Stored per channel so that the next chunk continues the recursions without a step.
            feedbackState[ch] = fb;
            dcTrackerState[ch] = dc;
        }
    }
} // namespace reference
