/*
 * Test fixtures that keep editor tests away from the real user environment. TemporaryHome points
 * HOME at a fresh temporary folder, then restores or unsets it and deletes the folder.
 * EditorFixture opens and closes the processor's editor and plants user preset files for the store
 * to find.
 */
#include "EditorTestFixture.h"

#include "support/MessagePump.h"

#include <cstdlib>

namespace editortest
{
TemporaryHome::TemporaryHome()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("editor-home", {}, false))
{
    folder.createDirectory();
    if (const char* home = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = home;
    }
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");
    folder.deleteRecursively();
}

EditorFixture::EditorFixture() = default;

EditorFixture::~EditorFixture()
{
    // The destructor body runs before any member is destroyed, so the editor closes and pending
    // messages are pumped while the processor and the temporary home still exist.
    close();
    pumpPendingMessages();
}

OndrelAudioProcessorEditor& EditorFixture::open()
{
    editor.reset (dynamic_cast<OndrelAudioProcessorEditor*> (processor.createEditor()));
    return *editor;
}

void EditorFixture::close()
{
    editor.reset();
}

void EditorFixture::writeUserPreset (const juce::String& name, const juce::String& body)
{
    auto& store = editor->presetStore;
    // The store must be reachable through an open editor, so open() has to come first.
    const auto file = store.getUserPresetDirectory().getChildFile (name + ".xml");
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>" + body + "</PARAMETERS>\n");
    // The file must be written before rescanning; rebuilding the flat list then lets the store
    // list it.
    store.scanUserPresets();
    store.rebuildFlatList();
}
} // namespace editortest
