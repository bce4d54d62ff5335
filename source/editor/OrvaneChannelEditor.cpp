#include "editor/OrvaneChannelEditor.h"

#include "editor/Colors.h"
#include "editor/EmbeddedImages.h"
#include "editor/Fonts.h"
#include "processor/OrvaneChannelProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
    constexpr int smallestUiSize = 100;
    constexpr int largestUiSize = 200;

    // About 30 updates a second: smooth meters without keeping the message thread busy.
    constexpr int meterTickMs = 33;

    // How long the mouse rests on a control before its tip shows.
    constexpr int tooltipDelayMs = 700;

    // The brand text: left margin and widest box inside the header, and its height
    // as a share of the header's, capped.
    constexpr int brandLeft = 16;
    constexpr int brandMaxWidth = 190;
    constexpr float brandHeightShare = 0.42f;
    constexpr float brandMaxHeight = 20.0f;
}

OrvaneChannelProcessor& OrvaneChannelEditor::withArtDecoded (OrvaneChannelProcessor& owner)
{
    // Every image the editor and its widgets draw, decoded side by side before
    // the first member needs one: decoding is most of what opening costs.
    preloadEmbeddedImages ({ "knob_strip_main.png", "knob_strip_gain.png", "knob_strip_freq.png",
                             "knob_strip_other.png", "panel_bg.png", "panel_bg_compact.png", "vu_face.png",
                             "vu_bezel.png" });
    return owner;
}

OrvaneChannelEditor::OrvaneChannelEditor (OrvaneChannelProcessor& owner)
    : juce::AudioProcessorEditor (withArtDecoded (owner)),
      processor (owner),
      toolbar (owner.valueTreeState, owner, owner.meterState),
      page (owner.valueTreeState, owner.meterState)
{
    setLookAndFeel (&lookAndFeel);

    backgrounds[0] = loadEmbeddedImage ("panel_bg.png");
    backgrounds[1] = loadEmbeddedImage ("panel_bg_compact.png");

    addAndMakeVisible (toolbar);
    addAndMakeVisible (page);

    tooltipLayer.setInterceptsMouseClicks (false, false);
    tooltipLayer.setAlwaysOnTop (true);
    addAndMakeVisible (tooltipLayer);
    tooltipWindow = std::make_unique<orvane::EditorTooltipWindow> (tooltipLayer, tooltipDelayMs);

    toolbar.onUiScale = [this] (int percent) { applyUiSize (percent); };
    toolbar.onAdvancedToggle = [this] { toggleCompact(); };

    compact = processor.compactView;
    showCompactState();

    setResizable (false, false);

    // Every editor opens at 100 %, whatever an earlier one of this instance chose.
    setSize (logicalWidth, logicalHeight());
    startTimer (meterTickMs);
}

OrvaneChannelEditor::~OrvaneChannelEditor()
{
    // The members go in reverse order after this; none of them may still point
    // at the look-and-feel, which is destroyed before the framework's editor.
    setLookAndFeel (nullptr);
}

//==============================================================================
void OrvaneChannelEditor::showCompactState()
{
    if (page.compact != compact)
    {
        page.compact = compact;
        page.resized();
        page.repaint();
    }

    toolbar.getAdvancedButton().compact = compact;
    toolbar.getAdvancedButton().repaint();
}

void OrvaneChannelEditor::setSizeForScale()
{
    const auto scale = static_cast<double> (scalePercent) / 100.0;
    setSize (static_cast<int> (std::lround (logicalWidth * scale)),
             static_cast<int> (std::lround (logicalHeight() * scale)));
}

void OrvaneChannelEditor::applyUiSize (int percent)
{
    scalePercent = juce::jlimit (smallestUiSize, largestUiSize, percent);
    toolbar.uiScalePercent = scalePercent;
    setSizeForScale();
}

void OrvaneChannelEditor::toggleCompact()
{
    processor.compactView = ! compact;
    followCompactView();
}

void OrvaneChannelEditor::followCompactView()
{
    compact = processor.compactView;
    showCompactState();

    scalePercent = juce::jlimit (smallestUiSize, largestUiSize, scalePercent);
    toolbar.uiScalePercent = scalePercent;
    setSizeForScale();
    repaint();
}

//==============================================================================
void OrvaneChannelEditor::resized()
{
    const auto scale = static_cast<float> (getWidth()) / static_cast<float> (logicalWidth);

    headerArea = { 0, 0, logicalWidth, headerHeight };
    pageArea = { 0, headerHeight, logicalWidth, logicalHeight() - headerHeight };

    toolbar.setBounds (toolbarLeft, 0, logicalWidth - toolbarLeft, headerHeight);
    page.setBounds (pageArea);

    const auto transform = juce::AffineTransform::scale (scale);
    toolbar.setTransform (transform);
    page.setTransform (transform);
    tooltipLayer.setBounds (0, 0, logicalWidth, logicalHeight());
    tooltipLayer.setTransform (transform);
}

void OrvaneChannelEditor::paint (juce::Graphics& g)
{
    // The background art, the header and everything static of the page are drawn
    // once into an image at the window's pixel size and then only copied: the
    // meters and displays repaint 30 times a second, and each of their repaints
    // would otherwise resample the art and redraw the page's frames, titles,
    // plate and seal beneath them.
    const auto stateKey = (compact ? 1 : 0) | (backgrounds[0].isValid() ? 2 : 0) | (backgrounds[1].isValid() ? 4 : 0)
                          | (page.staticLookKey() << 3);

    // The moving areas of the rack's meters and displays are left out: their
    // widgets fill them with their own still part, which is far cheaper than a
    // copy of the layer. Each area is shrunk to whole window pixels, so that
    // every pixel at its edge is still copied (the widget draws over it too).
    const juce::Graphics::ScopedSaveState state (g);

    for (const auto& area : page.rackMovingAreas())
    {
        const auto inWindow = getLocalArea (&page, area.toFloat());
        const auto inner = juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::ceil (inWindow.getX())), static_cast<int> (std::ceil (inWindow.getY())),
                                                                     static_cast<int> (std::floor (inWindow.getRight())), static_cast<int> (std::floor (inWindow.getBottom())));

        if (! inner.isEmpty())
            g.excludeClipRegion (inner);
    }

    staticLayer.draw (g, getWidth(), getHeight(), stateKey, true, [this] (juce::Graphics& layer) { paintStaticLayer (layer); });
    page.staticLayerDrawnByParent = true;
}

void OrvaneChannelEditor::paintStaticLayer (juce::Graphics& g)
{
    g.fillAll (Colors::bg);

    {
        juce::Graphics::ScopedSaveState state (g);
        const auto scale = static_cast<float> (getWidth()) / static_cast<float> (logicalWidth);
        g.addTransform (juce::AffineTransform::scale (scale));

        const auto& background = backgrounds[compact ? 1 : 0];

        if (background.isValid())
            g.drawImage (background, juce::Rectangle<int> (0, 0, logicalWidth, logicalHeight()).toFloat());

        g.setColour (Colors::panel);
        g.fillRect (headerArea);

        g.setColour (Colors::panelLine);
        g.fillRect (0, headerHeight, logicalWidth, 1);

        const auto headerH = static_cast<float> (headerArea.getHeight());
        g.setColour (Colors::accent);
        g.setFont (cbcFont (juce::jmin (brandHeightShare * headerH, brandMaxHeight), true));
        g.drawText ("TIRREL AUDIO",
                    juce::Rectangle<int> (brandLeft, 0, juce::jmin (juce::jmax (headerArea.getWidth() - 2 * brandLeft, 0), brandMaxWidth),
                                          headerArea.getHeight()),
                    juce::Justification::centred, true);
    }

    // The page's own static drawing, placed as the framework places the page
    // when it paints it: its transform, then its position, clipped to it.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (page.getTransform());
    g.setOrigin (page.getPosition());

    if (g.reduceClipRegion (page.getLocalBounds()))
        page.paintStaticLayer (g);
}

//==============================================================================
void OrvaneChannelEditor::timerCallback()
{
    // Calibrations by index: 0 VU at -18, -20 or -14 dBFS; anything else reads as -18.
    constexpr float defaultReference = -18.0f;
    constexpr std::array<float, 3> references { defaultReference, -20.0f, -14.0f };

    auto reference = defaultReference;

    if (auto* value = processor.valueTreeState.getRawParameterValue (orvane::ParamIDs::vuCalibration))
    {
        const auto index = static_cast<int> (value->load());

        if (index >= 0 && index < static_cast<int> (references.size()))
            reference = references[static_cast<size_t> (index)];
    }

    if (page.vuMeter != nullptr)
        page.vuMeter->setReferenceDb (reference);

    if (processor.meterState != nullptr)
        page.updateMeters (*processor.meterState);

    toolbar.refreshChannelDisplay();

    // A state the host restored while the editor is open may carry the other view.
    if (processor.compactView != compact)
        followCompactView();

    // When the editor changes its size, what it repaints at once is clipped to
    // the window as it still is; the host grows the window afterwards, and under
    // load a host has left the new part black (no expose came for it). Once the
    // window's size has changed, the next tick repaints the whole editor.
    if (auto* peer = getPeer())
    {
        if (const auto window = peer->getBounds().withZeroOrigin(); window != lastWindowBounds)
        {
            lastWindowBounds = window;
            repaint();
        }
    }
}
