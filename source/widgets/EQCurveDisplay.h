#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/LaidOutText.h"
#include "widgets/RackWidget.h"

#include "dsp/ComplexFFT.h"
#include "dsp/MeterState.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

/**
    The equaliser's graph: over 20 Hz to 20 kHz, the spectrum of the output and of
    what the Silk stage adds, the response of the high-pass filter and the three
    bands (a model of its own, at 48 kHz), and a draggable node per band. Dragging
    sets the band's gain (and the mid band's frequency); a double-click resets the
    gain. It refreshes from its own 33 ms timer.
*/
class EQCurveDisplay : public RackWidget,
                       private juce::Timer
{
public:
    /** The refresh period in milliseconds. */
    static constexpr int refreshMilliseconds = 33;

    /** The analysis size: 2048 points (an FFT of order 11), 1024 bins shown. */
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int binCount = fftSize / 2;

    /** The nodes: none, then the three bands. */
    enum Node
    {
        noNode = 0,
        lfNode = 1,
        mfNode = 2,
        hfNode = 3
    };

    /** A display of the parameters of state, with the rings of meters (may be empty). */
    EQCurveDisplay (juce::AudioProcessorValueTreeState& state, std::shared_ptr<MeterState> meters);

    ~EQCurveDisplay() override;

    /** The modelled response at frequency in dB, floored at -60. */
    float magnitudeDb (float frequency) const;

    /** The node under a point, or noNode. */
    int hitTest (juce::Point<float> point) const;

    /** Writes a parameter in its own units (nothing for an unknown ID): inside the
        change gesture a node drag holds open on it, or else as one whole gesture. */
    void setParam (const char* parameterID, float value);

    /** The frame, grids, spectra, response curve and nodes. */
    void paint (juce::Graphics& g) override;

    /** Frame, scale and labels. */
    void paintStaticPart (juce::Graphics& g) override;

    /** What a tick repaints: the plot with the nodes' overhang. */
    juce::RectangleList<int> movingArea() const override;

    /** One analysis of both rings and a repaint of the moving area. */
    void timerCallback() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** Geometry of the plot for the current size. */
    float xForFrequency (float frequency) const noexcept;
    float frequencyForX (float x) const noexcept;
    float yForCurveDb (float db) const noexcept;

    /** Where a node sits now (on the curve, at its band's frequency). */
    juce::Point<float> nodePosition (int node) const;

    /** The FFT bin a frequency is read from at this sample rate. */
    static int binForFrequency (float frequency, double sampleRate) noexcept;

    /** Adds the line through (left + i, heights[i]), i from 0 to count - 1, to a
        path, as a new sub-path. The points inside a run of equal heights are
        left out: they lie on horizontal edges of the line's outline and of the
        area under it, which the renderer does not rasterise, so the pixels stay
        those of the whole line. The two points at each end of a run stay: the
        mitred joint at a corner depends on the length of the segments that meet
        there. A spectrum runs flat along the floor for long stretches. */
    static void addColumnLine (juce::Path& path, const float* heights, int count, float left);

    /** The smoothed spectra in dB per bin, and whether one has been computed. */
    const std::array<float, binCount>& getOutputSpectrum() const noexcept { return outputSpectrum; }
    const std::array<float, binCount>& getSilkSpectrum() const noexcept { return silkSpectrum; }
    bool hasSpectrum() const noexcept { return spectrumReady; }

    /** The node being dragged, or noNode. */
    int getDraggedNode() const noexcept { return draggedNode; }

private:
    // The parameters the graph shows, looked up once: a lookup by name compares
    // strings, and a paint reads them a dozen times.
    enum Shown
    {
        eqOnValue,
        lfFreqHiValue,
        lfGainValue,
        mfFreqValue,
        mfGainValue,
        hfFreqHiValue,
        hfGainValue,
        hpfFreqValue,
        shownCount
    };

    float raw (Shown which) const;
    bool eqIsOn() const;
    // Both rings in one complex transform: the output ring as the real part,
    // the Silk ring as the imaginary part, separated afterwards by the
    // transform's symmetry. Half the work of two transforms, same spectra.
    void analyseBoth (const MeterState& meters);
    void dragTo (juce::Point<float> position);

    float plotWidth() const noexcept;
    float plotHeight() const noexcept;

    // The response curve changes only with the settings, the size or the pixel
    // scale, while the spectra beneath it move 30 times a second: its outline
    // and fill are built once per change instead of once per paint.
    struct CurveCache
    {
        std::array<float, 8> settings {};
        int width = -1, height = -1;
        float pixelScale = 0.0f;
        juce::Path stroke, area;
    };

    std::array<float, 8> curveSettings() const;
    void updateCurve (int columns, float pixelScale);

    // Which FFT bin each plot column reads; it depends only on the width and the
    // sample rate, and computing it takes a power per column.
    struct ColumnBins
    {
        std::vector<int> bins;
        double sampleRate = 0.0;
    };

    void updateColumnBins (int columns, double sampleRate);

    // Where a spectrum's line lies in a plot column, and the columns the plot has.
    float spectrumY (const std::array<float, binCount>& spectrum, int column) const noexcept;
    int plotColumns() const noexcept;

    // A tick repaints what the spectra changed: from the highest point either
    // spectrum had or has down to the bottom. Above them only the settings
    // change the plot, and then it is repainted whole.
    void repaintChangedArea();

    std::optional<int> spectrumTop;   // as last repainted; empty: repaint whole
    juce::Rectangle<int> topBuiltFor; // the size it belongs to
    std::array<float, 8> tickedSettings {};

    juce::AudioProcessorValueTreeState& parameters;
    std::shared_ptr<MeterState> meterState;
    std::array<const std::atomic<float>*, shownCount> shownValues {};
    ComplexFFT fft { fftOrder };
    std::array<float, fftSize> windowTable {}; // Hann, normalised
    std::array<float, fftSize> timeRe {}, timeIm {}, frequencyRe {}, frequencyIm {};
    std::array<float, binCount> outputSpectrum {}, silkSpectrum {};
    bool spectrumReady = false;
    int draggedNode = noNode;

    // The parameters whose change gestures a node drag holds open, from the
    // mouse-down on the node to the mouse-up.
    std::vector<juce::RangedAudioParameter*> openGestures;
    void endGestures();

    CurveCache curveCache;

    // A spectrum's line, the area under it, and the line's outline.
    struct SpectrumPaths
    {
        juce::Path line, area, stroke;
    };

    SpectrumPaths spectrumPaths;
    std::vector<float> columnHeights; // a spectrum's line, one height per plot column

    // The scale's labels, which the plot's repaints reach 30 times a second.
    std::array<LaidOutText, 10> frequencyLabels;
    std::array<LaidOutText, 5> levelLabels;
    ColumnBins columnBins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQCurveDisplay)
};
