#pragma once

#include "kit/ABCompare.h"
#include "kit/HeaderBar.h"
#include "kit/PresetStore.h"

#include <memory>
#include <vector>

namespace HeaderTest
{
// A processor with three parameters of the three kinds, enough for the header and the A/B slots.
class TinyProcessor : public juce::AudioProcessor
{
public:
    TinyProcessor();

    const juce::String getName() const override { return "Tiny"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};

inline constexpr const char* longPresetName = "A Preset Whose Name Is Far Too Long";

// Factory presets "Cat/Hard", "Cat/Soft" and "Other/<long name>"; the flat list is
// Default, Hard, Soft, the long one.
std::vector<Ashmere::FactoryPreset> factoryPresets();

// A store on a temporary application-data folder, its A/B slots and a header at 900 x 48,
// built in the editor's order and destroyed in reverse.
struct Fixture
{
    explicit Fixture (std::vector<Ashmere::FactoryPreset> presets = factoryPresets(),
                      juce::String brandLead = "Brand", juce::String productName = "Product");
    ~Fixture();

    float plainValue (const char* parameterId) const;
    void setWithoutGesture (const char* parameterId, float plainValue);
    // An edit as a control makes it, then the state-tree writes of JUCE's timer and the posted work.
    void editInGesture (const char* parameterId, float plainValue);
    juce::String shownName() const { return header->presetLabel.getText(); }

    juce::File folder;
    TinyProcessor processor;
    std::unique_ptr<Ashmere::PresetStore> store;
    std::unique_ptr<Ashmere::ABCompare> ab;
    std::unique_ptr<Ashmere::HeaderBar> header;
};
} // namespace HeaderTest
