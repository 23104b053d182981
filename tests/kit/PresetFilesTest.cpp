#include "PresetTestSupport.h"

#include "kit/FavoritesLock.h"
#include "kit/SafeXmlReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <csignal>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        paths.add (entry.getFile().getFullPathName());
    paths.sort (false);
    return paths;
}

// Points "~" at a folder of the test while it lives, so a path that escapes to the home folder
// lands where the test can see it.
struct ScopedHome
{
    explicit ScopedHome (const juce::File& home) : previous (std::getenv ("HOME"))
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }
    juce::String previous;
};
// Makes the working folder one that no longer exists while it lives, so that a file written by a
// relative path fails, for root too.
struct ScopedRemovedWorkingFolder
{
    explicit ScopedRemovedWorkingFolder (const juce::File& folder) : previous (juce::File::getCurrentWorkingDirectory())
    {
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }
    ~ScopedRemovedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
    juce::File previous;
};

// In a writer's own process: where its wait probe tells that it waits for the lock.
int waitingToldTo = -1;
} // namespace

TEST (PresetFiles, SaveWritesInsidePresetsFolderOrNothing)
{
    StoreFixture fixture;
    const ScopedHome home (fixture.temporary.folder.getChildFile ("home"));
    const ScopedRemovedWorkingFolder workingFolder (fixture.temporary.folder.getChildFile ("working"));
    // Outlives the store, whose onChange counts into it.
    int changes = 0;
    auto store = fixture.makeStore();
    store->onChange = [&changes] { ++changes; };

    const auto outside = fixture.temporary.folder.getChildFile ("outside");
    outside.createDirectory();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          fixture.presetsFolder().getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);
    // A folder path that names a file: the write fails, for root too.
    writeText (fixture.presetsFolder().getChildFile ("Notes"), "notes");

    // A lone surrogate, as UTF-16 text from a host's text field may carry one.
    const auto fromUtf16 = [] (std::initializer_list<juce::uint16> units)
    {
        std::vector<juce::uint16> text (units);
        text.push_back (0);
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text.data())));
    };

    // An empty expectedFile: nothing is saved. Nothing is saved more than five folders deep,
    // where the menu would never list it.
    struct Case { juce::String name; juce::String folder; juce::String expectedFile; juce::String expectedId; };
    const Case cases[] = {
        { "  Kick: Duck?  ", "", "Kick Duck.xml", "user:Kick Duck" },
        { "Aaaaaaaaaa Bbbbbbbbbb Ccccccc Dddddddddd", "", "Aaaaaaaaaa Bbbbbbbbbb Ccccccc.xml", "user:Aaaaaaaaaa Bbbbbbbbbb Ccccccc" },
        { " ?:*\"<>|/ ", "", "", "" },
        { "Up", "..", "Up.xml", "user:Up" },
        { "Across", "../Other", "Other/Across.xml", "user:Other/Across" },
        { "Hard Kick", "Drums\\Kicks//Hard ", "Drums/Kicks/Hard/Hard Kick.xml", "user:Drums/Kicks/Hard/Hard Kick" },
        { "~", "", "~.xml", "user:~" },
        { "A~B", "", "A~B.xml", "user:A~B" },
        { "Tilde", "~", "~/Tilde.xml", "user:~/Tilde" },
        { "Music", "~/Music", "~/Music/Music.xml", "user:~/Music/Music" },
        { "~x", "", "~x.xml", "user:~x" },
        { "Five", "a/b/c/d/e", "a/b/c/d/e/Five.xml", "user:a/b/c/d/e/Five" },
        { "Deep", "a/b/c/d/e/f", "", "" },
        { "Deeper", "1/2/3/4/5/6/7/8", "", "" },
        { "Five Again", "a//b/./c\\d/e/", "a/b/c/d/e/Five Again.xml", "user:a/b/c/d/e/Five Again" },
        { "Through", "Linked", "", "" },
        { "Hat", "Notes", "", "" },
        { "Hat", "Notes/Sub", "", "" },
        { "Line\nBreak", "", "LineBreak.xml", "user:LineBreak" },
        { "\tTab\x01 Bell\a Del\x7f", "", "Tab Bell Del.xml", "user:Tab Bell Del" },
        { fromUtf16 ({ 'H', 'i', 0xd800, 'g', 'h' }), "", "High.xml", "user:High" },
        { fromUtf16 ({ 'L', 'o', 0xdc00, 'w' }), fromUtf16 ({ 0xdbff, 'P', 'a', 'c', 'k' }), "Pack/Low.xml", "user:Pack/Low" },
        { fromUtf16 ({ 0xdfff }), "", "", "" },
        { fromUtf16 ({ 'P', 'a', 'i', 'r', 0xd83d, 0xde00 }), "", juce::String ("Pair") + juce::String::charToString (0x1f600) + ".xml",
          juce::String ("user:Pair") + juce::String::charToString (0x1f600) },
        { ".", "", "", "" },
        { " .. ", "", "", "" },
        { "...", "Dots", "", "" },
        { "1.5 Beats", "...", "1.5 Beats.xml", "user:1.5 Beats" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " in " + c.folder);
        store->loadPreset ("");
        const auto before = filesBelow (fixture.temporary.folder);
        changes = 0;

        store->saveCurrentAs (c.name, c.folder);

        juce::StringArray after;
        for (const auto& path : filesBelow (fixture.temporary.folder))
            if (! before.contains (path))
                after.add (path);
        if (c.expectedFile.isEmpty())
        {
            EXPECT_TRUE (after.isEmpty()) << after.joinIntoString (", ");
            EXPECT_EQ (store->currentId, "");
            EXPECT_EQ (changes, 0);
            continue;
        }

        // Not getChildFile, which reads a leading "~" as the home folder.
        const juce::File file (fixture.presetsFolder().getFullPathName() + "/" + c.expectedFile);
        EXPECT_EQ (after.joinIntoString (", "), file.getFullPathName());
        EXPECT_TRUE (file.isAChildOf (fixture.presetsFolder()));
        EXPECT_EQ (store->currentId, c.expectedId);
        ASSERT_LT ((size_t) store->currentIndex, store->flatList.size());
        EXPECT_EQ (store->flatList[(size_t) store->currentIndex]->id, c.expectedId);
        EXPECT_EQ (store->apvts.state.getProperty (Ashmere::presetIdProperty).toString(), c.expectedId);
        EXPECT_FALSE (store->modified);
        EXPECT_TRUE (store->isCurrentUserPreset());
        EXPECT_EQ (changes, 1);

        // Whatever the name holds, the file reads back as a preset.
        const auto xml = Ashmere::readUntrustedXmlFile (file);
        EXPECT_EQ (xml != nullptr ? xml->getStringAttribute (Ashmere::presetIdProperty) : "(unreadable)", c.expectedId);
    }

    EXPECT_TRUE (filesBelow (fixture.temporary.folder.getChildFile ("home")).isEmpty());
    EXPECT_TRUE (filesBelow (outside).isEmpty());
}

TEST (PresetFiles, SavedFileLoadsBackEveryValueAndLinkSnapshots)
{
    StoreFixture fixture;
    auto store = fixture.makeStore();

    fixture.setWithoutGesture ("band_mid_rate_hz", 3.7f);
    fixture.setWithoutGesture ("band_low_shape", 3.0f);
    fixture.setWithoutGesture ("band_high_reverse", 1.0f);
    fixture.setWithoutGesture ("xover_low_mid", 333.0f);
    fixture.setWithoutGesture ("output_gain", -4.25f);
    juce::ValueTree snapshots ("linkSnapshots");
    snapshots.appendChild (juce::ValueTree ("mid", { { "depth", 0.25 }, { "curve", 0.75 } }), nullptr);
    store->apvts.state.appendChild (snapshots.createCopy(), nullptr);

    std::vector<float> saved;
    for (auto* parameter : fixture.processor.getParameters())
        saved.push_back (parameter->getValue());

    store->saveCurrentAs ("Round", "Trip");
    const auto file = fixture.presetsFolder().getChildFile ("Trip/Round.xml");
    ASSERT_TRUE (file.existsAsFile());

    // Saving over an existing name replaces the file.
    store->saveCurrentAs ("Round", "Trip");
    EXPECT_EQ (filesBelow (fixture.presetsFolder()).size(), 1);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetId"), "user:Trip/Round");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Round");
    const auto* info = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getTagName(), "PresetInfo");
    ASSERT_EQ (info->getNumAttributes(), 4);
    const char* attributes[] = { "name", "author", "pluginVersion", "formatVersion" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (info->getAttributeName (i), attributes[i]);
    EXPECT_EQ (info->getStringAttribute ("name"), "Round");
    EXPECT_TRUE (info->getStringAttribute ("author").isNotEmpty());
    EXPECT_EQ (info->getStringAttribute ("pluginVersion"), "1.1.0");
    EXPECT_EQ (info->getStringAttribute ("formatVersion"), "1");

    // What the product's hook does with a loaded preset's snapshots.
    store->onPresetLoaded = [&fixture] (const juce::XmlElement* preset)
    {
        auto& state = fixture.processor.apvts.state;
        state.removeChild (state.getChildWithName ("linkSnapshots"), nullptr);
        if (preset != nullptr)
            if (const auto* element = preset->getChildByName ("linkSnapshots"))
                state.appendChild (juce::ValueTree::fromXml (*element), nullptr);
    };

    store->loadPreset ("");
    EXPECT_FALSE (fixture.processor.apvts.state.getChildWithName ("linkSnapshots").isValid());
    store->loadPreset ("user:Trip/Round");
    EXPECT_EQ (store->currentId, "user:Trip/Round");

    const auto& parameters = fixture.processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), saved[(size_t) i], 1.0e-6f) << parameters[i]->getName (64);
    EXPECT_TRUE (fixture.processor.apvts.state.getChildWithName ("linkSnapshots").isEquivalentTo (snapshots));
}

TEST (PresetFiles, LoadAcceptsPresetsAndRefusesEverythingElseQuickly)
{
    StoreFixture fixture;
    const auto folder = fixture.presetsFolder();
    folder.createDirectory();

    const auto preset = [] (const juce::String& root, const juce::String& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">\n";
    };
    const juce::String mix33 = "<PARAM id=\"mix\" value=\"33\"/>";
    const juce::String laughs = "<!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";

    const auto deep = juce::String::repeatedString ("<a>", 100000);

    struct Case { juce::String name; juce::String text; bool loads; float mix; float lowCrossover; };
    const Case cases[] = {
        { "LowerCaseRoot", preset ("parameters", mix33), true, 33.0f, 150.0f },
        { "OtherRoot", preset ("PRESET", mix33), false, 0, 0 },
        { "Version2", preset ("PARAMETERS", mix33 + "<PresetInfo formatVersion=\"2\"/>"), false, 0, 0 },
        { "Version1", preset ("PARAMETERS", mix33 + "<presetinfo formatVersion=\"1\"/>"), true, 33.0f, 150.0f },
        { "VersionWithoutDigits", preset ("PARAMETERS", mix33 + "<PresetInfo formatVersion=\"new\"/>"), true, 33.0f, 150.0f },
        { "VersionAbsent", preset ("PARAMETERS", mix33 + "<PresetInfo name=\"x\"/>"), true, 33.0f, 150.0f },
        { "VersionHuge", preset ("PARAMETERS", mix33 + "<PresetInfo formatVersion=\"99999999999999999999\"/>"), false, 0, 0 },
        { "MissingValue", preset ("PARAMETERS", mix33 + "<PARAM id=\"xover_low_mid\"/>"), true, 33.0f, 40.0f },
        { "UnknownId", preset ("PARAMETERS", "<PARAM id=\"no_such\" value=\"1\"/>" + mix33), true, 33.0f, 150.0f },
        { "NotFinite", preset ("PARAMETERS", "<PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"xover_low_mid\" value=\"inf\"/>"
                                             "<PARAM id=\"band_low_depth\" value=\"1e300\"/>"), true, 100.0f, 150.0f },
        { "ExternalEntity", "<?xml version=\"1.0\"?>\n<!DOCTYPE PARAMETERS [<!ENTITY e SYSTEM \"/dev/zero\">]>\n"
                            "<PARAMETERS><PARAM id=\"mix\" value=\"&e;\"/></PARAMETERS>", false, 0, 0 },
        { "ExternalDtd", "<?xml version=\"1.0\"?>\n<!DOCTYPE PARAMETERS SYSTEM \"/dev/zero\">\n" + preset ("PARAMETERS", mix33), false, 0, 0 },
        { "NestedEntities", "<?xml version=\"1.0\"?>\n" + laughs + "<PARAMETERS><PARAM id=\"mix\" value=\"33\" note=\"&d;\"/></PARAMETERS>", false, 0, 0 },
        { "TwoMebibytes", preset ("PARAMETERS", mix33 + "<!--" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "-->"), true, 33.0f, 150.0f },
        { "DeepNesting", preset ("PARAMETERS", mix33 + deep), false, 0, 0 },
        { "MillionElements", preset ("PARAMETERS", mix33 + juce::String::repeatedString ("<a/>", 1000000)), false, 0, 0 },
    };

    for (const auto& c : cases)
        writeText (folder.getChildFile (c.name + ".xml"), c.text);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Fifo.xml").getFullPathName().toRawUTF8(), 0600), 0);
    // A preset, then zeros (a hole, no disk space) past the size limit.
    const auto overTheCap = folder.getChildFile ("OverTheCap.xml");
    writeText (overTheCap, preset ("PARAMETERS", mix33));
    ASSERT_EQ (::truncate (overTheCap.getFullPathName().toRawUTF8(), (off_t) Ashmere::maxUntrustedXmlFileBytes + 1), 0);

    auto store = fixture.makeStore();
    std::vector<Case> all (std::begin (cases), std::end (cases));
    all.push_back ({ "Fifo", {}, false, 0, 0 });
    all.push_back ({ "OverTheCap", {}, false, 0, 0 });

    for (const auto& c : all)
    {
        SCOPED_TRACE (c.name);
        store->loadPreset ("");
        fixture.setWithoutGesture ("mix", 77.0f);

        const auto start = std::chrono::steady_clock::now();
        store->loadPreset ("user:" + c.name);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT (elapsed, std::chrono::seconds (2));

        if (c.loads)
        {
            EXPECT_EQ (store->currentId, "user:" + c.name);
            EXPECT_FLOAT_EQ (fixture.value ("mix"), c.mix);
            EXPECT_FLOAT_EQ (fixture.value ("xover_low_mid"), c.lowCrossover);
            EXPECT_FLOAT_EQ (fixture.value ("band_low_depth"), 50.0f);
        }
        else
        {
            EXPECT_EQ (store->currentId, "");
            EXPECT_FLOAT_EQ (fixture.value ("mix"), 77.0f);
        }
    }
}

TEST (PresetFiles, FavouritesFileReading)
{
    struct Case { const char* name; const char* text; const char* expected; };
    const Case cases[] = {
        { "lower-case root", "<favorites><Favorite id=\"user:A\"/></favorites>", "user:A" },
        { "British spelling ignored", "<Favorites><Favourite id=\"user:X\"/><Favorite id=\"user:A\"/></Favorites>", "user:A" },
        { "duplicates", "<Favorites><Favorite id=\"user:A\"/><Favorite id=\"user:B\"/><Favorite id=\"user:A\"/></Favorites>", "user:A|user:B" },
        { "case-distinct", "<Favorites><Favorite id=\"User:A\"/><Favorite id=\"user:A\"/></Favorites>", "User:A|user:A" },
        { "missing id", "<Favorites><Favorite/><Favorite ID=\"user:C\"/><Favorite id=\"user:A\"/></Favorites>", "user:A" },
        { "other root", "<Presets><Favorite id=\"user:A\"/></Presets>", "" },
        { "not XML", "user:A", "" },
        { "entity declaration", "<!DOCTYPE Favorites [<!ENTITY e SYSTEM \"/etc/passwd\">]><Favorites><Favorite id=\"&e;\"/></Favorites>", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoreFixture fixture;
        writeText (fixture.favoritesFile(), c.text);
        auto store = fixture.makeStore();
        EXPECT_EQ (store->favorites.joinIntoString ("|"), c.expected);
    }
}

TEST (PresetFiles, FavouritesFileIsCreatedOnFirstWrite)
{
    StoreFixture fixture;
    auto store = fixture.makeStore();
    fixture.applicationData.getChildFile ("Test Maker").deleteRecursively();
    EXPECT_TRUE (store->favorites.isEmpty());

    EXPECT_EQ (addFavourite (*store, "factory:Pumping/Classic"), Ashmere::FavoritesChange::written);
    EXPECT_EQ (addFavourite (*store, "user:Drums"), Ashmere::FavoritesChange::written);

    ASSERT_TRUE (fixture.favoritesFile().existsAsFile());
    EXPECT_TRUE (fixture.favoritesFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    auto reopened = fixture.makeStore();
    EXPECT_EQ (reopened->favorites.joinIntoString ("|"), "factory:Pumping/Classic|user:Drums");
}

// "Add to favorites", twice, after opening the window on whatever favourites file is there, while
// another window or process may be adding too: what the file held is still on disk (read and
// written again with the new entries, or kept whole beside it), every entry added anywhere is
// saved, and an add the reader could not take back is refused with the file left as it was.
TEST (PresetFiles, AddingAFavouriteLosesNothingThatWasInTheFile)
{
    const auto bytesOf = [] (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    };
    const auto productWritten = [&] (const juce::StringArray& ids)
    {
        StoreFixture writer;
        auto store = writer.makeStore();
        EXPECT_EQ (writeFavourites (*store, ids), Ashmere::FavoritesChange::written);
        return bytesOf (writer.favoritesFile());
    };
    const auto numbered = [] (const char* prefix, int count)
    {
        juce::StringArray ids;
        for (int i = 0; i < count; ++i)
            ids.add (prefix + juce::String (i / 100) + "/Loop " + juce::String (i));
        return ids;
    };

    const auto many = numbered ("user:Pack ", 100000);
    // The root, and an element and its attribute per entry: as many as the reader takes.
    const auto asManyAsTheReaderTakes = numbered ("user:P", (int) (Ashmere::maxUntrustedXmlNodes - 1) / 2);
    const juce::StringArray three { "user:A", "factory:Pumping/Slow", "user:Drums/Kick" };
    auto threeAndFromA = three;
    threeAndFromA.add ("user:FromA");
    const auto cafe = juce::String ("user:Caf") + juce::String::charToString (0xe9);
    const auto naive = juce::String ("user:Na") + juce::String::charToString (0xef) + "ve";
    const auto threeWritten = productWritten (three);
    const auto cutOff = threeWritten.substr (0, threeWritten.size() / 2);

    enum class Meanwhile
    {
        nothing,
        // A second window, opened on the same file at the same time, adds "user:FromB" between
        // this window's two adds.
        anotherWindowAdds,
        // Another process adds 100 entries while this window adds 100 more between its two.
        anotherProcessAddsAtOnce,
        // Before this window's adds, five other processes each start adding one and are killed
        // half-way through writing the new list.
        writersKilledMidChange,
        // Before this window's adds, while yet another process holds the lock, three other
        // processes each start adding one and are killed while they wait for the lock.
        writersKilledWaiting,
        // A text editor, which takes no lock, saves the file with "user:FromEditor" added after
        // this window's first add has read it and before that add writes.
        aTextEditorSaves
    };
    enum class OlderCopies
    {
        none,
        // A copy kept aside earlier has the name this one would get first.
        inTheWay,
        // Every name a copy could get is taken, so the file cannot be kept aside.
        takeEveryName
    };
    // The favourites file as a symbolic link the user made.
    enum class Link
    {
        none,
        // To a file of another folder (a synced one), by its full path.
        intoAnotherFolder,
        // "../../Synced/favorites-linked.xml", from a folder reached through a link of its parent.
        relativeThroughALinkedFolder,
        // "~Sync/favorites-linked.xml": a folder of that name beside the link, no home folder.
        textStartingWithTilde,
        // Through a second link back to itself.
        loop,
        // To a file in a folder that is not there.
        intoAMissingFolder
    };
    using Outcome = Ashmere::FavoritesChange;
    const auto userWith = [] (std::initializer_list<juce::juce_wchar> characters)
    {
        juce::String id ("user:");
        for (const auto c : characters)
            id += juce::String::charToString (c);
        return id;
    };
    // UTF-16 little-endian with its byte order mark; "#" stands for a lone high surrogate, "@" for
    // the pair of U+1F600.
    const auto utf16 = [] (const std::string& ascii)
    {
        std::string bytes = "\xff\xfe";
        for (const auto c : ascii)
            bytes += c == '#' ? std::string ("\x00\xd8", 2) : c == '@' ? std::string ("\x3d\xd8\x00\xde", 4) : std::string ({ c, '\0' });
        return bytes;
    };

    // Every byte from 0x80 up, each alone in an entry so that none is UTF-8, and the character
    // glibc's iconv reads it as in Windows-1252; the five bytes the code page leaves undefined
    // read as the C1 controls of their number.
    std::string everyHighByte = "<Favorites>";
    juce::StringArray everyHighByteRead;
    int undefinedInWindows1252 = 0;
    const auto windows1252 = ::iconv_open ("UTF-32LE", "CP1252");
    ASSERT_NE (windows1252, (iconv_t) -1);
    for (int byte = 0x80; byte <= 0xff; ++byte)
    {
        char in = (char) byte;
        char out[4] = {};
        char* from = &in;
        char* to = out;
        size_t fromLeft = 1, toLeft = sizeof (out);
        auto character = (juce::juce_wchar) byte;
        if (::iconv (windows1252, &from, &fromLeft, &to, &toLeft) == (size_t) -1)
            ++undefinedInWindows1252;
        else
            character = (juce::juce_wchar) juce::ByteOrder::littleEndianInt (out);
        everyHighByte += "<Favorite id=\"user:" + std::string (1, in) + "\"/>";
        everyHighByteRead.add (userWith ({ character }));
    }
    ::iconv_close (windows1252);
    everyHighByte += "</Favorites>";
    ASSERT_EQ (undefinedInWindows1252, 5);

    struct Case
    {
        const char* name;
        std::string bytes;
        juce::StringArray expectedRead;
        bool keptAside;
        bool pastTheSizeLimit = false;
        Meanwhile meanwhile = Meanwhile::nothing;
        OlderCopies olderCopies = OlderCopies::none;
        Ashmere::FavoritesLimits limits {};
        // The first of this window's two adds that is refused, and how; 2 when both are written.
        int firstRefused = 2;
        Outcome refusedAs = Outcome::written;
        Link link = Link::none;
        // Where a file system takes no hard links.
        bool hardLinksFail = false;
    };
    const Case cases[] = {
        { "written by the plug-in, 100,000 entries", productWritten (many), many, false },
        { "a Latin-1 byte beside plain and UTF-8 entries",
          "<Favorites><Favorite id=\"user:A\"/><Favorite id=\"user:Caf\xe9\"/><Favorite id=\"user:Na\xc3\xafve\"/></Favorites>",
          { "user:A", cafe, naive }, false },
        { "bytes 0x80 and 0x9f, which Latin-1 leaves to control characters",
          "<Favorites><Favorite id=\"user:\x80\"/><Favorite id=\"user:\x9f\x8a\"/></Favorites>",
          { userWith ({ 0x20ac }), userWith ({ 0x178, 0x160 }) }, false },
        { "the five bytes Windows-1252 leaves undefined, each read as a character of its own",
          "<Favorites><Favorite id=\"user:\x81\"/><Favorite id=\"user:\x8d\"/><Favorite id=\"user:\x8f\"/>"
          "<Favorite id=\"user:\x90\"/><Favorite id=\"user:\x9d\"/></Favorites>",
          { userWith ({ 0x81 }), userWith ({ 0x8d }), userWith ({ 0x8f }), userWith ({ 0x90 }), userWith ({ 0x9d }) }, false },
        { "every byte from 0x80 up, read as Windows-1252", everyHighByte, everyHighByteRead, false },
        { "UTF-16 with one lone surrogate",
          utf16 ("<Favorites><Favorite id=\"user:A\"/><Favorite id=\"user:B#\"/><Favorite id=\"user:C@\"/></Favorites>"),
          { "user:A", userWith ({ 'B', 0xfffd }), userWith ({ 'C', 0x1f600 }) }, false },
        { "past the size limit", threeWritten, {}, true, true },
        { "empty", "", {}, true },
        { "cut off half-way", cutOff, {}, true },
        { "another root, edited by hand", "<Presets><Favorite id=\"user:A\"/></Presets>", {}, true },
        { "written by the plug-in, another window adds between", threeWritten, three, false, false, Meanwhile::anotherWindowAdds },
        { "cut off, another window adds between: only the cut file is kept aside", cutOff, {}, true, false, Meanwhile::anotherWindowAdds },
        { "written by the plug-in, another process adds at once", threeWritten, three, false, false, Meanwhile::anotherProcessAddsAtOnce },
        { "cut off, another process adds at once", cutOff, {}, true, false, Meanwhile::anotherProcessAddsAtOnce },
        { "written by the plug-in, a text editor saves it between this window's read and write", threeWritten, three, false, false,
          Meanwhile::aTextEditorSaves },
        { "cut off, an older kept copy in the way", cutOff, {}, true, false, Meanwhile::nothing, OlderCopies::inTheWay },
        { "cut off, no name left to keep it aside: nothing is written over it", cutOff, {}, false, false, Meanwhile::nothing,
          OlderCopies::takeEveryName, {}, 0, Outcome::notWritten },
        { "as many entries as the node limit takes", threeWritten, three, false, false, Meanwhile::nothing, OlderCopies::none,
          { 1 + 2 * 4, Ashmere::maxUntrustedXmlFileBytes }, 1, Outcome::full },
        { "as many bytes as the size limit takes", threeWritten, three, false, false, Meanwhile::nothing, OlderCopies::none,
          { Ashmere::maxUntrustedXmlNodes, (juce::int64) productWritten (threeAndFromA).size() }, 1, Outcome::full },
        { "written by the plug-in, as many entries as the reader takes", productWritten (asManyAsTheReaderTakes), asManyAsTheReaderTakes,
          false, false, Meanwhile::nothing, OlderCopies::none, {}, 0, Outcome::full },
        { "references with leading zeros, as JUCE reads them",
          "<Favorites><Favorite id=\"user:&#000000065;\"/><Favorite id=\"user:&#x00000042;\"/><Favorite id=\"user:&#000000000067;\"/></Favorites>",
          { "user:A", "user:B", "user:C" }, false },
        { "written by the plug-in, writers killed mid-change", threeWritten, three, false, false, Meanwhile::writersKilledMidChange },
        { "written by the plug-in, writers killed while they wait", threeWritten, three, false, false, Meanwhile::writersKilledWaiting },
        { "written by the plug-in, a link into another folder", threeWritten, three, false, false, Meanwhile::nothing, OlderCopies::none,
          {}, 2, Outcome::written, Link::intoAnotherFolder },
        { "cut off, a link into another folder: the file it points to is kept aside", cutOff, {}, true, false, Meanwhile::nothing,
          OlderCopies::none, {}, 2, Outcome::written, Link::intoAnotherFolder },
        { "written by the plug-in, a relative link through a linked folder", threeWritten, three, false, false, Meanwhile::nothing,
          OlderCopies::none, {}, 2, Outcome::written, Link::relativeThroughALinkedFolder },
        { "written by the plug-in, a link whose text starts with ~", threeWritten, three, false, false, Meanwhile::nothing,
          OlderCopies::none, {}, 2, Outcome::written, Link::textStartingWithTilde },
        { "a link in a loop: refused, and still a link", "", {}, false, false, Meanwhile::nothing, OlderCopies::none, {}, 0,
          Outcome::notWritten, Link::loop },
        { "a link into a folder that is not there: refused, and nothing made", "", {}, false, false, Meanwhile::nothing, OlderCopies::none,
          {}, 0, Outcome::notWritten, Link::intoAMissingFolder },
        { "cut off, hard links failing and an older kept copy in the way: kept aside by a copy", cutOff, {}, true, false,
          Meanwhile::nothing, OlderCopies::inTheWay, {}, 2, Outcome::written, Link::none, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoreFixture fixture;
        const auto file = fixture.favoritesFile();
        const auto pluginFolder = file.getParentDirectory();
        const auto elsewhere = fixture.temporary.folder.getChildFile ("elsewhere");
        const auto missingFolder = fixture.temporary.folder.getChildFile ("Missing");
        ASSERT_TRUE (pluginFolder.createDirectory().wasOk());
        // The file the bytes are in: the favourites file, or the one its link leads to.
        auto written = file;
        const auto linkTo = [&file] (const char* text) { ASSERT_EQ (::symlink (text, file.getFullPathName().toRawUTF8()), 0); };
        switch (c.link)
        {
            case Link::none: break;
            case Link::intoAnotherFolder:
                written = fixture.temporary.folder.getChildFile ("Synced/favorites-linked.xml");
                linkTo (written.getFullPathName().toRawUTF8());
                break;
            case Link::relativeThroughALinkedFolder:
            {
                const auto maker = pluginFolder.getParentDirectory();
                ASSERT_TRUE (PresetTestSupport::moveBehindALink (maker, elsewhere));
                written = elsewhere.getChildFile ("Synced/favorites-linked.xml");
                linkTo ("../../Synced/favorites-linked.xml");
                break;
            }
            case Link::textStartingWithTilde:
                // Not getChildFile, which reads the text as a home folder too.
                written = juce::File (pluginFolder.getFullPathName() + "/~Sync/favorites-linked.xml");
                linkTo ("~Sync/favorites-linked.xml");
                break;
            case Link::loop:
                linkTo ("favorites-again.xml");
                ASSERT_EQ (::symlink ("favorites.xml", file.getSiblingFile ("favorites-again.xml").getFullPathName().toRawUTF8()), 0);
                break;
            case Link::intoAMissingFolder:
                linkTo (missingFolder.getChildFile ("favorites.xml").getFullPathName().toRawUTF8());
                break;
        }
        if (c.link != Link::loop && c.link != Link::intoAMissingFolder)
        {
            // Not replaceWithData, which deletes the file for no bytes.
            ASSERT_TRUE (written.create().wasOk());
            ASSERT_TRUE (written.appendData (c.bytes.data(), c.bytes.size()));
        }
        if (c.pastTheSizeLimit)
        {
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) Ashmere::maxUntrustedXmlFileBytes + 1), 0);
        }

        // Copies kept aside before, under the names a copy made in the next half minute would get.
        std::vector<std::pair<juce::File, std::string>> olderCopies;
        if (c.olderCopies != OlderCopies::none)
        {
            const auto now = juce::Time::getCurrentTime();
            for (int second = -1; second < 30; ++second)
            {
                const auto stem = "favorites.unreadable-" + (now + juce::RelativeTime::seconds (second)).formatted ("%Y-%m-%d-%H%M%S");
                for (int attempt = 1; attempt <= (c.olderCopies == OlderCopies::inTheWay ? 1 : 100); ++attempt)
                {
                    const auto copy = written.getSiblingFile (stem + (attempt > 1 ? "-" + juce::String (attempt) : juce::String()) + ".xml");
                    const auto text = "kept before, " + copy.getFileName().toStdString();
                    if (! copy.exists())
                    {
                        ASSERT_TRUE (copy.appendText (text));
                        olderCopies.emplace_back (copy, text);
                    }
                }
            }
        }

        const auto sizeBefore = file.getSize();
        const auto filesBefore = filesBelow (fixture.temporary.folder);

        std::optional<RefusedFileCalls> refusedLinks;
        if (c.hardLinksFail)
            refusedLinks.emplace (std::vector<RefusedFileCalls::Rule> { { Ashmere::FileCalls::Call::link } });

        auto store = fixture.makeStore();
        store->favoritesLimits = c.limits;
        StoreFixture otherWindow;
        auto otherStore = c.meanwhile == Meanwhile::anotherWindowAdds ? otherWindow.makeStoreSharing (fixture) : nullptr;
        EXPECT_EQ (store->favorites, c.expectedRead);
        EXPECT_EQ (filesBelow (fixture.temporary.folder), filesBefore);
        EXPECT_EQ (file.getSize(), sizeBefore);

        auto expected = c.expectedRead;
        // As addFavourite, with the editor's save made once the add has read the file.
        const auto addWhileAnEditorSaves = [&] (const juce::String& id)
        {
            bool saved = false;
            return store->changeFavorites ([&] (juce::StringArray& list)
            {
                if (! std::exchange (saved, true))
                {
                    auto edited = c.bytes;
                    edited.insert (edited.rfind ("</Favorites>"), "<Favorite id=\"user:FromEditor\"/>");
                    EXPECT_TRUE (file.replaceWithData (edited.data(), edited.size()));
                }
                if (list.contains (id))
                    return false;
                list.add (id);
                return true;
            });
        };
        const auto add = [&] (const juce::String& id, int index)
        {
            const auto before = bytesOf (file);
            const bool editorSaves = c.meanwhile == Meanwhile::aTextEditorSaves && index == 0;
            if (editorSaves)
                expected.add ("user:FromEditor");
            const auto outcome = editorSaves ? addWhileAnEditorSaves (id) : addFavourite (*store, id);
            if (index < c.firstRefused)
            {
                EXPECT_EQ (outcome, Outcome::written) << id;
                expected.add (id);
            }
            else
            {
                EXPECT_EQ (outcome, c.refusedAs) << id;
                EXPECT_TRUE (bytesOf (file) == before) << id << ": the file changed";
            }
        };

        pid_t child = -1;
        if (c.meanwhile == Meanwhile::anotherProcessAddsAtOnce)
        {
            const auto childIds = numbered ("user:Child ", 100);
            expected.addArray (childIds);
            child = ::fork();
            ASSERT_GE (child, 0);
            if (child == 0)
            {
                // Only the file code runs here: the parent's other threads are not in this process.
                for (const auto& id : childIds)
                {
                    const auto result = Ashmere::changeFavoritesFile (file, {}, [&id] (juce::StringArray& ids)
                    {
                        ids.add (id);
                        return true;
                    });
                    if (result.outcome != Outcome::written)
                        ::_exit (1);
                }
                ::_exit (0);
            }
        }

        if (c.meanwhile == Meanwhile::writersKilledMidChange)
        {
            const auto temporaries = [&file]
            {
                return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "." + file.getFileName() + ".*.tmp").size();
            };
            for (int i = 0; i < 5; ++i)
            {
                const auto id = "user:Killed " + juce::String (i);
                const auto writer = ::fork();
                ASSERT_GE (writer, 0);
                if (writer == 0)
                {
                    // Writing more than 64 bytes into any file kills this process, as a window
                    // closed by force half-way through a write.
                    const rlimit noCoreFile { 0, 0 }, smallFiles { 64, 64 };
                    ::setrlimit (RLIMIT_CORE, &noCoreFile);
                    ::setrlimit (RLIMIT_FSIZE, &smallFiles);
                    ::signal (SIGXFSZ, SIG_DFL);
                    Ashmere::changeFavoritesFile (file, {}, [&id] (juce::StringArray& ids)
                    {
                        ids.add (id);
                        return true;
                    });
                    ::_exit (0);
                }
                int status = 0;
                ASSERT_EQ (::waitpid (writer, &status, 0), writer);
                ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << "writer " << i << " was not killed mid-write";
                // Its half-written list is left beside the file (the next writer removes it).
                ASSERT_GE (temporaries(), 1);
            }
        }

        if (c.meanwhile == Meanwhile::writersKilledWaiting)
        {
            const auto leftBeside = [&file]
            {
                int left = 0;
                for (const auto& beside : file.getParentDirectory().findChildFiles (juce::File::findFiles, false))
                    left += beside != file && beside.getFileName() != "favorites.lock";
                return left;
            };
            FavouritesLockHeldElsewhere holder (file);
            ASSERT_TRUE (holder.held);
            for (int i = 0; i < 3; ++i)
            {
                const auto id = "user:Killed waiting " + juce::String (i);
                int told[2];
                ASSERT_EQ (::pipe (told), 0);
                const auto writer = ::fork();
                ASSERT_GE (writer, 0);
                if (writer == 0)
                {
                    ::close (told[0]);
                    waitingToldTo = told[1];
                    Ashmere::FavoritesLockWaitProbe::set ([]
                    {
                        const char waiting = 'w';
                        (void) ! ::write (waitingToldTo, &waiting, 1);
                    });
                    Ashmere::changeFavoritesFile (file, {}, [&id] (juce::StringArray& ids)
                    {
                        ids.add (id);
                        return true;
                    });
                    ::_exit (0);
                }
                ::close (told[1]);
                char waiting = 0;
                const bool toldWaiting = ::read (told[0], &waiting, 1) == 1;
                ::kill (writer, SIGKILL);
                int status = 0;
                ASSERT_EQ (::waitpid (writer, &status, 0), writer);
                // Open until then, so that its next turn does not end it first.
                ::close (told[0]);
                ASSERT_TRUE (toldWaiting && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "writer " << i << " was not killed waiting";
                // What it waited in is left beside the file (a later writer removes it).
                ASSERT_GE (leftBeside(), 1);
            }
        }

        add ("user:FromA", 0);
        if (otherStore != nullptr)
        {
            EXPECT_EQ (addFavourite (*otherStore, "user:FromB"), Outcome::written);
            expected.add ("user:FromB");
        }
        if (child > 0)
            for (const auto& id : numbered ("user:Parent ", 100))
            {
                EXPECT_EQ (addFavourite (*store, id), Outcome::written);
                expected.add (id);
            }
        add ("user:FromA2", 1);

        if (child > 0)
        {
            int status = -1;
            ASSERT_EQ (::waitpid (child, &status, 0), child);
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the other process's adds were not all written";
        }

        // A file left byte for byte as it was reads as it did when this window opened.
        auto reread = bytesOf (file) == c.bytes ? c.expectedRead : fixture.makeStore()->favorites;
        if (child > 0)
        {
            // The two processes' entries interleave in no fixed order.
            reread.sort (false);
            expected.sort (false);
        }
        EXPECT_EQ (reread.size(), expected.size());
        EXPECT_TRUE (reread == expected) << (expected.size() < 20 ? reread.joinIntoString ("|") : juce::String());

        for (const auto& [copy, text] : olderCopies)
        {
            EXPECT_EQ (copy.loadFileAsString().toStdString(), text) << copy.getFileName();
        }

        if (c.link != Link::none)
        {
            EXPECT_TRUE (file.isSymbolicLink()) << "the link was replaced";
            EXPECT_FALSE (file.getSiblingFile ("favorites.lock").exists()) << "a lock beside the link";
        }
        if (written != file)
        {
            EXPECT_TRUE (written.getSiblingFile ("favorites.lock").existsAsFile()) << "no lock beside the file written";
        }
        EXPECT_FALSE (missingFolder.exists());
        if (refusedLinks)
        {
            EXPECT_GE (refusedLinks->refused, 1) << "no hard link was tried";
        }

        juce::StringArray kept;
        for (const auto& path : filesBelow (fixture.temporary.folder))
            if (! filesBefore.contains (path) && path != file.getFullPathName() && ! path.endsWith ("favorites.lock"))
                kept.add (path);
        if (! c.keptAside)
        {
            EXPECT_TRUE (kept.isEmpty()) << kept.joinIntoString (", ");
            if (c.firstRefused == 0)
            {
                EXPECT_TRUE (bytesOf (file) == c.bytes);
            }
            continue;
        }
        EXPECT_EQ (kept.size(), 1) << kept.joinIntoString (", ");
        if (kept.size() != 1)
            continue;
        const juce::File copy (kept[0]);
        EXPECT_TRUE (copy.getFileName().startsWith (written.getFileNameWithoutExtension() + ".unreadable-")) << copy.getFileName();
        EXPECT_TRUE (copy.hasFileExtension ("xml"));
        EXPECT_EQ (copy.getParentDirectory(), written.getParentDirectory());
        EXPECT_EQ (copy.getSize(), sizeBefore);
        if (! c.pastTheSizeLimit)
        {
            EXPECT_EQ (bytesOf (copy), c.bytes);
        }
    }
}

// Turning a favourite on and off 40 times in this window while two other processes change the
// favourites back to back: the lock serves the window in its turn, so none of its changes is
// refused as busy within the window's wait, also when the lock is released and asked for again
// between every two turns of that wait.
TEST (PresetFiles, TogglingAFavouriteWhileOtherProcessesChangeThemBackToBack)
{
    struct Case
    {
        const char* name;
        bool handingOver;
        // Entries in the file before: the more, the longer each change holds the lock.
        int entries = 0;
    };
    const Case cases[] = {
        { "each of their changes ends, and the next asks for the lock, between two turns of this window's wait", true },
        // Small, so that the two changes ahead of a toggle fit in its wait on a slow machine too.
        { "they change as fast as they can, in a file of 100 entries", false, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StoreFixture fixture;
        auto store = fixture.makeStore();
        juce::StringArray entries;
        for (int i = 0; i < c.entries; ++i)
            entries.add ("user:Pack " + juce::String (i / 100) + "/Loop " + juce::String (i));
        ASSERT_EQ (writeFavourites (*store, entries), Ashmere::FavoritesChange::written);
        FavouritesChangedBackToBack others (fixture.favoritesFile(), c.handingOver);
        ASSERT_TRUE (others.started);

        const juce::String id ("user:Toggled");
        bool on = false;
        int refused = 0;
        for (int toggle = 0; toggle < 40; ++toggle)
        {
            // Each toggle begins with the lock held by one of them.
            if (c.handingOver)
                others.awaitHolder();
            const auto outcome = store->changeFavorites ([&id] (juce::StringArray& list)
            {
                if (list.contains (id))
                    list.removeString (id);
                else
                    list.add (id);
                return true;
            });
            if (outcome != Ashmere::FavoritesChange::written)
            {
                ++refused;
                continue;
            }
            on = ! on;
            EXPECT_EQ (store->favorites.contains (id), on) << "toggle " << toggle;
        }
        EXPECT_TRUE (others.stop()) << "the other processes did not end well";
        EXPECT_EQ (refused, 0) << "of 40 toggles";
        EXPECT_EQ (fixture.makeStore()->favorites.contains (id), on);
    }
}

TEST (PresetLoad, DefaultFactoryAndMissingPresets)
{
    StoreFixture fixture;
    writeText (fixture.presetsFolder().getChildFile ("Gone.xml"), "<PARAMETERS><PARAM id=\"mix\" value=\"10\"/></PARAMETERS>");
    auto store = fixture.makeStore();

    int changes = 0, loadedHooks = 0;
    const juce::XmlElement* lastLoaded = reinterpret_cast<const juce::XmlElement*> (1);
    store->onChange = [&changes] { ++changes; };
    store->onPresetLoaded = [&] (const juce::XmlElement* xml) { ++loadedHooks; lastLoaded = xml; };

    for (auto* parameter : fixture.processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);

    store->loadPreset ("");
    for (auto* parameter : fixture.processor.getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
    EXPECT_EQ (lastLoaded, nullptr);
    EXPECT_EQ (store->apvts.state.getProperty (Ashmere::presetIdProperty).toString(), "");
    EXPECT_EQ (store->apvts.state.getProperty (Ashmere::presetNameProperty).toString(), "Default");
    EXPECT_EQ (store->currentIndex, 0);
    // The crossover spacing rule moves a crossover inside a gesture while the defaults go in,
    // which may flip the marker on and off again before the load reports itself.
    EXPECT_GE (changes, 1);
    EXPECT_FALSE (store->modified);
    changes = 0;
    EXPECT_FALSE (store->isCurrentUserPreset());

    store->loadPreset ("user:Gone");
    EXPECT_FLOAT_EQ (fixture.value ("mix"), 10.0f);
    EXPECT_NE (lastLoaded, nullptr);
    EXPECT_TRUE (store->isCurrentUserPreset());
    fixture.presetsFolder().getChildFile ("Gone.xml").deleteFile();
    EXPECT_FALSE (store->isCurrentUserPreset());

    fixture.setWithoutGesture ("band_high_curve", 80.0f);
    store->loadPreset ("factory:Pumping/Slow");
    EXPECT_EQ (store->currentId, "factory:Pumping/Slow");
    EXPECT_EQ (store->apvts.state.getProperty (Ashmere::presetNameProperty).toString(), "Slow");
    EXPECT_FLOAT_EQ (fixture.value ("band_high_curve"), -35.5f);
    EXPECT_FLOAT_EQ (fixture.value ("xover_mid_high"), 3300.0f);
    EXPECT_FLOAT_EQ (fixture.value ("band_high_shape"), 2.0f);
    EXPECT_FLOAT_EQ (fixture.value ("mix"), 100.0f);
    EXPECT_EQ (store->flatList[(size_t) store->currentIndex]->id, "factory:Pumping/Slow");
    EXPECT_GE (changes, 2);
    EXPECT_FALSE (store->modified);
    EXPECT_EQ (loadedHooks, 3);

    // Nothing changes for a preset that is not there.
    fixture.processor.getParameters()[0]->setValueNotifyingHost (0.9f);
    fixture.processor.getParameters()[0]->beginChangeGesture();
    fixture.processor.getParameters()[0]->endChangeGesture();
    fixture.flushToState();
    ASSERT_TRUE (store->modified);
    changes = 0;
    for (const auto* id : { "factory:Pumping/No Such Preset", "user:Gone", "user:Never", "user:" })
    {
        SCOPED_TRACE (id);
        store->loadPreset (id);
        EXPECT_EQ (store->currentId, "factory:Pumping/Slow");
        EXPECT_TRUE (store->modified);
        EXPECT_FLOAT_EQ (fixture.processor.getParameters()[0]->getValue(), 0.9f);
    }
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (loadedHooks, 3);
    EXPECT_FALSE (store->isCurrentUserPreset());
}
