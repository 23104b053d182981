#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// The product's look-and-feel: lit and unlit button bodies (amber, or red for buttons whose
// "accent" property is "red"), the embedded fonts, the popup menu and the cached rotary knob.
class OndrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OndrelLookAndFeel();
    ~OndrelLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    // The recessed LCD box behind the envelope display and the crossover readouts.
    static void drawLcdBackground (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

    // Rendered knob parts, keyed by on-screen diameter; exposed read-only so their reuse can be checked.
    const std::map<int, juce::Image>& getKnobFaceCache() const { return knobFaceCache; }
    const std::map<int, juce::Image>& getKnobBodyCache() const { return knobBodyCache; }

private:
    static juce::Font buttonFont (int buttonHeight);
    const juce::Image& getKnobBodyImage (int bodyDiameter);
    const juce::Image& getKnobFaceImage (int faceDiameter);

    // Both images are rendered at twice the on-screen size and only grow in number.
    std::map<int, juce::Image> knobFaceCache;
    std::map<int, juce::Image> knobBodyCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OndrelLookAndFeel)
};
