#pragma once

#include "editor/PostedRefresh.h"
#include "engine/BandId.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// The LCD view of one band's envelope: one cycle of the gain curve computed from the band's
// parameters with the engine's shape function, a playhead that follows the running envelope and
// a gain-reduction meter. The playhead is extrapolated from the values the audio thread
// publishes after each block, once per screen refresh, so it moves smoothly at any block size.
class EnvelopeDisplay : public juce::Component,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numCurvePoints = 129;

    EnvelopeDisplay (juce::AudioProcessorValueTreeState& apvts, BandId band,
                     const std::atomic<float>& gain, const std::atomic<float>& phase,
                     const std::atomic<float>& rateHz, const std::atomic<double>& stampMs);
    ~EnvelopeDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // `paintBehind` paints, in the parent's coordinates, what lies behind the display; it must
    // cover the display's bounds with opaque pixels. The display bakes it into its cached
    // background, so a frame repaints the display alone and nothing behind it.
    void setBackdrop (std::function<void (juce::Graphics&)> paintBehind);

    // Call after the alpha of anything above the display has changed.
    void updateOpacity();

    // Recomputes the curve (and the phase offset it is drawn with) from the current parameters.
    void rebuildCurvePath();

    // Once per screen refresh: extrapolates the playhead from the published values and repaints
    // when the playhead or the meter has moved by a quarter pixel or more, and the window can be
    // seen.
    void refreshFrame();

    // The envelope phase 0..1 at `nowMs`, run on from the published phase at `rateHz` cycles per
    // second since `stampMs`; a stamp in the future counts as no time elapsed.
    static float extrapolatePhase (float phase, float rateHz, double stampMs, double nowMs);

    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<float> getMeterArea() const noexcept { return meterArea; }
    float getDisplayPhase() const noexcept { return displayPhase; }
    float getPlayheadX() const noexcept;
    const juce::Image& getBackground() const noexcept { return background; }

private:
    void renderBackground (float scale);
    void drawStaticLayers (juce::Image& target, float scale) const;
    juce::Image renderBackdrop (int imageWidth, int imageHeight, float scale) const;
    bool windowCanBeSeen();
    float meterFillHeight() const noexcept;
    void parametersChanged();

    juce::AudioProcessorValueTreeState& apvts;
    const BandId band;
    const std::atomic<float>& gain;
    const std::atomic<float>& phase;
    const std::atomic<float>& rateHz;
    const std::atomic<double>& stampMs;

    const juce::String shapeID, curveID, holdID, reverseID, depthID, phaseOffsetID;

    juce::Path curvePath;
    juce::Rectangle<float> plotArea;
    juce::Rectangle<float> meterArea;
    float phaseOffset = 0.0f;
    float displayPhase = 0.0f;
    juce::Image background;
    float backgroundScale = 0.0f;
    float lastPlayheadX = -1.0e9f;
    float lastMeterHeight = -1.0e9f;

    std::function<void (juce::Graphics&)> backdrop;
    bool windowHidden = false;
    int framesUntilWindowSystemCheck = 0;

    PostedRefresh curveRefresh;
    juce::VBlankAttachment vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeDisplay)
};
