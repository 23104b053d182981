/*
 * Draws one band's envelope curve over a grid on an LCD, with a moving playhead and a gain meter
 * at the right, refreshed from a vertical-blank callback. The grid, the curve and the meter track
 * are rendered into a cached image at the screen's physical scale. That image is composited over
 * an optional backdrop that is painted in parent coordinates. Parameter changes and resizes
 * rebuild the cache, and so do moves when a backdrop is set. Each frame extrapolates the phase
 * published by the processor from its timestamp and rate. It repaints only when the playhead or
 * meter has moved a quarter pixel and the window can be seen.
 */
#include "editor/EnvelopeDisplay.h"

#include "editor/OndrelLookAndFeel.h"
#include "editor/Theme.h"
#include "engine/ParameterLayout.h"
#include "engine/PumpEnvelope.h"
#include "engine/Shape.h"
#include "kit/NativeWindowVisibility.h"

#include <cmath>

namespace
{
constexpr float lcdCornerSize = 5.0f;
constexpr float plotInset = 6.0f;
constexpr float meterGap = 14.0f;
constexpr float meterWidth = 10.0f;
constexpr float meterInset = 4.0f;
// The playhead or meter must move at least this far, in logical pixels, before a frame repaints.
constexpr float repaintThresholdPx = 0.25f;

// Asking the window system whether it shows the window takes round trips to it (some 50 us each on
// X11), too dear for every frame of three displays, so it is asked on every 16th frame only.
constexpr int windowSystemCheckFrames = 16;

// Levels 1 and 0 sit 7 % inside the plot, so the curve's stroke and glow are never clipped.
constexpr float levelTop = 0.93f;
// Since 0.93 - 0.86 = 0.07, level 0 maps to 93 % and level 1 to 7 % of the plot height from its
// top.
constexpr float levelSpan = 0.86f;

// Wraps into [0, 1), negatives included: -0.2 gives 0.8.
template <typename T>
T fractionOf (T value) noexcept
{
    return value - std::floor (value);
}

// The value in the parameter's own units (percent, index) rather than normalised.
float plainValue (const juce::RangedAudioParameter& parameter) noexcept
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

EnvelopeDisplay::EnvelopeDisplay (juce::AudioProcessorValueTreeState& state, BandId bandToShow,
                                  const std::atomic<float>& publishedGain,
                                  const std::atomic<float>& publishedPhase,
                                  const std::atomic<float>& publishedRateHz,
                                  const std::atomic<double>& publishedStampMs)
    : apvts (state),
      band (bandToShow),
      gain (publishedGain),
      phase (publishedPhase),
      rateHz (publishedRateHz),
      stampMs (publishedStampMs),
      shapeID (bandParamID (band, "shape")),
      curveID (bandParamID (band, "curve")),
      holdID (bandParamID (band, "hold")),
      reverseID (bandParamID (band, "reverse")),
      depthID (bandParamID (band, "depth")),
      phaseOffsetID (bandParamID (band, "phase_offset")),
      curveRefresh (*this, [this] { parametersChanged(); })
{
    // A change to any of the six parameters the curve depends on posts parametersChanged through
    // curveRefresh.
    for (const auto* id : { &shapeID, &curveID, &holdID, &reverseID, &depthID, &phaseOffsetID })
        apvts.addParameterListener (*id, this);

    // refreshFrame runs on each display refresh for as long as vblank holds the attachment.
    vblank = juce::VBlankAttachment (this, [this] { refreshFrame(); });
}

EnvelopeDisplay::~EnvelopeDisplay()
{
    // Detached first, so no frame callback reaches a display that is being destroyed.
    vblank = juce::VBlankAttachment();

    for (const auto* id : { &shapeID, &curveID, &holdID, &reverseID, &depthID, &phaseOffsetID })
        apvts.removeParameterListener (*id, this);
}

void EnvelopeDisplay::resized()
{
    // Example: 200 x 100 bounds give a plot from x 6 to 180 and y 6 to 94, and a meter 10 px wide
    // from x 190 to 200, y 4 to 96.
    plotArea = getLocalBounds().toFloat().reduced (plotInset);
    plotArea.removeFromRight (meterGap);

    meterArea = getLocalBounds().toFloat().reduced (0.0f, meterInset);
    meterArea = meterArea.removeFromRight (meterWidth);

    rebuildCurvePath();
    // The cached image holds the layers at the old size, so it is dropped.
    background = juce::Image();
}

void EnvelopeDisplay::moved()
{
    // The backdrop is drawn relative to the display's position, so a move makes the cached image
    // stale; without a backdrop the image does not depend on position.
    if (backdrop != nullptr)
        background = juce::Image();
}

void EnvelopeDisplay::parentSizeChanged()
{
    // A parent resize can change what the backdrop paints behind the display, so the cache is
    // dropped when a backdrop is set.
    if (backdrop != nullptr)
        background = juce::Image();
}

void EnvelopeDisplay::parentHierarchyChanged()
{
    // A new chain of parents may carry a different alpha, so opacity is worked out again.
    updateOpacity();
}

void EnvelopeDisplay::setBackdrop (std::function<void (juce::Graphics&)> paintBehind)
{
    // Setting or clearing the backdrop changes both the cached picture and the opacity rule, so
    // both are redone.
    backdrop = std::move (paintBehind);
    background = juce::Image();
    updateOpacity();
    repaint();
}

void EnvelopeDisplay::updateOpacity()
{
    // JUCE 7.0.5 lets an opaque child of a see-through parent keep what lies behind that parent
    // from being painted, so the display is opaque only while nothing above it is see-through.
    bool seeThroughAbove = false;
    // Walks every ancestor and stops at the first whose alpha is below 1.
    for (auto* above = getParentComponent(); above != nullptr && ! seeThroughAbove; above = above->getParentComponent())
        seeThroughAbove = above->getAlpha() < 1.0f;

    // Without a backdrop the display never claims to be opaque.
    setOpaque (backdrop != nullptr && ! seeThroughAbove);
}

void EnvelopeDisplay::parameterChanged (const juce::String&, float)
{
    curveRefresh.post();
}

// Runs from the posted refresh: rebuilds the path, drops the cache that holds the old curve, and
// repaints.
void EnvelopeDisplay::parametersChanged()
{
    rebuildCurvePath();
    background = juce::Image();
    repaint();
}

void EnvelopeDisplay::rebuildCurvePath()
{
    // Left empty when the plot has no area or a parameter is missing, so the static layers then
    // draw no curve.
    curvePath.clear();
    if (plotArea.getWidth() <= 0.0f || plotArea.getHeight() <= 0.0f)
        return;

    auto* shapeParam = apvts.getParameter (shapeID);
    auto* curveParam = apvts.getParameter (curveID);
    auto* holdParam = apvts.getParameter (holdID);
    auto* reverseParam = apvts.getParameter (reverseID);
    auto* depthParam = apvts.getParameter (depthID);
    auto* phaseOffsetParam = apvts.getParameter (phaseOffsetID);
    if (shapeParam == nullptr || curveParam == nullptr || holdParam == nullptr
        || reverseParam == nullptr || depthParam == nullptr || phaseOffsetParam == nullptr)
        return;

    // Percent parameters are scaled to 0..1 and the shape index is rounded; hold is capped at 0.95
    // so the division by 1 - hold below never reaches zero.
    const auto shape = static_cast<Shape> (juce::roundToInt (plainValue (*shapeParam)));
    const float curve = plainValue (*curveParam) / 100.0f;
    const double hold = juce::jlimit (0.0, 0.95, static_cast<double> (plainValue (*holdParam)) / 100.0);
    const bool reversed = reverseParam->getValue() > 0.5f;
    const float depth = plainValue (*depthParam) / 100.0f;
    // Kept as a member because getPlayheadX measures the playhead from it.
    phaseOffset = plainValue (*phaseOffsetParam) / 100.0f;

    const float top = plotArea.getY();
    const float height = plotArea.getHeight();
    // The plot starts at the phase offset: with offset 0.3 the left edge shows cycle position 0.3,
    // and the curve wraps to 0 at u = 0.7.
    const double startPosition = fractionOf (static_cast<double> (phaseOffset));

    for (int i = 0; i < numCurvePoints; ++i)
    {
        // u steps by 1/128 of the plot width and sets x; position is the point in the cycle that x
        // shows.
        const double u = i * 0.0078125;
        double position = fractionOf (startPosition + u);

        // The last point shows the cycle's end, not a jump back to its start.
        if (i == numCurvePoints - 1 && position == 0.0)
            position = 1.0;

        // Reverse mirrors the cycle, so the plot shows the shape running backwards.
        if (reversed)
            position = 1.0 - position;

        // Hold keeps the envelope at its start value for the first part of the cycle.
        const double shapePhase = position <= hold ? 0.0 : (position - hold) / (1.0 - hold);
        // Example: hold 0.25 at position 0.5 gives shapePhase (0.5 - 0.25) / 0.75 = 0.333.
        const float shapeGain = PumpEnvelope::evaluateShape (shape, shapePhase, curve);
        // Depth scales how far the level falls from 1: depth 0.6 with shape gain 0.5 gives 1 - 0.6
        // * 0.5 = 0.7.
        const float level = juce::jlimit (0.0f, 1.0f, 1.0f - depth * (1.0f - shapeGain));

        const float x = plotArea.getX() + static_cast<float> (u) * plotArea.getWidth();
        // Example: level 0.7 on a plot 88 px tall starting at y 6 gives y = 6 + 81.84 - 52.98,
        // about 34.9.
        const float y = top + levelTop * height - levelSpan * height * level;

        if (i == 0)
            curvePath.startNewSubPath (x, y);
        else
            curvePath.lineTo (x, y);
    }
}

float EnvelopeDisplay::extrapolatePhase (float publishedPhase, float publishedRateHz,
                                         double publishedStampMs, double nowMs)
{
    // A stamp later than now counts as zero elapsed time, so the phase never runs backwards.
    const double elapsedMs = juce::jmax (0.0, nowMs - publishedStampMs);
    const double running = static_cast<double> (publishedPhase)
                           + elapsedMs * 0.001 * static_cast<double> (publishedRateHz);
    // Example: phase 0.25 at 2 Hz, stamped 300 ms ago, gives 0.25 + 0.6 = 0.85; stamped 500 ms ago
    // it gives 1.25, which wraps to 0.25.
    return static_cast<float> (fractionOf (running));
}

float EnvelopeDisplay::getPlayheadX() const noexcept
{
    // Measured from the phase offset the curve starts at: phase 0.1 with offset 0.3 gives the
    // fraction of -0.2, which is 0.8 of the width.
    return plotArea.getX() + fractionOf (displayPhase - phaseOffset) * plotArea.getWidth();
}

float EnvelopeDisplay::meterFillHeight() const noexcept
{
    // The meter fills from the bottom by how far the published gain is below 1: gain 0.7 fills 30
    // % of its height.
    return juce::jlimit (0.0f, 1.0f, 1.0f - gain.load()) * meterArea.getHeight();
}

void EnvelopeDisplay::refreshFrame()
{
    // Now is read from the high-resolution millisecond counter, and stampMs is compared against it
    // on that clock.
    displayPhase = extrapolatePhase (phase.load(), rateHz.load(), stampMs.load(),
                                     juce::Time::getMillisecondCounterHiRes());

    const float x = getPlayheadX();
    const float meterHeight = meterFillHeight();
    if (std::abs (x - lastPlayheadX) < repaintThresholdPx
        && std::abs (meterHeight - lastMeterHeight) < repaintThresholdPx)
        return;

    // The visibility test runs only after movement is found, so still frames skip it.
    if (! windowCanBeSeen())
    {
        // Forgotten, so the first frame in which the window can be seen again repaints at once.
        lastPlayheadX = -1.0e9f;
        lastMeterHeight = -1.0e9f;
        return;
    }

    // Stored only when repainting, so small movements add up until they pass the threshold.
    lastPlayheadX = x;
    lastMeterHeight = meterHeight;
    repaint();
}

bool EnvelopeDisplay::windowCanBeSeen()
{
    // A hidden component anywhere from this one up to the top means nothing is shown.
    for (auto* component = static_cast<juce::Component*> (this); component != nullptr;
         component = component->getParentComponent())
        if (! component->isVisible())
            return false;

    auto* peer = getPeer();
    // Without a peer the display is on no window.
    if (peer == nullptr)
        return false;

    // Only calls that get this far count down, and between checks the last answer stands, so a
    // hidden window is noticed within 16 such calls.
    if (--framesUntilWindowSystemCheck <= 0)
    {
        framesUntilWindowSystemCheck = windowSystemCheckFrames;
        windowHidden = ! Ashmere::windowSystemShows (*peer);
    }
    return ! windowHidden;
}

void EnvelopeDisplay::renderBackground (float scale)
{
    // Example: 200 x 100 at scale 2 gives a 400 x 200 image.
    const int imageWidth = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const int imageHeight = juce::roundToInt (static_cast<float> (getHeight()) * scale);

    background = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
    // Stored so that paint can tell when the display is drawn at another scale.
    backgroundScale = scale;
    drawStaticLayers (background, scale);

    if (backdrop == nullptr)
        return;

    // The layers go over the backdrop as one image, as the window would draw them over the
    // panel, so the picture stays the same to the pixel.
    const auto layers = background;
    // The plain layers are kept aside, the backdrop takes the image's place, and the layers are
    // then drawn over it in one pass.
    background = renderBackdrop (imageWidth, imageHeight, scale);
    juce::Graphics g (background);
    g.drawImageAt (layers, 0, 0);
}

juce::Image EnvelopeDisplay::renderBackdrop (int imageWidth, int imageHeight, float scale) const
{
    // JUCE 7.0.5 fills a path that runs past the clip's right edge only to 1/256 px short of it,
    // so the backdrop is drawn one pixel wider than the display and cut to size.
    juce::Image wider (juce::Image::ARGB, imageWidth + 1, imageHeight, true);
    juce::Graphics g (wider);
    // Scaled, then shifted by minus the display's position, so the backdrop painter draws in its
    // parent's coordinates and this display's slice lands at the origin.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setOrigin (-getPosition());
    backdrop (g);
    // The copy gives the cut-out its own pixels, separate from the wider image.
    return wider.getClippedImage ({ imageWidth, imageHeight }).createCopy();
}

void EnvelopeDisplay::drawStaticLayers (juce::Image& target, float scale) const
{
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));

    OndrelLookAndFeel::drawLcdBackground (g, getLocalBounds().toFloat(), lcdCornerSize);

    g.setColour (Theme::Colours::envGrid);
    // Three lines each way split the plot into quarters; a plot with no height skips the vertical
    // lines, and one with no width skips the horizontal ones.
    for (int i = 1; i <= 3; ++i)
    {
        const float quarter = static_cast<float> (i) * 0.25f;

        if (plotArea.getHeight() > 0.0f)
            g.drawVerticalLine (juce::roundToInt (plotArea.getX() + plotArea.getWidth() * quarter),
                                plotArea.getY(), plotArea.getBottom());

        if (plotArea.getWidth() > 0.0f)
            g.drawHorizontalLine (juce::roundToInt (plotArea.getY() + plotArea.getHeight() * quarter),
                                  plotArea.getX(), plotArea.getRight());
    }

    // A 4 px stroke at alpha 0x40 under the 1.5 px curve gives the curve its glow.
    g.setColour (Theme::Colours::lcdAmber.withAlpha (static_cast<juce::uint8> (0x40)));
    g.strokePath (curvePath, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    g.setColour (Theme::Colours::lcdAmber);
    g.strokePath (curvePath, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));

    // Only the empty meter track is cached; the fill changes every frame and is drawn in paint.
    g.setColour (Theme::Colours::grMeterTrack);
    g.fillRect (meterArea);
}

void EnvelopeDisplay::paint (juce::Graphics& g)
{
    // Being painted, the window is on screen (shown or restored), so the next frame may repaint.
    windowHidden = false;

    // The physical pixel scale, so the cache is rendered at device resolution and rebuilt when the
    // scale changes.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool cached = background.isValid() && juce::approximatelyEqual (backgroundScale, scale);

    // With zero size or scale no image is made, but the playhead and meter are still painted.
    if (! cached && getWidth() > 0 && getHeight() > 0 && scale > 0.0f)
        renderBackground (scale);

    if (background.isValid())
    {
        // High-quality resampling for when the physical-resolution image is drawn into logical
        // bounds.
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (background, getLocalBounds().toFloat());
    }

    const float x = getPlayheadX();
    g.setColour (Theme::Colours::playhead);
    // The playhead is drawn live over the cached image on every paint.
    g.drawLine (x, plotArea.getY(), x, plotArea.getBottom(), 2.0f);

    // A near-empty meter is skipped: a gradient over no height is degenerate.
    const float fill = meterFillHeight();
    if (fill < 0.01f)
        return;

    // The gradient runs from the bottom colour at the meter's base to the top colour at the fill's
    // top edge, so it spans only the filled part.
    const float fillTop = meterArea.getBottom() - fill;
    g.setGradientFill (juce::ColourGradient (Theme::Colours::grMeterBottom, 0.0f, meterArea.getBottom(),
                                             Theme::Colours::grMeterTop, 0.0f, fillTop, false));
    g.fillRect (juce::Rectangle<float> (meterArea.getX(), fillTop, meterArea.getWidth(), fill));
}
