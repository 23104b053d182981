/*
 * Shows one crossover frequency on an LCD and turns vertical drags anywhere on the strip into host
 * gestures on that parameter, with a chain-link toggle attached to the link parameter. mouseDown
 * records the start value and opens a gesture, and mouseDrag sets the value from the total offset
 * since the press. endDrag closes the gesture, and the destructor and setCrossoverLocked also call
 * it, so a gesture is not left open. Parameter changes only post a repaint, and paint reads the
 * current value itself.
 */
#include "editor/CrossoverSeam.h"

#include "editor/OndrelLookAndFeel.h"
#include "editor/Theme.h"

namespace
{
// 300 px of vertical travel cover the whole normalised range; moving up raises the frequency.
constexpr float pixelsPerFullRange = -300.0f;
// The LCD is 48 x 28 px, centred horizontally 60 px below the top; resized places it.
constexpr float lcdWidth = 48.0f;
constexpr float lcdTop = 60.0f;
constexpr float lcdHeight = 28.0f;
// The link button is 36 px square: a 28 px body plus the 4 px the look-and-feel leaves around it
// on each side.
constexpr int linkButtonTop = 179;
constexpr int linkButtonSize = 36;
} // namespace

// The link switch: two chain links, apart when off, overlapping and lit when on.
class CrossoverSeam::LinkButton : public juce::Button
{
public:
    LinkButton() : juce::Button (juce::String()) {}
    ~LinkButton() override = default;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
    {
        // The look-and-feel background gives the switch the same body as the text buttons; the
        // links are drawn on top inside the same 4 px inset.
        getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                               shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

        const auto on = getToggleState();
        const auto innerWidth = static_cast<float> (juce::jmax (0, getWidth() - 8));
        const auto innerHeight = static_cast<float> (juce::jmax (0, getHeight() - 8));
        const auto cx = 4.0f + innerWidth * 0.5f;
        const auto cy = 4.0f + innerHeight * 0.5f;

        const auto linkWidth = 0.37f * innerWidth;
        const auto linkHeight = 0.24f * innerHeight;
        // Off, the link centres sit 0.62 link widths either side of the middle, leaving a
        // 0.24-width gap between the links; on, 0.3 either side, so they overlap by 0.4 widths.
        // Both are then turned 45 degrees about the centre.
        const auto halfDistance = (on ? 0.3f : 0.62f) * linkWidth;
        const auto rotation = juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, cx, cy);
        const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        g.setColour (on ? Theme::Colours::btnOnAmberText : Theme::Colours::dim);

        for (const auto centreX : { cx - halfDistance, cx + halfDistance })
        {
            juce::Path link;
            link.addRoundedRectangle (centreX - linkWidth * 0.5f, cy - linkHeight * 0.5f,
                                      linkWidth, linkHeight, linkHeight * 0.5f);
            link.applyTransform (rotation);
            g.strokePath (link, stroke);
        }
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkButton)
};

CrossoverSeam::CrossoverSeam (juce::AudioProcessorValueTreeState& state, const juce::String& crossover,
                              const juce::String& linkID)
    : apvts (state), crossoverID (crossover)
{
    apvts.addParameterListener (crossoverID, this);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    linkButton = std::make_unique<LinkButton>();
    linkButton->setClickingTogglesState (true);
    linkButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*linkButton);

    // Keeps the toggle state and the link parameter in step; the button must exist before the
    // attachment is made.
    linkAttachment = std::make_unique<Ashmere::HeldValueButtonAttachment> (apvts, linkID, *linkButton);
}

CrossoverSeam::~CrossoverSeam()
{
    apvts.removeParameterListener (crossoverID, this);

    // A seam that goes away in the middle of a drag still closes the host gesture it opened.
    endDrag();

    // The attachment refers to the button, so it is released first.
    linkAttachment.reset();
    linkButton.reset();
}

juce::RangedAudioParameter* CrossoverSeam::crossoverParameter() const
{
    return apvts.getParameter (crossoverID);
}

void CrossoverSeam::mouseDown (const juce::MouseEvent&)
{
    // A second press while a drag is open (another finger, a lost release) starts nothing new.
    if (locked || dragging)
        return;

    if (auto* parameter = crossoverParameter())
    {
        // Drags are measured from this value, not accumulated step by step, so rounding never
        // drifts over a long drag.
        dragStartValue = parameter->getValue();
        parameter->beginChangeGesture();
        dragging = true;
    }
}

void CrossoverSeam::mouseDrag (const juce::MouseEvent& e)
{
    if (locked || ! dragging)
        return;

    if (auto* parameter = crossoverParameter())
    {
        // Example: 30 px up gives dy = -30, and -30 / -300 adds 0.1 to the normalised start value,
        // clamped to 0..1.
        const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        const auto value = juce::jlimit (0.0f, 1.0f, dragStartValue + static_cast<float> (dy) / pixelsPerFullRange);
        parameter->setValueNotifyingHost (value);
    }
}

void CrossoverSeam::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void CrossoverSeam::endDrag()
{
    // Returns early when no drag is open, so mouseUp, the destructor and setCrossoverLocked can
    // all call it without ending a gesture twice.
    if (! dragging)
        return;

    dragging = false;

    if (auto* parameter = crossoverParameter())
        parameter->endChangeGesture();
}

void CrossoverSeam::setCrossoverLocked (bool shouldBeLocked)
{
    // Setting the same state again does nothing, so no repaint or cursor change happens.
    if (locked == shouldBeLocked)
        return;

    locked = shouldBeLocked;

    // A link that arrives mid-drag ends the drag here, so no host gesture is left open.
    if (locked)
        endDrag();

    // While locked, the default cursor replaces the resize arrow, and the repaint dims the LCD.
    setMouseCursor (locked ? juce::MouseCursor() : juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    repaint();
}

void CrossoverSeam::parameterChanged (const juce::String&, float)
{
    // May run on any thread: only post the repaint.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<CrossoverSeam> (this)]
                                     {
                                         // The posted call checks the pointer, so a seam deleted
                                         // before the call runs is not touched.
                                         if (safeThis != nullptr)
                                             safeThis->repaint();
                                     });
}

juce::String CrossoverSeam::readoutText (float hz)
{
    // Examples: 440 Hz reads "440", and 2300 Hz reads "2.3k".
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz));

    return juce::String (static_cast<double> (hz) / 1000.0, 1) + "k";
}

void CrossoverSeam::resized()
{
    const auto width = getWidth();
    // Centres the LCD: a width of 100 puts its left edge at x = 26.
    lcdArea = { (static_cast<float> (width) - lcdWidth) * 0.5f, lcdTop, lcdWidth, lcdHeight };
    // Centres the 28 px body: a width of 60 gives x = 12, so the body spans 16 to 44 around the
    // centre at 30.
    linkButton->setBounds ((width - 28) / 2 - 4, linkButtonTop, linkButtonSize, linkButtonSize);
}

void CrossoverSeam::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.setColour (Theme::Colours::panelEdge);
    // The seam line runs from 6 px below the LCD to 8 px above the bottom and is drawn before the
    // transparency layer, so a lock dims only the readout.
    g.drawLine (width * 0.5f, lcdArea.getBottom() + 6.0f, width * 0.5f, height - 8.0f, 2.0f);

    if (locked)
        g.beginTransparencyLayer (0.5f);

    OndrelLookAndFeel::drawLcdBackground (g, lcdArea, 5.0f);

    auto* parameter = crossoverParameter();
    // Without the parameter the readout shows 0.
    const auto hz = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;

    // With the 48 x 28 LCD the inner area is 40 x 26; the unit takes its bottom 9 px and the
    // number the 17 px above.
    auto inner = lcdArea.reduced (4.0f, 1.0f);
    const auto unitBox = inner.removeFromBottom (juce::jmin (9.0f, inner.getHeight()));
    // Rounded to whole pixels because drawFittedText takes an integer rectangle.
    const auto toPixels = [] (juce::Rectangle<float> r)
    {
        return juce::Rectangle<int> (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                     juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()));
    };

    g.setColour (Theme::Colours::lcdAmber);
    g.setFont (Theme::Fonts::spaceMonoBold (13.0f));
    g.drawFittedText (readoutText (hz), toPixels (inner), juce::Justification::centred, 1, 0.0f);

    g.setColour (Theme::Colours::lcdUnit);
    g.setFont (Theme::Fonts::spaceMonoRegular (7.0f));
    g.drawFittedText ("Hz", toPixels (unitBox), juce::Justification::centred, 1);

    if (locked)
        g.endTransparencyLayer();
}
