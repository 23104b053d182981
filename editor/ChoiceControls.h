#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

// What the editor's own choice controls (choice rows, shape icons, the rate modifier switches)
// share: reading and writing a choice parameter by index, and the layout of a row of buttons.
namespace ChoiceControls
{
// The parameter's current index: its plain value rounded to the nearest integer.
inline int currentIndex (const juce::RangedAudioParameter& parameter)
{
    return juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue()));
}

// Writes `index` as one host gesture, so the host and the preset store see a user edit.
inline void writeIndex (juce::RangedAudioParameter& parameter, int index)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (index)));
    parameter.endChangeGesture();
}

// Bounds of button `index` of `count` in a row of the given size: the row's inner area (4 px in
// on every side) is cut into equal slots `gap` apart, and each button is its slot grown by 4 px,
// because the look-and-feel draws a button's body 4 px inside its bounds.
inline juce::Rectangle<int> rowButtonBounds (int index, int count, int gap, int rowWidth, int rowHeight)
{
    const int innerWidth = juce::jmax (0, rowWidth - 8);
    const int innerHeight = juce::jmax (0, rowHeight - 8);
    const int slotWidth = (innerWidth - (count - 1) * gap) / count;
    return { index * (slotWidth + gap), 0, juce::jmax (0, slotWidth + 8), innerHeight + 8 };
}
} // namespace ChoiceControls
