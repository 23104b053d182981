/*
 * Supplies the three factory presets and builds the header fixture: store, A/B compare and header
 * over the processor's state, in that order. Teardown runs in reverse and ends by draining queued
 * messages.
 */
#include "HeaderTestFixture.h"

#include "support/MessageLoop.h"

namespace HeaderTest
{
std::vector<Ashmere::FactoryPreset> factoryPresets()
{
    return {
        { "Soft", "Cat", { { "band_low_depth", 20.0f } } },
        { "Hard", "Cat", { { "band_low_depth", 90.0f }, { "band_low_shape", 2.0f } } },
        { longPresetName, "Other", { { "band_low_depth", 10.0f } } },
    };
}

Fixture::Fixture (std::vector<Ashmere::FactoryPreset> presets, juce::String brandLead, juce::String productName)
    : apvts (base.processor.apvts)
{
    store = std::make_unique<Ashmere::PresetStore> (apvts, "Maker", "Plugin", base.legacyFolder(),
                                                    std::move (presets), base.applicationData);
    ab = std::make_unique<Ashmere::ABCompare> (apvts);
    header = std::make_unique<Ashmere::HeaderBar> (apvts, *store, *ab, productName, "global_bypass",
                                                   brandLead, "", brandLead.isEmpty() ? "" : "Tail");
    header->setBounds (0, 0, 900, 48);
}

Fixture::~Fixture()
{
    // The header is destroyed before the store and the A/B compare it was built from.
    header.reset();
    ab.reset();
    store.reset();
    // Runs anything posted during teardown before the base fixture is destroyed.
    TestSupport::runPendingMessages();
}

void Fixture::editInGesture (const char* parameterId, float plainValue)
{
    base.setInGesture (parameterId, plainValue);
    base.flushToState();
    TestSupport::runPendingMessages();
}
} // namespace HeaderTest
