#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ChannelPage.h"
#include "editor/ConsoleLookAndFeel.h"
#include "editor/EditorTooltipWindow.h"
#include "presets/TirrelToolbar.h"
#include "widgets/CachedLayer.h"

#include <array>

class OrvaneChannelProcessor;

/**
    The plug-in's window: the header band with the brand and the toolbar, and the
    channel page below it, all laid out once in a fixed logical space of
    1524 x 680 pixels (1524 x 404 in the compact view) and scaled as a whole to
    the chosen UI size.

    One 33 ms timer feeds every meter, the VU calibration and the channel display.
    The UI size is chosen anew in every editor (each opens at 100 %); the compact
    view belongs to the processor, so it survives a reopen and the plug-in state.
*/
class OrvaneChannelEditor : public juce::AudioProcessorEditor,
                            private juce::Timer
{
public:
    /** The logical width, and the logical heights of the full and the compact view. */
    static constexpr int logicalWidth = 1524;
    static constexpr int fullHeight = 680;
    static constexpr int compactHeight = 404;

    /** Height of the header band and the toolbar, and the toolbar's left edge:
        the brand text owns the header to its left. */
    static constexpr int headerHeight = 68;
    static constexpr int toolbarLeft = 210;

    /** Builds the look-and-feel, the toolbar and the page, opens in the processor's
        view at 100 % and starts the metering timer. */
    explicit OrvaneChannelEditor (OrvaneChannelProcessor& owner);

    /** Detaches the look-and-feel before any child is torn down. */
    ~OrvaneChannelEditor() override;

    /** Background art, the header band, its hairline and the brand text. */
    void paint (juce::Graphics& g) override;

    /** Places the toolbar and the page in logical pixels and scales both to the window. */
    void resized() override;

    /** Sets the UI size (clamped to 100 .. 200 %) and resizes the window. */
    void applyUiSize (int percent);

    /** Switches between the full and the compact view, remembered by the processor. */
    void toggleCompact();

    /** The UI size in percent. */
    int getScalePercent() const noexcept { return scalePercent; }

    /** True while the compact view is shown. */
    bool isCompact() const noexcept { return compact; }

    /** One metering tick; the timer calls it every 33 ms. */
    void timerCallback() override;

private:
    int scalePercent = 100;
    bool compact = false;

    // The window's size at the last tick (see timerCallback).
    juce::Rectangle<int> lastWindowBounds;
    OrvaneChannelProcessor& processor;
    ConsoleLookAndFeel lookAndFeel;

public:
    /** The header's toolbar. */
    TirrelToolbar toolbar;

    /** Every control and display below the header. */
    ChannelPage page;

    /** The full and the compact background art; null when it could not be loaded. */
    std::array<juce::Image, 2> backgrounds;

private:
    // Holds the tooltip window over the whole editor, scaled with the toolbar and
    // the page so a tip grows with the UI size; it takes no mouse clicks.
    juce::Component tooltipLayer;
    std::unique_ptr<orvane::EditorTooltipWindow> tooltipWindow;

    juce::Rectangle<int> headerArea, pageArea;

    // The background art, header and the page's static drawing, kept at the
    // window's pixel size.
    CachedLayer staticLayer;

    // The background art, the header band and brand, and the page's static layer.
    void paintStaticLayer (juce::Graphics& g);

    // Decodes all the art at once, in parallel, and hands the processor on to
    // the framework's editor: the first thing the constructor does.
    static OrvaneChannelProcessor& withArtDecoded (OrvaneChannelProcessor& owner);

    int logicalHeight() const noexcept { return compact ? compactHeight : fullHeight; }
    void setSizeForScale();
    void showCompactState();

    // Takes the processor's compactView into the window: page, button, size.
    void followCompactView();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneChannelEditor)
};
