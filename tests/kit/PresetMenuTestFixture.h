#pragma once

#include "PresetTestSupport.h"
#include "kit/ABCompare.h"
#include "kit/HeaderBar.h"
#include "kit/PresetMenu.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace PresetMenuTest
{
// The real processor with a store on a temporary folder, its A/B slots and a header at the top
// of a 900 x 560 window; the clipboard and the file manager are replaced by two members.
struct Fixture
{
    Fixture();
    ~Fixture();

    // Writes a user preset file below the presets folder holding the given plain values.
    juce::File writePreset (const juce::String& relativePath,
                            std::initializer_list<std::pair<const char*, float>> values = {});
    void rescan();

    Ashmere::ModalPanel* card() const { return header->dialogOwner.current.get(); }
    // Fills the open card's text fields by key, then answers it with `result`.
    void answer (int result, std::initializer_list<std::pair<const char*, const char*>> texts = {});
    juce::ComboBox* folderList() const;

    // The names of every ".xml" file below the presets folder, relative to it, sorted.
    juce::StringArray presetFiles() const;
    juce::String menuLines() const;

    PresetTestSupport::StoreFixture files;
    juce::Component window;
    std::unique_ptr<Ashmere::PresetStore> store;
    std::unique_ptr<Ashmere::ABCompare> ab;
    std::unique_ptr<Ashmere::HeaderBar> header;

    juce::String clipboard;
    juce::File revealed;
    // The real desktop, as it was before the fixture replaced it; put back on destruction.
    Ashmere::PresetMenuDesktop savedDesktop;
};
} // namespace PresetMenuTest
