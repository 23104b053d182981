// What a musician's growing collection costs: the menu's rescan of a large user folder, a window
// opening on a long favourites file, and a host restoring a state of 1 MiB. Each measure runs its
// work at full size and at a tenth of it by turns, so both see the same state of a busy machine;
// their ratio is about 10 for work that grows in proportion, about 100 for work that grows with
// the square.

#include "engine/PluginProcessor.h"
#include "kit/PresetMenu.h"
#include "kit/PresetStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

template <typename Work>
Clock::duration timed (Work&& work)
{
    const auto start = Clock::now();
    work();
    benchmark::ClobberMemory();
    return Clock::now() - start;
}

// Plain numbers: the library's rate counters would print these with a unit of seconds.
void reportGrowth (benchmark::State& state, Clock::duration fullTime, Clock::duration tenthTime)
{
    const auto iterations = static_cast<double> (state.iterations());
    const auto full = std::chrono::duration<double, std::milli> (fullTime).count();
    const auto tenth = std::chrono::duration<double, std::milli> (tenthTime).count();
    if (iterations <= 0.0 || full <= 0.0 || tenth <= 0.0)
        return;
    state.counters["ms"] = full / iterations;
    state.counters["tenth_ms"] = tenth / iterations;
    state.counters["growth"] = full / tenth;
}

// A processor and an application-data folder of its own under the temporary folder, removed
// with everything in it.
struct Collection
{
    Collection()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("ravquin-bench-" + juce::Uuid().toDashedString()))
    {
        presetsFolder().createDirectory();
    }

    ~Collection()
    {
        store.reset();
        folder.deleteRecursively (false);
    }

    juce::File presetsFolder() const { return folder.getChildFile ("Bench Maker/Bench Plugin/Presets"); }
    juce::File favouritesFile() const { return folder.getChildFile ("Bench Maker/Bench Plugin/favorites.xml"); }

    void openStore()
    {
        store.reset();
        store = std::make_unique<Ashmere::PresetStore> (processor.apvts, "Bench Maker", "Bench Plugin", juce::File(),
                                                        std::vector<Ashmere::FactoryPreset>(), folder);
    }

    juce::File folder;
    OndrelAudioProcessor processor;
    std::unique_ptr<Ashmere::PresetStore> store;
};

juce::String numbered (const char* prefix, int i)
{
    return prefix + juce::String (i).paddedLeft ('0', 5);
}

// `count` presets, a hundredth of them in one folder and the rest at the top; the scan reads
// names only, so empty files will do.
std::unique_ptr<Collection> userFolderOf (int count)
{
    auto collection = std::make_unique<Collection>();
    const auto presets = collection->presetsFolder();
    for (int i = 0; i < count; ++i)
        presets.getChildFile ((i % 100 == 0 ? numbered ("Drums/Kit ", i) : numbered ("Loop ", i)) + ".xml").create();
    collection->openStore();
    return collection;
}

void rescan_10000_user_presets (benchmark::State& state)
{
    const auto full = userFolderOf (10000), tenth = userFolderOf (1000);
    const auto rescan = [] (Collection& c)
    {
        c.store->scanUserPresets();
        c.store->rebuildFlatList();
    };

    Clock::duration fullTime {}, tenthTime {};
    for (auto _ : state)
    {
        fullTime += timed ([&] { rescan (*full); });
        tenthTime += timed ([&] { rescan (*tenth); });
    }
    reportGrowth (state, fullTime, tenthTime);
}

// `count` favourites, mostly of presets long gone, and three presets two of which are among them.
std::unique_ptr<Collection> favouritesOf (int count)
{
    auto collection = std::make_unique<Collection>();
    for (const auto* name : { "Kick.xml", "Snare.xml", "Hat.xml" })
        collection->presetsFolder().getChildFile (name).create();

    juce::MemoryOutputStream text;
    text << "<Favorites>";
    for (int i = 0; i < count; ++i)
        text << "<Favorite id=\"" << (i == 100 ? juce::String ("user:Snare") : i == count - 1 ? juce::String ("user:Kick") : numbered ("f", i)) << "\"/>";
    text << "</Favorites>";
    collection->favouritesFile().replaceWithText (text.toString());
    return collection;
}

void open_40000_favourites (benchmark::State& state)
{
    const auto full = favouritesOf (40000), tenth = favouritesOf (4000);
    // A window opens on the collection: the store reads the favourites and the menu shows them.
    const auto open = [] (Collection& c)
    {
        c.openStore();
        benchmark::DoNotOptimize (Ashmere::makePresetMenu (*c.store));
    };

    Clock::duration fullTime {}, tenthTime {};
    for (auto _ : state)
    {
        fullTime += timed ([&] { open (*full); });
        tenthTime += timed ([&] { open (*tenth); });
    }
    reportGrowth (state, fullTime, tenthTime);
}

// A state blob with `count` parameter elements of a later version besides two known values;
// 30,000 of them make about 1 MiB.
juce::MemoryBlock stateWith (int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS presetId=\"user:Big\" presetName=\"Big\">"
         << "<PARAM id=\"mix\" value=\"42\"/><PARAM id=\"band_low_depth\" value=\"33\"/>";
    for (int i = 0; i < count; ++i)
        text << "<PARAM id=\"" << numbered ("old_", i) << "\" value=\"1\"/>";
    text << "</PARAMETERS>";

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text.toString()), blob);
    return blob;
}

void restore_1MiB_state (benchmark::State& state)
{
    const auto full = stateWith (30000), tenth = stateWith (3000);
    // Each restore goes into a fresh processor, made outside the time, as a host opens a project.
    const auto restore = [] (const juce::MemoryBlock& blob)
    {
        OndrelAudioProcessor processor;
        return timed ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    };

    Clock::duration fullTime {}, tenthTime {};
    for (auto _ : state)
    {
        fullTime += restore (full);
        tenthTime += restore (tenth);
    }
    reportGrowth (state, fullTime, tenthTime);
}
} // namespace

BENCHMARK (rescan_10000_user_presets)->Unit (benchmark::kMillisecond);
BENCHMARK (open_40000_favourites)->Unit (benchmark::kMillisecond);
BENCHMARK (restore_1MiB_state)->Unit (benchmark::kMillisecond);
