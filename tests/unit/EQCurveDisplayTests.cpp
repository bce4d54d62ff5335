/*
 * Checks the EQ curve display against the processor's live parameter state. The helpers at the top
 * compute textbook biquad responses at a fixed 48 kHz, through a squared-magnitude formula rather
 * than complex evaluation, so the display's own filter math is checked by a different method. The
 * fixture builds a real processor and a shared meter state, sets parameters through their 0..1
 * normalised form and reads back the stored values. The tests cover the summed band response, the
 * pixel mapping, node hit testing and mouse dragging, and spectrum analysis of the meter rings. A
 * last test checks that the static column-line builder drops points without changing a single
 * rendered pixel.
 */
#include <gtest/gtest.h>

#include "processor/OrvaneChannelProcessor.h"
#include "support/MouseEvents.h"
#include "support/PictureHarness.h"
#include "widgets/EQCurveDisplay.h"

#include <cmath>
#include <random>

namespace
{
    using orvane::test::mouseEventAt;

    /** |H(e^jw)| in dB from the squared-magnitude form in cos w and cos 2w, for a
        biquad given by the cookbook's coefficients: another road to the same number. */
    double squaredFormDb (double b0, double b1, double b2, double a0, double a1, double a2, double f)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * f / 48000.0;
        // For real coefficients, |b0 + b1 z^-1 + b2 z^-2|^2 at z = e^jw expands to exactly this
        // sum in cos w and cos 2w; the denominator works the same way.
        const auto num = b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 * b1 + b1 * b2) * std::cos (w) + 2.0 * b0 * b2 * std::cos (2.0 * w);
        const auto den = a0 * a0 + a1 * a1 + a2 * a2 + 2.0 * (a0 * a1 + a1 * a2) * std::cos (w) + 2.0 * a0 * a2 * std::cos (2.0 * w);
        // The ratio is of squared magnitudes, so 10·log10 gives dB directly; num/den of 4 gives
        // +6.02 dB.
        return 10.0 * std::log10 (num / den);
    }

    double bellDb (double f0, double gain, double f)
    {
        // A is the square root of the linear gain, as in the cookbook: +12 dB gives A = 10^0.3 ≈
        // 1.995.
        const auto A = std::pow (10.0, gain / 40.0), w0 = 2.0 * juce::MathConstants<double>::pi * f0 / 48000.0;
        // The cookbook's alpha is sin(w0)/(2Q), so dividing by 1.4 means Q = 0.7.
        const auto alpha = std::sin (w0) / 1.4;
        return squaredFormDb (1 + alpha * A, -2 * std::cos (w0), 1 - alpha * A, 1 + alpha / A, -2 * std::cos (w0), 1 - alpha / A, f);
    }

    double shelfDb (bool high, double f0, double gain, double f)
    {
        // k is the cookbook's 2·sqrt(A)·alpha, using the same Q of 0.7 as the bell.
        const auto A = std::pow (10.0, gain / 40.0), w0 = 2.0 * juce::MathConstants<double>::pi * f0 / 48000.0;
        const auto c = std::cos (w0), k = 2.0 * std::sqrt (A) * std::sin (w0) / 1.4;
        const auto s = high ? -1.0 : 1.0; // the high shelf is the low one with the cosine terms' signs turned
        return squaredFormDb (A * ((A + 1) - s * (A - 1) * c + k), s * 2 * A * ((A - 1) - s * (A + 1) * c), A * ((A + 1) - s * (A - 1) * c - k),
                              (A + 1) + s * (A - 1) * c + k, -s * 2 * ((A - 1) + s * (A + 1) * c), (A + 1) + s * (A - 1) * c - k, f);
    }

    double highPassDb (double f0, double f)
    {
        const auto w0 = 2.0 * juce::MathConstants<double>::pi * f0 / 48000.0;
        // Dividing by 1.4142 makes Q ≈ 0.7071, the Butterworth case that is 3 dB down at f0.
        const auto c = std::cos (w0), alpha = std::sin (w0) / 1.4142;
        return squaredFormDb ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha, f);
    }

    struct EQCurveTest : ::testing::Test
    {
        OrvaneChannelProcessor processor;
        std::shared_ptr<MeterState> meters = std::make_shared<MeterState>();
        // The display reads the processor's parameter state and the shared meter state, which
        // later tests fill by hand.
        EQCurveDisplay display { processor.valueTreeState, meters };

        // Visible, as the channel page adds it.
        void SetUp() override
        {
            display.setSize (589, 252);
            display.setVisible (true);
        }

        // The value is given in the parameter's own units and converted to 0..1; the parameter may
        // then snap it to its step.
        void set (const char* id, float value)
        {
            auto* parameter = processor.valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        float raw (const char* id) { return processor.valueTreeState.getRawParameterValue (id)->load(); }
    };
} // namespace

// With eqOn at 0, the nonzero lfGain and mfGain must leave no trace: the curve equals the
// high-pass alone, so the switch removes the bands but not the high-pass.
TEST_F (EQCurveTest, FlatWithEverythingAtZeroAndOnlyTheHighPassWithTheEqOff)
{
    for (const float f : { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f })
        EXPECT_NEAR (display.magnitudeDb (f), 0.0f, 1.0e-4f) << f;

    set ("lfGain", 12.0f);
    set ("mfGain", -9.0f);
    set ("eqOn", 0.0f);
    set ("hpfFreq", 100.0f);

    EXPECT_NEAR (display.magnitudeDb (1000.0f), highPassDb (100.0, 1000.0), 1.0e-3);
    EXPECT_NEAR (display.magnitudeDb (60.0f), highPassDb (100.0, 60.0), 1.0e-3);
}

TEST_F (EQCurveTest, BandsMeetTheirTextbookPoints)
{
    // At its centre a bell gives its gain; a shelf gives half its gain at its corner
    // and all of it far into its band; a Q of 0.7071 high-pass is 3 dB down at its corner.
    struct Case
    {
        const char* id;
        float value;
        float frequency, expectedDb, tolerance;
    };

    // LF uses its 60 Hz corner and HF its 8000 Hz corner, since the frequency switches are never
    // set here. The 2 Hz case allows 0.02 dB because the shelf is still slightly short of its full
    // gain there.
    for (const auto& c : { Case { "mfGain", 6.0f, 1000.0f, 6.0f, 1.0e-3f }, Case { "mfGain", -12.0f, 1000.0f, -12.0f, 1.0e-3f },
                           Case { "lfGain", 12.0f, 60.0f, 6.0f, 1.0e-3f }, Case { "lfGain", 12.0f, 2.0f, 12.0f, 0.02f },
                           Case { "hfGain", -8.0f, 8000.0f, -4.0f, 1.0e-3f }, Case { "hpfFreq", 100.0f, 100.0f, -3.0103f, 2.0e-3f } })
    {
        SCOPED_TRACE (c.id);
        // Each case starts from flat bands and a 20 Hz high-pass, which is off (see the 20.5 Hz
        // test), so only one band shapes the curve.
        for (const char* id : { "lfGain", "mfGain", "hfGain" })
            set (id, 0.0f);
        set ("hpfFreq", 20.0f);
        set (c.id, c.value);
        EXPECT_NEAR (display.magnitudeDb (c.frequency), c.expectedDb, c.tolerance);
    }
}

TEST_F (EQCurveTest, ResponseMatchesTheCookbookInSquaredForm)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<float> gain (-12.0f, 12.0f), mid (220.0f, 7000.0f), hpf (21.0f, 250.0f);

    for (int trial = 0; trial < 20; ++trial)
    {
        const auto lf = gain (random), mf = gain (random), hf = gain (random), mfHz = mid (random), hpHz = hpf (random);
        // Across the 20 trials the two switches take all four combinations: trial 0 sets both, 1
        // neither, 2 only LF and 3 only HF.
        const auto lfHi = trial % 2 == 0, hfHi = trial % 3 == 0;
        set ("lfGain", lf);
        set ("mfGain", mf);
        set ("hfGain", hf);
        set ("mfFreq", mfHz);
        set ("hpfFreq", hpHz);
        set ("lfFreqHi", lfHi ? 1.0f : 0.0f);
        set ("hfFreqHi", hfHi ? 1.0f : 0.0f);

        // The parameters keep their own steps: read back what was stored.
        const double storedLf = raw ("lfGain"), storedMf = raw ("mfGain"), storedHf = raw ("hfGain");
        const double storedMid = raw ("mfFreq"), storedHp = raw ("hpfFreq");

        for (const double f : { 25.0, 80.0, 333.0, 1200.0, 4700.0, 15000.0 })
        {
            // The sections are in cascade, so their dB responses add; the switches choose the LF
            // corner (150 or 60 Hz) and the HF corner (16000 or 8000 Hz).
            const auto expected = shelfDb (false, lfHi ? 150.0 : 60.0, storedLf, f) + bellDb (storedMid, storedMf, f)
                                  + shelfDb (true, hfHi ? 16000.0 : 8000.0, storedHf, f) + highPassDb (storedHp, f);
            // The display's magnitude is held at no less than -60 dB, so the expected value is
            // clamped the same way; deep below a high high-pass the sum would otherwise fall
            // further.
            EXPECT_NEAR (display.magnitudeDb (static_cast<float> (f)), juce::jmax (expected, -60.0), 2.0e-3) << trial << " at " << f;
        }
    }
}

// 20.5 Hz counts as off, giving 0 dB at 20 Hz; at 21 Hz the high-pass is on and gives its -3 dB
// corner.
TEST_F (EQCurveTest, HighPassIsOffAtAndBelow20Point5Hz)
{
    set ("hpfFreq", 20.5f);
    EXPECT_NEAR (display.magnitudeDb (20.0f), 0.0f, 1.0e-4f);
    set ("hpfFreq", 21.0f);
    EXPECT_NEAR (display.magnitudeDb (21.0f), -3.0103f, 5.0e-3f);
}

// The axis is logarithmic over three decades, so 632.456 Hz, the geometric mean of 20 and 20000,
// lands halfway: 28 + 549/2. Frequencies and x values outside the plot are held at its edges.
TEST_F (EQCurveTest, GeometryAndSpectrumBins)
{
    // A 589 x 252 display: the plot is 549 x 212 from (28, 12).
    EXPECT_FLOAT_EQ (display.xForFrequency (20.0f), 28.0f);
    EXPECT_FLOAT_EQ (display.xForFrequency (20000.0f), 577.0f);
    EXPECT_NEAR (display.xForFrequency (632.456f), 28.0f + 274.5f, 1.0e-3f);
    EXPECT_FLOAT_EQ (display.xForFrequency (5.0f), 28.0f);
    EXPECT_NEAR (display.frequencyForX (28.0f + 274.5f), 632.456f, 0.01f);
    EXPECT_FLOAT_EQ (display.frequencyForX (0.0f), 20.0f);
    EXPECT_FLOAT_EQ (display.frequencyForX (900.0f), 20000.0f);
    // 0 dB sits mid-plot at 12 + 212/2 = 118 and +12 dB at the top, 12; -30 dB is held at the
    // bottom, 224.
    EXPECT_FLOAT_EQ (display.yForCurveDb (0.0f), 118.0f);
    EXPECT_FLOAT_EQ (display.yForCurveDb (12.0f), 12.0f);
    EXPECT_FLOAT_EQ (display.yForCurveDb (-30.0f), 224.0f);

    // With 2048-point bins, 96000/2048 = 46.875 Hz a bin and 20000/46.875 = 426.7, so the bin
    // index is rounded down.
    EXPECT_EQ (EQCurveDisplay::binForFrequency (20000.0f, 96000.0), 426);
    EXPECT_EQ (EQCurveDisplay::binForFrequency (20000.0f, 44100.0), 928);
    // 30000 Hz would be bin 1280 at 48 kHz; the index is held at 1023, the last bin below Nyquist.
    EXPECT_EQ (EQCurveDisplay::binForFrequency (30000.0f, 48000.0), 1023);
    EXPECT_EQ (EQCurveDisplay::binForFrequency (20.0f, 48000.0), 0);
}

// A node is drawn on the curve itself, at its band's frequency and the curve's total dB there, not
// at the band gain.
TEST_F (EQCurveTest, NodesSitOnTheCurveAndTheCloserOneWinsATie)
{
    set ("lfGain", 12.0f);
    const auto lf = display.nodePosition (EQCurveDisplay::lfNode);
    EXPECT_NEAR (lf.x, display.xForFrequency (60.0f), 1.0e-3f);
    EXPECT_NEAR (lf.y, display.yForCurveDb (display.magnitudeDb (60.0f)), 1.0e-3f);
    EXPECT_GT (display.magnitudeDb (20.0f), 11.0f) << "about +12 dB at the left edge";

    // LF at 150 Hz and MF at 220 Hz lie 30 pixels apart: both in reach of the middle.
    set ("lfGain", 0.0f);
    set ("lfFreqHi", 1.0f);
    set ("mfFreq", 220.0f);
    // On the log axis 150 and 220 Hz are 549·log10(220/150)/3 ≈ 30 px apart, so the midpoint is
    // within reach of both nodes.
    const auto a = display.nodePosition (EQCurveDisplay::lfNode), b = display.nodePosition (EQCurveDisplay::mfNode);
    const auto middle = (a + b) / 2.0f;
    // At the exact midpoint the distances are equal and LF wins; half a pixel to the right makes
    // MF strictly closer.
    EXPECT_EQ (display.hitTest (middle), EQCurveDisplay::lfNode);
    EXPECT_EQ (display.hitTest (middle + juce::Point<float> (0.5f, 0.0f)), EQCurveDisplay::mfNode);
    // The reach lies between 39 and 41 pixels straight below the node.
    EXPECT_EQ (display.hitTest (a + juce::Point<float> (0.0f, 39.0f)), EQCurveDisplay::lfNode);
    EXPECT_EQ (display.hitTest (a + juce::Point<float> (0.0f, 41.0f)), EQCurveDisplay::noNode);
    EXPECT_EQ (display.hitTest (display.nodePosition (EQCurveDisplay::hfNode)), EQCurveDisplay::hfNode);

    // With the EQ switched off, no node can be picked up.
    set ("eqOn", 0.0f);
    EXPECT_EQ (display.hitTest (a), EQCurveDisplay::noNode);
}

TEST_F (EQCurveTest, DraggingTheMidNodeCoversItsRangeAndDoubleClickResetsOnlyTheGain)
{
    struct Case
    {
        juce::Point<float> to;
        float frequency, gain;
    };

    // x = 0 and x = 589 lie outside the plot and clamp MF to its 220..7000 Hz range. y = 65 gives
    // (118 - 65)/106·12 = +6 dB, and y values above or below the plot give ±12.
    for (const auto& c : { Case { { 0.0f, 118.0f }, 220.0f, 0.0f }, Case { { 589.0f, 118.0f }, 7000.0f, 0.0f },
                           Case { { 302.5f, -20.0f }, 632.5f, 12.0f }, Case { { 302.5f, 300.0f }, 632.5f, -12.0f },
                           Case { { 302.5f, 65.0f }, 632.5f, 6.0f } })
    {
        // Each drag starts from wherever the previous case left the node, so the cases depend on
        // this order.
        display.mouseDown (mouseEventAt (display, display.nodePosition (EQCurveDisplay::mfNode)));
        ASSERT_EQ (display.getDraggedNode(), EQCurveDisplay::mfNode);
        display.mouseDrag (mouseEventAt (display, c.to));
        display.mouseUp (mouseEventAt (display, c.to));
        EXPECT_EQ (display.getDraggedNode(), EQCurveDisplay::noNode);
        EXPECT_NEAR (raw ("mfFreq"), c.frequency, 0.1f) << c.to.toString();
        EXPECT_NEAR (raw ("mfGain"), c.gain, 0.051f) << c.to.toString();
    }

    set ("hfGain", 7.0f);
    set ("mfGain", 3.0f);
    const auto mid = raw ("mfFreq");
    // The third argument makes this a double click. Only the band under the pointer has its gain
    // reset, while the mid band's gain and frequency stay put.
    display.mouseDoubleClick (mouseEventAt (display, display.nodePosition (EQCurveDisplay::hfNode), 2));
    EXPECT_EQ (raw ("hfGain"), 0.0f);
    EXPECT_EQ (raw ("mfGain"), 3.0f);
    EXPECT_EQ (raw ("mfFreq"), mid);

    // A press away from every node drags nothing.
    display.mouseDown (mouseEventAt (display, { 300.0f, 240.0f }));
    // The press at y = 240 is below the plot's 224 bottom and hits no node, so the drag must
    // change nothing.
    display.mouseDrag (mouseEventAt (display, { 300.0f, 20.0f }));
    EXPECT_EQ (raw ("mfGain"), 3.0f);
}

TEST_F (EQCurveTest, AFullScaleSineReadsAboutZeroDbAtItsBin)
{
    meters->sampleRate = 48000.0;

    // 1000 Hz is not a whole number of bins (42.67 at 23.4375 Hz a bin), which gives the
    // scalloping accepted below.
    for (int i = 0; i < MeterState::ringSize; ++i)
        meters->outputRing[static_cast<size_t> (i)] = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));

    EXPECT_FALSE (display.hasSpectrum());

    // Hidden, as in the compact view, it spends nothing on analysis.
    display.setVisible (false);
    // Called directly here rather than by a running timer; while hidden the callback must leave
    // the spectrum empty.
    display.timerCallback();
    EXPECT_FALSE (display.hasSpectrum());
    display.setVisible (true);

    for (int tick = 0; tick < 12; ++tick)
        display.timerCallback();

    EXPECT_TRUE (display.hasSpectrum());
    const auto& spectrum = display.getOutputSpectrum();
    // Bins 40 to 45 bracket 42.67, so the peak is found wherever the energy falls.
    const auto peak = *std::max_element (spectrum.begin() + 40, spectrum.begin() + 46);
    // 1 kHz falls between bins 42 and 43 at 48 kHz: the Hann window's scalloping costs up to 1.4 dB.
    EXPECT_NEAR (peak, -0.7f, 0.8f);
    EXPECT_LT (spectrum[300], -60.0f);
    // The Silk ring is never written in this test and should read at the -100 dB floor.
    EXPECT_LT (display.getSilkSpectrum()[43], -100.0f + 1.0f) << "the silent Silk ring";

    set ("mfGain", 6.0f);
    set ("lfGain", -4.0f);
    set ("hpfFreq", 80.0f);
    // The parameters are set only to give the saved picture a shaped curve over the spectrum.
    pictures::snapshot (display, "eq_curve_display");
}

TEST_F (EQCurveTest, TheTwoRingsAreAnalysedApartAtTheirOwnLevels)
{
    // Sines exactly on bins (48 kHz / 2048 = 23.4375 Hz a bin): 1500 Hz at
    // amplitude 0.5 in the output ring is bin 64, 6000 Hz at 0.25 in the Silk
    // ring bin 256. With the window normalised to its length, a sine on a bin
    // reads at its own amplitude: -6.02 and -12.04 dB.
    meters->sampleRate = 48000.0;

    for (int i = 0; i < MeterState::ringSize; ++i)
    {
        const auto t = static_cast<double> (i) / 48000.0;
        meters->outputRing[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * t));
        meters->silkRing[static_cast<size_t> (i)] = static_cast<float> (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 6000.0 * t));
    }

    for (int tick = 0; tick < 40; ++tick)
        display.timerCallback();

    const auto& output = display.getOutputSpectrum();
    const auto& silk = display.getSilkSpectrum();
    EXPECT_NEAR (output[64], -6.02f, 0.05f);
    EXPECT_NEAR (silk[256], -12.04f, 0.05f);

    // Neither leaks into the other.
    EXPECT_LT (output[256], -80.0f);
    EXPECT_LT (silk[64], -80.0f);
}

TEST (EQCurveSpectrumLine, LeavingOutThePointsInsideFlatRunsKeepsEveryPixel)
{
    // Spectra with long runs along the floor and short ones anywhere, entered
    // and left at every angle, from a gentle slope to a jump of the whole plot;
    // stroked as the display strokes them and filled down to the bottom, at the
    // pixel scales of the interface sizes. The line with the points left out must
    // give the same pixels as the line through every column.
    std::mt19937 rng (1213);
    // Run kind 0 sits on the floor, 1 jumps to a random height, 2 steps a little from the last
    // level, and all three hold flat; kind 3 walks by a random step in each column.
    std::uniform_int_distribution<int> runLength (1, 40), kind (0, 3);
    std::uniform_real_distribution<float> height (10.0f, 150.0f), step (-3.0f, 3.0f);
    constexpr int columns = 300;
    constexpr float left = 7.0f, floorY = 150.0f;

    for (int trial = 0; trial < 20; ++trial)
    {
        std::vector<float> heights;
        auto y = floorY;

        while (static_cast<int> (heights.size()) < columns)
        {
            const auto k = kind (rng);
            y = k == 0 ? floorY : k == 1 ? height (rng)
                                         : juce::jlimit (10.0f, floorY, y + step (rng));

            // Heights are clamped to 10..150, so a sloped run can also end up flat against a
            // limit.
            for (int i = runLength (rng); i > 0 && static_cast<int> (heights.size()) < columns; --i)
                heights.push_back (k == 3 ? juce::jlimit (10.0f, floorY, y += step (rng)) : y);
        }

        juce::Path every, merged, everyArea, mergedArea;
        for (int i = 0; i < columns; ++i)
        {
            const auto point = juce::Point<float> (left + static_cast<float> (i), heights[static_cast<size_t> (i)]);
            i == 0 ? every.startNewSubPath (point) : every.lineTo (point);
        }
        // The display's builder receives the same heights and the same left edge as the reference
        // line.
        EQCurveDisplay::addColumnLine (merged, heights.data(), columns, left);
        // Counts every path element, including the opening move, so both paths are measured the
        // same way.
        const auto points = [] (const juce::Path& path) {
            int n = 0;
            for (juce::Path::Iterator it (path); it.next();)
                ++n;
            return n;
        };
        // Requiring under three quarters of the reference's points ensures that merging has
        // actually happened before the pixels are compared.
        ASSERT_LT (points (merged), points (every) * 3 / 4) << "the runs must leave points out, or this proves nothing";

        for (auto* area : { &everyArea, &mergedArea })
        {
            *area = area == &everyArea ? every : merged;
            // Both lines are closed down to the floor in the same way, so the fill is compared
            // too, not only the stroke.
            area->lineTo (left + columns - 1, floorY);
            area->lineTo (left, floorY);
            area->closeSubPath();
        }

        for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
            for (const auto thickness : { 1.0f, 1.2f })
            {
                SCOPED_TRACE ("trial " + std::to_string (trial) + ", scale " + std::to_string (scale) + ", thickness " + std::to_string (thickness));
                const auto render = [scale, thickness] (const juce::Path& line, const juce::Path& area) {
                    // 320 x 170 units covers the line's reach of 307 by 150, at each scale.
                    juce::Image image (juce::Image::ARGB, juce::roundToInt (320 * scale), juce::roundToInt (170 * scale), true);
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.setColour (juce::Colour (0x24e0a040));
                    g.fillPath (area);
                    juce::Path stroke;
                    // The scale is passed as the stroker's extra accuracy, so curve flattening
                    // matches the pixel density.
                    juce::PathStrokeType (thickness).createStrokedPath (stroke, line, {}, scale);
                    g.setColour (juce::Colour (0x8ce0a040));
                    g.fillPath (stroke);
                    return image;
                };

                const auto expected = render (every, everyArea), actual = render (merged, mergedArea);
                int worst = 0;
                for (int py = 0; py < expected.getHeight(); ++py)
                    for (int px = 0; px < expected.getWidth(); ++px)
                    {
                        const auto e = expected.getPixelAt (px, py), a = actual.getPixelAt (px, py);
                        worst = std::max ({ worst, std::abs (e.getAlpha() - a.getAlpha()), std::abs (e.getRed() - a.getRed()), std::abs (e.getGreen() - a.getGreen()), std::abs (e.getBlue() - a.getBlue()) });
                    }
                // Any channel of any pixel differing by even one step fails, so merging must be
                // exact, not merely close.
                EXPECT_EQ (worst, 0);
            }
    }
}
