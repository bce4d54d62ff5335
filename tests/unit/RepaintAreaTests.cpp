// The rack's meters and displays repaint only the part of themselves that moves,
// and draw only that part once the page has drawn the rest into the editor's
// cached background. Two faults would show on screen and in no single picture:
// a change outside the repainted area (stale pixels until the window is covered
// and uncovered), and a still part that differs when the page draws it.

#include <gtest/gtest.h>

#include "processor/OrvaneChannelProcessor.h"
#include "support/PictureHarness.h"
#include "widgets/BarMeter.h"
#include "widgets/EQCurveDisplay.h"
#include "widgets/GRHistoryDisplay.h"
#include "widgets/GRMeter.h"
#include "widgets/MeterGeometry.h"
#include "widgets/RepaintPoll.h"

#include <cmath>

namespace
{
    // The bounding box of the pixels that differ between two pictures.
    juce::Rectangle<int> changedPixels (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> changed;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

        return changed;
    }

    // Every changed pixel must lie in the repainted area.
    void expectChangesInside (const juce::Image& before, const juce::Image& after, const juce::RectangleList<int>& repainted,
                              const char* what, int atLeast = 100)
    {
        int changed = 0, outside = 0;

        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;

                    if (! repainted.containsPoint ({ x, y }))
                        ++outside;
                }

        EXPECT_GE (changed, atLeast) << what << ": the change must show";
        EXPECT_EQ (outside, 0) << what << ": changed pixels outside the repainted area, within "
                               << changedPixels (before, after).toString() << " (repainted: " << repainted.getBounds().toString() << ")";
    }

    // A widget repaints only within its moving area: the editor leaves just
    // that out of the background it copies.
    void expectWithin (const juce::RectangleList<int>& repainted, const juce::RectangleList<int>& moving, const char* what)
    {
        for (const auto& r : repainted)
            EXPECT_TRUE (moving.containsRectangle (r)) << what << ": " << r.toString() << " lies outside the moving area";
    }

    // One tick of a display, checked on its own: every pixel it changed lies in
    // what it asked to repaint, and that lies in its moving area.
    template <typename Display>
    void tickAndCheck (Display& display, juce::Image& before, const char* what, int atLeast)
    {
        display.timerCallback();
        const auto repainted = display.getPendingRepaint();
        auto after = pictures::render (display);
        expectChangesInside (before, after, repainted, what, atLeast);
        expectWithin (repainted, display.movingArea(), what);
        before = std::move (after);
    }

    // The widget painted whole, and painted over its still part drawn first (as
    // the page draws it into the editor's background) but for the moving area
    // (which the editor leaves out), give the same pixels.
    template <typename Widget>
    void expectSamePixelsWithTheStillPartDrawnFirst (Widget& widget, const char* what)
    {
        widget.staticPartDrawnByParent = false;
        const auto whole = pictures::render (widget);

        // The editor copies its background everywhere but the moving area, which
        // the window's image leaves cleared: the widget must fill it itself.
        juce::Image layered (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
        {
            juce::Graphics g (layered);
            widget.paintStaticPart (g);

            for (const auto& r : juce::RectangleList<int> (widget.movingArea()))
                layered.clear (r);

            widget.staticPartDrawnByParent = true;
            widget.paint (g);
        }
        widget.staticPartDrawnByParent = false;

        int worst = 0;

        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                worst = juce::jmax (worst, pictures::distance (whole.getPixelAt (x, y), layered.getPixelAt (x, y)));

        // Antialiased edges composited in another order land a level or two apart.
        constexpr int roundingLevels = 2;
        EXPECT_LE (worst, roundingLevels) << what;
    }

    void fillRing (MeterState& meters, double hz, float amplitude)
    {
        for (int i = 0; i < MeterState::ringSize; ++i)
        {
            const auto v = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0));
            meters.outputRing[static_cast<size_t> (i)] = v;
            meters.silkRing[static_cast<size_t> (i)] = 0.1f * v;
        }
    }
} // namespace

TEST (RepaintArea, BarAndGainReductionMetersChangeOnlyWhereTheyRepaint)
{
    // Each reading repaints only the rows of a bar it moved and the readouts
    // it changed: a jump to a clip, the fall after it, the hold line letting
    // go, and silence.
    for (const auto stereo : { false, true })
    {
        BarMeter meter ("IN");
        meter.setSize (86, 252);
        meter.setStereo (stereo);
        meter.setPeakLinear (0.05f, 0.04f);
        meter.setRmsLinear (0.03f, 0.02f);
        const auto moving = MeterGeometry (86, 252, stereo ? 2 : 1).movingArea();
        auto before = pictures::render (meter);

        struct Step
        {
            float peak, rms;
            int ticks;
        };

        for (const auto& step : { Step { 1.2f, 0.7f, 1 }, Step { 0.5f, 0.3f, 1 }, Step { 0.5f, 0.3f, 3 }, Step { 0.0f, 0.0f, 40 } })
        {
            for (int tick = 0; tick < step.ticks; ++tick)
            {
                meter.setPeakLinear (step.peak, 0.8f * step.peak);
                meter.setRmsLinear (step.rms, 0.8f * step.rms);
            }

            const auto repainted = meter.getPendingRepaint();
            auto after = pictures::render (meter);
            const auto what = "bar meter, step to peak " + juce::String (step.peak) + " over " + juce::String (step.ticks) + " ticks";
            expectChangesInside (before, after, repainted, what.toRawUTF8(), 1);
            expectWithin (repainted, moving, what.toRawUTF8());
            before = after;
        }

        expectSamePixelsWithTheStillPartDrawnFirst (meter, "bar meter");
    }

    for (const auto dual : { false, true })
    {
        GRMeter meter ("GR");
        meter.setSize (86, 252);
        meter.setDual (dual);
        meter.setGainReduction (0.0f, 0.0f);
        auto before = pictures::render (meter);

        for (const auto& [left, right] : { std::pair { 12.5f, 19.0f }, std::pair { 12.0f, 19.04f }, std::pair { 0.0f, 0.0f } })
        {
            meter.setGainReduction (left, right);
            const auto repainted = meter.getPendingRepaint();
            auto after = pictures::render (meter);
            expectChangesInside (before, after, repainted, "gain-reduction meter", 1);
            expectWithin (repainted, MeterGeometry (86, 252, dual ? 2 : 1).movingArea(), "gain-reduction meter");
            before = after;
        }

        expectSamePixelsWithTheStillPartDrawnFirst (meter, "gain-reduction meter");
    }
}

TEST (RepaintArea, CurveDisplayChangesOnlyInItsPlot)
{
    OrvaneChannelProcessor processor;
    auto meters = std::make_shared<MeterState>();
    meters->sampleRate = 48000.0;
    EQCurveDisplay display (processor.valueTreeState, meters);
    display.setSize (589, 252);
    display.setVisible (true);
    display.timerCallback();
    auto before = pictures::render (display);

    // Each tick is checked on its own: a tick repaints each strip of columns
    // only from where the spectra were or are down to the bottom, so a strip
    // too short or too narrow leaves a stale spectrum behind. Tones low and
    // high, loud and soft, a jump from one to another, and silence.
    const std::pair<double, float> tones[] = { { 200.0, 0.5f }, { 9000.0, 1.0f }, { 60.0, 1.0f }, { 3000.0, 0.001f }, { 1000.0, 0.0f } };
    int tick = 0;

    for (const auto& [hz, amplitude] : tones)
    {
        fillRing (*meters, hz, amplitude);

        for (int i = 0; i < 4; ++i, ++tick)
        {
            SCOPED_TRACE ("tick " + std::to_string (tick));
            tickAndCheck (display, before, "curve display", 0);
        }
    }

    // Silence settles on the floor: a tick repaints a few rows above the bottom.
    for (int i = 0; i < 60; ++i)
        display.timerCallback();
    pictures::render (display);
    display.timerCallback();
    EXPECT_LT (display.getPendingRepaint().getBounds().getHeight(), 20) << display.getPendingRepaint().getBounds().toString();

    // The settings move the curve and its nodes, which every band pulled to its
    // extreme takes to the edges of the plot: the plot is repainted whole.
    before = pictures::render (display);

    for (const auto& [id, value] : { std::pair { "lfGain", 15.0f }, std::pair { "mfGain", -15.0f }, std::pair { "hfGain", 15.0f },
                                     std::pair { "hpfFreq", 300.0f } })
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    display.timerCallback();
    const auto repainted = display.getPendingRepaint();
    EXPECT_EQ (repainted.getBounds(), display.movingArea().getBounds());
    expectChangesInside (before, pictures::render (display), repainted, "curve display");
    expectSamePixelsWithTheStillPartDrawnFirst (display, "curve display");
}

TEST (RepaintArea, HistoryChangesOnlyInItsTracesAndReadout)
{
    auto meters = std::make_shared<MeterState>();
    GRHistoryDisplay display (meters);
    display.setSize (356, 252);
    display.setVisible (true);
    auto before = pictures::render (display);

    // Each tick is checked on its own: a tick repaints only the bands its traces
    // covered and cover, so a band too narrow leaves a stale trace behind. The
    // signal jumps to full scale (the traces reach the top and the bottom), falls
    // back, swings up and down, and holds still.
    struct Step
    {
        float reductionDb, rms;
        int ticks;
    };

    const Step steps[] = { { 45.0f, 1.5f, 3 }, { 0.0f, 0.0f, 2 }, { 12.0f, 0.1f, 4 }, { 3.0f, 0.5f, 1 }, { 20.0f, 0.01f, 1 }, { 20.0f, 0.01f, 3 } };
    int tick = 0;

    for (const auto& step : steps)
        for (int i = 0; i < step.ticks; ++i, ++tick)
        {
            SCOPED_TRACE ("tick " + std::to_string (tick));
            meters->grDb = step.reductionDb;
            meters->inRms = step.rms;
            tickAndCheck (display, before, "gain-reduction history", 1);
        }

    // A quiet, steady channel repaints a few rows, not the plot.
    meters->grDb = 0.0f;
    meters->inRms = 0.1f;
    for (int i = 0; i < GRHistoryDisplay::historyLength; ++i)
        display.timerCallback();
    pictures::render (display);
    display.timerCallback();
    int rows = 0;
    for (const auto& r : display.getPendingRepaint())
        rows += r.getHeight();
    EXPECT_LT (rows, 20) << display.getPendingRepaint().getBounds().toString();

    // With the reduction steady the readout (rows 5 to 20) stays put.
    EXPECT_FALSE (display.getPendingRepaint().containsPoint ({ 200, 12 }));
    expectSamePixelsWithTheStillPartDrawnFirst (display, "gain-reduction history");
}

TEST (RepaintArea, APollSeesEveryChangeAfterAPaintAndNothingElse)
{
    std::atomic<float> value { 0.0f };
    RepaintPoll poll (&value);
    EXPECT_TRUE (poll.changed()) << "nothing painted yet";

    poll.painted();
    EXPECT_FALSE (poll.changed());

    for (const auto next : { 1.0f, 1.0e-7f, -0.0f, 2.0f })
    {
        value = next;
        EXPECT_TRUE (poll.changed()) << next;
        poll.painted();
        EXPECT_FALSE (poll.changed()) << next;
    }

    RepaintPoll unbound (nullptr);
    unbound.painted();
    EXPECT_FALSE (unbound.changed());
}

TEST (RepaintArea, RoundedFillsGiveTheShapesOwnPixels)
{
    // Corners of every size against the shape (even larger than half a side),
    // edges on and between pixels, and clips that take in the middle, the
    // corners' rows, a side or nothing of it; in an opaque colour, as the
    // meters use, and a translucent one.
    struct Case
    {
        juce::Rectangle<float> area;
        float corner;
    };

    const Case cases[] = {
        { { 2.0f, 2.0f, 80.0f, 240.0f }, 4.0f },
        { { 5.3f, 7.6f, 13.45f, 201.7f }, 3.0f },
        { { 6.0f, 6.0f, 4.6f, 9.0f }, 2.0f },
        { { 1.5f, 0.25f, 30.0f, 12.0f }, 20.0f },
        { { 3.7f, 3.1f, 60.2f, 40.9f }, 0.0f },
        { { 0.0f, 0.0f, 50.0f, 3.0f }, 2.5f },
    };

    const juce::Rectangle<int> clips[] = { { 0, 0, 100, 250 }, { 8, 20, 30, 40 }, { 0, 0, 100, 5 }, { 0, 3, 7, 200 }, { 90, 0, 10, 10 } };

    for (const auto& [colour, scale] : { std::pair { juce::Colour (0xff181a1f), 1.0f }, std::pair { juce::Colour (0xc0507090), 1.0f },
                                         std::pair { juce::Colour (0xff181a1f), 2.0f }, std::pair { juce::Colour (0xc0507090), 1.3f } })
    {
        for (const auto& [area, corner] : cases)
        {
            for (const auto& clip : clips)
            {
                juce::Image expected (juce::Image::ARGB, 200, 500, true), actual (juce::Image::ARGB, 200, 500, true);

                for (auto* image : { &expected, &actual })
                {
                    juce::Graphics g (*image);
                    g.fillAll (juce::Colour (0xff606468));
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.reduceClipRegion (clip);
                    g.setColour (colour);

                    if (image == &expected)
                        g.fillRoundedRectangle (area, corner);
                    else
                        MeterGeometry::fillRoundedRectangle (g, area, corner);
                }

                int worst = 0;

                for (int y = 0; y < expected.getHeight(); ++y)
                    for (int x = 0; x < expected.getWidth(); ++x)
                        worst = juce::jmax (worst, pictures::distance (expected.getPixelAt (x, y), actual.getPixelAt (x, y)));

                // One level is rounding: the renderer's own shape fill already
                // shades the last column of a clip one level lighter.
                EXPECT_LE (worst, 1) << colour.toString() << " at " << scale << " " << area.toString() << " corner " << corner << " clip " << clip.toString()
                                     << ": differs within " << changedPixels (expected, actual).toString();
            }
        }
    }
}
