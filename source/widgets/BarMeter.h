#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RackWidget.h"

#include <array>

/**
    A vertical level meter ("IN" or "OUT"): a peak bar that falls 1.5 dB per
    update, a smoothed RMS shade, a hold line that waits 28 updates and then falls,
    a sticky clip lamp and the held value as a readout; one bar, or two in stereo.
    It has no timer: the page feeds it on every editor tick. A click clears the
    clip lamps and the hold values.
*/
class BarMeter : public RackWidget
{
public:
    /** Bottom and top of the scale in dB. */
    static constexpr float floorDb = -60.0f, topDb = 6.0f;

    /** Updates the hold line waits before it falls, and its fall per update in dB. */
    static constexpr int holdUpdates = 28;
    static constexpr float holdFallDb = 0.8f;

    /** The peak bar's fall per update in dB. */
    static constexpr float peakFallDb = 1.5f;

    /** A meter with this label ("IN" or "OUT"). */
    explicit BarMeter (const juce::String& labelText);

    /** One update of the peak bars, the hold lines and the clip lamps from linear
        peak levels; repaints. */
    void setPeakLinear (float left, float right);

    /** One update of the RMS shades from linear RMS levels. */
    void setRmsLinear (float left, float right);

    /** Two bars instead of one; repaints when it changes. */
    void setStereo (bool shouldBeStereo);

    /** Clears the clip lamps and drops the hold values to the floor. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Frame, readout, bars, scale and label. */
    void paint (juce::Graphics& g) override;

    /** Frame, scale and labels. */
    void paintStaticPart (juce::Graphics& g) override;

    /** What a new reading changes (the readout strip and the bars), which the
        meter repaints and, once the page draws the still part, paints whole. */
    juce::RectangleList<int> movingArea() const override;

    /** A linear level in dB on this meter's scale: the floor for 0 and below. */
    static float toDb (float linear) noexcept;

    /** The state of channel 0 or 1, for the tests and the readout. */
    float getPeakDb (int channel) const noexcept { return peak[static_cast<size_t> (channel)]; }
    float getHoldDb (int channel) const noexcept { return hold[static_cast<size_t> (channel)]; }
    float getRmsDb (int channel) const noexcept { return rms[static_cast<size_t> (channel)]; }
    bool hasClipped (int channel) const noexcept { return clip[static_cast<size_t> (channel)]; }
    bool isStereo() const noexcept { return stereo; }

    /** The readout text of a hold value: one decimal, or "-inf" at the floor. */
    static juce::String readoutText (float holdDb);

private:
    // Repaints, per bar, the rows between where its peak, shade and hold line
    // were last repainted and where they are now, and the readout strip if a
    // readout or a lamp changed.
    void repaintChanges();

    juce::String label;
    std::array<float, 2> peak { -100.0f, -100.0f }, hold { -100.0f, -100.0f }, rms { -100.0f, -100.0f };
    std::array<int, 2> holdTicks {};
    std::array<bool, 2> clip {};
    bool stereo = false;

    // The readings as last repainted.
    struct Shown
    {
        std::array<float, 2> peak, hold, rms;
        std::array<bool, 2> clip;
    };

    Shown shown { peak, hold, rms, clip };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarMeter)
};
