// What a musician's growing collection costs: the menu's rescan of a large user folder, a window
// opening on a long favourites file, a host restoring a state of 1 MiB, and reading files of the
// shapes that cost the XML reader most, each as large as the reader takes, with the peak memory
// that reading takes beside the bound the reader states. Each measure runs its
// work at full size and at a tenth of it by turns, so both see the same state of a busy machine;
// their ratio is about 10 for work that grows in proportion, about 100 for work that grows with
// the square.

#include "engine/PluginProcessor.h"
#include "kit/PresetMenu.h"
#include "kit/PresetStore.h"
#include "kit/SafeXmlReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
// Files that cost the reader most for their size: many small nodes, or characters that become
// more bytes of UTF-8 than they take in the file. Each is built near the reader's caps (the node
// cap, or the file size cap) and at a tenth of that.
struct ReadingShape
{
    const char* name;
    // The bytes of the file for `scale` (1 or 10), and the nodes it holds.
    std::string (*bytes) (int scale, juce::int64& nodes);
};

std::string repeated (const std::string& piece, juce::int64 times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);
    for (juce::int64 i = 0; i < times; ++i)
        text += piece;
    return text;
}

constexpr juce::int64 nodeCap = (juce::int64) Ashmere::maxUntrustedXmlNodes;
constexpr juce::int64 byteCap = Ashmere::maxUntrustedXmlFileBytes - 1024;

const ReadingShape readingShapes[] = {
    { "empty_CDATA_sections", [] (int scale, juce::int64& nodes) {
          const auto count = (nodeCap - 1) / scale;
          nodes = count + 1;
          return "<Favorites>" + repeated ("<![CDATA[]]>", count) + "</Favorites>";
      } },
    { "text_between_elements", [] (int scale, juce::int64& nodes) {
          const auto count = (nodeCap - 1) / 2 / scale;
          nodes = 2 * count + 1;
          return "<Favorites>" + repeated ("x<a/>", count) + "</Favorites>";
      } },
    { "empty_elements", [] (int scale, juce::int64& nodes) {
          const auto count = (nodeCap - 1) / scale;
          nodes = count + 1;
          return "<Favorites>" + repeated ("<a/>", count) + "</Favorites>";
      } },
    { "bytes_read_as_Windows_1252", [] (int scale, juce::int64& nodes) {
          nodes = 3;
          return "<Favorites><Favorite id=\"" + std::string ((size_t) (byteCap / scale), '\x80') + "\"/></Favorites>";
      } },
    { "character_references", [] (int scale, juce::int64& nodes) {
          nodes = 3;
          return "<Favorites><Favorite id=\"" + repeated ("&#65536;", byteCap / 8 / scale) + "\"/></Favorites>";
      } },
    { "UTF_16", [] (int scale, juce::int64& nodes) {
          nodes = 3;
          const auto utf16 = [] (const std::string& ascii) {
              std::string out;
              for (auto c : ascii)
                  out.append ({ c, '\0' });
              return out;
          };
          // U+0800, two bytes here and three in UTF-8.
          return "\xff\xfe" + utf16 ("<Favorites><Favorite id=\"") + repeated (std::string ("\x00\x08", 2), byteCap / 2 / scale)
                 + utf16 ("\"/></Favorites>");
      } },
};

long statusKibibytes (const char* field)
{
    auto* status = std::fopen ("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long value = 0;
    while (std::fgets (line, sizeof (line), status) != nullptr)
        if (std::strncmp (line, field, std::strlen (field)) == 0)
            value = std::atol (line + std::strlen (field));
    std::fclose (status);
    return value;
}

// The most memory the process holds while reading the file, above what it held before: measured
// in a child process, whose peak resident size starts where the parent stands, after the heap
// has handed back what it keeps unused.
double peakMiBReading (const juce::File& file)
{
    int channel[2];
    if (::pipe (channel) != 0)
        return 0.0;
    const auto child = ::fork();
    if (child == 0)
    {
        ::close (channel[0]);
        ::malloc_trim (0);
        const auto before = statusKibibytes ("VmRSS:");
        {
            const auto xml = Ashmere::readUntrustedXmlFile (file, Ashmere::InvalidUtf8::readAsWindows1252);
            benchmark::DoNotOptimize (xml.get());
            if (xml == nullptr)
                ::_exit (1);
        }
        const long grown = statusKibibytes ("VmHWM:") - before;
        [[maybe_unused]] const auto written = ::write (channel[1], &grown, sizeof (grown));
        ::_exit (0);
    }
    ::close (channel[1]);
    long grown = 0;
    const auto got = ::read (channel[0], &grown, sizeof (grown));
    ::close (channel[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    return got == (ssize_t) sizeof (grown) && WIFEXITED (status) && WEXITSTATUS (status) == 0 ? (double) grown / 1024.0 : -1.0;
}

void read_XML_file_of_shape (benchmark::State& state)
{
    const auto& shape = readingShapes[state.range (0)];
    state.SetLabel (shape.name);
    const Collection collection;
    const auto fileOf = [&] (int scale, juce::int64& nodes)
    {
        const auto file = collection.folder.getChildFile (juce::String (shape.name) + "-" + juce::String (scale) + ".xml");
        const auto bytes = shape.bytes (scale, nodes);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    juce::int64 nodes = 0, tenthNodes = 0;
    const auto full = fileOf (1, nodes), tenth = fileOf (10, tenthNodes);

    const auto peak = peakMiBReading (full);
    const auto read = [] (const juce::File& file)
    {
        return timed ([&] { benchmark::DoNotOptimize (Ashmere::readUntrustedXmlFile (file, Ashmere::InvalidUtf8::readAsWindows1252)); });
    };

    Clock::duration fullTime {}, tenthTime {};
    for (auto _ : state)
    {
        fullTime += read (full);
        tenthTime += read (tenth);
    }
    reportGrowth (state, fullTime, tenthTime);
    constexpr double mebibyte = 1024.0 * 1024.0;
    state.counters["peak_MiB"] = peak;
    state.counters["file_MiB"] = (double) full.getSize() / mebibyte;
    state.counters["bound_MiB"] = (double) Ashmere::untrustedXmlReadingBytes (full.getSize(), nodes) / mebibyte;
}
} // namespace

BENCHMARK (rescan_10000_user_presets)->Unit (benchmark::kMillisecond);
BENCHMARK (open_40000_favourites)->Unit (benchmark::kMillisecond);
BENCHMARK (restore_1MiB_state)->Unit (benchmark::kMillisecond);
BENCHMARK (read_XML_file_of_shape)->DenseRange (0, (int) std::size (readingShapes) - 1)->Iterations (3)->Unit (benchmark::kMillisecond);
