#include "editor/ChannelPage.h"

#include "BinaryData.h"
#include "editor/Colors.h"
#include "editor/ControlTooltips.h"
#include "editor/Fonts.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
    // Where the glass over the display rack draws: strips along its edges (the
    // widest shade of each edge, rounded up), and a margin for the outline
    // drawn just outside the rack.
    constexpr int glassTopStrip = 18, glassBottomStrip = 8, glassLeftStrip = 14, glassRightStrip = 9, glassMargin = 3;

    // The racks sit between the wooden cheeks (48 pixels each side) and strips (30 above and below).
    constexpr int cheekWidth = 48, stripHeight = 30;
    constexpr int rackHeight = 276;
    constexpr int rackSideInset = 40, rackTopInset = 12, rackEndSpace = 60;
    constexpr int displayGap = 6;
    constexpr int knobSize = 86, halfKnob = knobSize / 2;
    constexpr int titleRowOffset = 14, titleHeight = 18;
    constexpr float titleFontHeight = 11.0f;

    const char* const sectionNames[] = { "INPUT", "FILTER", "EQ", "COMP", "VU", "BLOOM", "OUTPUT" };

    const juce::Colour displayWell { 0xff0a0c0f };
    const juce::Colour rail { 0xff0c0e11 };
    const juce::Colour screwRing { 0xff34383f };
    const juce::Colour plateText { 0xffd8dbe1 };

    bool resourcesHoldFile (const char* fileName)
    {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (juce::String (BinaryData::originalFilenames[i]) == fileName)
                return true;

        return false;
    }
} // namespace

ChannelPage::ChannelPage (juce::AudioProcessorValueTreeState& state, std::shared_ptr<MeterState> meters)
    : valueTreeState (state),
      compLinkValue (*state.getRawParameterValue ("compLink")),
      vuSourceValue (*state.getRawParameterValue ("vuSource")),
      bloomModeValue (*state.getRawParameterValue ("bloomMode")),
      eqDisplay (state, meters),
      grHistory (meters)
{
    inputGainKnob = makeKnob ("inputGain", "TRIM", Colors::knobGain);
    outputGainKnob = makeKnob ("outputGain", "TRIM", Colors::knobGain);

    polarityDot = std::make_unique<PolarityDot> (state, "polarity");
    addAndMakeVisible (*polarityDot);

    hpfFreqKnob = makeKnob ("hpfFreq", "HPF", Colors::knobFreq);
    lfGainKnob = makeKnob ("lfGain", "LF GAIN", Colors::knobGain);
    hfGainKnob = makeKnob ("hfGain", "HF GAIN", Colors::knobGain);
    mfGainKnob = makeKnob ("mfGain", "MID GAIN", Colors::knobGain);
    mfFreqKnob = makeKnob ("mfFreq", "MID FREQ", Colors::knobFreq);

    eqOnToggle = std::make_unique<SectionToggle> (state, "eqOn", Colors::accent, juce::String(), SectionToggle::Style::Slide);
    addAndMakeVisible (*eqOnToggle);

    lfFreqSwitch = std::make_unique<FreqSwitch> (state, "lfFreqHi", "60", "150", "LF FREQ");
    hfFreqSwitch = std::make_unique<FreqSwitch> (state, "hfFreqHi", "8k", "16k", "HF FREQ");
    addAndMakeVisible (*lfFreqSwitch);
    addAndMakeVisible (*hfFreqSwitch);

    compThreshKnob = makeKnob ("compThresh", "THRESH", Colors::knobGain);
    compReleaseKnob = makeKnob ("compRelease", "RELEASE", Colors::knobOther);
    compMakeupKnob = makeKnob ("compMakeup", "MAKEUP", Colors::knobGain);
    compScHpfKnob = makeKnob ("compScHpf", "SC HPF", Colors::knobFreq);

    compOnToggle = std::make_unique<SectionToggle> (state, "compOn", Colors::accent, juce::String(), SectionToggle::Style::Slide);
    addAndMakeVisible (*compOnToggle);
    compPreEqSwitch = std::make_unique<FreqSwitch> (state, "compPreEq", "PRE", "POST", juce::String());
    addAndMakeVisible (*compPreEqSwitch);

    vuMeter = std::make_unique<AnalogVU>();
    addAndMakeVisible (*vuMeter);
    vuSourceSelector = std::make_unique<PushSelector> (state, "vuSource", juce::StringArray { "IN", "OUT", "GR" }, Colors::accent,
                                                       juce::Array<juce::Colour>());
    addAndMakeVisible (*vuSourceSelector);

    silkTextureKnob = makeKnob ("silkTexture", "AMOUNT", Colors::knobOther);
    bloomSelector = std::make_unique<PushSelector> (state, "bloomMode", juce::StringArray { "OFF", "AIR", "BODY" }, Colors::accent,
                                                    juce::Array<juce::Colour> { Colors::bloomOff, Colors::bloomAir, Colors::bloomBody });
    addAndMakeVisible (*bloomSelector);

    stWidthKnob = makeKnob ("stWidth", "WIDTH", Colors::knobOther);
    monoMakerHzKnob = makeKnob ("monoMakerHz", "MONO", Colors::knobFreq);
    stWidthKnob->setVisible (false);
    monoMakerHzKnob->setVisible (false);

    compLinkToggle = std::make_unique<SectionToggle> (state, "compLink", Colors::accent, "LINK", SectionToggle::Style::Led);
    addAndMakeVisible (*compLinkToggle);
    compLinkToggle->setVisible (false);

    for (auto* display : std::initializer_list<juce::Component*> { &eqDisplay, &grHistory, &inMeter, &grMeter, &outMeter })
        addAndMakeVisible (*display);

    hasPanelArt = resourcesHoldFile ("panel_bg.png");
    setTooltips();
}

void ChannelPage::setTooltips()
{
    namespace id = orvane::ParamIDs;

    const auto tip = [this] (juce::SettableTooltipClient& control, const char* parameterID) {
        if (auto* parameter = valueTreeState.getParameter (parameterID))
            control.setTooltip (orvane::ControlTooltips::forParameter (*parameter));
    };

    tip (*inputGainKnob, id::inputGain);
    tip (*outputGainKnob, id::outputGain);
    tip (*polarityDot, id::polarity);
    tip (*hpfFreqKnob, id::hpfFreq);
    tip (*lfGainKnob, id::lfGain);
    tip (*hfGainKnob, id::hfGain);
    tip (*mfGainKnob, id::mfGain);
    tip (*mfFreqKnob, id::mfFreq);
    tip (*eqOnToggle, id::eqOn);
    tip (*lfFreqSwitch, id::lfFreqHi);
    tip (*hfFreqSwitch, id::hfFreqHi);
    tip (*compThreshKnob, id::compThresh);
    tip (*compReleaseKnob, id::compRelease);
    tip (*compMakeupKnob, id::compMakeup);
    tip (*compScHpfKnob, id::compScHpf);
    tip (*compOnToggle, id::compOn);
    tip (*compPreEqSwitch, id::compPreEq);
    tip (*vuSourceSelector, id::vuSource);
    tip (*silkTextureKnob, id::silkTexture);
    tip (*bloomSelector, id::bloomMode);
    tip (*stWidthKnob, id::stWidth);
    tip (*monoMakerHzKnob, id::monoMakerHz);
    tip (*compLinkToggle, id::compLink);

    vuMeter->setTooltip ("VU meter: the source chosen below, calibrated in the options menu");
    eqDisplay.setTooltip ("EQ curve with the output and Silk spectra: drag a node to set its band, double-click it for 0 dB");
    grHistory.setTooltip ("Gain reduction and levels over the last three seconds");
    inMeter.setTooltip ("Input level: peak bar, RMS shade and peak hold");
    grMeter.setTooltip ("Compressor gain reduction");
    outMeter.setTooltip ("Output level: peak bar, RMS shade and peak hold");
}

ChannelPage::~ChannelPage() = default;

std::unique_ptr<LabeledKnob> ChannelPage::makeKnob (const char* parameterID, const juce::String& caption, juce::Colour colour)
{
    auto knob = std::make_unique<LabeledKnob> (valueTreeState, parameterID, caption, colour);

    if (colour == Colors::knobGain)
        knob->getSlider().getProperties().set ("filmstrip", "gain");
    else if (colour == Colors::knobFreq)
        knob->getSlider().getProperties().set ("filmstrip", "freq");
    else if (colour == Colors::knobOther)
        knob->getSlider().getProperties().set ("filmstrip", "other");

    addAndMakeVisible (*knob);
    return knob;
}

void ChannelPage::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 2 * cheekWidth, 0);
    const auto available = juce::jmax (getHeight() - 2 * stripHeight, 0);

    if (compact)
    {
        rackArea = {};
        displayArea = {};
        lowerArea = { cheekWidth, stripHeight, innerWidth, available };
    }
    else
    {
        const auto rack = juce::jmin (available, rackHeight);
        rackArea = { cheekWidth, stripHeight, innerWidth, rack };
        lowerArea = { cheekWidth, stripHeight + rack, innerWidth, available - rack };
    }

    for (auto* display : std::initializer_list<juce::Component*> { &eqDisplay, &grHistory, &inMeter, &grMeter, &outMeter })
        display->setVisible (! compact);

    if (! compact)
    {
        auto r = rackArea.reduced (rackSideInset, rackTopInset);
        r.removeFromLeft (rackEndSpace);
        r.removeFromRight (rackEndSpace);
        const auto d = r.getWidth();

        eqDisplay.setBounds (r.removeFromLeft (static_cast<int> (0.48f * static_cast<float> (d))));
        r.removeFromLeft (displayGap);
        grHistory.setBounds (r.removeFromLeft (static_cast<int> (0.29f * static_cast<float> (d))));
        r.removeFromLeft (displayGap);

        const auto rest = r.getWidth();
        inMeter.setBounds (r.removeFromLeft (rest / 3).reduced (2, 0));
        grMeter.setBounds (r.removeFromLeft (rest / 3).reduced (2, 0));
        outMeter.setBounds (r.reduced (2, 0));

        displayArea = eqDisplay.getBounds().getUnion (grHistory.getBounds()).getUnion (inMeter.getBounds()).getUnion (outMeter.getBounds());
    }

    layoutLower (lowerArea);
}

void ChannelPage::layoutLower (juce::Rectangle<int> area)
{
    auto r = area.reduced (rackSideInset, rackTopInset);
    const auto u = r.getWidth();
    r.removeFromLeft (rackEndSpace);
    r.removeFromRight (rackEndSpace);

    const auto vuWidth = static_cast<int> (0.145f * static_cast<float> (u));
    // The sections share what the VU and the rack ends leave. A page with no
    // width yet (laid out before the editor gives it its bounds) shares nothing.
    const auto k = u > vuWidth ? juce::jlimit (0.0f, 1.0f, static_cast<float> (u - vuWidth - 2 * rackEndSpace) / static_cast<float> (u - vuWidth))
                               : 0.0f;
    const auto share = [u, k] (float fraction) { return static_cast<int> (fraction * static_cast<float> (u) * k); };

    sections[input] = r.removeFromLeft (share (0.085f));
    sections[filter] = r.removeFromLeft (share (0.075f));
    sections[eq] = r.removeFromLeft (share (0.245f));
    sections[comp] = r.removeFromLeft (share (0.205f));
    sections[vu] = r.removeFromLeft (vuWidth);
    sections[output] = r.removeFromRight (share (0.075f));
    sections[bloom] = r;

    const auto top = r.getY(), columnHeight = r.getHeight();
    const auto titleY = top + titleRowOffset;
    const auto titleFont = cbcFont (titleFontHeight, true);

    const auto titleWidth = [&titleFont] (Section s) { return juce::roundToInt (singleLineWidth (titleFont, sectionNames[s])); };

    for (const auto s : { input, filter, output })
    {
        const auto tw = titleWidth (s);
        titles[s] = { sections[s].getX() + sections[s].getWidth() / 2 - (tw + 2) / 2, titleY, tw + 2, titleHeight };
    }

    // A title followed by its controls, the group centred in its section; returns
    // where the controls start.
    const auto group = [&] (Section s, int groupWidth) {
        const auto tw = titleWidth (s);
        titles[s] = { sections[s].getX() + sections[s].getWidth() / 2 - groupWidth / 2, titleY, tw + 2, titleHeight };
        return titles[s].getX() + tw + 8;
    };

    {
        const auto c = group (eq, titleWidth (eq) + 42);
        eqOnToggle->setBounds (c, titleY, 34, titleHeight);
    }
    {
        const auto linked = compLinkToggle->isVisible();
        const auto c = group (comp, titleWidth (comp) + (linked ? 166 : 110));
        compOnToggle->setBounds (c, titleY, 34, titleHeight);
        compPreEqSwitch->setBounds (c + 40, titleY, 62, titleHeight);

        if (linked)
            compLinkToggle->setBounds (c + 108, titleY, 50, titleHeight);
    }
    vuSourceSelector->setBounds (group (vu, titleWidth (vu) + 118), titleY, 110, titleHeight);
    bloomSelector->setBounds (group (bloom, titleWidth (bloom) + 118), titleY, 110, titleHeight);

    const auto knobCentre = static_cast<int> (0.4f * static_cast<float> (columnHeight));
    const auto row1 = top + knobCentre - halfKnob, row2 = top + knobCentre + 41;
    const auto centredX = [this] (Section s) { return sections[s].getX() + sections[s].getWidth() / 2 - halfKnob; };

    inputGainKnob->setBounds (centredX (input), row1, knobSize, knobSize);
    polarityDot->setBounds (sections[input].getX() + sections[input].getWidth() / 2 - 15, top + knobCentre + 63, 30, 30);
    hpfFreqKnob->setBounds (centredX (filter), row1, knobSize, knobSize);

    {
        const auto x = sections[eq].getX(), s6 = sections[eq].getWidth() / 6, s3 = sections[eq].getWidth() / 3;
        const auto x1 = x + s6 - halfKnob;
        lfGainKnob->setBounds (x1, row1, knobSize, knobSize);
        mfGainKnob->setBounds (x1 + s3, row1, knobSize, knobSize);
        mfFreqKnob->setBounds (x1 + s3, row2, knobSize, knobSize);
        hfGainKnob->setBounds (x1 + 2 * s3, row1, knobSize, knobSize);
        lfFreqSwitch->setBounds (x + s6 - 36, top + knobCentre + 59, 72, 40);
        hfFreqSwitch->setBounds (x + s6 + 2 * s3 - 36, top + knobCentre + 59, 72, 40);
    }

    const auto columns = [] (juce::Rectangle<int> s) {
        const auto pad = juce::jmax ((s.getWidth() - 2 * knobSize) / 3, 6);
        return std::pair { s.getX() + pad, s.getX() + 2 * pad + knobSize };
    };

    {
        const auto [x1, x2] = columns (sections[comp]);
        compThreshKnob->setBounds (x1, row1, knobSize, knobSize);
        compReleaseKnob->setBounds (x2, row1, knobSize, knobSize);
        compMakeupKnob->setBounds (x1, row2, knobSize, knobSize);
        compScHpfKnob->setBounds (x2, row2, knobSize, knobSize);
    }

    {
        constexpr int titleSpace = 24;
        const auto available = juce::jmax (sections[vu].getHeight(), titleSpace) - titleSpace;
        const auto cap = stWidthKnob->isVisible() ? 200 : 120;
        const auto height = juce::jmin (available, cap);
        const auto offset = available > cap ? (available - cap) / 2 : 0;
        vuMeter->setBounds (sections[vu].getX() + 4, top + offset + titleSpace, juce::jmax (sections[vu].getWidth() - 8, 0), height);
    }

    {
        const auto [x1, x2] = columns (sections[bloom]);
        silkTextureKnob->setBounds ((x1 + knobSize + x2) / 2 - halfKnob, row1, knobSize, knobSize);

        if (stWidthKnob->isVisible())
        {
            stWidthKnob->setBounds (x1, row2, knobSize, knobSize);
            monoMakerHzKnob->setBounds (x2, row2, knobSize, knobSize);
        }
    }

    outputGainKnob->setBounds (centredX (output), row1, knobSize, knobSize);

    leftStrip = { area.getX(), top, sections[input].getX() - area.getX(), columnHeight };
    rightStrip = { sections[output].getRight(), top, area.getRight() - sections[output].getRight(), columnHeight };
}

void ChannelPage::drawRack (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    g.setColour (Colors::panel);
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (Colors::panelLine);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, 8.0f, 1.5f);

    g.setColour (rail);
    g.fillRoundedRectangle (r.getX() + 4.0f, r.getY() + 4.0f, 22.0f, r.getHeight() - 10.0f, 4.0f);
    g.fillRoundedRectangle (r.getRight() - 26.0f, r.getY() + 4.0f, 22.0f, r.getHeight() - 10.0f, 4.0f);

    g.setColour (screwRing);

    for (const auto& [x, y] : { std::pair { r.getX() + 10.0f, r.getY() + 11.0f }, std::pair { r.getX() + 10.0f, r.getBottom() - 21.0f },
                                std::pair { r.getRight() - 20.0f, r.getY() + 11.0f }, std::pair { r.getRight() - 20.0f, r.getBottom() - 21.0f } })
    {
        g.drawEllipse (x, y, 10.0f, 10.0f, 1.2f);
    }
}

void ChannelPage::paint (juce::Graphics& g)
{
    if (! staticLayerDrawnByParent)
        paintStaticLayer (g);
}

void ChannelPage::paintStaticLayer (juce::Graphics& g)
{
    if (! hasPanelArt)
    {
        if (! rackArea.isEmpty())
            drawRack (g, rackArea);

        drawRack (g, lowerArea);
    }

    if (! displayArea.isEmpty())
    {
        g.setColour (displayWell);
        g.fillRoundedRectangle (displayArea.toFloat(), 5.0f);
    }

    g.setColour (Colors::panelLine.brighter (0.25f));

    for (const auto& s : sections)
        g.drawRoundedRectangle (s.toFloat().reduced (3.5f), 6.0f, 1.2f);

    g.setColour (Colors::accent);
    g.setFont (cbcFont (titleFontHeight, true));

    for (int s = 0; s < sectionCount; ++s)
        g.drawText (sectionNames[s], titles[static_cast<size_t> (s)], juce::Justification::centred, true);

    // The name plate.
    {
        const auto strip = leftStrip.toFloat();
        const auto fs = juce::jlimit (12.0f, 16.0f, 0.165f * strip.getWidth());
        const auto lineHeight = fs + 4.0f;
        const auto cy = strip.getCentreY();
        g.setFont (cbcFont (fs, true));

        for (const auto& [text, y] : { std::pair { "ORVANE", cy - lineHeight }, std::pair { "CHANNEL", cy } })
        {
            const auto box = juce::Rectangle<float> (strip.getX(), y, strip.getWidth(), lineHeight);
            g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x8c)));
            g.drawText (text, box.translated (0.0f, 1.0f), juce::Justification::centred, true);
            g.setColour (plateText);
            g.drawText (text, box, juce::Justification::centred, true);
        }
    }

    // The maker's seal: spokes and the ring text.
    {
        const auto strip = rightStrip.toFloat();
        const auto r = juce::jmin (0.47f * strip.getWidth(), 0.47f * strip.getHeight());
        const auto c = strip.getCentre();
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0xeb)));

        constexpr int spokes = 56;
        const float lengths[] = { 0.82f, 0.6f, 0.72f };

        for (int i = 0; i < spokes; ++i)
        {
            const auto a = static_cast<float> (i) * juce::MathConstants<float>::twoPi / static_cast<float> (spokes);
            const auto direction = juce::Point<float> (std::cos (a), std::sin (a));
            g.drawLine (juce::Line<float> (c + direction * (0.3f * r), c + direction * (lengths[i % 3] * r)), juce::jmax (0.013f * r, 0.6f));
        }

        const juce::String ring ("TIRREL AUDIO | DEVELOPMENT LAB | ");
        const auto n = ring.length();
        const auto fs2 = juce::jmax (0.165f * r, 6.0f);
        g.setFont (cbcFont (fs2, true));

        for (int j = 0; j < n; ++j)
        {
            const auto a = static_cast<float> (j) * juce::MathConstants<float>::twoPi / static_cast<float> (n) - juce::MathConstants<float>::halfPi;
            const auto p = c + juce::Point<float> (std::cos (a), std::sin (a)) * (0.9f * r);
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::rotation (a + juce::MathConstants<float>::halfPi, p.x, p.y));
            g.drawText (juce::String::charToString (ring[j]), juce::Rectangle<float> (p.x - 10.0f, p.y - fs2, 20.0f, 2.0f * fs2),
                        juce::Justification::centred, false);
        }
    }

    // The parts of the rack's meters and displays that never move, beneath them:
    // drawn here, they end up in the editor's cached background, and the
    // widgets' own 30 repaints a second draw only what moves.
    if (! compact)
    {
        for (auto* widget : rackWidgets())
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (widget->getPosition());
            g.reduceClipRegion (widget->getLocalBounds());
            widget->paintStaticPart (g);
            widget->staticPartDrawnByParent = true;
        }
    }
}

std::array<RackWidget*, 5> ChannelPage::rackWidgets()
{
    return { &eqDisplay, &grHistory, &inMeter, &grMeter, &outMeter };
}

juce::RectangleList<int> ChannelPage::rackMovingAreas()
{
    juce::RectangleList<int> areas;

    if (compact || ! staticLayerDrawnByParent)
        return areas;

    for (const auto* widget : rackWidgets())
    {
        if (! widget->staticPartDrawnByParent || ! widget->isVisible())
            continue;

        auto moving = widget->movingArea();
        moving.offsetAll (widget->getPosition());
        areas.add (moving);
    }

    return areas;
}

juce::int64 ChannelPage::staticLookKey() const noexcept
{
    const auto bit = [] (bool flag, int position) { return flag ? juce::int64 { 1 } << position : juce::int64 { 0 }; };
    return bit (compact, 0) | bit (hasPanelArt, 1) | bit (inMeter.isStereo(), 2) | bit (outMeter.isStereo(), 3)
           | bit (grMeter.isDual(), 4) | (static_cast<juce::int64> (displayArea.getWidth() & 0xffff) << 8)
           | (static_cast<juce::int64> (displayArea.getHeight() & 0xffff) << 24);
}

void ChannelPage::paintOverChildren (juce::Graphics& g)
{
    if (displayArea.isEmpty())
        return;

    // The glass lies only along the rack's edges, but drawing it anew takes a
    // clip in the shape of the rack on every repaint of any display. It is
    // drawn once into a layer, and each repaint copies the four edge strips,
    // one at a time and only where they meet what is repainted: an image drawn
    // under a clip of several rectangles first has every gap between them cut
    // out of its whole area, which cost more than the copy itself. The strips
    // must not overlap: the layer is translucent, and a pixel copied twice would
    // be shaded twice. The sides run between the top and the bottom.
    const auto a = displayArea;
    const auto sidesTop = a.getY() + glassTopStrip;
    const auto sidesHeight = juce::jmax (a.getHeight() - glassTopStrip - glassBottomStrip, 0);
    const std::array<juce::Rectangle<int>, 4> strips {
        juce::Rectangle<int> { a.getX() - glassMargin, a.getY() - glassMargin, a.getWidth() + 2 * glassMargin, glassTopStrip + glassMargin },
        juce::Rectangle<int> { a.getX() - glassMargin, a.getBottom() - glassBottomStrip, a.getWidth() + 2 * glassMargin, glassBottomStrip + glassMargin },
        juce::Rectangle<int> { a.getX() - glassMargin, sidesTop, glassLeftStrip + glassMargin, sidesHeight },
        juce::Rectangle<int> { a.getRight() - glassRightStrip, sidesTop, glassRightStrip + glassMargin, sidesHeight }
    };

    const auto key = static_cast<juce::int64> (a.getX()) | (static_cast<juce::int64> (a.getY()) << 16)
                     | (static_cast<juce::int64> (a.getWidth()) << 32) | (static_cast<juce::int64> (a.getHeight()) << 48);

    const auto paintLayer = [this] (juce::Graphics& layer) { paintGlass (layer); };

    // At a scale that puts the strips' edges between device pixels, each clip
    // grows to whole pixels and a side would share a row with the top or the
    // bottom: there the strips are copied as one region.
    if (! CachedLayer::mapsWholePixels (g.getInternalContext().getPhysicalPixelScaleFactor()))
    {
        juce::RectangleList<int> region;

        for (const auto& strip : strips)
            region.add (strip);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (region);
        glassLayer.draw (g, getWidth(), getHeight(), key, false, paintLayer);
        return;
    }

    for (const auto& strip : strips)
    {
        if (! g.clipRegionIntersects (strip))
            continue;

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (strip);
        glassLayer.draw (g, getWidth(), getHeight(), key, false, paintLayer);
    }
}

void ChannelPage::paintGlass (juce::Graphics& g)
{
    const auto a = displayArea.toFloat();
    const auto x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    const auto black = [] (int alpha) { return juce::Colours::black.withAlpha (static_cast<juce::uint8> (alpha)); };

    g.setColour (black (0x55));
    g.drawRoundedRectangle (x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f, 6.0f, 1.2f);
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x1e)));
    g.drawLine (x + 5.0f, y + h + 0.7f, x + w - 5.0f, y + h + 0.7f, 1.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path glass;
        glass.addRoundedRectangle (a, 5.0f);
        g.reduceClipRegion (glass);

        g.setGradientFill (juce::ColourGradient::vertical (black (0xa6), y, black (0), y + 17.0f));
        g.fillRect (x, y, w, 18.0f);
        g.setGradientFill (juce::ColourGradient::horizontal (black (0x64), x, black (0), x + 13.0f));
        g.fillRect (x, y, 14.0f, h);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x30d4dae4), y + h, black (0), y + h - 8.0f));
        g.fillRect (x, y + h - 8.0f, w, 8.0f);
        g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0x1ec6cdd8), x + w, black (0), x + w - 9.0f));
        g.fillRect (x + w - 9.0f, y, 9.0f, h);
    }

    g.setColour (juce::Colour (0xaa070910));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 5.0f, 1.0f);
}

void ChannelPage::updateMeters (MeterState& m)
{
    const auto stereo = m.numChannels.load() >= 2;
    const auto link = compLinkValue.load();

    inMeter.setStereo (stereo);
    outMeter.setStereo (stereo);
    grMeter.setDual (stereo && link <= 0.5f);

    if (stereo)
    {
        inMeter.setPeakLinear (m.inPeakL, m.inPeakR);
        inMeter.setRmsLinear (m.inRmsL, m.inRmsR);
        outMeter.setPeakLinear (m.outPeakL, m.outPeakR);
        outMeter.setRmsLinear (m.outRmsL, m.outRmsR);
        grMeter.setGainReduction (m.grLeftDb, m.grRightDb);
    }
    else
    {
        inMeter.setPeakLinear (m.inPeak, m.inPeak);
        inMeter.setRmsLinear (m.inRms, m.inRms);
        outMeter.setPeakLinear (m.outPeak, m.outPeak);
        outMeter.setRmsLinear (m.outRms, m.outRms);
        grMeter.setGainReduction (m.grDb, m.grDb);
    }

    const std::pair<float, float> inputPair { BarMeter::toDb (stereo ? m.inRmsL : m.inRms), BarMeter::toDb (stereo ? m.inRmsR : m.inRms) };
    const std::pair<float, float> outputPair { BarMeter::toDb (stereo ? m.outRmsL : m.outRms), BarMeter::toDb (stereo ? m.outRmsR : m.outRms) };
    const std::pair<float, float> reductionPair { stereo ? m.grLeftDb.load() : m.grDb.load(), stereo ? m.grRightDb.load() : m.grDb.load() };

    const auto source = static_cast<int> (vuSourceValue.load());
    vuMeter->setStereo (stereo);
    vuMeter->setSource (source);
    const auto& pair = source == 1 ? outputPair : source == 2 ? reductionPair
                                                              : inputPair;
    vuMeter->setLevels (pair.first, pair.second);

    if (compLinkToggle->isVisible() != stereo)
    {
        compLinkToggle->setVisible (stereo);
        stWidthKnob->setVisible (stereo);
        monoMakerHzKnob->setVisible (stereo);
        resized();

        // The section titles and frames are part of the editor's cached
        // background, which follows the new layout only where it is repainted:
        // without this the old compressor title stayed on the screen beside
        // the new one until the window was covered.
        repaint();
    }

    const auto mode = static_cast<int> (bloomModeValue.load() + 0.5f);

    if (mode != lastBloomMode)
    {
        lastBloomMode = mode;
        silkTextureKnob->setLabelText (juce::String ("AMOUNT - ") + (mode == 1 ? "AIR" : mode == 2 ? "BODY"
                                                                                                   : "OFF"));
    }
}
