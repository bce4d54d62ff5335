#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/RackWidget.h"

#include "dsp/MeterState.h"

#include <array>
#include <memory>

/**
    A strip chart of the last three seconds: the gain reduction as a red trace
    hanging from the top line, the input level as a grey trace, on one 0 to -40 dB
    scale, with the current reduction as a readout. It samples the meter record on
    its own 33 ms timer; it takes no mouse input.
*/
class GRHistoryDisplay : public RackWidget,
                         private juce::Timer
{
public:
    /** Points in each history: 90 ticks of 33 ms, about 3 s. */
    static constexpr int historyLength = 90;

    /** The sampling period in milliseconds. */
    static constexpr int tickMilliseconds = 33;

    /** The bottom of the scale in dB. */
    static constexpr float floorDb = -40.0f;

    /** Samples meters (may be null: silence without reduction). */
    explicit GRHistoryDisplay (std::shared_ptr<MeterState> meters);

    ~GRHistoryDisplay() override;

    /** Where a tick may repaint: the plot (with the strokes' overhang) and the readout. */
    juce::RectangleList<int> movingArea() const override;

    /** One history step and a repaint. */
    void timerCallback() override;

    /** Frame, scale, traces and texts. */
    void paint (juce::Graphics& g) override;

    /** Frame, scale and labels. */
    void paintStaticPart (juce::Graphics& g) override;

    /** The readout for a reduction: "GR -3.2 dB" above 0.05 dB, else "GR 0.0 dB". */
    static juce::String readoutText (float reductionDb);

    /** The histories, oldest first. */
    const std::array<float, historyLength>& getReductionHistory() const noexcept { return reduction; }
    const std::array<float, historyLength>& getLevelHistory() const noexcept { return level; }

private:
    // Where the parts of the display sit for the current size.
    struct Layout
    {
        float cw = 0, ch = 0, readoutHeight = 0, captionHeight = 0, scaleWidth = 0;
        float left = 0, width = 0, top = 0, height = 0;
    };

    Layout layout() const noexcept;

    // The traces' plot with the strokes' overhang, and the readout above it.
    juce::Rectangle<int> plotArea() const;
    juce::Rectangle<int> readoutArea() const;

    std::shared_ptr<MeterState> meterState;
    std::array<float, historyLength> reduction {};
    std::array<float, historyLength> level {};

    // Builds the traces' outlines and the fill for the current size and
    // histories, and the bands of the plot they cover.
    void buildTraces();

    // The traces as the framework strokes them (their outlines), the area above
    // the reduction, and the open paths they are stroked from.
    struct TracePaths
    {
        juce::Path levelOutline, reductionOutline, fill, levelTrace, reductionTrace;
    };

    TracePaths tracePaths;

    // The size the paths were built for; empty when they must be built anew.
    juce::Rectangle<int> tracesBuiltFor;

    // The rows each trace covers (with its smoothed edges), as last built: a
    // tick repaints where each trace was and where it is, not the whole plot.
    juce::Rectangle<int> levelBand, reductionBand;

    // The readout as last repainted: it changes far less often than the traces.
    juce::String shownReadout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRHistoryDisplay)
};
