#include "editor/ConsoleLookAndFeel.h"

#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "editor/LabelText.h"

#include <cmath>

namespace
{
    // The printed scale always spans this sweep, whatever angles the slider uses:
    // the filmstrips are rendered for it.
    constexpr float sweep = juce::MathConstants<float>::pi * 1.5f;
    constexpr float sweepStart = -juce::MathConstants<float>::pi * 0.75f;

    // Ticks further than 105 degrees from the top would run into the end labels.
    constexpr float tickLimit = 1.8325957f;
    constexpr int tickIntervals = 10;

    // The filmstrip frame covers this share of the control's square, inside the scale.
    constexpr float frameShare = 0.78f;

    // A zero marker this close to either end of the scale would sit on an end label.
    constexpr float zeroMarkerMargin = 0.015f;

    const juce::Colour popupBackground { 0xff1d2025 };
    const juce::Colour popupTop { 0xff202329 };
    const juce::Colour popupBottom { 0xff1b1e23 };
    const juce::Colour popupEdge { 0xff34383f };
    const juce::Colour popupHighlightedText { 0xfff0f2f5 };
    const juce::Colour textEditorBackground { 0xff141619 };
    const juce::Colour vectorKnobBody { 0xff24262c };

    float angleFor (float position) noexcept
    {
        return position * sweep + sweepStart;
    }

    juce::Point<float> pointAt (juce::Point<float> centre, float angle, float radius) noexcept
    {
        return centre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
    }
} // namespace

ConsoleLookAndFeel::ConsoleLookAndFeel() : ConsoleLookAndFeel (StripFiles {})
{
}

ConsoleLookAndFeel::ConsoleLookAndFeel (const StripFiles& files)
{
    setColour (juce::ResizableWindow::backgroundColourId, Colors::bg);
    setColour (juce::Slider::textBoxTextColourId, Colors::text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::rotarySliderFillColourId, Colors::accent);
    setColour (juce::Label::textColourId, Colors::text);
    setColour (juce::ComboBox::backgroundColourId, Colors::panel);
    setColour (juce::ComboBox::textColourId, Colors::text);
    setColour (juce::ComboBox::outlineColourId, Colors::panelLine);
    setColour (juce::ComboBox::arrowColourId, Colors::accent);
    setColour (juce::PopupMenu::backgroundColourId, popupBackground);
    setColour (juce::PopupMenu::textColourId, Colors::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Colors::accent.withAlpha (static_cast<juce::uint8> (0x29)));
    setColour (juce::PopupMenu::highlightedTextColourId, popupHighlightedText);
    setColour (juce::PopupMenu::headerTextColourId, Colors::textDim);
    setColour (juce::TextButton::buttonColourId, Colors::panel);
    setColour (juce::TextButton::buttonOnColourId, Colors::accent.withAlpha (static_cast<juce::uint8> (0x59)));
    setColour (juce::TextButton::textColourOffId, Colors::textDim);
    setColour (juce::TextButton::textColourOnId, Colors::text);
    setColour (juce::TextEditor::backgroundColourId, textEditorBackground);
    setColour (juce::TextEditor::textColourId, Colors::text);
    setColour (juce::TextEditor::outlineColourId, Colors::panelLine);
    setColour (juce::ListBox::backgroundColourId, Colors::panel);

    // Every font of the framework's default family is then drawn in the house face.
    if (auto typeface = metaProTypeface (false))
        setDefaultSansSerifTypeface (typeface);

    mainStrip.load (files.main, Filmstrip::standardFrameCount);
    gainStrip.load (files.gain, Filmstrip::standardFrameCount);
    freqStrip.load (files.freq, Filmstrip::standardFrameCount);
    otherStrip.load (files.other, Filmstrip::standardFrameCount);
}

const Filmstrip* ConsoleLookAndFeel::stripFor (const juce::String& kind) const noexcept
{
    const Filmstrip* chosen = &mainStrip;

    if (kind == "gain" && gainStrip.isUsable())
        chosen = &gainStrip;
    else if (kind == "freq" && freqStrip.isUsable())
        chosen = &freqStrip;
    else if (kind == "other" && otherStrip.isUsable())
        chosen = &otherStrip;

    return chosen->isUsable() ? chosen : nullptr;
}

void ConsoleLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto area = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = juce::jmin (0.28f * area.getHeight(), 6.0f);
    const auto on = button.findColour (juce::TextButton::buttonOnColourId);
    const auto toggled = button.getToggleState();

    auto fill = toggled ? on.withAlpha (static_cast<juce::uint8> (0x3d)) : Colors::panel;

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        fill = fill.brighter (shouldDrawButtonAsDown ? 0.12f : 0.06f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (toggled ? on.withAlpha (static_cast<juce::uint8> (0xe6)) : Colors::panelLine);
    g.drawRoundedRectangle (area, corner, 1.2f);
}

juce::Font ConsoleLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (static_cast<bool> (button.getProperties().getWithDefault ("compact", false)))
        return cbcFont (juce::jlimit (10.0f, 13.0f, 0.33f * static_cast<float> (buttonHeight)), true);

    return cbcFont (static_cast<float> (juce::jlimit (11, 15, buttonHeight - 6)), true);
}

juce::Font ConsoleLookAndFeel::shrinkToFit (juce::Font font, const juce::String& text, float width)
{
    // Half-pixel steps down to this height; a text that still does not fit is
    // drawn anyway, at the last step.
    constexpr float smallestHeight = 8.0f;
    constexpr float step = 0.5f;

    while (font.getHeight() > smallestHeight && singleLineWidth (font, text) > width)
        font = cbcFont (font.getHeight() - step, true);

    return font;
}

void ConsoleLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto availableWidth = juce::jmax (button.getWidth() - 8, 0);
    const auto availableHeight = juce::jmax (button.getHeight() - 4, 0);
    const auto text = button.getButtonText();
    const auto font = shrinkToFit (getTextButtonFont (button, button.getHeight()), text, static_cast<float> (availableWidth));

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);

    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<int> (4, 2, availableWidth, availableHeight), juce::Justification::centred, false);
}

void ConsoleLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    constexpr float corner = 6.0f;
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setGradientFill (juce::ColourGradient::vertical (popupTop, 0.0f, popupBottom, h));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (popupEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, corner, 1.0f);
}

namespace
{
    // A tip wraps at this width; padding around the text, left of it past the accent bar.
    constexpr float tipFontHeight = 14.0f, tipWrapWidth = 340.0f;
    constexpr int tipPadX = 9, tipPadY = 5, tipBarWidth = 3, tipMouseGap = 16;

    juce::TextLayout layoutTip (const juce::String& text)
    {
        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::topLeft);
        attributed.append (text, cbcFont (tipFontHeight, false), Colors::text);

        juce::TextLayout layout;
        layout.createLayout (attributed, tipWrapWidth);
        return layout;
    }
} // namespace

juce::Rectangle<int> ConsoleLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTip (tipText);
    const auto w = static_cast<int> (std::ceil (layout.getWidth())) + 2 * tipPadX + tipBarWidth;
    const auto h = static_cast<int> (std::ceil (layout.getHeight())) + 2 * tipPadY;

    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - w - tipMouseGap / 2 : screenPos.x + tipMouseGap,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - h - tipMouseGap / 2 : screenPos.y + tipMouseGap,
                                 w, h)
        .constrainedWithin (parentArea);
}

void ConsoleLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    constexpr float corner = 4.0f;
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setGradientFill (juce::ColourGradient::vertical (popupTop, 0.0f, popupBottom, h));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (Colors::accent);
    g.fillRect (juce::Rectangle<float> (2.0f, 4.0f, static_cast<float> (tipBarWidth - 1), juce::jmax (h - 8.0f, 0.0f)));
    g.setColour (popupEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, corner, 1.0f);

    layoutTip (text).draw (g, juce::Rectangle<float> (static_cast<float> (tipPadX + tipBarWidth), static_cast<float> (tipPadY),
                                                      w - static_cast<float> (2 * tipPadX + tipBarWidth), h - static_cast<float> (2 * tipPadY)));
}

juce::Font ConsoleLookAndFeel::getPopupMenuFont()
{
    constexpr float menuFontHeight = 17.0f; // the framework's own menu size
    return cbcFont (menuFontHeight, false);
}

void ConsoleLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    window.setOpaque (false);
}

int ConsoleLookAndFeel::getMenuWindowFlags()
{
    auto flags = LookAndFeel_V4::getMenuWindowFlags();

    if (juce::Desktop::canUseSemiTransparentWindows())
        flags |= juce::ComponentPeer::windowIsSemiTransparent;

    return flags;
}

void ConsoleLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                            bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                            const juce::Colour* textColour)
{
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                       text, shortcutKeyText, icon, textColour);

    if (isActive && isHighlighted && ! isSeparator)
    {
        g.setColour (Colors::accent);
        g.fillRect (area.getX() + 1, area.getY() + 2, 2, area.getHeight() - 4);
    }
}

juce::Font ConsoleLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return cbcFont (13.0f, false);
}

juce::Font ConsoleLookAndFeel::getLabelFont (juce::Label& label)
{
    return cbcFont (static_cast<float> (juce::jlimit (10, 15, label.getHeight() - 4)), false);
}

void ConsoleLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto horizontal = style == juce::Slider::LinearHorizontal;
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width);
    const auto fh = static_cast<float> (height);
    const auto thickness = juce::jmax (0.18f * (horizontal ? fh : fw), 3.0f);
    const auto corner = thickness / 2.0f;

    const auto track = horizontal ? juce::Rectangle<float> (fx, fy + (fh - thickness) / 2.0f, fw, thickness)
                                  : juce::Rectangle<float> (fx + (fw - thickness) / 2.0f, fy, thickness, fh);
    g.setColour (Colors::panelLine);
    g.fillRoundedRectangle (track, corner);

    const auto fill = horizontal ? juce::Rectangle<float> (juce::jmin (sliderPos, track.getX()), track.getY(),
                                                           juce::jmax (sliderPos - track.getX(), 0.0f), thickness)
                                 : juce::Rectangle<float> (track.getX(), sliderPos, thickness,
                                                           juce::jmax (track.getBottom() - sliderPos, 0.0f));
    g.setColour (Colors::accent);
    g.fillRoundedRectangle (fill, corner);

    const auto thumb = 1.7f * thickness;
    const auto thumbCentre = horizontal ? juce::Point<float> (sliderPos, track.getCentreY())
                                        : juce::Point<float> (track.getCentreX(), sliderPos);
    g.setColour (Colors::text);
    g.fillEllipse (juce::Rectangle<float> (thumb, thumb).withCentre (thumbCentre));
}

void ConsoleLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int> (x + 4, y + 4, juce::jmax (width - 8, 0), juce::jmax (height - 8, 0)).toFloat();
    const auto centre = bounds.getCentre();
    const auto size = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto radius = size / 2.0f;
    const auto tickLength = 0.1f * radius;
    const auto outer = 0.99f * radius;
    const auto inner = outer - 0.6f * tickLength;

    // The printed scale.
    g.setColour (Colors::textDim.withAlpha (static_cast<juce::uint8> (0x8c)));

    for (int i = 0; i <= tickIntervals; ++i)
    {
        const auto angle = angleFor (static_cast<float> (i) / static_cast<float> (tickIntervals));

        if (std::abs (angle) > tickLimit)
            continue;

        g.drawLine (juce::Line<float> (pointAt (centre, angle, inner), pointAt (centre, angle, outer)), 1.0f);
    }

    // Where 0 is on a bipolar control.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
    {
        const auto zero = static_cast<float> (slider.valueToProportionOfLength (0.0));

        if (zero > zeroMarkerMargin && zero < 1.0f - zeroMarkerMargin)
        {
            const auto angle = angleFor (zero);
            g.setColour (Colors::text);
            g.drawLine (juce::Line<float> (pointAt (centre, angle, outer - 1.3f * tickLength), pointAt (centre, angle, outer)), 2.0f);
        }
    }

    // The range's ends, in the parameter's own units, below the 45-degree points.
    {
        constexpr float smallestLabel = 8.5f;
        constexpr float largestLabel = 11.0f;
        constexpr float labelHeight = 12.0f;
        const auto minText = stripDecimals (slider.getTextFromValue (slider.getMinimum()));
        const auto maxText = stripDecimals (slider.getTextFromValue (slider.getMaximum()));
        const auto labelY = centre.y + (outer + 2.0f) * juce::MathConstants<float>::sqrt2 * 0.5f;

        g.setFont (cbcFont (juce::jlimit (smallestLabel, largestLabel, 0.24f * radius), false));
        g.setColour (Colors::textDim);
        g.drawText (minText, juce::Rectangle<float> (bounds.getX() + 1.0f, labelY - labelHeight / 2.0f, centre.x - bounds.getX() - 2.0f, labelHeight),
                    juce::Justification::centredLeft, false);
        g.drawText (maxText, juce::Rectangle<float> (centre.x + 1.0f, labelY - labelHeight / 2.0f, bounds.getRight() - centre.x - 2.0f, labelHeight),
                    juce::Justification::centredRight, false);
    }

    const auto* strip = stripFor (slider.getProperties().getWithDefault ("filmstrip", "main").toString());

    if (strip == nullptr)
    {
        drawVectorKnob (g, centre, radius, tickLength, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto index = strip->frameIndexFor (sliderPos);
    const auto d = frameShare * size;

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (strip->image,
                 static_cast<int> (std::floor (centre.x - d / 2.0f)), static_cast<int> (std::floor (centre.y - d / 2.0f)),
                 static_cast<int> (std::ceil (d)), static_cast<int> (std::ceil (d)),
                 0, index * strip->frameHeight, strip->image.getWidth(), strip->frameHeight);
}

void ConsoleLookAndFeel::drawVectorKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float tickLength,
                                         float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    constexpr float bodyShare = 0.74f;
    constexpr float pointerLengthShare = 0.45f;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    const juce::PathStrokeType stroke (tickLength, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (Colors::panelLine);
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, valueAngle, true);
    g.setColour (fill);
    g.strokePath (value, stroke);

    const auto body = bodyShare * radius;
    const auto bodyArea = juce::Rectangle<float> (2.0f * body, 2.0f * body).withCentre (centre);
    g.setColour (vectorKnobBody.interpolatedWith (fill, 0.1f));
    g.fillEllipse (bodyArea);
    g.setColour (fill.withAlpha (static_cast<juce::uint8> (0x59)));
    g.drawEllipse (bodyArea, juce::jmax (0.03f * radius, 1.0f));

    const auto pointerWidth = juce::jmax (0.07f * radius, 2.0f);
    juce::Path pointer;
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, -body, pointerWidth, pointerLengthShare * body, pointerWidth / 2.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (centre));
    g.setColour (Colors::text);
    g.fillPath (pointer);
}
