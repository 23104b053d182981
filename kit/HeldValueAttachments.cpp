/*
 * Binds a slider or a button to a value-tree-state parameter through juce::ParameterAttachment,
 * but draws the control from the value the parameter itself holds, not from the value handed to
 * the attachment's callback. Each constructor looks up the parameter, routes the attachment's
 * callback to showHeldValue, pushes the current value once, then starts listening to the control.
 * showHeldValue raises ignoreCallbacks while it moves the control, so the synchronous listener
 * call this causes sends nothing back; user changes made outside that window reach the attachment
 * as gesture steps.
 */
#include "kit/HeldValueAttachments.h"

namespace Ashmere
{
namespace
{
// The ID must name a parameter of `state`; this is checked only by the debug assertion.
juce::RangedAudioParameter& attachedParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    auto* parameter = state.getParameter (parameterID);
    jassert (parameter != nullptr);
    return *parameter;
}

// The plain value as the parameter stores it: a float parameter's own, so the control shows
// exactly what JUCE's attachment showed for every value the parameter took.
double heldPlainValue (const juce::RangedAudioParameter& parameter)
{
    // Float parameters give their stored plain value through get(); any other type maps its
    // normalised value back through its own range.
    if (auto* asFloat = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        return asFloat->get();
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

// The parameter member is initialised before the attachment, which takes it by reference. The
// attachment's callback ignores the float it is passed and reads the parameter again.
HeldValueSliderAttachment::HeldValueSliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                                      juce::Slider& sliderToAttach)
    : slider (sliderToAttach),
      parameter (attachedParameter (state, parameterID)),
      attachment (parameter, [this] (float) { showHeldValue(); }, state.undoManager)
{
    auto& param = parameter;
    // Typed text and shown text both go through the parameter's own normalised text functions, so
    // the slider parses and prints exactly as the parameter does.
    slider.valueFromTextFunction = [&param] (const juce::String& text) { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value) { return param.getText (param.convertTo0to1 ((float) value), 0); };
    // A double-click resets to the parameter's default, converted from normalised to plain.
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider works in the parameter's own range, mapped as the parameter maps it.
    auto range = param.getNormalisableRange();
    // Each of the three closures below owns its own copy of the parameter range. This puts the
    // slider's current start and end into that copy, so the slider maps, unmaps and snaps with the
    // parameter's own functions.
    auto inRange = [range] (double start, double end) mutable -> juce::NormalisableRange<float>& {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [inRange] (double start, double end, double normalised) mutable { return (double) inRange (start, end).convertFrom0to1 ((float) normalised); },
        [inRange] (double start, double end, double mapped) mutable { return (double) inRange (start, end).convertTo0to1 ((float) mapped); },
        [inRange] (double start, double end, double mapped) mutable { return (double) inRange (start, end).snapToLegalValue ((float) mapped); }
    };
    // The function-based constructor leaves interval and skew at their defaults, so they are
    // copied from the parameter's range.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The initial update runs showHeldValue before the listener is registered, so the starting
    // value is not written back to the parameter.
    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

HeldValueSliderAttachment::~HeldValueSliderAttachment()
{
    slider.removeListener (this);
}

void HeldValueSliderAttachment::showHeldValue()
{
    // The flag is restored when `showing` leaves scope. The synchronous notification runs
    // sliderValueChanged inside this window, where it sends nothing.
    const juce::ScopedValueSetter<bool> showing (ignoreCallbacks, true);
    slider.setValue (heldPlainValue (parameter), juce::sendNotificationSync);
}

void HeldValueSliderAttachment::sliderValueChanged (juce::Slider*)
{
    // Only changes the user makes arrive with the flag clear; each is sent as one step of the
    // gesture bracketed by sliderDragStarted and sliderDragEnded.
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

HeldValueButtonAttachment::HeldValueButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                                      juce::Button& buttonToAttach)
    : button (buttonToAttach),
      parameter (attachedParameter (state, parameterID)),
      attachment (parameter, [this] (float) { showHeldValue(); }, state.undoManager)
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

HeldValueButtonAttachment::~HeldValueButtonAttachment()
{
    button.removeListener (this);
}

void HeldValueButtonAttachment::showHeldValue()
{
    const juce::ScopedValueSetter<bool> showing (ignoreCallbacks, true);
    // Any normalised value of 0.5 or more shows as on, so 0.4 shows as off and 0.5 as on.
    button.setToggleState (parameter.getValue() >= 0.5f, juce::sendNotificationSync);
}

void HeldValueButtonAttachment::buttonClicked (juce::Button*)
{
    // Each click sends 1 or 0 as a whole gesture: begin, set and end at once.
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace Ashmere
