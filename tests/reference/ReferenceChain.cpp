/*
 * Rebuilds the whole channel processor independently so its output can be compared with the
 * product's, reading the same parameters from the value tree state. Each block runs, in order:
 * input gain with polarity, a double-precision state-variable high-pass, and the equaliser and
 * compressor in either order. Then come the Silk saturator at the oversampled rate, the channel
 * trim, width and mono maker, and finally the output gain. The equaliser uses the framework's
 * cookbook biquads gliding per sample, and the compressor uses a single-precision RMS detector
 * with a double-precision soft-knee curve. All state lives in a Path that prepare replaces
 * wholesale, so prepare must precede process, and each block reads every control once at its
 * start.
 */
#include "reference/ReferenceChain.h"

#include "dsp/BiquadDesign.h"
#include "dsp/ChannelTolerance.h"
#include "dsp/CompressorLimiter.h"
#include "dsp/EqSettings.h"
#include "dsp/Filters.h"
#include "dsp/ParametricEQ.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/SilkStage.h"
#include "dsp/SmoothedBiquad.h"
#include "dsp/StereoStage.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace reference
{
    namespace
    {
        using Coefficients = juce::dsp::IIR::Coefficients<double>;
        using Filter = juce::dsp::IIR::Filter<double>;
        using Oversampler = juce::dsp::Oversampling<float>;

        /** The processor's buses are mono or stereo. */
        constexpr int maxChannels = 2;

        constexpr double pi = juce::MathConstants<double>::pi;
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        constexpr double dbPerDecade = 20.0; ///< decibels per factor of ten in amplitude
        // Scales a 0 to 100 parameter to a fraction.
        constexpr float percent = 0.01f;
        constexpr float secondsPerMs = 0.001f;

        // Unlike the framework's decibel helper, this has no silence floor; for example -6 dB
        // gives about 0.501.
        double gainOfDb (double db) { return std::pow (10.0, db / dbPerDecade); }

        // A switch parameter counts as on only strictly above the processor's threshold.
        bool isOn (float value) { return value > OrvaneChannelProcessor::switchOnThreshold; }

        //==============================================================================
        // Biquads: designed by the framework, run by the framework's filter.

        enum class Shape
        {
            lowShelf,
            highShelf,
            bell
        };

        // Each call returns a new object, because processBand rewrites a filter's coefficients in
        // place and a shared object would be moved once per owner.
        Coefficients::Ptr unity() { return new Coefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0); }

        // The Audio EQ Cookbook filter of this shape. A band at Nyquist, within the
        // product's guard below it, or above it is the unity filter: the limit the
        // formulas approach there, where they themselves break down.
        Coefficients::Ptr design (Shape shape, double rate, float hz, float q, float gainDb)
        {
            const auto frequency = static_cast<double> (hz);
            // The negated comparison also sends a NaN ratio to unity. For example, 22050 Hz at
            // 44.1 kHz gives ω = π, which is not below π less the guard, so the band becomes
            // unity.
            if (! (twoPi * frequency / rate < pi - BiquadDesign::nyquistGuardRadians))
                return unity();

            // The framework's shelf and peak designs take a linear amplitude factor.
            const auto gain = gainOfDb (static_cast<double> (gainDb));

            if (shape == Shape::lowShelf)
                return Coefficients::makeLowShelf (rate, frequency, static_cast<double> (q), gain);

            if (shape == Shape::highShelf)
                return Coefficients::makeHighShelf (rate, frequency, static_cast<double> (q), gain);

            return Coefficients::makePeakFilter (rate, frequency, static_cast<double> (q), gain);
        }

        //==============================================================================
        // Equaliser: five bands in cascade per channel, whose coefficients glide
        // towards the settings' design one step per sample.

        struct GlidingBand
        {
            // The filter owns its own unity object, whose values the glide overwrites.
            Filter filter { unity() };          ///< its coefficients are the ones in use
            Coefficients::Ptr target = unity(); ///< the design the glide approaches
        };

        struct Equaliser
        {
            std::array<std::array<GlidingBand, ParametricEQ::numBands>, maxChannels> bands;
            double keep = 0.0;   ///< the glide's one-pole coefficient
            bool glides = false; ///< false until the first design, which is taken at once
        };

        void prepareEqualiser (Equaliser& eq, double rate)
        {
            // The glide's time constant is glideSeconds at the host rate.
            eq.keep = std::exp (-1.0 / (SmoothedBiquad::glideSeconds * rate));
            eq.glides = false;

            // Only the filter states are cleared. The coefficients are left as they are, but since
            // glides is now false the next setTargets snaps them.
            for (auto& channel : eq.bands)
                for (auto& band : channel)
                    band.filter.reset();
        }

        // The bands for the settings, the channel's tolerance scaling the three main
        // bands' frequencies and gains.
        void setTargets (Equaliser& eq, const EqSettings& s, const ChannelTolerance& t, double rate)
        {
            const auto limit = [] (float hz) { return std::clamp (hz, ParametricEQ::minFrequencyHz, ParametricEQ::maxFrequencyHz); };

            // Only the three main bands take the tolerance multipliers; the two companion bands
            // use the settings as given.
            const std::array<Coefficients::Ptr, ParametricEQ::numBands> targets {
                design (Shape::lowShelf, rate, limit (s.lfFreq * t.lfFreqMultiplier), EqSettings::shelfQ, s.lfGain * t.lfGainMultiplier),
                design (Shape::bell, rate, limit (s.mfFreq * t.mfFreqMultiplier), s.mfQ, s.mfGain * t.mfGainMultiplier),
                design (Shape::highShelf, rate, limit (s.hfFreq * t.hfFreqMultiplier), EqSettings::shelfQ, s.hfGain * t.hfGainMultiplier),
                design (Shape::bell, rate, limit (s.lfCompanionFreq), s.lfCompanionQ, s.lfCompanionGain),
                design (Shape::bell, rate, limit (s.hfCompanionFreq), s.hfCompanionQ, s.hfCompanionGain),
            };

            for (auto& channel : eq.bands)
                for (size_t b = 0; b < targets.size(); ++b)
                {
                    auto& band = channel[b];
                    band.target = targets[b];

                    // The first design after prepare is copied into the filter's own array instead
                    // of sharing the target object, so later glides never write into a target.
                    if (! eq.glides)
                        band.filter.coefficients->coefficients = targets[b]->coefficients;
                }

            eq.glides = true;
        }

        // Each call moves every coefficient one one-pole step towards its target and then filters
        // one sample. For example, with keep 0.99, a current value of 1.0 and a target of 0.5, the
        // coefficient becomes 0.995.
        double processBand (GlidingBand& band, double x, double keep)
        {
            auto* current = band.filter.coefficients->getRawCoefficients();
            const auto* target = band.target->getRawCoefficients();
            const auto count = band.target->coefficients.size();

            for (int i = 0; i < count; ++i)
                current[i] = keep * current[i] + (1.0 - keep) * target[i];

            return band.filter.processSample (x);
        }

        // Per sample, the five bands run in cascade in double precision; the float samples are
        // widened on the way in and rounded on the way out.
        void runEqualiser (Equaliser& eq, juce::AudioBuffer<float>& buffer, int channels)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* samples = buffer.getWritePointer (ch);

                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    auto y = static_cast<double> (samples[i]);

                    for (auto& band : eq.bands[static_cast<size_t> (ch)])
                        y = processBand (band, y, eq.keep);

                    samples[i] = static_cast<float> (y);
                }
            }
        }

        //==============================================================================
        // Compressor: an RMS detector per channel (single precision, as the product's
        // runs), then the soft-knee curve in decibels.

        struct Detector
        {
            float sideChainLowPass = 0.0f, meanSquare = 0.0f;
            float fast = 0.0f, slow = 0.0f, envelope = 0.0f; ///< the two release paths and their blend
        };

        struct CompressorSettings
        {
            float detector, attack, fastRelease, slowRelease; ///< one-pole coefficients
            bool filterDetector;
            float sideChain;   ///< the side chain's one-pole low-pass, subtracted to high-pass it
            float thresholdDb; ///< with the channel's offset
            float makeup;
            bool linked;
        };

        // e^(-1 / (seconds * rate)): a one-pole with this time constant.
        float onePole (float seconds, float rate) { return std::exp (-1.0f / (seconds * rate)); }

        // The poles use the rate as a float and the same formulas as the product's compressor,
        // except that there is no 1 ms release floor.
        CompressorSettings compressorSettings (float thresholdDb, float releaseMs, float makeupDb, bool linked, float sideChainHz,
                                               const ChannelTolerance& t, double sampleRate)
        {
            // The release parameter starts at 50 ms: the product's 1 ms floor is never reached.
            const auto rate = static_cast<float> (sampleRate);
            // For example, 100 ms with a release multiplier of 1.1 gives 0.11 s.
            const auto release = releaseMs * t.releaseMultiplier * secondsPerMs;

            return { onePole (CompressorLimiter::detectorSeconds, rate),
                     onePole (CompressorLimiter::attackSeconds, rate),
                     onePole (release, rate),
                     onePole (CompressorLimiter::slowReleaseFactor * release, rate),
                     sideChainHz > CompressorLimiter::sideChainOffHz,
                     std::exp (-juce::MathConstants<float>::twoPi * sideChainHz / rate),
                     thresholdDb + t.thresholdOffsetDb,
                     juce::Decibels::decibelsToGain (makeupDb),
                     linked };
        }

        // One sample into a channel's detector: the envelope of its RMS level, which
        // follows a rise with the attack and a fall with a blend of a fast and a
        // four times slower release.
        float detect (Detector& d, float x, const CompressorSettings& c)
        {
            if (c.filterDetector)
            {
                d.sideChainLowPass = c.sideChain * d.sideChainLowPass + (1.0f - c.sideChain) * x;
                x -= d.sideChainLowPass;
            }

            d.meanSquare = c.detector * d.meanSquare + (1.0f - c.detector) * x * x;
            const auto rms = std::sqrt (d.meanSquare);

            // As in the product, a rise is judged against the blended envelope, not against the
            // fast path.
            if (rms > d.envelope)
            {
                d.fast = c.attack * d.fast + (1.0f - c.attack) * rms;
                d.slow = d.fast;
                d.envelope = d.fast;
            }
            else
            {
                d.fast = c.fastRelease * d.fast + (1.0f - c.fastRelease) * rms;
                d.slow = c.slowRelease * d.slow + (1.0f - c.slowRelease) * rms;
                d.envelope = CompressorLimiter::fastReleaseShare * d.fast + CompressorLimiter::slowReleaseShare * d.slow;
            }

            return d.envelope;
        }

        // The static curve: the reduction in dB for an envelope, with a soft knee of
        // width w around the threshold. Below the knee nothing, above it the ratio's
        // line s * over; inside it the quadratic s (over + w/2)^2 / (2 w) that meets
        // both with the same value and slope.
        double reductionDb (float envelope, float thresholdDb)
        {
            constexpr auto floor = static_cast<double> (CompressorLimiter::floorDb);
            constexpr auto width = static_cast<double> (CompressorLimiter::kneeWidthDb);
            constexpr auto halfWidth = width / 2.0;
            constexpr auto slope = static_cast<double> (CompressorLimiter::slopeFor2to1);

            // The envelope is in single precision; only its conversion to decibels and the curve
            // run in double precision.
            const auto level = envelope > 0.0f ? std::max (dbPerDecade * std::log10 (static_cast<double> (envelope)), floor) : floor;
            const auto over = level - static_cast<double> (thresholdDb);

            // The knee starts at -w/2, where the quadratic is 0. At over = +w/2 it gives s·w²/(2w)
            // = s·w/2, which equals the line s·over there.
            if (over <= -halfWidth)
                return 0.0;

            if (over < halfWidth)
                return slope * (over + halfWidth) * (over + halfWidth) / (2.0 * width);

            return slope * over;
        }

        void runCompressor (std::array<Detector, maxChannels>& detectors, juce::AudioBuffer<float>& buffer, int channels,
                            const CompressorSettings& c)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // Zero-initialised, so that the max_element below sees only the active channels'
                // values.
                std::array<double, maxChannels> reduction {};

                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto j = static_cast<size_t> (ch);
                    reduction[j] = reductionDb (detect (detectors[j], buffer.getSample (ch, i), c), c.thresholdDb);
                }

                // Linked, both channels take the larger reduction.
                if (c.linked)
                    reduction.fill (*std::max_element (reduction.begin(), reduction.begin() + channels));

                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto r = reduction[static_cast<size_t> (ch)];
                    // At or beyond muteReductionDb, the channel is silenced exactly instead of by
                    // a tiny gain.
                    const auto gain = r >= static_cast<double> (CompressorLimiter::muteReductionDb) ? 0.0 : gainOfDb (-r);
                    buffer.getWritePointer (ch)[i] *= c.makeup * static_cast<float> (gain);
                }
            }
        }

        //==============================================================================
        // Silk stage: the saturator (at the oversampled rate), then the console
        // shelves, a DC blocker and the output compensation at the host rate.

        struct SilkChannel
        {
            Filter preEmphasis { unity() }, deEmphasis { unity() };
            Filter lowShelf { unity() }, highShelf { unity() };
            double feedback = 0.0; ///< the curve's smoothed output, fed back into it
            double offset = 0.0;   ///< the curve's slow offset, tracked to be removed
            double blockerInput = 0.0, blockerOutput = 0.0;
        };

        struct Silk
        {
            // Slot i holds a (i+1)-stage oversampler, that is a factor of 2^(i+1); osIndex 0
            // selects none.
            std::array<std::unique_ptr<Oversampler>, PolyphaseOversampler::maximumStages> oversamplers;
            std::array<SilkChannel, maxChannels> channels;
            int osIndex = 0;
        };

        // Every factor is built and initialised up front, so switching factors inside process only
        // resets one. Blocks must not exceed maximumBlockSize.
        void prepareSilk (Silk& silk, double rate, int channels, int maximumBlockSize, int osIndex)
        {
            for (size_t i = 0; i < silk.oversamplers.size(); ++i)
            {
                constexpr bool maximumQuality = true, integerLatency = true;
                silk.oversamplers[i] = std::make_unique<Oversampler> (static_cast<size_t> (channels), i + 1,
                                                                      Oversampler::filterHalfBandPolyphaseIIR,
                                                                      maximumQuality, integerLatency);
                silk.oversamplers[i]->initProcessing (static_cast<size_t> (maximumBlockSize));
            }

            // The console's high shelf sits at the lower of a fixed fraction of the rate and
            // consoleHighMaxHz.
            const auto highHz = std::min (SilkStage::consoleHighRateFraction * static_cast<float> (rate), SilkStage::consoleHighMaxHz);

            for (auto& c : silk.channels)
            {
                c.lowShelf.coefficients = design (Shape::lowShelf, rate, SilkStage::consoleLowHz, SilkStage::consoleLowQ,
                                                  SilkStage::consoleLowDb);
                c.highShelf.coefficients = design (Shape::highShelf, rate, highHz, SilkStage::consoleHighQ, SilkStage::consoleHighDb);

                for (auto* f : { &c.preEmphasis, &c.deEmphasis, &c.lowShelf, &c.highShelf })
                    f->reset();

                // All four filters and every per-channel state restart from zero.
                c.feedback = c.offset = c.blockerInput = c.blockerOutput = 0.0;
            }

            silk.osIndex = osIndex;
        }

        // A new oversampling factor starts its oversampler, the emphasis filters and
        // the offset tracker from silence; the rest of the stage carries on.
        void switchOversampling (Silk& silk, int osIndex)
        {
            // Selecting the same factor again changes nothing.
            if (osIndex == silk.osIndex)
                return;

            silk.osIndex = osIndex;

            if (osIndex > 0)
                silk.oversamplers[static_cast<size_t> (osIndex - 1)]->reset();

            for (auto& c : silk.channels)
            {
                c.preEmphasis.reset();
                c.deEmphasis.reset();
                // The feedback state and the console filters carry on; only the offset tracker
                // restarts.
                c.offset = 0.0;
            }
        }

        int latencyOf (const Silk& silk)
        {
            // Before prepareSilk, the oversamplers are null and the chain reports no latency.
            if (silk.osIndex == 0 || silk.oversamplers[0] == nullptr)
                return 0;

            return juce::roundToInt (silk.oversamplers[static_cast<size_t> (silk.osIndex - 1)]->getLatencyInSamples());
        }

        // The curve: tanh of the scaled, biased input plus the fed-back output, less
        // its value at zero and divided by the scale, so that it passes through zero.
        // Its slow offset is tracked and removed; the result is mixed with the dry input.
        constexpr auto curveScale = static_cast<double> (SilkStage::curveScale);
        constexpr auto curveBias = static_cast<double> (SilkStage::curveBias);
        // Evaluated once at static initialisation from the stage's constants.
        const double curveAtZero = std::tanh (curveScale * curveBias);

        double saturate (SilkChannel& c, double x, bool emphasised, const SilkStage::BlockConstants& k, double trackerKeep)
        {
            constexpr auto smoothing = static_cast<double> (SilkStage::feedbackSmoothing);

            // The pre-emphasis shapes only what enters the curve; the dry mix below uses the
            // unshaped x.
            const auto h = emphasised ? c.preEmphasis.processSample (x) : x;
            const auto argument = static_cast<double> (SilkStage::feedbackAmount) * c.feedback + static_cast<double> (k.drive) * h + curveBias;
            auto s = (std::tanh (curveScale * argument) - curveAtZero) / curveScale;
            // The fed-back term is a one-pole smoothing of the curve's output.
            c.feedback = smoothing * c.feedback + (1.0 - smoothing) * s;

            // A slow one-pole average of the output, subtracted to remove the offset the bias
            // leaves.
            c.offset = trackerKeep * c.offset + (1.0 - trackerKeep) * s;
            s -= c.offset;

            // The de-emphasis uses the same shape with the gain negated, so it undoes the
            // pre-emphasis for small signals.
            const auto w = emphasised ? c.deEmphasis.processSample (s) : s;
            const auto mix = static_cast<double> (k.mix);
            return (1.0 - mix) * x + mix * w;
        }

        // The console shelves, the DC blocker y[n] = x[n] - x[n-1] + r y[n-1] and the
        // compensation gain, at the host rate.
        double colour (SilkChannel& c, double x, double blockerKeep, double compensation)
        {
            const auto y = c.highShelf.processSample (c.lowShelf.processSample (x));
            // For a constant input c, the first output is c and each later one is blockerKeep
            // times the one before, so the constant decays away.
            const auto z = y - c.blockerInput + blockerKeep * c.blockerOutput;
            c.blockerInput = y;
            c.blockerOutput = z;
            return z * compensation;
        }

        void runSilk (Silk& silk, juce::AudioBuffer<float>& buffer, int channels, double rate, int mode, float amount)
        {
            const auto numSamples = buffer.getNumSamples();
            if (numSamples == 0)
                return;

            // For example, 48 kHz with osIndex 2 gives 192 kHz.
            const auto oversampledRate = rate * static_cast<double> (1 << silk.osIndex);
            const bool emphasised = mode != SilkStage::modeOff;

            // Air lifts the highs into the saturator and takes them back after it; Body
            // does the same with the lows.
            if (emphasised)
            {
                const auto shape = mode == SilkStage::modeAir ? Shape::highShelf : Shape::lowShelf;
                const auto hz = mode == SilkStage::modeAir ? SilkStage::airHz : SilkStage::bodyHz;

                for (auto& c : silk.channels)
                {
                    // The emphasis pair is redesigned every block at the oversampled rate, so a
                    // change of factor takes effect at once.
                    c.preEmphasis.coefficients = design (shape, oversampledRate, hz, SilkStage::emphasisQ, SilkStage::emphasisDb);
                    c.deEmphasis.coefficients = design (shape, oversampledRate, hz, SilkStage::emphasisQ, -SilkStage::emphasisDb);
                }
            }

            const auto k = SilkStage::computeBlockConstants (mode, amount);
            // trackerKeep is an exact exponential pole, while blockerKeep is its first-order
            // approximation 1 - 2π fc / rate.
            const auto trackerKeep = std::exp (-twoPi * SilkStage::dcTrackerHz / oversampledRate);
            const auto blockerKeep = 1.0 - twoPi * SilkStage::dcBlockerHz / rate;

            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                                static_cast<size_t> (numSamples));
            auto* oversampler = silk.osIndex > 0 ? silk.oversamplers[static_cast<size_t> (silk.osIndex - 1)].get() : nullptr;
            // With no oversampler, the saturator runs in place on the host-rate block.
            auto wet = oversampler != nullptr ? oversampler->processSamplesUp (block) : block;

            for (size_t ch = 0; ch < wet.getNumChannels(); ++ch)
            {
                auto* samples = wet.getChannelPointer (ch);
                for (size_t i = 0; i < wet.getNumSamples(); ++i)
                    samples[i] = static_cast<float> (saturate (silk.channels[ch], static_cast<double> (samples[i]), emphasised, k, trackerKeep));
            }

            // Downsampling writes the result back into the buffer's own channels.
            if (oversampler != nullptr)
                oversampler->processSamplesDown (block);

            // The console colouring and the compensation run at the host rate, after downsampling.
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* samples = buffer.getWritePointer (ch);
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = static_cast<float> (colour (silk.channels[static_cast<size_t> (ch)], static_cast<double> (samples[i]),
                                                             blockerKeep, static_cast<double> (k.compensation)));
            }
        }

        //==============================================================================
        // Width and mono maker: the side signal scaled, then high-passed (first
        // order) by subtracting its one-pole low-pass. The parameters' ranges (0 to
        // 200 %, 20 to 500 Hz) lie inside the limits the product clamps them to.

        void runStereo (float& lowPass, juce::AudioBuffer<float>& buffer, float widthPercent, float monoMakerHz, double rate)
        {
            // 100 % leaves the side signal as it is, 0 % makes the output mono, and 200 % doubles
            // the side signal.
            const auto width = widthPercent * percent;
            const bool monoMaker = monoMakerHz > StereoStage::monoMakerOffHz;
            const auto keep = static_cast<float> (std::exp (-twoPi * static_cast<double> (monoMakerHz) / rate));
            constexpr float half = 0.5f;

            auto* left = buffer.getWritePointer (0);
            auto* right = buffer.getWritePointer (1);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // With width 1 and the mono maker off, mid + side and mid - side give back L and R
                // exactly.
                const auto mid = (left[i] + right[i]) * half;
                auto side = (left[i] - right[i]) * half * width;

                if (monoMaker)
                {
                    // The low-pass state lives in Path, so it carries over from block to block.
                    lowPass = keep * lowPass + (1.0f - keep) * side;
                    side -= lowPass;
                }

                left[i] = mid + side;
                right[i] = mid - side;
            }
        }

        //==============================================================================
        // A gain ramped per sample (and a sign) on every channel.
        template <typename Ramp>
        void applyRamp (Ramp& ramp, juce::AudioBuffer<float>& buffer, int channels, float sign)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The sign applies the polarity inversion together with the ramped gain.
                const auto g = ramp.getNextValue() * sign;
                for (int ch = 0; ch < channels; ++ch)
                    buffer.getWritePointer (ch)[i] *= g;
            }
        }
    }

    //==============================================================================
    struct Chain::Path
    {
        double rate = 44100.0;
        int channels = maxChannels;
        bool nonRealtime = false;

        // The input and output gains ramp linearly. The trim ramps multiplicatively, which cannot
        // start from zero, so it starts at unity.
        juce::SmoothedValue<float> inputGain { 1.0f }, outputGain { 1.0f };
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> channelTrim { 1.0f };
        juce::dsp::StateVariableTPTFilter<double> highPass;
        Equaliser equaliser;
        std::array<Detector, maxChannels> detectors;
        Silk silk;
        float monoMakerLowPass = 0.0f;
    };

    // A default Path exists from construction, so getLatencySamples can be called before prepare.
    Chain::Chain (juce::AudioProcessorValueTreeState& s) : state (s), path (std::make_unique<Path>()) {}

    Chain::~Chain() = default;

    int Chain::getLatencySamples() const noexcept { return latencyOf (path->silk); }

    void Chain::prepare (double sampleRate, int numChannels, int maximumBlockSize, bool nonRealtime)
    {
        namespace id = orvane::ParamIDs;
        const auto value = [this] (const char* name) { return state.getRawParameterValue (name)->load(); };

        // Replacing the Path discards every filter, detector and oversampler state from the
        // previous run.
        path = std::make_unique<Path>();
        auto& p = *path;
        p.rate = sampleRate;
        p.channels = std::clamp (numChannels, 1, maxChannels);
        p.nonRealtime = nonRealtime;
        // Clamped to at least 1 so the oversamplers and the high-pass get a valid size.
        maximumBlockSize = std::max (maximumBlockSize, 1);

        constexpr auto ramp = OrvaneChannelProcessor::gainRampSeconds;
        p.inputGain.reset (sampleRate, ramp);
        p.outputGain.reset (sampleRate, ramp);

        // The channel trim starts at its channel's offset instead of ramping to it.
        p.channelTrim.reset (sampleRate, ramp);
        // The trim jumps to the channel's tolerance offset here, and process only ramps it when
        // that offset changes.
        p.channelTrim.setCurrentAndTargetValue (
            juce::Decibels::decibelsToGain (ChannelTolerance::computeTolerance (value (id::tmtChannel)).trimOffsetDb));

        // The cut-off is set in each process call, not here.
        p.highPass.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (p.channels) });
        p.highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        p.highPass.setResonance (static_cast<double> (Filters::resonance));

        prepareEqualiser (p.equaliser, sampleRate);
        prepareSilk (p.silk, sampleRate, p.channels, maximumBlockSize,
                     OrvaneChannelProcessor::chooseOversamplingIndex (value (id::osRealtime), value (id::osOffline), nonRealtime));
    }

    void Chain::process (juce::AudioBuffer<float>& buffer)
    {
        namespace id = orvane::ParamIDs;
        const auto value = [this] (const char* name) { return state.getRawParameterValue (name)->load(); };

        // Denormals are flushed during the block, as the long one-pole tails would otherwise decay
        // into them.
        juce::ScopedNoDenormals noDenormals;
        auto& p = *path;
        // Extra buffer channels beyond the prepared count are left untouched.
        const auto channels = std::min (buffer.getNumChannels(), p.channels);
        const auto tolerance = ChannelTolerance::computeTolerance (value (id::tmtChannel));

        // The controls, read once for the block.
        p.inputGain.setTargetValue (juce::Decibels::decibelsToGain (value (id::inputGain)));
        const auto outputDb = value (id::outputGain);
        // At or below outputSilenceDb, the output ramps to exactly zero.
        p.outputGain.setTargetValue (outputDb <= orvane::outputSilenceDb ? 0.0f : juce::Decibels::decibelsToGain (outputDb));
        p.channelTrim.setTargetValue (juce::Decibels::decibelsToGain (tolerance.trimOffsetDb));
        const auto polarity = isOn (value (id::polarity)) ? -1.0f : 1.0f;

        const auto hpfHz = value (id::hpfFreq);
        // The cut-off is clamped to the same 10 to 1000 Hz range as Filters, and set even while
        // the filter is off.
        p.highPass.setCutoffFrequency (static_cast<double> (std::clamp (hpfHz, Filters::minCutoffHz, Filters::maxCutoffHz)));

        // New targets are set every block; the per-sample glide turns a change into a smooth
        // transition.
        setTargets (p.equaliser,
                    EqSettings::fromParameters (isOn (value (id::lfFreqHi)), isOn (value (id::hfFreqHi)), value (id::mfGain),
                                                value (id::lfGain), value (id::hfGain), value (id::mfFreq)),
                    tolerance, p.rate);

        const auto compressor = compressorSettings (value (id::compThresh), value (id::compRelease), value (id::compMakeup),
                                                    isOn (value (id::compLink)), value (id::compScHpf), tolerance, p.rate);

        // The factor switch happens before any audio runs, so the block uses the new oversampler
        // and the new latency.
        switchOversampling (p.silk, OrvaneChannelProcessor::chooseOversamplingIndex (value (id::osRealtime), value (id::osOffline),
                                                                                     p.nonRealtime));

        // The chain.
        applyRamp (p.inputGain, buffer, channels, polarity);

        // While the filter is off, its state is not advanced and carries over to when it is
        // switched back on.
        if (hpfHz > Filters::offHz)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* samples = buffer.getWritePointer (ch);
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    samples[i] = static_cast<float> (p.highPass.processSample (ch, static_cast<double> (samples[i])));
            }

            // Clears tiny residues in the filter state after each filtered block.
            p.highPass.snapToZero();
        }

        const bool eqOn = isOn (value (id::eqOn)), compOn = isOn (value (id::compOn));
        const auto equalise = [&] {
            if (eqOn)
                runEqualiser (p.equaliser, buffer, channels);
        };
        const auto compress = [&] {
            if (compOn)
                runCompressor (p.detectors, buffer, channels, compressor);
        };

        // compPreEq puts the compressor ahead of the equaliser.
        if (isOn (value (id::compPreEq)))
        {
            compress();
            equalise();
        }
        else
        {
            equalise();
            compress();
        }

        // The mode parameter is rounded and clamped to the range from Off to Body.
        const auto mode = std::clamp (juce::roundToInt (value (id::bloomMode)), static_cast<int> (SilkStage::modeOff),
                                      static_cast<int> (SilkStage::modeBody));
        // The texture is a percentage, scaled to 0 to 1 for the stage.
        runSilk (p.silk, buffer, channels, p.rate, mode, std::clamp (value (id::silkTexture) * percent, 0.0f, 1.0f));

        // The channel trim comes after Silk and before the stereo stage.
        applyRamp (p.channelTrim, buffer, channels, 1.0f);

        // Width and the mono maker run only on a stereo buffer.
        if (channels == maxChannels)
            runStereo (p.monoMakerLowPass, buffer, value (id::stWidth), value (id::monoMakerHz), p.rate);

        // The output gain is the last stage.
        applyRamp (p.outputGain, buffer, channels, 1.0f);
    }
} // namespace reference
