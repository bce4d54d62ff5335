/*
 * Exercises SilkStage, a saturator with selectable oversampling, modes Off, Air and Body, and an
 * amount. It feeds the stage sines, DC and impulses and checks the output and the added signal
 * against hand values, a linearised frequency-domain model, JUCE's oversampler and reruns with
 * other block sizes. makeStage sets the index, mode and amount before prepare, and every test
 * builds its stages through it. run processes copies of the channels in place, block by block, and
 * gathers getAddedSignal after each block. Measurements are also printed to std::cout beside the
 * assertions.
 */
#include <gtest/gtest.h>

#include "dsp/SilkStage.h"
#include "unit/SignalTools.h"

#include <iostream>

using orvane::test::sine;
using orvane::test::toDb;
using orvane::test::toneAt;

namespace
{
    // All signals and the model assume 48 kHz unless a test passes another rate.
    constexpr double rate = 48000.0;
    constexpr int periodOf1kHz = 48; // samples at 48 kHz

    // osIndex is the power of two of the oversampling factor, as the tests' 1 << index shows;
    // amountPercent is a percentage that the stage keeps as a fraction.
    std::unique_ptr<SilkStage> makeStage (int osIndex, int mode, float amountPercent,
                                          int channels = 2, int maxBlock = 512, double sampleRate = rate)
    {
        auto stage = std::make_unique<SilkStage>();
        stage->applyOsIndex (osIndex);
        stage->setMode (mode);
        stage->setAmount (amountPercent);
        stage->prepare (sampleRate, channels, maxBlock);
        return stage;
    }

    // left and right hold the processed channels; added holds every block's added signal end to
    // end.
    struct Output
    {
        std::vector<float> left, right, added;
    };

    // Runs the signal through the stage in blocks; an empty right channel means a
    // mono block. The added signal of every block is collected.
    Output run (SilkStage& stage, std::vector<float> left, std::vector<float> right, int blockSize)
    {
        juce::ScopedNoDenormals noDenormals;
        Output out { std::move (left), std::move (right), {} };
        // An empty right vector selects one channel; the second pointer is then nullptr and the
        // block never reads it.
        const auto numChannels = out.right.empty() ? 1u : 2u;
        const auto total = out.left.size();

        // The last block takes the remainder: 3 × 256 + 7 samples in blocks of 256 end with a
        // block of 7.
        for (size_t start = 0; start < total; start += static_cast<size_t> (blockSize))
        {
            const auto n = std::min (static_cast<size_t> (blockSize), total - start);
            // The pointers are offsets into the copies, so the stage writes its output over them
            // in place.
            float* channels[] = { out.left.data() + start, numChannels == 2 ? out.right.data() + start : nullptr };
            juce::dsp::AudioBlock<float> block (channels, numChannels, n);
            stage.process (block);
            // Copied after each call, because the stage exposes only the latest block's added
            // signal.
            out.added.insert (out.added.end(), stage.getAddedSignal(), stage.getAddedSignal() + stage.getAddedSignalLength());
        }

        return out;
    }

    Output runStereo (SilkStage& stage, const std::vector<float>& signal, int blockSize = 512)
    {
        return run (stage, signal, signal, blockSize);
    }

    const char* modeName (int mode)
    {
        return mode == SilkStage::modeAir ? "Air" : mode == SilkStage::modeBody ? "Body"
                                                                                : "Off";
    }

    //==============================================================================
    // The stage written out as a linear system, for inputs small enough that the
    // curve is a straight line, in the frequency domain. z1 = e^(-jw).
    using Complex = std::complex<double>;

    // Evaluates a biquad with coefficients b0, b1, b2, a0, a1, a2 by putting z^-1 = e^(-jw) into
    // the numerator and denominator; a0 needs no normalising because the ratio divides it out.
    Complex biquadAt (const std::array<double, 6>& c, double w)
    {
        const auto z1 = std::polar (1.0, -w);
        return (c[0] + c[1] * z1 + c[2] * z1 * z1) / (c[3] + c[4] * z1 + c[5] * z1 * z1);
    }

    // Unnormalised shelf coefficients for biquadAt. a = 10^(gainDb / 40) is the square root of the
    // linear gain, so 0.5 dB gives a ≈ 1.0292, and beta = sin w · sqrt(a) / q sets the slope.
    std::array<double, 6> cookbookShelf (bool high, double f, double q, double gainDb, double fs)
    {
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto w = 2.0 * M_PI * f / fs;
        const auto cs = std::cos (w);
        const auto beta = std::sin (w) * std::sqrt (a) / q;
        const auto s = high ? -1.0 : 1.0; // the high shelf is the low shelf with cos w negated

        return { a * ((a + 1) - s * (a - 1) * cs + beta), s * 2 * a * ((a - 1) - s * (a + 1) * cs),
                 a * ((a + 1) - s * (a - 1) * cs - beta), (a + 1) + s * (a - 1) * cs + beta,
                 -s * 2 * ((a - 1) + s * (a + 1) * cs), (a + 1) + s * (a - 1) * cs - beta };
    }

    // Mode "Off": drive 1.12, mix 0.2, compensation 1 / 1.054.
    Complex linearResponse (double f, double fs, int factor)
    {
        // Matches computeBlockConstants for Off in the first test: 1 / 1.054 ≈ 0.94877, about
        // -0.46 dB.
        const auto drive = 1.12, mix = 0.2, compensation = 1.0 / 1.054;

        // Slope of (tanh (0.6 u + 0.15) - tanh (0.15)) / 0.6 at u = 0.
        const auto slope = 1.0 - std::pow (std::tanh (0.15), 2.0);

        // The saturator and its DC tracker run at the oversampled rate fo = fs × factor, so their
        // delays use fo, while the console shelves and DC blocker use fs.
        const auto fo = fs * factor;
        const auto zo = std::polar (1.0, -2.0 * M_PI * f / fo);

        // s = slope (drive x + 0.08 fb[n-1]), fb = 0.6 fb[n-1] + 0.4 s.
        const auto saturator = slope * drive / (1.0 - 0.08 * 0.4 * slope * zo / (1.0 - 0.6 * zo));
        // One-pole lowpass with a 20 Hz corner at fo; subtracting its response from one leaves the
        // highpass part that reaches the mix.
        const auto d = std::exp (-2.0 * M_PI * 20.0 / fo);
        const auto dcTracker = 1.0 - (1.0 - d) / (1.0 - d * zo);
        // Only the mix fraction goes through the saturator; the rest, 0.8 in Off, passes dry.
        const auto wet = (1.0 - mix) + mix * saturator * dcTracker;

        const auto w = 2.0 * M_PI * f / fs;
        const auto z1 = std::polar (1.0, -w);
        // The DC blocker's pole is 1 - 2π·8 / fs, about 0.99895 at 48 kHz.
        const auto r = 1.0 - 2.0 * M_PI * 8.0 / fs;
        const auto dcBlocker = (1.0 - z1) / (1.0 - r * z1);
        const auto consoleLow = biquadAt (cookbookShelf (false, 50.0, 0.7, 0.5, fs), w);
        // At 48 kHz the high shelf sits at 18 kHz, because 0.4 × 48000 = 19200 is larger; the 0.4
        // fs cap only takes over below 45 kHz.
        const auto consoleHigh = biquadAt (cookbookShelf (true, std::min (0.4 * fs, 18000.0), 0.5, -0.7, fs), w);

        return compensation * wet * consoleLow * consoleHigh * dcBlocker;
    }

    // Delay in samples of a tone through the stage, taken from its phase and
    // unwrapped to the period closest to a reference delay.
    double phaseDelay (const std::vector<float>& in, const std::vector<float>& out, size_t start, size_t length,
                       double frequency, double reference)
    {
        // The argument of the ratio is the output's phase against the input's. -arg / 2π periods
        // gives a delay in [-period/2, period/2), and adding the nearest whole number of periods
        // to reference picks the matching one. At 1 kHz a period is 48 samples, so a raw -10 with
        // reference 38 becomes 38.
        const auto ratio = toneAt (out, start, length, frequency, rate) / toneAt (in, start, length, frequency, rate);
        const auto period = rate / frequency;
        auto delay = -std::arg (ratio) / (2.0 * M_PI) * period;
        delay += period * std::round ((reference - delay) / period);
        return delay;
    }
}

//==============================================================================
TEST (SilkStage, BlockConstantsFollowModeAndAmount)
{
    struct Case
    {
        int mode;
        float amount;
        float drive, mix, compensation; // by hand: 1.12 + 2.8 t, 0.2 + 0.45 t, 1 / (1 + 0.45 (a - 1))
    };

    // With a standing for the drive, Air at full amount gives drive 1.12 + 2.8 = 3.92, mix 0.65
    // and compensation 1 / (1 + 0.45 × 2.92) = 1 / 2.314. Off at any amount and Air at amount 0
    // both land on 1.12, 0.2 and 1 / 1.054.
    const std::vector<Case> cases {
        { SilkStage::modeOff, 0.3f, 1.12f, 0.2f, 1.0f / 1.054f },  // the defaults: 0.948767, -0.46 dB
        { SilkStage::modeOff, 1.0f, 1.12f, 0.2f, 1.0f / 1.054f },  // the amount does nothing in "Off"
        { SilkStage::modeAir, 1.0f, 3.92f, 0.65f, 1.0f / 2.314f }, // 0.432152
        { SilkStage::modeBody, 0.5f, 2.52f, 0.425f, 1.0f / 1.684f },
        { SilkStage::modeAir, 0.0f, 1.12f, 0.2f, 1.0f / 1.054f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (modeName (c.mode)) + " " + std::to_string (c.amount));
        const auto k = SilkStage::computeBlockConstants (c.mode, c.amount);
        EXPECT_NEAR (k.drive, c.drive, 1.0e-6f);
        EXPECT_NEAR (k.mix, c.mix, 1.0e-6f);
        EXPECT_NEAR (k.compensation, c.compensation, 1.0e-6f);
    }

    // The Off makeup is also checked against its rounded value and in dB, about -0.46 dB.
    EXPECT_NEAR (SilkStage::computeBlockConstants (SilkStage::modeOff, 0.3f).compensation, 0.9488f, 0.00005f);
    EXPECT_NEAR (toDb (SilkStage::computeBlockConstants (SilkStage::modeOff, 0.3f).compensation), -0.46, 0.005);
}

TEST (SilkStage, AmountIsClampedAndHasNoEffectInModeOff)
{
    SilkStage stage;
    // Percent in, fraction out, clamped to 0..1: 150 % gives 1.0 and -5 % gives 0.
    const std::vector<std::pair<float, float>> cases { { 30.0f, 0.3f }, { 150.0f, 1.0f }, { -5.0f, 0.0f }, { 100.0f, 1.0f } };

    for (const auto& [percent, expected] : cases)
    {
        stage.setAmount (percent);
        EXPECT_FLOAT_EQ (stage.getAmount(), expected) << percent;
    }

    const auto signal = sine (4096, 440.0, rate, 0.7);
    auto none = makeStage (1, SilkStage::modeOff, 0.0f);
    auto full = makeStage (1, SilkStage::modeOff, 100.0f);
    // In Off, amounts 0 and 100 must give sample-identical output, while Air at 100 must differ
    // from both.
    EXPECT_EQ (runStereo (*none, signal).left, runStereo (*full, signal).left);

    auto air = makeStage (1, SilkStage::modeAir, 100.0f);
    EXPECT_NE (runStereo (*air, signal).left, runStereo (*none, signal).left);
}

TEST (SilkStage, SmallSignalGainMatchesTheLinearisedStage)
{
    // By hand, at low frequencies where the feedback smoother passes everything:
    // slope c = 1 - tanh^2 (0.15) = 0.977833, the feedback loop divides by
    // 1 - 0.08 c, so the gain is 0.948767 (0.8 + 0.2 * 1.12 c / (1 - 0.08 c)) = 0.98446.
    const auto c = 1.0 - std::pow (std::tanh (0.15), 2.0);
    const auto lowFrequencyGain = (1.0 / 1.054) * (0.8 + 0.2 * 1.12 * c / (1.0 - 0.08 * c));
    EXPECT_NEAR (lowFrequencyGain, 0.98446, 0.00001);

    // A 0.001 amplitude keeps the tanh near its operating point, so the stage behaves like its
    // linearisation.
    constexpr double amplitude = 0.001;
    const auto in = sine (24000, 1000.0, rate, amplitude);
    constexpr size_t start = 12000, window = 12000; // the last quarter second, whole periods

    for (int index = 0; index <= 3; ++index)
    {
        SCOPED_TRACE ("index " + std::to_string (index));
        auto stage = makeStage (index, SilkStage::modeOff, 30.0f);
        const auto out = runStereo (*stage, in);

        const auto measured = toneAt (out.left, start, window, 1000.0, rate) / toneAt (in, start, window, 1000.0, rate);
        // The model takes the factor of this index: 1, 2, 4 or 8.
        const auto expected = linearResponse (1000.0, rate, 1 << index);
        std::cout << "[ measure ] small-signal gain at 1 kHz, index " << index << ": " << std::abs (measured)
                  << " (linear model " << std::abs (expected) << ", low-frequency hand value " << lowFrequencyGain << ")\n";

        // Within 2e-4 of the full model at 1 kHz, and within the looser 0.002 of the low-frequency
        // hand value, which leaves out the frequency-dependent terms.
        EXPECT_NEAR (std::abs (measured), std::abs (expected), 2.0e-4);
        EXPECT_NEAR (std::abs (measured), lowFrequencyGain, 0.002);

        // Without oversampling the phase is the stage's own: nothing is delayed.
        if (index == 0)
        {
            // Comparing complex values checks the phase too, which only agrees when no oversampler
            // delays the signal.
            EXPECT_LT (std::abs (measured - expected), 2.0e-4);
        }
    }
}

TEST (SilkStage, EmphasisModesSaturateTheirOwnRegion)
{
    // Harmonic content (all harmonics below 20 kHz against the fundamental) of a sine
    // in the emphasised region and one outside it.
    const auto harmonicContentDb = [] (int mode, double frequency) {
        // Two seconds at amount 100 and 0.25 amplitude; only the second second is measured.
        auto stage = makeStage (1, mode, 100.0f);
        const auto out = runStereo (*stage, sine (96000, frequency, rate, 0.25));
        constexpr size_t start = 48000, window = 48000;

        const auto fundamental = std::abs (toneAt (out.left, start, window, frequency, rate));
        auto power = 0.0;
        // Adds the power of each harmonic from the second up while it is below 20 kHz: 5 kHz
        // counts only 10 and 15 kHz, while 100 Hz counts 198 harmonics.
        for (auto h = 2.0; h * frequency < 20000.0; h += 1.0)
            power += std::norm (toneAt (out.left, start, window, h * frequency, rate));

        return toDb (std::sqrt (power) / fundamental);
    };

    const auto airHigh = harmonicContentDb (SilkStage::modeAir, 5000.0);
    const auto airLow = harmonicContentDb (SilkStage::modeAir, 100.0);
    const auto bodyHigh = harmonicContentDb (SilkStage::modeBody, 5000.0);
    const auto bodyLow = harmonicContentDb (SilkStage::modeBody, 100.0);

    std::cout << "[ measure ] harmonics re fundamental, 0.25 amplitude: Air 5 kHz " << airHigh << " dB, Air 100 Hz "
              << airLow << " dB, Body 5 kHz " << bodyHigh << " dB, Body 100 Hz " << bodyLow << " dB\n";

    // The +6 dB emphasis doubles the level into the curve where the mode pushes.
    // Without it a 5 kHz sine distorts about 1 dB less than a 100 Hz one (Body at
    // 5 kHz, Air at 100 Hz are nearly unemphasised); the -6 dB after the curve also
    // lowers the harmonics of 5 kHz, so Air's own lead is the smallest margin.
    EXPECT_GT (airHigh, airLow + 2.0);
    EXPECT_GT (bodyLow, bodyHigh + 3.0);
    EXPECT_GT (airHigh, bodyHigh + 3.0);
    EXPECT_GT (bodyLow, airLow + 3.0);
}

TEST (SilkStage, FullScaleDcSettlesToZero)
{
    struct Case
    {
        int index, mode;
        float level;
    };

    // Between them the cases cover every index, both modes and both polarities of full-scale DC.
    const std::vector<Case> cases {
        { 1, SilkStage::modeOff, 1.0f },
        { 1, SilkStage::modeOff, -1.0f },
        { 0, SilkStage::modeAir, 1.0f },
        { 2, SilkStage::modeBody, 1.0f },
        { 3, SilkStage::modeBody, -1.0f },
        { 3, SilkStage::modeAir, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (modeName (c.mode)) + " index " + std::to_string (c.index) + " level " + std::to_string (c.level));
        auto stage = makeStage (c.index, c.mode, 100.0f);
        const auto out = runStereo (*stage, std::vector<float> (96000, c.level));

        // It moves at first (the blocker needs time) and then goes to zero.
        EXPECT_GT (std::abs (*std::max_element (out.left.begin(), out.left.begin() + 4800,
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); })),
                   0.1f);

        // Every sample of the last 0.1 s of the two seconds must stay under 1e-4.
        for (size_t i = out.left.size() - 4800; i < out.left.size(); ++i)
            ASSERT_LT (std::abs (out.left[i]), 1.0e-4f) << "at " << i;
    }
}

TEST (SilkStage, LatencyEqualsTheDelayOfA1kHzTone)
{
    const auto tone = sine (24000, 1000.0, rate, 0.01);
    auto previousLatency = -1;

    for (int index = 0; index <= 3; ++index)
    {
        SCOPED_TRACE ("index " + std::to_string (index));
        auto stage = makeStage (index, SilkStage::modeOff, 30.0f);
        const auto latency = stage->getLatencySamples();
        EXPECT_EQ (stage->getOsIndex(), index);

        const auto out = runStereo (*stage, tone);
        // Unwrapping around the reported latency means this check catches errors within a period;
        // the impulse check below catches errors of whole periods.
        const auto delay = phaseDelay (tone, out.left, 12000, 12000, 1000.0, latency);

        std::vector<float> impulse (4096, 0.0f);
        // The impulse sits at sample 1000, leaving room for ringing before the peak; peak is the
        // peak's offset from there.
        impulse[1000] = 0.01f;
        auto impulseStage = makeStage (index, SilkStage::modeOff, 30.0f);
        const auto response = runStereo (*impulseStage, impulse).left;
        const auto peak = std::distance (response.begin(), std::max_element (response.begin(), response.end(),
                                                                             [] (float a, float b) { return std::abs (a) < std::abs (b); }))
                          - 1000;

        auto withoutCompensation = 0.0f, withCompensation = 0.0f;
        if (index > 0)
        {
            using OS = juce::dsp::Oversampling<float>;
            // The last constructor flag asks JUCE's oversampler for a whole-number latency. Both
            // values are only printed beside the stage's own latency.
            OS plain (2, static_cast<size_t> (index), OS::filterHalfBandPolyphaseIIR, true, false);
            OS whole (2, static_cast<size_t> (index), OS::filterHalfBandPolyphaseIIR, true, true);
            plain.initProcessing (512);
            whole.initProcessing (512);
            withoutCompensation = plain.getLatencyInSamples();
            withCompensation = whole.getLatencyInSamples();
        }

        std::cout << "[ measure ] index " << index << ": reported latency " << latency << " (oversampler "
                  << withoutCompensation << " + fractional delay = " << withCompensation << "), phase delay at 1 kHz "
                  << delay << " samples, impulse peak at +" << peak << "\n";

        // The tone's delay must lie within half a sample of the reported latency, and the
        // impulse's peak within one sample.
        EXPECT_NEAR (delay, latency, 0.5);
        EXPECT_LE (std::abs (peak - latency), 1);

        // 4x and 8x may round to the same whole number.
        if (index == 0)
            EXPECT_EQ (latency, 0);
        else
            EXPECT_GE (latency, std::max (previousLatency, 1));

        previousLatency = latency;
    }
}

TEST (SilkStage, SwitchingTheFactorWhilePlayingChangesTheLatencyAtOnce)
{
    // Reference latencies come from fresh stages at each index, so the switched stage can be
    // compared with them.
    std::array<int, 4> latencies {};
    for (int index = 0; index <= 3; ++index)
        latencies[static_cast<size_t> (index)] = makeStage (index, SilkStage::modeOff, 30.0f)->getLatencySamples();

    auto stage = makeStage (1, SilkStage::modeAir, 50.0f);
    EXPECT_EQ (stage->getLatencySamples(), latencies[1]);

    const auto tone = sine (48000, 1000.0, rate, 0.01);
    std::vector<float> first (tone.begin(), tone.begin() + 12000), second (tone.begin() + 12000, tone.end());
    // A quarter second at 2x runs first, so the switch happens while the filters hold state.
    runStereo (*stage, first);

    struct Step
    {
        int requested, applied;
    };

    // Out-of-range requests clamp: 9 applies index 3 and -4 applies index 0. Latency and
    // oversampled rate must follow at once, with no block processed in between, so index 3 gives
    // 48000 × 8 = 384000 Hz.
    for (const auto& step : { Step { 3, 3 }, Step { 0, 0 }, Step { 2, 2 }, Step { 9, 3 }, Step { -4, 0 }, Step { 3, 3 } })
    {
        stage->applyOsIndex (step.requested);
        EXPECT_EQ (stage->getOsIndex(), step.applied);
        EXPECT_EQ (stage->getLatencySamples(), latencies[static_cast<size_t> (step.applied)]);
        EXPECT_DOUBLE_EQ (stage->getOversampledRate(), rate * (1 << step.applied));
    }

    // The newly active oversampler really delays by its latency.
    auto tail = runStereo (*stage, second);
    std::vector<float> input (second);
    // The second part is 36000 samples long; measuring from sample 12000 to the end skips the
    // settling after the switch.
    const auto delay = phaseDelay (input, tail.left, 12000, 24000, 1000.0, latencies[3]);
    EXPECT_NEAR (delay, latencies[3], 0.5);
}

TEST (SilkStage, AddedSignalIsOutputMinusAlignedInput)
{
    struct Case
    {
        int index, mode, channels;
    };

    const std::vector<Case> cases {
        { 0, SilkStage::modeAir, 2 },
        { 1, SilkStage::modeAir, 2 },
        { 3, SilkStage::modeBody, 2 },
        { 1, SilkStage::modeBody, 1 },
        { 2, SilkStage::modeAir, 1 },
    };

    // Two tones weighted differently on each channel, so left and right differ and their average
    // is a real mix.
    const auto low = sine (6000, 300.0, rate, 0.5);
    const auto high = sine (6000, 7000.0, rate, 0.2);
    std::vector<float> left (low.size()), right (low.size());
    for (size_t i = 0; i < low.size(); ++i)
    {
        left[i] = low[i] + high[i];
        right[i] = low[i] - 0.5f * high[i];
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (modeName (c.mode)) + " index " + std::to_string (c.index) + " channels " + std::to_string (c.channels));
        auto stage = makeStage (c.index, c.mode, 70.0f, c.channels);
        const auto latency = static_cast<size_t> (stage->getLatencySamples());

        // Blocks of 300 do not divide the ring or the test signal evenly.
        const auto out = c.channels == 2 ? run (*stage, left, right, 300) : run (*stage, left, {}, 300);
        ASSERT_EQ (out.added.size(), left.size());

        for (size_t i = 0; i < left.size(); ++i)
        {
            const auto outMono = c.channels == 2 ? 0.5f * (out.left[i] + out.right[i]) : out.left[i];
            // The expected added signal is the output's channel average minus the input's average
            // delayed by the latency, or just the output before the latency has passed; mono uses
            // channel 0 alone.
            const auto inMono = i < latency ? 0.0f : (c.channels == 2 ? 0.5f * (left[i - latency] + right[i - latency]) : left[i - latency]);
            ASSERT_NEAR (out.added[i], outMono - inMono, 1.0e-6f) << "at " << i;
        }

        // What is added is far smaller than the signal: the alignment is right.
        auto addedPower = 0.0, inputPower = 0.0;
        // Both sums start at the latency; the input's power is taken from left only.
        for (size_t i = latency; i < left.size(); ++i)
        {
            addedPower += out.added[i] * out.added[i];
            inputPower += left[i] * left[i];
        }
        EXPECT_LT (addedPower, 0.5 * inputPower);
    }
}

TEST (SilkStage, AddedSignalIsSilentWithoutAnAmount)
{
    struct Case
    {
        int mode;
        float amountPercent;
    };

    // "Off" with any amount, or a mode whose amount is 0 or below 0.0001.
    const std::vector<Case> cases { { SilkStage::modeOff, 30.0f }, { SilkStage::modeOff, 100.0f }, { SilkStage::modeAir, 0.0f }, { SilkStage::modeBody, 0.005f } };

    // Index 1 and a loud 2 kHz tone, so any added signal would show.
    const auto loud = sine (5000, 2000.0, rate, 0.9);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (modeName (c.mode)) + " " + std::to_string (c.amountPercent));
        auto stage = makeStage (1, c.mode, c.amountPercent);
        const auto out = runStereo (*stage, loud, 512);

        ASSERT_EQ (out.added.size(), loud.size());
        // Every added sample must be exactly zero, even though the output itself still differs
        // from the input.
        EXPECT_TRUE (std::all_of (out.added.begin(), out.added.end(), [] (float v) { return v == 0.0f; }));

        // The stage still colours the sound.
        EXPECT_NE (out.left, loud);
    }
}

TEST (SilkStage, AliasingFallsWithTheFactor)
{
    // "Air" at amount 100 on a full-scale 15 kHz sine: every harmonic but the
    // fundamental lies above 24 kHz, so whatever else shows up in the band is
    // aliasing. 15 kHz is bin 2560 of an 8192-point transform at 48 kHz, and every
    // alias (multiples of 3 kHz) lands on a bin too.
    constexpr int fftOrder = 13;
    // 8192 points at 48 kHz give bins of 5.859375 Hz, so 15000 Hz falls on bin 2560.
    constexpr int fftSize = 1 << fftOrder;
    // 24000 samples to settle, then exactly one transform length is analysed.
    const auto signal = sine (24000 + fftSize, 15000.0, rate, 1.0);

    std::vector<float> window (fftSize);
    auto windowSum = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        // 4-term Blackman-Harris: side lobes below -92 dB.
        const auto x = 2.0 * M_PI * i / fftSize;
        window[static_cast<size_t> (i)] = static_cast<float> (0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x));
        windowSum += window[static_cast<size_t> (i)];
    }

    std::array<double, 4> levels {};

    for (int index = 0; index <= 3; ++index)
    {
        auto stage = makeStage (index, SilkStage::modeAir, 100.0f);
        const auto out = runStereo (*stage, signal);

        std::vector<float> data (2 * fftSize, 0.0f);
        for (int i = 0; i < fftSize; ++i)
            data[static_cast<size_t> (i)] = out.left[static_cast<size_t> (24000 + i)] * window[static_cast<size_t> (i)];

        juce::dsp::FFT fft (fftOrder);
        fft.performFrequencyOnlyForwardTransform (data.data());

        // Bins below 8, near DC, and within 8 of the fundamental are skipped, as they hold the
        // window's main lobe rather than aliases.
        constexpr int fundamentalBin = 2560, guard = 8;
        auto strongest = 0.0;
        for (int bin = guard; bin <= fftSize / 2; ++bin)
            if (std::abs (bin - fundamentalBin) > guard)
                strongest = std::max (strongest, static_cast<double> (data[static_cast<size_t> (bin)]));

        // A full-scale sine reads 0 dB.
        levels[static_cast<size_t> (index)] = toDb (2.0 * strongest / windowSum);
        std::cout << "[ measure ] strongest non-harmonic component at " << (1 << index) << "x: "
                  << levels[static_cast<size_t> (index)] << " dBFS\n";
    }

    // Only 2x must beat 1x and 8x must beat 2x; 4x is printed but not compared.
    EXPECT_LT (levels[1], levels[0]);
    EXPECT_LT (levels[3], levels[1]);
}

TEST (SilkStage, OversizedBlocksAreProcessedInPieces)
{
    // A host that sends more than it announced must not overrun the oversampler;
    // the result equals processing in announced-size blocks.
    constexpr int maxBlock = 256;
    // 3 × 256 + 7 samples: handed over in one call, they must give the same result as blocks of
    // 256 followed by a last block of 7.
    const auto signal = sine (3 * maxBlock + 7, 3000.0, rate, 0.8);

    auto pieces = makeStage (3, SilkStage::modeAir, 80.0f, 2, maxBlock);
    auto whole = makeStage (3, SilkStage::modeAir, 80.0f, 2, maxBlock);

    const auto expected = runStereo (*pieces, signal, maxBlock);
    const auto out = runStereo (*whole, signal, static_cast<int> (signal.size()));

    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);

    // The added signal of the oversized block describes its last piece.
    ASSERT_EQ (whole->getAddedSignalLength(), 7);
    // The last 7 added samples of the reference run must equal what the single oversized call
    // exposes.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (whole->getAddedSignal()[i], expected.added[expected.added.size() - 7 + static_cast<size_t> (i)]);
}

TEST (SilkStage, BlockSizeAndEmptyBlocksDoNotChangeTheResult)
{
    const auto signal = sine (5000, 700.0, rate, 0.6);

    auto reference = makeStage (2, SilkStage::modeBody, 60.0f);
    const auto expected = runStereo (*reference, signal, 512);

    auto stage = makeStage (2, SilkStage::modeBody, 60.0f);
    Output out { signal, signal, {} };
    size_t start = 0;

    // The sizes include zero-length blocks and blocks below, at and above 512, adding up to 1475
    // of the 5000 samples; each call must report an added length equal to its own count.
    for (auto n : { 100, 0, 1, 512, 0, 333, 512, 17 })
    {
        juce::ScopedNoDenormals noDenormals;
        const auto count = std::min (static_cast<size_t> (n), signal.size() - start);
        float* channels[] = { out.left.data() + start, out.right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, count);
        stage->process (block);
        EXPECT_EQ (stage->getAddedSignalLength(), static_cast<int> (count));
        start += count;
    }

    // The rest runs in blocks of 512, so the whole signal can be compared with the reference.
    auto rest = run (*stage, { out.left.begin() + static_cast<long> (start), out.left.end() },
                     { out.right.begin() + static_cast<long> (start), out.right.end() }, 512);
    std::copy (rest.left.begin(), rest.left.end(), out.left.begin() + static_cast<long> (start));

    EXPECT_EQ (out.left, expected.left);
}

TEST (SilkStage, UnpreparedStageLeavesTheBlockAlone)
{
    SilkStage stage;
    // A default stage is unprepared, with index 1, Off, amount 0.3 and zero latency; changing the
    // index before prepare keeps the latency at 0.
    EXPECT_FALSE (stage.isPrepared());
    EXPECT_EQ (stage.getLatencySamples(), 0);
    EXPECT_EQ (stage.getOsIndex(), 1);
    EXPECT_EQ (stage.getMode(), SilkStage::modeOff);
    EXPECT_FLOAT_EQ (stage.getAmount(), 0.3f);

    stage.applyOsIndex (3);
    EXPECT_EQ (stage.getLatencySamples(), 0);

    const auto signal = sine (512, 1000.0, rate, 0.5);
    SilkStage fresh;
    const auto out = runStereo (fresh, signal);
    // Processing without prepare must leave both channels exactly as given and report no added
    // samples.
    EXPECT_EQ (out.left, signal);
    EXPECT_EQ (out.right, signal);
    EXPECT_TRUE (out.added.empty());
}

TEST (SilkStage, ChannelsAreIndependentAndMonoIsChannelZero)
{
    const auto signal = sine (4000, 5000.0, rate, 0.7);
    const std::vector<float> silence (signal.size(), 0.0f);

    auto stereo = makeStage (2, SilkStage::modeAir, 100.0f, 2);
    // Stereo with a silent right channel, set against a mono stage: the left outputs must match
    // exactly, and the silent channel must stay exactly zero.
    const auto out = run (*stereo, signal, silence, 512);

    auto mono = makeStage (2, SilkStage::modeAir, 100.0f, 1);
    const auto monoOut = run (*mono, signal, {}, 512);

    EXPECT_EQ (out.left, monoOut.left);
    EXPECT_TRUE (std::all_of (out.right.begin(), out.right.end(), [] (float v) { return v == 0.0f; }));
}

TEST (SilkStage, MismatchedChannelCountsAreHandledSafely)
{
    const auto signal = sine (2048, 1000.0, rate, 0.5);

    // Prepared for mono, handed stereo: channel 1 passes untouched instead of
    // running through an oversampler that has no room for it.
    auto monoStage = makeStage (3, SilkStage::modeAir, 50.0f, 1);
    auto reference = makeStage (3, SilkStage::modeAir, 50.0f, 1);
    const auto out = run (*monoStage, signal, signal, 512);
    EXPECT_EQ (out.right, signal);
    EXPECT_EQ (out.left, run (*reference, signal, {}, 512).left);

    // Prepared for stereo, handed mono: channel 0 alone is processed.
    auto stereoStage = makeStage (3, SilkStage::modeAir, 50.0f, 2);
    const auto monoOut = run (*stereoStage, signal, {}, 512);
    // The mono run of a stereo-prepared stage must equal channel 0 of the mono-prepared stage's
    // stereo run.
    EXPECT_EQ (monoOut.left, out.left);
}

TEST (SilkStage, PrepareStartsFromAClearState)
{
    const auto signal = sine (3000, 150.0, rate, 0.9);

    auto fresh = makeStage (3, SilkStage::modeBody, 90.0f);
    const auto expected = runStereo (*fresh, signal);

    auto reused = makeStage (3, SilkStage::modeBody, 90.0f);
    // A loud 40 Hz tone fills the reused stage's filters first; the second prepare must clear them
    // for the results to match bit for bit.
    runStereo (*reused, sine (3000, 40.0, rate, 1.0));
    reused->prepare (rate, 2, 512);
    const auto out = runStereo (*reused, signal);

    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.added, expected.added);
}
