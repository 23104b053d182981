#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/MessageLoop.h"

namespace juce
{
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce

namespace bandtest
{
// Runs every message posted so far, and those they post in turn.
inline void pumpMessages()
{
    TestSupport::runPendingMessages();
}

// Records what a host would see of one parameter: gesture starts and ends and value changes.
class GestureSpy : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureSpy (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureSpy() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back ("value");
        values.push_back (newValue);
    }

    void parameterGestureChanged (int, bool starting) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (starting ? "begin" : "end");
    }

    void clear()
    {
        events.clear();
        values.clear();
    }

    juce::AudioProcessorParameter& parameter;
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<float> values;
};

inline const std::vector<std::string> oneGesture { "begin", "value", "end" };

// Sets a parameter's plain value the way host automation does (no gesture).
inline void automate (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float plain)
{
    auto* parameter = apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

inline float plainValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto* parameter = apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// The children of `parent` of type T, in the order they were added.
template <typename T>
std::vector<T*> childrenOfType (juce::Component& parent)
{
    std::vector<T*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);
    return found;
}

template <typename T>
T* childWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            if (auto* typed = dynamic_cast<T*> (child))
                return typed;

        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            if (auto* typed = dynamic_cast<T*> (child))
                return typed;
    }
    return nullptr;
}

// Counts the repaints a component asks for while it lives (it is made visible, since a hidden
// component asks for none), and the times a window painted it: JUCE hands every repaint of a
// component to its cached image first, and has the image paint it.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new Counting (*this));
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count = 0;
    juce::RectangleList<int> areas; // what was asked for, in the component's coordinates
    int paints = 0;

private:
    struct Counting : juce::CachedComponentImage
    {
        explicit Counting (RepaintCounter& c) : counter (c) {}

        // The component draws as it would without a cached image.
        void paint (juce::Graphics& g) override
        {
            ++counter.paints;
            counter.component.paintEntireComponent (g, false);
        }

        bool invalidateAll() override { return invalidate (counter.component.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            ++counter.count;
            counter.areas.add (area);
            return true;
        }
        void releaseResources() override {}

        RepaintCounter& counter;
    };

    juce::Component& component;
};

// Renders `component` to <test output>/<name>.png so a person can look at what it draws.
inline void savePng (juce::Component& component, const juce::String& name, float scale = 2.0f)
{
    const auto folder = juce::File (RAVQUIN_TEST_OUTPUT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, stream));
}

// Mouse events delivered straight to a component, as a press, drag and release would.
inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position,
                                      juce::Point<float> downPosition, juce::ModifierKeys mods, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, 1,
                             dragged);
}

inline void dragVertically (juce::Component& target, float pixelsUp)
{
    const auto start = target.getLocalBounds().getCentre().toFloat();
    const auto end = start.translated (0.0f, -pixelsUp);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    target.mouseDown (mouseEventAt (target, start, start, left, false));
    target.mouseDrag (mouseEventAt (target, start.translated (0.0f, -pixelsUp * 0.5f), start, left, true));
    target.mouseDrag (mouseEventAt (target, end, start, left, true));
    target.mouseUp (mouseEventAt (target, end, start, juce::ModifierKeys(), true));
}
} // namespace bandtest
