#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RackWidget.h"

#include <array>

/**
    The compressor's gain-reduction meter ("GR"): a bar that grows down from the
    top, 20 dB for the whole bar, with the value as a readout; two bars when the
    channels are compressed separately. No timer: the page feeds it.
*/
class GRMeter : public RackWidget
{
public:
    /** The reduction that fills a whole bar, in dB. */
    static constexpr float fullScaleDb = 20.0f;

    /** A meter with this label. */
    explicit GRMeter (const juce::String& labelText);

    /** Stores the two reductions (positive dB) and repaints what they change:
        the rows between a bar's old and new ends, and the readouts if their
        text or colour changes. */
    void setGainReduction (float left, float right);

    /** Two bars instead of one; repaints when it changes. */
    void setDual (bool shouldBeDual);

    /** Frame, bars, scale, readout and label. */
    void paint (juce::Graphics& g) override;

    /** Frame, scale and labels. */
    void paintStaticPart (juce::Graphics& g) override;

    /** What a new reading changes (the readout strip and the bars), which the
        meter repaints and, once the page draws the still part, paints whole. */
    juce::RectangleList<int> movingArea() const override;

    /** The reduction of channel 0 or 1. */
    float getGainReduction (int channel) const noexcept { return reduction[static_cast<size_t> (channel)]; }

    /** True while two bars are shown. */
    bool isDual() const noexcept { return dual; }

private:
    static juce::String readoutText (float reductionDb);
    static bool isAudible (float reductionDb) noexcept;

    juce::String label;
    std::array<float, 2> reduction {};

    // The reductions as last repainted.
    std::array<float, 2> shownReduction {};
    bool dual = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRMeter)
};
