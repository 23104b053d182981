#pragma once

#include "PresetTestSupport.h"

#include "kit/ABCompare.h"
#include "kit/HeaderBar.h"

#include <memory>
#include <vector>

namespace HeaderTest
{
inline constexpr const char* longPresetName = "A Preset Whose Name Is Far Too Long";

// Factory presets "Cat/Hard", "Cat/Soft" and "Other/<long name>", setting the low band's depth
// (default 50) and shape (default 0); the flat list is Default, Hard, Soft, the long one.
std::vector<Ashmere::FactoryPreset> factoryPresets();

// A store on a temporary application-data folder, its A/B slots and a header at 900 x 48,
// built in the editor's order and destroyed in reverse.
struct Fixture
{
    explicit Fixture (std::vector<Ashmere::FactoryPreset> presets = factoryPresets(),
                      juce::String brandLead = "Brand", juce::String productName = "Product");
    ~Fixture();

    float plainValue (const char* parameterId) const { return base.value (parameterId); }
    void setWithoutGesture (const char* parameterId, float plainValue) { base.setWithoutGesture (parameterId, plainValue); }
    // An edit as a control makes it, then the state-tree writes of JUCE's timer and the posted work.
    void editInGesture (const char* parameterId, float plainValue);
    juce::String shownName() const { return header->presetLabel.getText(); }

    PresetTestSupport::StoreFixture base;
    juce::AudioProcessorValueTreeState& apvts;
    std::unique_ptr<Ashmere::PresetStore> store;
    std::unique_ptr<Ashmere::ABCompare> ab;
    std::unique_ptr<Ashmere::HeaderBar> header;
};
} // namespace HeaderTest
