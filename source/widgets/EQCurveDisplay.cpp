#include "widgets/EQCurveDisplay.h"

#include "dsp/BiquadDesign.h"
#include "dsp/Filters.h"
#include "editor/Colors.h"
#include "editor/Fonts.h"
#include "processor/ParameterEdit.h"
#include "processor/ParameterLayout.h"
#include "widgets/MeterGeometry.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    // The plot's corner inside the component, and what the axes leave around it.
    constexpr float plotLeft = 28.0f, plotTop = 12.0f, plotMargin = 40.0f;

    // Axes: 20 Hz to 20 kHz (three decades), +-12 dB for the curve, -60...0 dB for the spectra.
    constexpr float lowestHz = 20.0f, decades = 1000.0f;
    constexpr float curveRangeDb = 12.0f;
    constexpr float spectrumFloorDb = -60.0f;
    constexpr float responseFloorDb = -60.0f;
    constexpr float silentDb = -100.0f;

    // The response model runs at a fixed rate, whatever the host's.
    constexpr double modelRate = 48000.0;
    constexpr float bandQ = 0.7f, highPassQ = 0.7071f;

    // Spectrum smoothing: the share of each new analysis.
    constexpr float spectrumNewShare = 0.4f;

    // Nodes are grabbed within this box around them.
    constexpr float grabWidth = 22.0f, grabHeight = 40.0f;

    // The mid band can be dragged over this range.
    constexpr float midLowestHz = 220.0f, midHighestHz = 7000.0f;

    juce::Colour withAlpha (juce::Colour c, int alpha) { return c.withAlpha (static_cast<juce::uint8> (alpha)); }

    struct GridLine
    {
        float hz;
        const char* text;
    };

    const GridLine frequencyGrid[] = { { 20.0f, "20" }, { 50.0f, "50" }, { 100.0f, "100" }, { 200.0f, "200" }, { 500.0f, "500" }, { 1000.0f, "1k" }, { 2000.0f, "2k" }, { 5000.0f, "5k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    const std::pair<float, const char*> levelGrid[] = { { -12.0f, "-12" }, { -6.0f, "-6" }, { 0.0f, "0" }, { 6.0f, "+6" }, { 12.0f, "+12" } };
} // namespace

EQCurveDisplay::EQCurveDisplay (juce::AudioProcessorValueTreeState& state, std::shared_ptr<MeterState> meters)
    : parameters (state),
      meterState (std::move (meters))
{
    for (const auto& [which, id] : { std::pair { eqOnValue, "eqOn" }, std::pair { lfFreqHiValue, "lfFreqHi" }, std::pair { lfGainValue, "lfGain" },
                                     std::pair { mfFreqValue, "mfFreq" }, std::pair { mfGainValue, "mfGain" }, std::pair { hfFreqHiValue, "hfFreqHi" },
                                     std::pair { hfGainValue, "hfGain" }, std::pair { hpfFreqValue, "hpfFreq" } })
        shownValues[static_cast<size_t> (which)] = parameters.getRawParameterValue (id);

    outputSpectrum.fill (silentDb);
    silkSpectrum.fill (silentDb);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (windowTable.data(), windowTable.size(), juce::dsp::WindowingFunction<float>::hann, true);
    startTimer (refreshMilliseconds);
}

EQCurveDisplay::~EQCurveDisplay()
{
    stopTimer();
    endGestures();
}

float EQCurveDisplay::raw (Shown which) const
{
    const auto* value = shownValues[static_cast<size_t> (which)];
    return value != nullptr ? value->load() : 0.0f;
}

bool EQCurveDisplay::eqIsOn() const
{
    return raw (eqOnValue) > 0.5f;
}

float EQCurveDisplay::magnitudeDb (float frequency) const
{
    const auto omega = juce::MathConstants<double>::twoPi * static_cast<double> (frequency) / modelRate;
    double magnitude = 1.0;

    if (eqIsOn())
    {
        const auto lowHz = raw (lfFreqHiValue) > 0.5f ? 150.0f : 60.0f, highHz = raw (hfFreqHiValue) > 0.5f ? 16000.0f : 8000.0f;
        magnitude *= BiquadDesign::magnitudeAt (BiquadDesign::lowShelf (modelRate, lowHz, bandQ, raw (lfGainValue)), omega);
        magnitude *= BiquadDesign::magnitudeAt (BiquadDesign::peak (modelRate, raw (mfFreqValue), bandQ, raw (mfGainValue)), omega);
        magnitude *= BiquadDesign::magnitudeAt (BiquadDesign::highShelf (modelRate, highHz, bandQ, raw (hfGainValue)), omega);
    }

    if (const auto hpf = raw (hpfFreqValue); hpf > Filters::offHz)
        magnitude *= BiquadDesign::magnitudeAt (BiquadDesign::highPass (modelRate, hpf, highPassQ), omega);

    if (! (magnitude > 0.0))
        return responseFloorDb;

    return juce::jmax (static_cast<float> (20.0 * std::log10 (magnitude)), responseFloorDb);
}

float EQCurveDisplay::plotWidth() const noexcept { return juce::jmax (static_cast<float> (getWidth()) - plotMargin, 0.0f); }
float EQCurveDisplay::plotHeight() const noexcept { return juce::jmax (static_cast<float> (getHeight()) - plotMargin, 0.0f); }

float EQCurveDisplay::xForFrequency (float frequency) const noexcept
{
    return plotLeft + plotWidth() * juce::jlimit (0.0f, 1.0f, std::log (frequency / lowestHz) / std::log (decades));
}

float EQCurveDisplay::frequencyForX (float x) const noexcept
{
    const auto t = (x - plotLeft) / plotWidth();
    return t < 0.0f ? lowestHz : lowestHz * std::pow (decades, juce::jmin (t, 1.0f));
}

float EQCurveDisplay::yForCurveDb (float db) const noexcept
{
    const auto half = plotHeight() / 2.0f;
    return plotTop + half + half * (-juce::jlimit (-curveRangeDb, curveRangeDb, db) / curveRangeDb);
}

int EQCurveDisplay::binForFrequency (float frequency, double sampleRate) noexcept
{
    const auto bin = static_cast<int> (static_cast<double> (frequency) / (sampleRate / 2.0) * binCount);
    return juce::jlimit (0, binCount - 1, bin);
}

juce::Point<float> EQCurveDisplay::nodePosition (int node) const
{
    float frequency = 0.0f;

    if (node == lfNode)
        frequency = raw (lfFreqHiValue) > 0.5f ? 150.0f : 60.0f;
    else if (node == mfNode)
        frequency = raw (mfFreqValue);
    else
        frequency = raw (hfFreqHiValue) > 0.5f ? 16000.0f : 8000.0f;

    return { xForFrequency (frequency), yForCurveDb (magnitudeDb (frequency)) };
}

int EQCurveDisplay::hitTest (juce::Point<float> point) const
{
    if (! eqIsOn())
        return noNode;

    int found = noNode;
    float distance = 0.0f;

    for (const auto node : { lfNode, mfNode, hfNode })
    {
        const auto at = nodePosition (node);
        const auto dx = std::abs (point.x - at.x);

        if (dx < grabWidth && std::abs (point.y - at.y) < grabHeight && (found == noNode || dx < distance))
        {
            found = node;
            distance = dx;
        }
    }

    return found;
}

void EQCurveDisplay::setParam (const char* parameterID, float value)
{
    auto* parameter = parameters.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    const auto normalised = parameter->getNormalisableRange().convertTo0to1 (value);

    if (std::find (openGestures.begin(), openGestures.end(), parameter) != openGestures.end())
        parameter->setValueNotifyingHost (normalised);
    else
        orvane::ParameterEdit::set (*parameter, normalised);
}

void EQCurveDisplay::endGestures()
{
    for (auto* parameter : openGestures)
        parameter->endChangeGesture();

    openGestures.clear();
}

void EQCurveDisplay::analyseBoth (const MeterState& meters)
{
    const auto outputStart = meters.outputRingPos.load(), silkStart = meters.silkRingPos.load();

    for (int i = 0; i < fftSize; ++i)
    {
        const auto x = meters.outputRing[static_cast<size_t> ((outputStart + i) & MeterState::ringMask)].load (std::memory_order_relaxed);
        const auto y = meters.silkRing[static_cast<size_t> ((silkStart + i) & MeterState::ringMask)].load (std::memory_order_relaxed);
        const auto w = windowTable[static_cast<size_t> (i)];
        timeRe[static_cast<size_t> (i)] = w * x;
        timeIm[static_cast<size_t> (i)] = w * y;
    }

    fft.forward (timeRe.data(), timeIm.data(), frequencyRe.data(), frequencyIm.data());

    const auto smooth = [] (float& shown, float magnitude) {
        const auto level = juce::jmax (20.0f * std::log10 (magnitude / static_cast<float> (binCount) + 1.0e-9f), silentDb);
        shown = (1.0f - spectrumNewShare) * shown + spectrumNewShare * level;
    };

    for (size_t k = 0; k < static_cast<size_t> (binCount); ++k)
    {
        // With Z the transform of x + iy: X[k] = (Z[k] + conj Z[N-k]) / 2 and
        // Y[k] = (Z[k] - conj Z[N-k]) / 2i, so |X| and |Y| are the magnitudes of
        // the half sum and half difference.
        const auto m = (static_cast<size_t> (fftSize) - k) % static_cast<size_t> (fftSize);
        const auto z = std::complex<float> (frequencyRe[k], frequencyIm[k]), mirror = std::complex<float> (frequencyRe[m], -frequencyIm[m]);
        const auto magnitude = [] (std::complex<float> c) { return std::sqrt (std::norm (c)); };
        smooth (outputSpectrum[k], magnitude (0.5f * (z + mirror)));
        smooth (silkSpectrum[k], magnitude (0.5f * (z - mirror)));
    }
}

void EQCurveDisplay::timerCallback()
{
    // Hidden (the compact view), nobody sees the spectra: the two transforms a
    // tick would be spent for nothing.
    if (! isVisible())
    {
        spectrumTop.reset();
        return;
    }

    if (meterState != nullptr)
    {
        analyseBoth (*meterState);
        spectrumReady = true;
    }

    repaintChangedArea();
}

float EQCurveDisplay::spectrumY (const std::array<float, binCount>& spectrum, int column) const noexcept
{
    const auto ph = plotHeight(), bottom = plotTop + ph;
    const auto level = spectrum[static_cast<size_t> (columnBins.bins[static_cast<size_t> (column)])];
    return juce::jlimit (plotTop, bottom, bottom - (level - spectrumFloorDb) / -spectrumFloorDb * ph);
}

int EQCurveDisplay::plotColumns() const noexcept
{
    return juce::jmax (static_cast<int> (plotWidth()), 2);
}

void EQCurveDisplay::repaintChangedArea()
{
    const auto settings = curveSettings();
    const auto whole = ! spectrumTop.has_value() || topBuiltFor != getLocalBounds() || settings != tickedSettings;
    const auto area = movingArea().getBounds();

    // Without a spectrum nothing but the settings moves. A stroked line reaches
    // past its points by half its width, and a mitred joint by up to three
    // widths more (the framework's limit), smoothed over one more pixel: 6 px
    // for the 1.2 px line. One rectangle over the whole width costs less to
    // paint than a staircase that follows the spectra: every copy and shape
    // the framework draws pays for each gap between the rectangles of a repaint.
    constexpr int reach = 6;
    auto top = area.getBottom();

    if (spectrumReady)
    {
        const auto columns = plotColumns();
        updateColumnBins (columns, meterState != nullptr ? meterState->sampleRate.load() : modelRate);
        auto highest = static_cast<float> (area.getBottom());

        for (int i = 0; i < columns; ++i)
            highest = juce::jmin (highest, spectrumY (outputSpectrum, i), spectrumY (silkSpectrum, i));

        top = static_cast<int> (std::floor (highest)) - reach;
    }

    if (whole)
        repaintMovingArea();
    else if (const auto from = juce::jmax (area.getY(), juce::jmin (top, *spectrumTop)); from < area.getBottom())
        repaintPart (area.withTop (from));

    spectrumTop = top;
    topBuiltFor = getLocalBounds();
    tickedSettings = settings;
}

void EQCurveDisplay::paintStaticPart (juce::Graphics& g)
{
    static_assert (std::size (frequencyGrid) == std::tuple_size_v<decltype (frequencyLabels)>);
    static_assert (std::size (levelGrid) == std::tuple_size_v<decltype (levelLabels)>);

    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto pw = plotWidth(), ph = plotHeight();

    MeterGeometry::paintFrame (g, getWidth(), getHeight());

    g.setFont (cbcFont (9.0f, false));

    for (size_t i = 0; i < std::size (frequencyGrid); ++i)
    {
        if (ph <= 0.0f)
            break;

        const auto& line = frequencyGrid[i];
        const auto x = std::trunc (xForFrequency (line.hz));
        g.setColour (Colors::panelLine);
        g.fillRect (x, plotTop, 1.0f, ph);
        g.setColour (Colors::textDim);
        if (const auto box = juce::Rectangle<float> (x - 16.0f, plotTop + 1.0f + ph, 32.0f, 12.0f); textMayShow (g, box))
            frequencyLabels[i].draw (g, line.text, box, juce::Justification::centred);
    }

    const auto titleHeight = juce::jmin (12.0f, h - 8.0f);
    g.setColour (Colors::text);
    g.setFont (cbcFont (10.0f, true));
    if (const auto box = juce::Rectangle<float> (4.0f, h - 4.0f - titleHeight, w - 8.0f, titleHeight); textMayShow (g, box))
        g.drawText ("EQ CURVE", box, juce::Justification::centred, false);

    g.setFont (cbcFont (9.0f, false));

    for (size_t i = 0; i < std::size (levelGrid); ++i)
    {
        const auto& [db, text] = levelGrid[i];
        const auto y = yForCurveDb (db);

        if (pw > 0.0f)
        {
            g.setColour (db == 0.0f ? Colors::panelLine.brighter (0.3f) : Colors::panelLine);
            g.fillRect (plotLeft, std::trunc (y), pw, 1.0f);
        }

        g.setColour (Colors::textDim);
        if (const auto box = juce::Rectangle<float> (5.0f, y - 6.0f, 20.0f, 12.0f); textMayShow (g, box))
            levelLabels[i].draw (g, text, box, juce::Justification::centredRight);
    }
}

void EQCurveDisplay::paint (juce::Graphics& g)
{
    paintStillPartBeneath (g);

    const auto ph = plotHeight();
    const auto columns = plotColumns();
    const auto bottom = plotTop + ph;

    if (spectrumReady)
    {
        const auto rate = meterState != nullptr ? meterState->sampleRate.load() : modelRate;

        updateColumnBins (columns, rate);

        // The paths live in the display and keep their storage from paint to
        // paint; the outline is stroked into one of them as Graphics::strokePath
        // strokes, for the same pixels without a path allocated on every paint.
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        auto& [line, area, stroke] = spectrumPaths;

        const auto drawSpectrum = [&] (const std::array<float, binCount>& spectrum, juce::Colour colour, int fillAlpha, int lineAlpha, float thickness) {
            columnHeights.resize (static_cast<size_t> (columns));

            for (int i = 0; i < columns; ++i)
                columnHeights[static_cast<size_t> (i)] = spectrumY (spectrum, i);

            line.clear();
            area.clear();
            line.preallocateSpace (3 * columns);
            area.preallocateSpace (3 * columns + 12);
            addColumnLine (line, columnHeights.data(), columns, plotLeft);
            addColumnLine (area, columnHeights.data(), columns, plotLeft);
            area.lineTo (plotLeft + static_cast<float> (columns - 1), bottom);
            area.lineTo (plotLeft, bottom);
            area.closeSubPath();
            g.setColour (withAlpha (colour, fillAlpha));
            g.fillPath (area);

            stroke.clear();
            juce::PathStrokeType (thickness).createStrokedPath (stroke, line, {}, pixelScale);
            g.setColour (withAlpha (colour, lineAlpha));
            g.fillPath (stroke);
        };

        drawSpectrum (outputSpectrum, Colors::accent2, 0x1f, 0x73, 1.0f);
        drawSpectrum (silkSpectrum, Colors::amber, 0x24, 0x8c, 1.2f);
    }

    updateCurve (columns, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.setColour (withAlpha (Colors::accent, 0x1f));
    g.fillPath (curveCache.area);
    g.setColour (Colors::accent);
    g.fillPath (curveCache.stroke);

    if (eqIsOn())
    {
        for (const auto node : { lfNode, mfNode, hfNode })
        {
            const auto at = nodePosition (node);
            const auto dot = [&g, at] (float radius, juce::Colour colour) {
                g.setColour (colour);
                g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (at));
            };
            dot (4.0f, Colors::panel);
            dot (3.0f, Colors::accent);
            dot (1.5f, Colors::text);
        }
    }
}

std::array<float, 8> EQCurveDisplay::curveSettings() const
{
    return { raw (eqOnValue), raw (lfFreqHiValue), raw (lfGainValue), raw (mfFreqValue), raw (mfGainValue), raw (hfFreqHiValue), raw (hfGainValue), raw (hpfFreqValue) };
}

void EQCurveDisplay::updateCurve (int columns, float pixelScale)
{
    const auto settings = curveSettings();

    if (settings == curveCache.settings && getWidth() == curveCache.width && getHeight() == curveCache.height
        && pixelScale == curveCache.pixelScale)
        return;

    juce::Path curve;
    curve.preallocateSpace (3 * columns);

    for (int i = 0; i < columns; ++i)
    {
        const auto x = plotLeft + static_cast<float> (i);
        const auto y = yForCurveDb (magnitudeDb (frequencyForX (x)));

        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    const auto zero = yForCurveDb (0.0f);
    curveCache.area = curve;
    curveCache.area.lineTo (plotLeft + static_cast<float> (columns - 1), zero);
    curveCache.area.lineTo (plotLeft, zero);
    curveCache.area.closeSubPath();

    // Stroked as Graphics::strokePath strokes, for the same pixels.
    curveCache.stroke.clear();
    juce::PathStrokeType (2.0f).createStrokedPath (curveCache.stroke, curve, {}, pixelScale);

    curveCache.settings = settings;
    curveCache.width = getWidth();
    curveCache.height = getHeight();
    curveCache.pixelScale = pixelScale;
}

void EQCurveDisplay::addColumnLine (juce::Path& path, const float* heights, int count, float left)
{
    for (int i = 0; i < count; ++i)
    {
        const auto y = heights[i];
        const auto x = left + static_cast<float> (i);

        if (i == 0)
            path.startNewSubPath (x, y);
        else if (i < 2 || i > count - 3 || y != heights[i - 2] || y != heights[i - 1] || y != heights[i + 1] || y != heights[i + 2])
            path.lineTo (x, y);
    }
}

void EQCurveDisplay::updateColumnBins (int columns, double sampleRate)
{
    if (static_cast<int> (columnBins.bins.size()) == columns && columnBins.sampleRate == sampleRate)
        return;

    columnBins.bins.resize (static_cast<size_t> (columns));

    for (int i = 0; i < columns; ++i)
        columnBins.bins[static_cast<size_t> (i)] = binForFrequency (frequencyForX (plotLeft + static_cast<float> (i)), sampleRate);

    columnBins.sampleRate = sampleRate;
}

juce::RectangleList<int> EQCurveDisplay::movingArea() const
{
    // Only the plot moves, the labels and the title never change. Above and
    // below, the nodes (radius 4) reach a few pixels past it. At the sides the
    // strokes reach a pixel or two, and the nodes only in a display so narrow
    // that the lowest (60 Hz) or highest (16 kHz) band frequency lies near an end.
    constexpr int nodeOverhang = 6, strokeOverhang = 2;
    constexpr float nodeReach = 5.0f, lowestNodeHz = 60.0f, highestNodeHz = 16000.0f;
    const auto plot = juce::Rectangle<float> (plotLeft, plotTop, plotWidth(), plotHeight());
    const auto left = juce::jmax (static_cast<float> (strokeOverhang), plot.getX() - (xForFrequency (lowestNodeHz) - nodeReach));
    const auto right = juce::jmax (static_cast<float> (strokeOverhang), xForFrequency (highestNodeHz) + nodeReach - plot.getRight());
    return plot.getSmallestIntegerContainer().withTrimmedLeft (-static_cast<int> (std::ceil (left))).withTrimmedRight (-static_cast<int> (std::ceil (right))).expanded (0, nodeOverhang);
}

void EQCurveDisplay::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (hitTest (event.position) != noNode ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void EQCurveDisplay::mouseDown (const juce::MouseEvent& event)
{
    endGestures();
    draggedNode = hitTest (event.position);

    if (draggedNode == noNode)
        return;

    // A drag is one gesture from here to the mouse-up, on the parameters the
    // node moves: its gain, and the mid node's frequency too.
    static const char* const gainIDs[] = { nullptr, orvane::ParamIDs::lfGain, orvane::ParamIDs::mfGain, orvane::ParamIDs::hfGain };

    for (const auto* id : { gainIDs[draggedNode], draggedNode == mfNode ? orvane::ParamIDs::mfFreq : nullptr })
        if (auto* parameter = id != nullptr ? parameters.getParameter (id) : nullptr)
        {
            parameter->beginChangeGesture();
            openGestures.push_back (parameter);
        }
}

void EQCurveDisplay::dragTo (juce::Point<float> position)
{
    if (draggedNode == noNode)
        return;

    const auto t = (position.y - plotTop) / plotHeight();
    const auto gain = juce::jlimit (-curveRangeDb, curveRangeDb, t < 0.0f ? curveRangeDb : (0.5f - juce::jmin (t, 1.0f)) * 2.0f * curveRangeDb);
    static const char* const gainIDs[] = { nullptr, "lfGain", "mfGain", "hfGain" };
    setParam (gainIDs[draggedNode], gain);

    if (draggedNode == mfNode)
        setParam ("mfFreq", juce::jlimit (midLowestHz, midHighestHz, frequencyForX (position.x)));
}

void EQCurveDisplay::mouseDrag (const juce::MouseEvent& event)
{
    dragTo (event.position);
}

void EQCurveDisplay::mouseUp (const juce::MouseEvent&)
{
    draggedNode = noNode;
    endGestures();
}

void EQCurveDisplay::mouseDoubleClick (const juce::MouseEvent& event)
{
    static const char* const gainIDs[] = { nullptr, "lfGain", "mfGain", "hfGain" };

    if (const auto node = hitTest (event.position); node != noNode)
        setParam (gainIDs[node], 0.0f);
}
