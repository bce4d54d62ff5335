#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/CachedLayer.h"

#include <array>
#include <optional>

/**
    A moving-coil VU meter: a backlit plate with a printed scale from -20 to +3 VU,
    a red needle pivoting below it and a bezel around it; one movement in mono,
    two stacked (L above R) in stereo. It shows the input, the output or the
    compressor's gain reduction. No timer of its own: every editor tick calls
    setLevels, which moves the needles one smoothing step.
*/
class AnalogVU : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    /** The needle's stops, in radians either side of vertical (52 degrees). */
    static constexpr float stopAngle = 0.9075712f;

    /** The share of the remaining way a needle moves per update (about 90 ms at 33 ms ticks). */
    static constexpr float ballistics = 0.3f;

    /** Loads the plate and bezel images. */
    AnalogVU();

    /** Two movements instead of one; repaints when it changes. */
    void setStereo (bool shouldBeStereo);

    /** 0 input, 1 output, 2 gain reduction; repaints when it changes. */
    void setSource (int newSource);

    /** The dBFS level shown as 0 VU for the input and output sources. */
    void setReferenceDb (float newReferenceDb);

    /** One smoothing step of both needles towards these values (dBFS, or dB of
        reduction for the gain-reduction source), then a repaint of where each
        needle was and is now. */
    void setLevels (float left, float right);

    /** One or two movements, each plate, scale, needle and bezel. */
    void paint (juce::Graphics& g) override;

    /** The needle angle for a VU value, radians from vertical, positive to the right. */
    static float angleForVu (float vu) noexcept;

    /** The VU value a needle at needleDb shows for the current source and reference. */
    float vuFor (float needleDb) const noexcept;

    /** The needle values, the source, the reference and the layout flag. */
    float getNeedleDb (int channel) const noexcept { return needle[static_cast<size_t> (channel)]; }
    int getSource() const noexcept { return source; }
    float getReferenceDb() const noexcept { return referenceDb; }
    bool isStereo() const noexcept { return stereo; }

    /** Every pixel the needle of a channel (0 or 1) touches where it stands now:
        a tick repaints this area before and after the needle moves. */
    juce::Rectangle<int> needleArea (int channel) const;

    /** The movements' rectangles for the current size: one, or (top, bottom). */
    std::vector<juce::Rectangle<float>> movements() const;

    /** Draws one movement's plate, scale, needle and texts into r. */
    void paintMovement (juce::Graphics& g, juce::Rectangle<float> r, float needleDb, const juce::String& label);

    /** The bezel drawn when its image is missing. */
    static void drawBezel (juce::Graphics& g, juce::Rectangle<float> r);

    /** Replaces the images (a null image draws the vector substitute). */
    void setImages (const juce::Image& newFace, const juce::Image& newBezel);

private:
    // The three layers of a movement in drawing order: plate and scale, the
    // needle, then the captions (and the bezel art) over it.
    enum class Layer
    {
        underNeedle,
        needle,
        overNeedle
    };

    juce::Rectangle<float> plateAreaFor (juce::Rectangle<float> movement) const;

    // The needle from its pivot (below the plate) to its tip, for a plate.
    static juce::Line<float> needleLine (juce::Rectangle<float> plate, float angle) noexcept;

    // Every pixel a needle at this angle touches, within its movement.
    juce::Rectangle<int> needleArea (juce::Rectangle<float> movement, float angle) const;
    void paintLayer (juce::Graphics& g, Layer layer);
    void paintMovementLayer (juce::Graphics& g, juce::Rectangle<float> r, float needleDb, const juce::String& label, Layer layer);

    // Everything under the needles, and everything over them, at the pixel size.
    CachedLayer underLayer, overLayer;

    juce::Image face, bezel;
    bool stereo = false;
    int source = 0;
    float referenceDb = -18.0f;
    std::array<float, 2> needle { -60.0f, -60.0f };

    // The needle angles as last repainted, so that the next repaint also clears
    // where they were; empty until the first.
    std::optional<std::array<float, 2>> repaintedAngles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogVU)
};
