// What the open window costs while it animates: one frame (every playhead moved, so the window
// repaints the areas of the three envelope displays) rendered into an image as the window's
// peer renders it, against a repaint of the whole window, by turns in the same run, at one and
// two physical pixels per point.

#include "editor/EnvelopeDisplay.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The editor's preset store lives in the user's application-data folder: point the home at a
// temporary folder, so the benchmark never touches the real one.
struct TemporaryHome
{
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("ravquin-bench-home-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
        folder.deleteRecursively (false);
    }

    juce::File folder;
    juce::String previous;
};

void collectDisplays (juce::Component& parent, std::vector<EnvelopeDisplay*>& displays)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* display = dynamic_cast<EnvelopeDisplay*> (child))
            displays.push_back (display);
        collectDisplays (*child, displays);
    }
}

// As a window's peer paints what it was asked to repaint: the areas cleared, then the window
// painted with them as the clip.
Clock::duration paintAreas (juce::Component& window, juce::Image& target, const juce::RectangleList<int>& areas, float scale)
{
    const auto start = Clock::now();
    juce::RectangleList<int> physical;
    for (const auto& area : areas)
        physical.add ((area.toFloat() * scale).getSmallestIntegerContainer());
    for (const auto& area : physical)
        target.clear (area);

    juce::LowLevelGraphicsSoftwareRenderer renderer (target, {}, physical);
    renderer.addTransform (juce::AffineTransform::scale (scale));
    juce::Graphics g (renderer);
    window.paintEntireComponent (g, true);
    benchmark::ClobberMemory();
    return Clock::now() - start;
}

void paint_one_animation_frame (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    const TemporaryHome home;
    OndrelAudioProcessor processor;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    std::vector<EnvelopeDisplay*> displays;
    collectDisplays (*editor, displays);
    juce::RectangleList<int> frameAreas;
    for (auto* display : displays)
        frameAreas.add (editor->getLocalArea (display, display->getLocalBounds()));
    const juce::RectangleList<int> wholeWindow (editor->getLocalBounds());

    juce::Image window (juce::Image::ARGB, juce::roundToInt (static_cast<float> (editor->getWidth()) * scale),
                        juce::roundToInt (static_cast<float> (editor->getHeight()) * scale), true);
    paintAreas (*editor, window, wholeWindow, scale); // the static layers are rendered once, before timing

    Clock::duration frameTime {}, wholeTime {};
    float phase = 0.0f;
    for (auto _ : state)
    {
        phase += 0.01f;
        for (size_t b = 0; b < processor.envPhase.size(); ++b)
            processor.envPhase[b] = phase;
        for (auto* display : displays)
            display->refreshFrame();

        frameTime += paintAreas (*editor, window, frameAreas, scale);
        wholeTime += paintAreas (*editor, window, wholeWindow, scale);
    }

    // Plain numbers: the library's rate counters would print these with a unit of seconds.
    const auto iterations = static_cast<double> (state.iterations());
    const auto frameUs = std::chrono::duration<double, std::micro> (frameTime).count();
    const auto wholeUs = std::chrono::duration<double, std::micro> (wholeTime).count();
    if (iterations <= 0.0 || frameUs <= 0.0 || wholeUs <= 0.0)
        return;
    state.counters["frame_us"] = frameUs / iterations;
    state.counters["whole_us"] = wholeUs / iterations;
    state.counters["frame_share"] = frameUs / wholeUs;
    state.counters["scale"] = scale;
}
} // namespace

BENCHMARK (paint_one_animation_frame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
