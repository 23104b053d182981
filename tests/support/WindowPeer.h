#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
// A window that always has the window system's focus, so keyboard focus inside it moves as in
// a focused plug-in window whatever the display and window manager are. It is minimised only
// when told, and paints only when a test paints it.
struct FocusedWindowPeer : juce::ComponentPeer
{
    FocusedWindowPeer (juce::Component& c, int styleFlags) : juce::ComponentPeer (c, styleFlags), bounds (c.getBounds()) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool shouldBeMinimised) override { minimised = shouldBeMinimised; }
    bool isMinimised() const override { return minimised; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }

    juce::Rectangle<int> bounds;
    bool minimised = false;
};

// A host's window on the desktop, through a FocusedWindowPeer, showing `content` at its top left.
struct TestWindow : juce::Component
{
    explicit TestWindow (juce::Component& contentToShow) : content (contentToShow)
    {
        setSize (content.getRight(), content.getBottom());
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
    }

    ~TestWindow() override { removeChildComponent (&content); }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new FocusedWindowPeer (*this, styleFlags); }

    FocusedWindowPeer& peer() { return *static_cast<FocusedWindowPeer*> (getPeer()); }

    juce::Component& content;
};
} // namespace TestSupport
