/*
 * Lays out one toggle-style button per shape, each stroking a vector icon scaled to its bounds. A
 * click calls select, which writes the button's index to the shape parameter; the lit button is
 * never set by the click itself. It changes only when the parameter reports back through
 * parameterChanged, which posts toggleRefresh so updateToggleStates runs on the message thread.
 * The constructor creates the buttons and sets their toggles before it registers as a listener,
 * and the destructor unregisters before the buttons go.
 */
#include "editor/ShapeSelector.h"

#include "editor/ChoiceControls.h"
#include "editor/Theme.h"

namespace
{
// The icons lie 9 px inside each button: 4 px to the drawn body, then 5 px of padding.
constexpr int iconInset = 9;
// Horizontal gap between buttons, passed to ChoiceControls::rowButtonBounds.
constexpr int iconGap = 6;
// Applied after the path is fitted, so the line stays this many pixels wide at any button size.
constexpr float iconStrokeWidth = 1.8f;
} // namespace

ShapeSelector::IconButton::IconButton (const juce::String& name, juce::Path iconPath)
    : juce::Button (name), icon (std::move (iconPath))
{
    setTooltip (name);
}

ShapeSelector::IconButton::~IconButton() = default;

void ShapeSelector::IconButton::clicked()
{
    // An unset onSelect makes a click do nothing.
    if (onSelect)
        onSelect();
}

void ShapeSelector::IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    // Uses the look and feel's ordinary button background with the TextButton colour, so these
    // buttons match the text buttons around them.
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // Works on a copy, so the stored icon stays in design units and is fitted afresh for each
    // paint at the current size.
    auto fitted = icon;
    const auto iconBounds = icon.getBounds();
    // An outline with zero width or height cannot be scaled to fit, so it is stroked
    // untransformed, in design units.
    if (iconBounds.getWidth() > 0.0f && iconBounds.getHeight() > 0.0f)
    {
        // Example: the triangle spans 24 x 12 units, and a 40 x 30 button leaves a 22 x 12 area.
        // Centred fitting scales by min(22/24, 12/12) ≈ 0.917, giving 22 x 11 px with 0.5 px above
        // and below.
        const auto area = getLocalBounds().toFloat().reduced (static_cast<float> (iconInset));
        fitted.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                   .getTransformToFit (iconBounds, area));
    }

    // Only the toggle state colours the icon, so a dimmed panel still shows its shape.
    g.setColour (getToggleState() ? Theme::Colours::btnOnAmberText : Theme::Colours::btnOffText);
    g.strokePath (fitted, juce::PathStrokeType (iconStrokeWidth, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));
}

// toggleRefresh is built here because its weak reference must be made on the message thread, where
// the constructor runs.
ShapeSelector::ShapeSelector (juce::AudioProcessorValueTreeState& state, const juce::String& shapeParamID)
    : apvts (state), paramID (shapeParamID), toggleRefresh (*this, [this] { updateToggleStates(); })
{
    struct Entry
    {
        juce::Path (*path)();
        const char* name;
    };

    // The order matches the first five entries of ChoiceOrders::shape, so a button's index is its
    // choice index; the sixth choice has no button.
    static constexpr Entry entries[numIcons] = {
        { &ShapeSelector::pathPump, "Pump" },
        { &ShapeSelector::pathDoublePump, "Double Pump" },
        { &ShapeSelector::pathSine, "Sine" },
        { &ShapeSelector::pathTriangle, "Triangle" },
        { &ShapeSelector::pathSquare, "Square" },
    };

    for (int i = 0; i < numIcons; ++i)
    {
        auto button = std::make_unique<IconButton> (entries[i].name, entries[i].path());
        // i is captured by value, so each button keeps its own index.
        button->onSelect = [this, i] { select (i); };
        addAndMakeVisible (*button);
        buttons[static_cast<size_t> (i)] = std::move (button);
    }

    // Shows the current shape before any callback can arrive; the listener goes on last, once
    // every button it refreshes exists.
    updateToggleStates();
    apvts.addParameterListener (paramID, this);
}

ShapeSelector::~ShapeSelector()
{
    // Unregisters first so no new refresh is posted while the buttons are destroyed; one already
    // posted finds the weak reference null and does nothing.
    apvts.removeParameterListener (paramID, this);

    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        it->reset();
}

void ShapeSelector::resized()
{
    for (int i = 0; i < numIcons; ++i)
        buttons[static_cast<size_t> (i)]->setBounds (
            ChoiceControls::rowButtonBounds (i, numIcons, iconGap, getWidth(), getHeight()));
}

void ShapeSelector::parameterChanged (const juce::String&, float)
{
    toggleRefresh.post();
}

void ShapeSelector::updateToggleStates()
{
    auto* parameter = apvts.getParameter (paramID);
    if (parameter == nullptr)
        return;

    int current = ChoiceControls::currentIndex (*parameter);
    // Any index past the last icon, such as the sixth choice, lights Pump.
    if (current >= numIcons)
        current = 0;

    for (int i = 0; i < numIcons; ++i)
        buttons[static_cast<size_t> (i)]->setToggleState (i == current, juce::dontSendNotification);
}

void ShapeSelector::select (int index)
{
    // An unknown parameter ID means the click writes nothing.
    if (auto* parameter = apvts.getParameter (paramID))
        ChoiceControls::writeIndex (*parameter, index);
}

juce::Path ShapeSelector::pathPump()
{
    juce::Path p;
    p.startNewSubPath (1.0f, 2.0f);
    p.lineTo (2.0f, 14.0f);
    p.cubicTo (6.0f, 11.0f, 14.0f, 4.0f, 25.0f, 2.0f);
    return p;
}

juce::Path ShapeSelector::pathDoublePump()
{
    juce::Path p;
    p.startNewSubPath (1.0f, 2.0f);
    p.lineTo (2.0f, 14.0f);
    p.cubicTo (4.0f, 11.0f, 7.0f, 5.0f, 11.0f, 4.0f);
    p.lineTo (12.0f, 9.0f);
    p.cubicTo (16.0f, 7.0f, 21.0f, 3.0f, 25.0f, 2.0f);
    return p;
}

juce::Path ShapeSelector::pathSine()
{
    juce::Path p;
    p.startNewSubPath (1.0f, 2.0f);
    p.cubicTo (7.0f, 2.0f, 7.0f, 14.0f, 13.0f, 14.0f);
    p.cubicTo (19.0f, 14.0f, 19.0f, 2.0f, 25.0f, 2.0f);
    return p;
}

juce::Path ShapeSelector::pathTriangle()
{
    juce::Path p;
    p.startNewSubPath (1.0f, 2.0f);
    p.lineTo (13.0f, 14.0f);
    p.lineTo (25.0f, 2.0f);
    return p;
}

juce::Path ShapeSelector::pathSquare()
{
    juce::Path p;
    p.startNewSubPath (1.0f, 2.0f);
    // One square cycle: vertical edges at x 1 and x 13, low from 1 to 13, high from 13 to 25.
    p.lineTo (1.0f, 14.0f);
    p.lineTo (13.0f, 14.0f);
    p.lineTo (13.0f, 2.0f);
    p.lineTo (25.0f, 2.0f);
    return p;
}
