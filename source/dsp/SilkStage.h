#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/BiquadCoefficients.h"
#include "dsp/PolyphaseOversampler.h"

#include <array>
#include <memory>
#include <vector>

/**
    The console's colouring block: a biased tanh saturator with a little feedback,
    mixed in parallel with the dry signal at 1x, 2x, 4x or 8x the host rate, followed
    by two fixed console shelves, a DC blocker and an output compensation gain.

    In the "Air" and "Body" modes a frequency region is pushed into the saturator
    (+6 dB before, -6 dB after) and the amount sets drive and mix; in "Off" the stage
    still runs with its base drive and mix. It also produces the added signal: its
    output minus its latency-aligned input, for the editor's spectrum display.

    The stage owns the three oversamplers and so decides the plug-in's latency.
    Everything runs on the audio thread; nothing allocates after prepare().
*/
class SilkStage
{
public:
    /** The emphasis modes, as the bloomMode choice indexes them. */
    enum Mode
    {
        modeOff = 0,
        modeAir = 1,
        modeBody = 2
    };

    /** The per-block gains the amount and mode give. */
    struct BlockConstants
    {
        float amount;       ///< the effective amount: 0 in mode "Off"
        float drive;        ///< gain into the saturator curve
        float mix;          ///< share of the saturated signal in the output
        float compensation; ///< output gain that offsets the louder wet signal
    };

    /** Drive, mix and output compensation for a mode and an amount in 0 .. 1. */
    static BlockConstants computeBlockConstants (int mode, float amount) noexcept;

    /** Number of samples the dry delay ring holds; far more than the 8x latency. */
    static constexpr int dryDelaySize = 8192;

    /** Highest oversampling index: one per oversampler stage, 3 is 8x. */
    static constexpr int maximumOsIndex = PolyphaseOversampler::maximumStages;

    /** The saturator curve: tanh of a scaled, biased input. The bias makes the curve
        asymmetric (even harmonics); subtracting its value at zero and dividing by the
        scale gives a curve through 0 with a slope close to the drive. */
    static constexpr float curveScale = 0.6f, curveBias = 0.25f;

    /** Share of the curve's smoothed output fed back into its input, and the
        one-pole smoothing of that feedback. */
    static constexpr float feedbackAmount = 0.08f, feedbackSmoothing = 0.6f;

    /** Corner of the tracker that removes the curve's slow offset (at the saturator's
        rate), and of the DC blocker after the console shelves (at the host rate). */
    static constexpr double dcTrackerHz = 20.0, dcBlockerHz = 8.0;

    /** Emphasis: a +6 dB shelf in front of the saturator and the mirrored -6 dB shelf
        after it, so that only the saturation, not the level, of the region changes;
        a high shelf at airHz in "Air", a low shelf at bodyHz in "Body". */
    static constexpr float emphasisDb = 6.0f, emphasisQ = 0.6f, airHz = 3000.0f, bodyHz = 300.0f;

    /** The fixed console low shelf at the host rate. */
    static constexpr float consoleLowHz = 50.0f, consoleLowQ = 0.7f, consoleLowDb = 0.5f;

    /** The fixed console high shelf at the host rate, at consoleHighRateFraction of the
        rate but never above consoleHighMaxHz. */
    static constexpr float consoleHighQ = 0.5f, consoleHighDb = -0.7f, consoleHighMaxHz = 18000.0f,
                           consoleHighRateFraction = 0.4f;

    /** Unprepared: no oversamplers, process() does nothing until prepare(). */
    SilkStage();

    /** Releases the oversamplers. */
    ~SilkStage();

    /** Sets the stage up for a rate, a channel count (2 for two or more channels,
        else 1) and the largest block the host will send. Rebuilds the three
        oversamplers and clears every state. Allocates: call outside the audio path. */
    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);

    /** Sets the emphasis mode (bloomMode index, clamped to 0 .. 2); the emphasis
        coefficients are recomputed only when it changes. */
    void setMode (int newMode) noexcept;

    /** Sets the amount from silkTexture in percent; clamped to 0 .. 100. */
    void setAmount (float silkTexturePercent) noexcept;

    /** Switches the oversampling factor: 0 off, 1 = 2x, 2 = 4x, 3 = 8x (clamped).
        Selects and resets an oversampler built by prepare(); safe on the audio thread. */
    void applyOsIndex (int index) noexcept;

    /** Processes the first one or two channels of the block in place. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Latency of the active oversampler at the host rate, in whole samples. */
    int getLatencySamples() const noexcept { return latency; }

    /** The oversampling index in use, 0 .. 3. */
    int getOsIndex() const noexcept { return osIndex; }

    /** The emphasis mode in use. */
    int getMode() const noexcept { return mode; }

    /** The amount in use, 0 .. 1. */
    float getAmount() const noexcept { return amount; }

    /** The rate the saturator runs at. */
    double getOversampledRate() const noexcept { return oversampledRate; }

    /** Whether prepare() has built the oversamplers; until then process() does nothing. */
    bool isPrepared() const noexcept { return prepared; }

    /** What the last block added to the sound, as a mono signal: its output minus its
        latency-aligned input. All zeros when the amount in use is 0. */
    const float* getAddedSignal() const noexcept { return added.data(); }

    /** Number of valid values in getAddedSignal(): the last block's sample count. */
    int getAddedSignalLength() const noexcept { return addedLength; }

private:
    /** The two transposed direct-form II states of one biquad, per channel. */
    struct BiquadState
    {
        std::array<double, 2> s1 {}, s2 {};
    };

    void updateEmphasis() noexcept;
    void resetEmphasisStates() noexcept;
    void processChunk (juce::dsp::AudioBlock<float>& block) noexcept;
    // The chunk's loops, which processChunk() runs through WideVectors::run.
    template <bool emphasised, bool interleaved>
    void saturate (float* left, float* right, size_t numSamples, float drive, float mix) noexcept;
    void finishChunk (float* left, float* right, size_t numSamples, size_t numChannels, float compensation,
                      float blockAmount) noexcept;

    double sampleRate = 44100.0;
    double oversampledRate = 88200.0;
    int latency = 0;
    int mode = modeOff;
    float amount = 0.3f;
    // The stage's filters and saturator run in double precision: the console
    // shelves, the DC blocker and the DC tracker have poles close to z = 1, where
    // float rounding becomes audible-level noise (about -80 dB) and makes the
    // output depend on the last bit of everything before it.
    double dcBlockerCoefficient = 0.999;
    double dcTrackerCoefficient = 0.0;
    std::array<double, 2> dcTrackerState {};

    std::array<PolyphaseOversampler, maximumOsIndex> oversamplers;
    PolyphaseOversampler* activeOversampler = nullptr;
    bool prepared = false;
    int osIndex = 1;
    int channelCount = 2;
    size_t maxBlockSize = 512;

    // Both channels of a filter kind share one coefficient set.
    BiquadCoefficients preEmphasis, deEmphasis, lowShelf, highShelf;
    BiquadState preEmphasisState, deEmphasisState, lowShelfState, highShelfState;

    std::array<double, 2> feedbackState {};
    std::array<double, 2> dcBlockerX1 {}, dcBlockerY1 {};

    std::array<float, dryDelaySize> dryDelay {};
    int dryDelayPos = 0;
    std::vector<float> alignedDry;
    std::vector<float> added;
    int addedLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilkStage)
};
