/*
 * Keeps a row of buttons in step with one choice parameter. Each click goes through
 * ChoiceControls::writeIndex. The lit button is set only by updateToggleStates, which runs once at
 * construction and then from the refresh that is posted after each parameter change.
 */
#include "editor/ChoiceButtonGroup.h"

#include "editor/ChoiceControls.h"

ChoiceButtonGroup::ChoiceButtonGroup (juce::AudioProcessorValueTreeState& state,
                                      const juce::String& id, const juce::StringArray& choices)
    : apvts (state), paramID (id), toggleRefresh (*this, [this] { updateToggleStates(); })
{
    for (int i = 0; i < choices.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (choices[i]));
        addAndMakeVisible (button);
        // Each button captures its own index, so its click writes choice i.
        button->onClick = [this, i] { select (i); };
    }

    // Lit before listening starts, so the row is correct even if the parameter never changes.
    updateToggleStates();
    apvts.addParameterListener (paramID, this);
}

ChoiceButtonGroup::~ChoiceButtonGroup()
{
    apvts.removeParameterListener (paramID, this);
}

void ChoiceButtonGroup::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;

    for (int i = 0; i < n; ++i)
        buttons[i]->setBounds (ChoiceControls::rowButtonBounds (i, n, gap, getWidth(), getHeight()));
}

void ChoiceButtonGroup::parameterChanged (const juce::String&, float)
{
    // Parameter callbacks can arrive on whichever thread changed the value, so the buttons are
    // touched only in the posted refresh.
    toggleRefresh.post();
}

void ChoiceButtonGroup::updateToggleStates()
{
    auto* parameter = apvts.getParameter (paramID);
    if (parameter == nullptr)
        return;

    const int current = ChoiceControls::currentIndex (*parameter);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == current, juce::dontSendNotification);
}

void ChoiceButtonGroup::select (int index)
{
    if (auto* parameter = apvts.getParameter (paramID))
        ChoiceControls::writeIndex (*parameter, index);
}
