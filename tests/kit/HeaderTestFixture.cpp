#include "HeaderTestFixture.h"

#include "support/MessageLoop.h"

namespace HeaderTest
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout tinyLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 50.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                              juce::StringArray { "One", "Two", "Three" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    return layout;
}
} // namespace

TinyProcessor::TinyProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                             .withOutput ("Out", juce::AudioChannelSet::stereo())),
      apvts (*this, nullptr, "PARAMETERS", tinyLayout())
{
}

std::vector<Ashmere::FactoryPreset> factoryPresets()
{
    return {
        { "Soft", "Cat", { { "level", 20.0f } } },
        { "Hard", "Cat", { { "level", 90.0f }, { "mode", 2.0f } } },
        { longPresetName, "Other", { { "level", 10.0f } } },
    };
}

Fixture::Fixture (std::vector<Ashmere::FactoryPreset> presets, juce::String brandLead, juce::String productName)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kit-header", {}, false))
{
    folder.createDirectory();
    store = std::make_unique<Ashmere::PresetStore> (processor.apvts, "Maker", "Plugin", folder.getChildFile ("legacy"),
                                                    std::move (presets), folder.getChildFile ("appdata"));
    ab = std::make_unique<Ashmere::ABCompare> (processor.apvts);
    header = std::make_unique<Ashmere::HeaderBar> (processor.apvts, *store, *ab, productName, "bypass",
                                                   brandLead, "", brandLead.isEmpty() ? "" : "Tail");
    header->setBounds (0, 0, 900, 48);
}

Fixture::~Fixture()
{
    header.reset();
    ab.reset();
    store.reset();
    TestSupport::runPendingMessages();
    folder.deleteRecursively();
}

float Fixture::plainValue (const char* parameterId) const
{
    auto* parameter = processor.apvts.getParameter (parameterId);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void Fixture::setWithoutGesture (const char* parameterId, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void Fixture::editInGesture (const char* parameterId, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (parameterId);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
    processor.apvts.copyState();
    TestSupport::runPendingMessages();
}
} // namespace HeaderTest
