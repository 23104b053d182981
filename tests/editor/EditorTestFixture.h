#pragma once

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <memory>

namespace editortest
{
// Points the user's home (and with it the application-data folder the editor's preset store
// uses) at a fresh temporary folder for the fixture's lifetime, so no test reads or writes the
// real user presets.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    juce::File folder;

private:
    juce::String previousHome;
    bool hadHome = false;
};

// A processor and, while open, its editor window, as a host holds them.
struct EditorFixture
{
    EditorFixture();
    ~EditorFixture();

    OndrelAudioProcessorEditor& open();
    void close();

    BandPanel& panel (BandId band) { return *editor->bandPanels[static_cast<size_t> (band)]; }
    CrossoverSeam& seam (size_t index) { return *editor->seams[index]; }

    // Writes a user preset file at the top of the presets folder and makes the store list it.
    void writeUserPreset (const juce::String& name, const juce::String& body);

    TemporaryHome home;
    OndrelAudioProcessor processor;
    std::unique_ptr<OndrelAudioProcessorEditor> editor;
};
} // namespace editortest
