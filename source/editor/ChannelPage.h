#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/MeterState.h"
#include "widgets/AnalogVU.h"
#include "widgets/BarMeter.h"
#include "widgets/CachedLayer.h"
#include "widgets/EQCurveDisplay.h"
#include "widgets/FreqSwitch.h"
#include "widgets/GRHistoryDisplay.h"
#include "widgets/GRMeter.h"
#include "widgets/LabeledKnob.h"
#include "widgets/PolarityDot.h"
#include "widgets/PushSelector.h"
#include "widgets/SectionToggle.h"

#include <array>
#include <memory>

/**
    Everything below the editor's header, laid out as a rack: an upper rack of
    displays (EQ curve, gain-reduction history, IN/GR/OUT meters) that the compact
    view hides, and a lower rack of seven sections (INPUT, FILTER, EQ, COMP, VU,
    BLOOM, OUTPUT) between a name plate and a maker's seal. The editor sets
    `compact` and calls updateMeters on every tick.
*/
class ChannelPage : public juce::Component
{
public:
    /** Creates and binds every control and display. */
    ChannelPage (juce::AudioProcessorValueTreeState& state, std::shared_ptr<MeterState> meters);

    ~ChannelPage() override;

    /** One metering tick: meters, VU, the stereo-only controls and the Silk caption. */
    void updateMeters (MeterState& m);

    /** Lays out both racks (or only the lower one in the compact view). */
    void resized() override;

    /** Rack panels (when the art is missing), the display well, frames, titles,
        plate and seal; nothing while the editor draws them for the page. */
    void paint (juce::Graphics& g) override;

    /** What paint draws: everything of the page that only changes with its
        layout. The editor draws it once into its cached background layer. */
    void paintStaticLayer (juce::Graphics& g);

    /** The moving areas of the rack's meters and displays, in the page's
        coordinates (empty in the compact view): the editor leaves them out when
        it copies its cached background, and the widgets draw them whole. */
    juce::RectangleList<int> rackMovingAreas();

    /** What the static layer depends on besides the page's size: the view, the
        art, the meters' channel layout and the rack's size. */
    juce::int64 staticLookKey() const noexcept;

    /** Set by the editor while it draws the static layer in the page's stead. */
    bool staticLayerDrawnByParent = false;

    /** The glass over the display rack, from a cached layer. */
    void paintOverChildren (juce::Graphics& g) override;

    /** Draws the glass over the display rack: shades along its edges and its
        outlines, all within the edge strips paintOverChildren copies. */
    void paintGlass (juce::Graphics& g);

    /** Lays out the seven sections of the lower rack in area. */
    void layoutLower (juce::Rectangle<int> area);

    /** Paints one rack panel (used when the background art is missing). */
    void drawRack (juce::Graphics& g, juce::Rectangle<int> r);

    /** The compact view: set by the editor, which then lays the page out again. */
    bool compact = false;

    /** The section order of `sections` and `titles`. */
    enum Section
    {
        input,
        filter,
        eq,
        comp,
        vu,
        bloom,
        output,
        sectionCount
    };

    juce::AudioProcessorValueTreeState& valueTreeState;

    // Read on every tick; looked up by name once.
    const std::atomic<float>& compLinkValue;
    const std::atomic<float>& vuSourceValue;
    const std::atomic<float>& bloomModeValue;
    EQCurveDisplay eqDisplay;
    GRHistoryDisplay grHistory;

    std::unique_ptr<LabeledKnob> inputGainKnob, outputGainKnob;
    std::unique_ptr<PolarityDot> polarityDot;
    std::unique_ptr<LabeledKnob> hpfFreqKnob, lfGainKnob, hfGainKnob, mfGainKnob, mfFreqKnob;
    std::unique_ptr<SectionToggle> eqOnToggle;
    std::unique_ptr<FreqSwitch> lfFreqSwitch, hfFreqSwitch;
    std::unique_ptr<LabeledKnob> compThreshKnob, compReleaseKnob, compMakeupKnob, compScHpfKnob;
    std::unique_ptr<SectionToggle> compOnToggle;
    std::unique_ptr<FreqSwitch> compPreEqSwitch;
    std::unique_ptr<AnalogVU> vuMeter;
    std::unique_ptr<PushSelector> vuSourceSelector;
    std::unique_ptr<LabeledKnob> silkTextureKnob;
    std::unique_ptr<PushSelector> bloomSelector;
    int lastBloomMode = -1;
    std::unique_ptr<LabeledKnob> stWidthKnob, monoMakerHzKnob;
    std::unique_ptr<SectionToggle> compLinkToggle;

    BarMeter inMeter { "IN" }, outMeter { "OUT" };
    GRMeter grMeter { "GR" };

    /** True when the resources hold the full background, which then shows the racks. */
    bool hasPanelArt = false;

    juce::Rectangle<int> rackArea, lowerArea, displayArea;
    std::array<juce::Rectangle<int>, sectionCount> sections, titles;
    juce::Rectangle<int> leftStrip, rightStrip;

private:
    // The meters and displays of the upper rack, in drawing order.
    std::array<RackWidget*, 5> rackWidgets();

    CachedLayer glassLayer;

    // Every control's and display's tooltip.
    void setTooltips();

    std::unique_ptr<LabeledKnob> makeKnob (const char* parameterID, const juce::String& caption, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelPage)
};
