#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/**
    The switchable high-pass filter that follows the input trim: a
    topology-preserving state-variable filter in high-pass mode with resonance
    0.7071, a second-order (12 dB per octave) Butterworth high-pass.

    It is the framework's StateVariableTPTFilter, with its coefficients, its two
    integrator states and its snapping of near-zero states after each block, computed
    in double precision and in state-space form (both states updated from the old
    ones in one step), with the first two channels run together in the lanes of one
    register. Its output matches the framework's float filter to float rounding.
*/
class Filters
{
public:
    /** At or below this hpfFreq value (the "OFF" position) the filter is off. The
        mono maker, whose knob shares the high-pass filter's "OFF" position, uses
        the same point; this is the one place it is written. */
    static constexpr float offHz = 20.5f;

    /** The cut-off is clamped to this range. */
    static constexpr float minCutoffHz = 10.0f, maxCutoffHz = 1000.0f;

    /** Butterworth: R2 = 1 / 0.7071. */
    static constexpr float resonance = 0.7071f;

    /** High-pass, resonance 0.7071, cut-off 1 kHz, off, for 44.1 kHz and two channels. */
    Filters();

    /** Prepares the filter for the rate and channel count; coefficients for the stored cut-off, states zeroed. */
    void prepare (double sampleRate, int channels);

    /** Per block: on when hpfFreq > 20.5 Hz; cut-off clamp(hpfFreq, 10, 1000), recomputed only when it changes. */
    void setHighPass (float hpfFreq) noexcept;

    /** Runs the filter over the block's channels (at most the prepared count) when it is on. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Whether process filters. */
    bool isHighPassOn() const noexcept { return highPassOn; }

    /** The clamped cut-off in Hz. */
    float getCutoffFrequency() const noexcept { return cutoffHz; }

    /** The rate of the last prepare (44.1 kHz before). */
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void filter (juce::dsp::AudioBlock<float>& block) noexcept; // the loop process() runs through WideVectors::run
    void updateCoefficients() noexcept;

    float cutoffHz = maxCutoffHz;
    float g = 0.0f, h = 0.0f, r2 = 0.0f;
    std::vector<double> s1, s2;
    bool highPassOn = false;
    double sampleRate = 44100.0;
    size_t numChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Filters)
};
