#include "widgets/AnalogVU.h"

#include "editor/EmbeddedImages.h"
#include "editor/Fonts.h"

#include <cmath>

namespace
{
    // The scale is linear in amplitude from -20 VU (0.1) to +3 VU (1.4125) over the
    // 104 degrees between the stops.
    constexpr float leftEndAmplitude = 0.1f;
    constexpr float amplitudeSpan = 1.312538f;
    constexpr float lowestVu = -20.0f, highestVu = 3.0f;

    // The gain-reduction source reads 0 VU at no reduction and falls to the left.
    constexpr float largestShownReductionDb = 23.0f;

    // Where the plate window sits in the bezel image, as shares of its size.
    constexpr float windowSideShare = 0.078f, windowTopShare = 0.117f;
    constexpr float bezelSubstituteInset = 7.0f;
    constexpr float movementGap = 6.0f;

    // The pivot sits this many plate heights below the plate's top, and the
    // needle and the scale's arc reach this many plate heights from it.
    constexpr float pivotDepth = 1.22f, needleReach = 1.10f;

    const juce::Colour plateTop { 0xfff0e4c0 }, plateBottom { 0xffe6d6a4 };
    const juce::Colour scaleInk { 0xff6b5a32 }, arcInk { 0xff7a6b42 }, red { 0xffb03030 };
    const juce::Colour bezelTop { 0xff33363c }, bezelBottom { 0xff0b0d11 };
    const juce::Colour bezelTopEdge { 0x994a4e56 };
    const juce::Colour windowFill { 0xff050608 }, windowEdge { 0x8c2b2d33 };

    const float scaleMarks[] = { -20.0f, -10.0f, -7.0f, -5.0f, -4.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f };

    juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha (static_cast<juce::uint8> (a)); }

    juce::Point<float> polar (juce::Point<float> pivot, float angle, float radius)
    {
        return pivot + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
    }
} // namespace

AnalogVU::AnalogVU() : face (loadEmbeddedImage ("vu_face.png")), bezel (loadEmbeddedImage ("vu_bezel.png"))
{
}

void AnalogVU::setImages (const juce::Image& newFace, const juce::Image& newBezel)
{
    face = newFace;
    bezel = newBezel;
    underLayer.invalidate();
    overLayer.invalidate();
    repaint();
}

void AnalogVU::setStereo (bool shouldBeStereo)
{
    if (stereo != shouldBeStereo)
    {
        stereo = shouldBeStereo;
        repaint();
    }
}

void AnalogVU::setSource (int newSource)
{
    if (source != newSource)
    {
        source = newSource;
        repaint();
    }
}

void AnalogVU::setReferenceDb (float newReferenceDb)
{
    referenceDb = newReferenceDb;
}

void AnalogVU::setLevels (float left, float right)
{
    needle[0] += ballistics * (left - needle[0]);
    needle[1] += ballistics * (right - needle[1]);

    // Only the needles move, and a needle crosses a small part of the plate: a
    // tick repaints where each was and where it is now, rather than the whole
    // meter. Everything under and over them comes from the cached layers, so
    // those pixels are the same either way.
    const auto areas = movements();
    const std::array<float, 2> angles { angleForVu (vuFor (needle[0])), angleForVu (vuFor (needle[1])) };

    if (! repaintedAngles.has_value())
    {
        repaint();
    }
    else
    {
        for (size_t i = 0; i < areas.size(); ++i)
            if (angles[i] != (*repaintedAngles)[i])
                repaint (needleArea (areas[i], (*repaintedAngles)[i]).getUnion (needleArea (areas[i], angles[i])));
    }

    repaintedAngles = angles;
}

juce::Line<float> AnalogVU::needleLine (juce::Rectangle<float> plate, float angle) noexcept
{
    // The pivot sits below the plate, so only the upper part of the needle shows.
    const auto pivot = juce::Point<float> (plate.getCentreX(), plate.getY() + pivotDepth * plate.getHeight());
    return { pivot, polar (pivot, angle, needleReach * plate.getHeight()) };
}

juce::Rectangle<int> AnalogVU::needleArea (int channel) const
{
    const auto areas = movements();
    const auto index = static_cast<size_t> (juce::jlimit (0, static_cast<int> (areas.size()) - 1, channel));
    return needleArea (areas[index], angleForVu (vuFor (needle[index])));
}

juce::Rectangle<int> AnalogVU::needleArea (juce::Rectangle<float> movement, float angle) const
{
    // The needle is two pixels wide and its edges are smoothed over one more.
    constexpr float reach = 3.0f;
    const auto plate = plateAreaFor (movement);
    const auto line = needleLine (plate, angle);
    return juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (reach).getIntersection (plate.expanded (reach)).getSmallestIntegerContainer();
}

float AnalogVU::angleForVu (float vu) noexcept
{
    if (vu < lowestVu)
        return -stopAngle;

    const auto amplitude = std::pow (10.0f, juce::jmin (vu, highestVu) / 20.0f);
    return -stopAngle + 2.0f * stopAngle * (amplitude - leftEndAmplitude) / amplitudeSpan;
}

float AnalogVU::vuFor (float needleDb) const noexcept
{
    if (source == 2)
        return -juce::jlimit (0.0f, largestShownReductionDb, needleDb);

    return needleDb - referenceDb;
}

std::vector<juce::Rectangle<float>> AnalogVU::movements() const
{
    const auto w = static_cast<float> (juce::jmax (getWidth() - 2, 0));
    const auto h = static_cast<float> (juce::jmax (getHeight() - 2, 0));

    if (! stereo)
        return { { 1.0f, 1.0f, w, h } };

    const auto top = juce::jmin (h, (h - movementGap) / 2.0f);
    const auto gap = juce::jmin (movementGap, h - top);
    return { { 1.0f, 1.0f, w, top }, { 1.0f, 1.0f + top + gap, w, h - top - gap } };
}

juce::Rectangle<float> AnalogVU::plateAreaFor (juce::Rectangle<float> m) const
{
    if (bezel.isValid())
        return { m.getX() + windowSideShare * m.getWidth(), m.getY() + windowTopShare * m.getHeight(),
                 m.getWidth() - 2.0f * windowSideShare * m.getWidth(), m.getHeight() - 2.0f * windowTopShare * m.getHeight() };

    return m.reduced (bezelSubstituteInset);
}

void AnalogVU::paintLayer (juce::Graphics& g, Layer layer)
{
    const auto areas = movements();

    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto m = areas[i];
        const auto label = stereo ? (i == 0 ? "L" : "R") : "VU";

        if (! bezel.isValid() && layer == Layer::underNeedle)
            drawBezel (g, m);

        paintMovementLayer (g, plateAreaFor (m), needle[i], label, layer);

        if (bezel.isValid() && layer == Layer::overNeedle)
            g.drawImage (bezel, m, juce::RectanglePlacement::stretchToFit);
    }
}

void AnalogVU::paint (juce::Graphics& g)
{
    // Only the needles move: everything under them (plates, scales) and over
    // them (captions, bezels) is drawn once into two images at the pixel size
    // and copied on every tick, instead of resampling the face and bezel art
    // and setting the scale's texts 30 times a second.
    const auto stateKey = (stereo ? 1 : 0) | (face.isValid() ? 2 : 0) | (bezel.isValid() ? 4 : 0) | (source << 3);

    underLayer.draw (g, getWidth(), getHeight(), stateKey, false, [this] (juce::Graphics& layer) { paintLayer (layer, Layer::underNeedle); });
    paintLayer (g, Layer::needle);
    overLayer.draw (g, getWidth(), getHeight(), stateKey, false, [this] (juce::Graphics& layer) { paintLayer (layer, Layer::overNeedle); });
}

void AnalogVU::paintMovement (juce::Graphics& g, juce::Rectangle<float> r, float needleDb, const juce::String& label)
{
    for (const auto layer : { Layer::underNeedle, Layer::needle, Layer::overNeedle })
        paintMovementLayer (g, r, needleDb, label, layer);
}

void AnalogVU::paintMovementLayer (juce::Graphics& g, juce::Rectangle<float> r, float needleDb, const juce::String& label, Layer layer)
{
    constexpr float corner = 5.0f;
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    juce::Graphics::ScopedSaveState state (g);
    juce::Path plate;
    plate.addRoundedRectangle (r, corner);

    const auto pivot = needleLine (r, 0.0f).getStart();
    const auto radius = needleReach * h;

    if (layer == Layer::needle)
    {
        // Under the same clip as the plate it lies on.
        g.reduceClipRegion (plate);
        g.setColour (red);
        g.drawLine (needleLine (r, angleForVu (vuFor (needleDb))), 2.0f);
        return;
    }

    if (layer == Layer::overNeedle)
    {
        g.reduceClipRegion (plate);
        static const char* const sourceNames[] = { "IN", "OUT", "GR" };
        g.setColour (scaleInk);
        g.setFont (cbcFont (juce::jmin (0.18f * h, 9.0f), true));
        g.drawText (sourceNames[juce::jlimit (0, 2, source)], juce::Rectangle<float> (x + 6.0f, y + 6.0f, juce::jmax (w - 12.0f, 0.0f), 12.0f),
                    juce::Justification::topLeft, false);
        g.drawText (label, juce::Rectangle<float> (x + 6.0f, y + 0.92f * h - 13.0f, w - 12.0f, 12.0f), juce::Justification::bottomLeft, false);
        return;
    }

    if (face.isValid())
    {
        g.reduceClipRegion (plate);
        g.drawImage (face, r, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient::vertical (plateTop, y, plateBottom, y + h));
        g.fillPath (plate);
        g.reduceClipRegion (plate);
    }

    // Glass sheen and the shadow the bezel casts on the plate.
    g.setGradientFill (juce::ColourGradient::vertical (alpha (juce::Colours::white, 0x0d), y, alpha (juce::Colours::white, 0), y + 0.26f * h));
    g.fillRect (r);
    g.setGradientFill (juce::ColourGradient::vertical (alpha (juce::Colours::black, 0x38), y, alpha (juce::Colours::black, 0), y + 9.0f));
    g.fillRect (x, y, w, 10.0f);
    g.setGradientFill (juce::ColourGradient::horizontal (alpha (juce::Colours::black, 0x24), x, alpha (juce::Colours::black, 0), x + 8.0f));
    g.fillRect (x, y, 9.0f, h);

    juce::Path arc;
    arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, -stopAngle, stopAngle, true);
    g.setColour (arcInk);
    g.strokePath (arc, juce::PathStrokeType (1.2f));

    g.setFont (cbcFont (juce::jlimit (5.5f, 7.5f, 0.1f * h), true));

    for (const auto mark : scaleMarks)
    {
        const auto angle = angleForVu (mark);
        const auto over = mark > 0.0f;
        const auto colour = over ? red : scaleInk;
        g.setColour (colour);
        g.drawLine (juce::Line<float> (polar (pivot, angle, radius - 5.0f), polar (pivot, angle, radius)), over ? 1.6f : 1.1f);
        g.drawText (juce::String (juce::roundToInt (std::abs (mark))),
                    juce::Rectangle<float> (14.0f, 10.0f).withCentre (polar (pivot, angle, radius - 10.0f)),
                    juce::Justification::centred, false);
    }

    g.setFont (cbcFont (juce::jlimit (9.0f, 13.0f, 0.18f * h), true));
    g.setColour (scaleInk);
    g.drawText ("-", juce::Rectangle<float> (x + 4.0f, y + 0.6f * h - 8.0f, 12.0f, 16.0f), juce::Justification::centred, false);
    g.setColour (red);
    g.drawText ("+", juce::Rectangle<float> (x + w - 16.0f, y + 0.6f * h - 8.0f, 12.0f, 16.0f), juce::Justification::centred, false);
}

void AnalogVU::drawBezel (juce::Graphics& g, juce::Rectangle<float> r)
{
    constexpr float corner = 6.0f;
    g.setGradientFill (juce::ColourGradient::vertical (bezelTop, r.getY(), bezelBottom, r.getBottom()));
    g.fillRoundedRectangle (r, corner);

    g.setColour (bezelTopEdge);
    g.drawLine (r.getX() + 6.0f, r.getY() + 0.7f, r.getRight() - 6.0f, r.getY() + 0.7f, 1.0f);
    g.setColour (alpha (juce::Colours::black, 0x99));
    g.drawLine (r.getX() + 6.0f, r.getBottom() - 0.7f, r.getRight() - 6.0f, r.getBottom() - 0.7f, 1.0f);

    constexpr float windowCorner = 4.2f;
    const auto window = r.reduced (bezelSubstituteInset).expanded (2.5f);
    g.setColour (windowFill);
    g.fillRoundedRectangle (window, windowCorner);
    g.setColour (windowEdge);
    g.drawRoundedRectangle (window.reduced (0.5f), windowCorner, 1.0f);
}
