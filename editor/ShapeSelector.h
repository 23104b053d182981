#pragma once

#include "editor/PostedRefresh.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// One band's envelope shape as five drawn icon buttons (Pump .. Square). The legacy Hold Pump
// value lights Pump. A click writes its shape as one host gesture; the lit icon follows the
// parameter through a refresh on the message thread.
class ShapeSelector : public juce::Component,
                      public juce::AudioProcessorValueTreeState::Listener
{
public:
    class IconButton : public juce::Button
    {
    public:
        IconButton (const juce::String& name, juce::Path icon);
        ~IconButton() override;

        void clicked() override;
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

        std::function<void()> onSelect;
        juce::Path icon;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
    };

    static constexpr int numIcons = 5;

    ShapeSelector (juce::AudioProcessorValueTreeState& apvts, const juce::String& shapeParamID);
    ~ShapeSelector() override;

    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Lights the icon of the parameter's current shape; Hold Pump and above light Pump.
    void updateToggleStates();

    // Icon outlines in design units (x right, y down), all within x 1 .. 25, y 2 .. 14.
    static juce::Path pathPump();
    static juce::Path pathDoublePump();
    static juce::Path pathSine();
    static juce::Path pathTriangle();
    static juce::Path pathSquare();

    juce::AudioProcessorValueTreeState& apvts;
    const juce::String paramID;
    std::array<std::unique_ptr<IconButton>, numIcons> buttons;

private:
    void select (int index);

    PostedRefresh toggleRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapeSelector)
};
