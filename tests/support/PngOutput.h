#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
// Writes `image` as <test output folder>/<relativePath> so anyone can look at what was drawn;
// returns false when the file could not be written.
bool writePng (const juce::Image& image, const juce::String& relativePath);

// Renders `component` (and its children) at its own size, one pixel per point.
juce::Image render (juce::Component& component);
} // namespace TestSupport
