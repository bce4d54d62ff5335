/*
 * Runs a feed-forward compressor over up to maxChannels channels, one sample at a time. Each
 * channel's detector optionally high-passes its input and then takes a one-pole RMS. An envelope
 * follows that RMS: the attack pole on a rise, and on a fall a blend of a fast and a slower
 * release. The envelope is turned into decibels and passed through gainReductionForOver, and the
 * resulting gain is applied with makeup, either linked or per channel. Each block's largest
 * reduction is smoothed into grAll and grChannel. prepare should be followed by setParameters,
 * since only that call recomputes the attack, release and side-chain poles for the new rate.
 */
#include "reference/CompressorLimiter.h"

#include <algorithm>
#include <cmath>

namespace reference
{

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
        // The poles are built from whatever rate fs() reports before any prepare, so process has
        // usable attack, release and detector coefficients from construction on.
        attackCoeff = onePole (attackSeconds, fs());
        updateReleaseCoefficients();
        detectorCoeff = onePole (detectorSeconds, fs());
    }

    void CompressorLimiter::prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        // Only the detector pole is redone here; the attack, release and side-chain poles keep the
        // old rate until setParameters or setTolerance runs.
        detectorCoeff = onePole (detectorSeconds, fs());

        // Every detector state and both meters restart from zero, so nothing from the old rate
        // leaks into the first block.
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
        // The slope is the 2:1 one whatever the arguments are.
        slope = slopeFor2to1;
        makeupGain = gainOf (makeupDb);
        link = newLink;
        attackCoeff = onePole (attackSeconds, fs());
        releaseMs = newReleaseMs;
        updateReleaseCoefficients();
        sideChainHz = newSideChainHz;
        // The side chain is on only strictly above sideChainOffHz; when it is off, sideChainCoeff
        // keeps its last value and is not read.
        sideChainOn = sideChainHz > sideChainOffHz;

        // k = e^(-2π fc / fs); for example fc = 100 Hz at 48 kHz gives e^(-0.01309), about 0.987.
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
        // The release is floored at 1 ms, so a zero release or multiplier still yields a finite
        // pole; for example 50 ms × 0.9 gives 45 ms.
        const auto x = std::max (minimumReleaseMs, releaseMs * releaseMultiplier);
        fastReleaseCoeff = onePole (x * secondsPerMs, fs());
        slowReleaseCoeff = onePole (slowReleaseFactor * x * secondsPerMs, fs());
    }

    void CompressorLimiter::process (juce::dsp::AudioBlock<float>& block) noexcept
    {
        // Channels beyond maxChannels pass through untouched.
        const auto numChannels = std::min (block.getNumChannels(), static_cast<size_t> (maxChannels));
        const auto numSamples = block.getNumSamples();

        float blockMaxAll = 0.0f;
        std::array<float, maxChannels> blockMax {};

        // An empty block skips the gain stage but still runs the meter smoothing below, so the
        // meters fall back towards zero.
        if (numChannels > 0 && numSamples > 0)
        {
            std::array<float*, maxChannels> data {};
            for (size_t j = 0; j < numChannels; ++j)
                data[j] = block.getChannelPointer (j);

            const auto k = sideChainCoeff, d = detectorCoeff, a = attackCoeff;
            const auto r1 = fastReleaseCoeff, r2 = slowReleaseCoeff;
            // The channel's tolerance offset shifts the threshold for the detector's level only.
            const auto threshold = thresholdDb + thresholdOffsetDb;
            const auto s = slope;
            const auto makeup = makeupGain;
            const bool filterDetector = sideChainOn, linked = link;

            for (size_t n = 0; n < numSamples; ++n)
            {
                std::array<float, maxChannels> gr {};

                for (size_t j = 0; j < numChannels; ++j)
                {
                    auto x = data[j][n];

                    // Subtracting the one-pole low-pass high-passes the detector's copy of the
                    // sample, not the audio.
                    if (filterDetector)
                    {
                        sideChainLowPass[j] = k * sideChainLowPass[j] + (1.0f - k) * x;
                        x -= sideChainLowPass[j];
                    }

                    // A one-pole mean square whose square root is the RMS level.
                    meanSquare[j] = d * meanSquare[j] + (1.0f - d) * x * x;
                    const auto r = std::sqrt (meanSquare[j]);

                    // The rise test is against the blended envelope. On a rise, slow is snapped to
                    // fast so that both release paths start from the same value.
                    if (r > envelope[j])
                    {
                        fastEnvelope[j] = a * fastEnvelope[j] + (1.0f - a) * r;
                        slowEnvelope[j] = fastEnvelope[j];
                        envelope[j] = fastEnvelope[j];
                    }
                    else
                    {
                        fastEnvelope[j] = r1 * fastEnvelope[j] + (1.0f - r1) * r;
                        slowEnvelope[j] = r2 * slowEnvelope[j] + (1.0f - r2) * r;
                        envelope[j] = fastReleaseShare * fastEnvelope[j] + slowReleaseShare * slowEnvelope[j];
                    }

                    constexpr float dbPerDecade = 20.0f;
                    // A zero envelope would make log10 diverge, so it maps straight to floorDb.
                    const auto level = envelope[j] > 0.0f ? std::max (dbPerDecade * std::log10 (envelope[j]), floorDb)
                                                          : floorDb;
                    gr[j] = gainReductionForOver (level - threshold, s);
                }

                if (linked)
                {
                    // Linked mode takes the larger reduction of channels 0 and 1 only.
                    const auto grLinked = numChannels > 1 ? std::max (gr[0], gr[1]) : gr[0];
                    // The clamp keeps the gain within 0 to 1 before makeup; for example a 6 dB
                    // reduction gives about 0.501 × makeup.
                    const auto g = makeup * std::clamp (gainOf (-grLinked), 0.0f, 1.0f);

                    for (size_t j = 0; j < numChannels; ++j)
                    {
                        data[j][n] *= g;
                        blockMax[j] = std::max (blockMax[j], grLinked);
                    }

                    blockMaxAll = std::max (blockMaxAll, grLinked);
                }
                else
                {
                    for (size_t j = 0; j < numChannels; ++j)
                    {
                        data[j][n] *= makeup * std::clamp (gainOf (-gr[j]), 0.0f, 1.0f);
                        blockMax[j] = std::max (blockMax[j], gr[j]);
                        blockMaxAll = std::max (blockMaxAll, gr[j]);
                    }
                }
            }
        }

        // A per-block one-pole over the block's peak reduction, clamped to 0 to maxReportedDb
        // first.
        const auto smooth = [] (float previous, float value) {
            return outputSmoothing * previous + (1.0f - outputSmoothing) * std::clamp (value, 0.0f, maxReportedDb);
        };

        grAll = smooth (grAll, blockMaxAll);
        grChannel[0] = smooth (grChannel[0], blockMax[0]);
        // A mono block reports channel 0's reduction on both meters.
        grChannel[1] = smooth (grChannel[1], numChannels >= 2 ? blockMax[1] : blockMax[0]);
    }
} // namespace reference
