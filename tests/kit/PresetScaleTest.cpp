#include "PresetMenuTestFixture.h"

#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/MousePress.h"
#include "support/ProcessorAccess.h"
#include "support/ScaleLimit.h"

#include <gtest/gtest.h>

// Large user folders and favourites files, as a musician's collection grows over the years. Each
// step must take time in proportion to the collection, measured against a tenth of it in the same
// run, and keep the list exactly as it was. These suites are left out of the sanitizer runs, where
// the same work takes far longer.

using PresetMenuTest::Fixture;
using TestSupport::growsLinearly;
using TestSupport::millisecondsFor;
using TestSupport::tenfoldGrowth;

namespace
{
juce::String numbered (const char* prefix, int i)
{
    return prefix + juce::String (i).paddedLeft ('0', 4);
}

// The scan reads names only, so empty files will do.
void createEmpty (const juce::File& file)
{
    ASSERT_TRUE (file.create().wasOk()) << file.getFullPathName();
}

// Empty when both lists are equal, else the first place where they part.
juce::String firstDifference (const juce::StringArray& actual, const juce::StringArray& expected)
{
    for (int i = 0; i < juce::jmax (actual.size(), expected.size()); ++i)
        if (i >= actual.size() || i >= expected.size() || actual[i] != expected[i])
            return "entry " + juce::String (i) + ": " + (i < actual.size() ? actual[i] : "(none)") + " where "
                   + (i < expected.size() ? expected[i] : "(none)") + " was expected";
    return {};
}

const Ashmere::PresetNode* listed (const Ashmere::PresetStore& store, const juce::String& id)
{
    for (const auto* node : store.flatList)
        if (node->id == id)
            return node;
    return nullptr;
}

// The item texts of the menu's favourites section, in menu order.
juce::StringArray favouritesSection (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    bool inSection = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            inSection = item.text == "FAVORITES:";
        else if (inSection && ! item.isSeparator)
            texts.add (item.text);
    }
    return texts;
}
} // namespace

namespace
{
// A collection of `count` presets that was never sorted into folders: a hundredth in one folder,
// the rest at the top, and a hundredth of those once more in upper case. Gives the identifiers
// the menu lists, in its order.
struct UserCollection
{
    explicit UserCollection (int count) : kits (count / 100)
    {
        const auto presets = f.files.presetsFolder();
        for (int i = 0; i < kits; ++i)
        {
            createEmpty (presets.getChildFile ("Drums/" + numbered ("Kit ", i) + ".xml"));
            expected.add ("user:Drums/" + numbered ("Kit ", i));
        }
        // A folder may share its identifier with a preset beside it; both are listed.
        createEmpty (presets.getChildFile ("Loop Variation 0001/Inner.xml"));
        expected.add ("user:Loop Variation 0001/Inner");
        for (int i = 0; i < count - kits; ++i)
        {
            createEmpty (presets.getChildFile (numbered ("Loop Variation ", i) + ".xml"));
            expected.add ("user:" + numbered ("Loop Variation ", i));
        }
        // The same identifiers again in upper case: the file first in byte order (".XML") is listed.
        for (int i = 0; i < count / 100; ++i)
            createEmpty (presets.getChildFile (numbered ("Loop Variation ", i) + ".XML"));
        PresetTestSupport::ageFolders (presets);
    }

    double clickPresetBox()
    {
        const auto took = millisecondsFor ([&] { f.header->mouseDown (TestSupport::pressAt (*f.header, f.header->presetArea.getCentre())); });
        EXPECT_TRUE (f.header->menuOpen);
        juce::PopupMenu::dismissAllActiveMenus();
        TestSupport::runPendingMessages();
        return took;
    }

    // Another window saves one more preset into the folder; the next click lists it in its place.
    double clickAfterAnotherSave()
    {
        const auto name = numbered ("Kit ", kits + savedSince);
        createEmpty (f.files.presetsFolder().getChildFile ("Drums/" + name + ".xml"));
        expected.insert (kits + savedSince, "user:Drums/" + name);
        ++savedSince;
        return clickPresetBox();
    }

    Fixture f;
    const int kits;
    int savedSince = 0;
    juce::StringArray expected;
};
} // namespace

TEST (PresetScale, UserPresetsScanAndOpenTheMenuInTimeInProportionToTheirNumber)
{
    UserCollection small (1000), large (10000);
    const auto pick = [&] (bool tenfold) -> UserCollection& { return tenfold ? large : small; };

    EXPECT_TRUE (growsLinearly (tenfoldGrowth ([&] (bool tenfold) { return millisecondsFor ([&] { pick (tenfold).f.rescan(); }); })))
        << "scan";
    EXPECT_EQ (firstDifference (PresetTestSupport::userPresetIds (*large.f.store), large.expected), "");
    ASSERT_NE (listed (*large.f.store, "user:Loop Variation 0099"), nullptr);
    EXPECT_EQ (listed (*large.f.store, "user:Loop Variation 0099")->file.getFileName(), "Loop Variation 0099.XML");
    ASSERT_NE (listed (*large.f.store, "user:Loop Variation 0100"), nullptr);
    EXPECT_EQ (listed (*large.f.store, "user:Loop Variation 0100")->file.getFileName(), "Loop Variation 0100.xml");

    EXPECT_TRUE (growsLinearly (tenfoldGrowth ([&] (bool tenfold) { return pick (tenfold).clickPresetBox(); })))
        << "click with nothing changed";
    EXPECT_EQ (large.f.store->flatList.size(), 1 + large.f.store->factoryPresets.size() + (size_t) large.expected.size());

    EXPECT_TRUE (growsLinearly (tenfoldGrowth ([&] (bool tenfold) { return pick (tenfold).clickAfterAnotherSave(); })))
        << "click after a change";
    for (auto* collection : { &small, &large })
        EXPECT_EQ (firstDifference (PresetTestSupport::userPresetIds (*collection->f.store), collection->expected), "");
}

namespace
{
// A favourites file of `count` entries: mostly identifiers of presets long gone, with repeats
// (the first one stays where it is), empty ones, a case variant, and a few that name what is
// listed now. Keeps the list the store must read from it.
struct FavouritesCollection
{
    explicit FavouritesCollection (int count)
    {
        for (const auto* path : { "Kick.xml", "Snare.xml", "Drums/Hat.xml" })
            PresetTestSupport::writeText (files.presetsFolder().getChildFile (path), "<PARAMETERS/>");

        juce::MemoryOutputStream text;
        text << "<Favorites>";
        const auto add = [&] (const juce::String& id, bool kept)
        {
            text << "<Favorite id=\"" << id << "\"/>";
            if (kept)
                expected.add (id);
        };
        for (int i = 0; i < count; ++i)
        {
            if (i == 100)
                add ("user:Snare", true);
            else if (i == 200)
                add ("factory:Pumping/Slow", true);
            else if (i == 300)
                add ("user:Drums", true);
            else if (i == 400)
                add ("F12", true);
            else if (i == count * 3 / 4)
                add ("user:Snare", false);
            else if (i == count - 1)
                add ("user:Kick", true);
            else if (i % 1000 == 999)
                add ("f" + juce::String (i - 500), false);
            else if (i % 1000 == 998)
                add ({}, false);
            else
                add ("f" + juce::String (i), true);
        }
        text << "</Favorites>";
        files.favoritesFile().getParentDirectory().createDirectory();
        EXPECT_TRUE (files.favoritesFile().replaceWithText (text.toString()));
        EXPECT_LE (files.favoritesFile().getSize(), Ashmere::maxUntrustedXmlBytes);
    }

    // A window opens on the collection and its menu is made.
    double open()
    {
        store.reset();
        menu = {};
        return millisecondsFor ([&]
        {
            store = files.makeStore();
            menu = Ashmere::makePresetMenu (*store);
        });
    }

    PresetTestSupport::StoreFixture files;
    juce::StringArray expected;
    std::unique_ptr<Ashmere::PresetStore> store;
    juce::PopupMenu menu;
};
} // namespace

TEST (PresetScale, FavouritesLoadInTimeInProportionToTheirNumber)
{
    FavouritesCollection small (4000), large (40000);
    EXPECT_TRUE (growsLinearly (tenfoldGrowth ([&] (bool tenfold) { return (tenfold ? large : small).open(); })));

    const auto& store = large.store;
    EXPECT_EQ (firstDifference (store->favorites, large.expected), "");
    for (const auto* id : { "user:Snare", "user:Kick", "factory:Pumping/Slow" })
    {
        ASSERT_NE (listed (*store, id), nullptr) << id;
        EXPECT_TRUE (listed (*store, id)->isFavourite) << id;
    }
    EXPECT_FALSE (listed (*store, "user:Drums/Hat")->isFavourite);
    ASSERT_FALSE (store->userRoot.children.empty());
    EXPECT_EQ (store->userRoot.children.front().id, "user:Drums");
    EXPECT_TRUE (store->userRoot.children.front().isFavourite);
    EXPECT_EQ (favouritesSection (large.menu).joinIntoString (","), "Slow,Kick,Snare");
}

namespace
{
std::string repeatedText (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string asUtf16 (const std::string& ascii)
{
    std::string text = "\xff\xfe";
    for (const auto c : ascii)
        text.append ({ c, '\0' });
    return text;
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
}
} // namespace

// A favourites file read when a window opens, or a preset loaded from the menu, of each shape that
// made reading cost more than its size (references, which JUCE's parser read in quadratic time;
// bytes read as Windows-1252; UTF-16; many small sections and text runs): ten times the size takes
// about ten times as long, and reads to what the file says.
TEST (PresetScale, FilesReadInTimeInProportionToTheirSizeWhateverTheirShape)
{
    struct Case
    {
        const char* name;
        bool favourites; // else a preset named "Shape", loaded from the menu
        std::string (*bytes) (int count);
        int count; // of the smaller file; the larger has ten times as many
    };
    const Case cases[] = {
        { "a favourite named by character references", true,
          [] (int n) { return "<Favorites><Favorite id=\"user:" + repeatedText ("&#65536;", n) + "\"/></Favorites>"; }, 20000 },
        { "a favourite named by bytes read as Windows-1252", true,
          [] (int n) { return "<Favorites><Favorite id=\"user:" + std::string ((size_t) n, '\x80') + "\"/></Favorites>"; }, 100000 },
        { "a favourite between text of character references", true,
          [] (int n) { return "<Favorites>" + repeatedText ("&#65536;", n) + "<Favorite id=\"user:" + std::string ((size_t) n, 'x') + "\"/></Favorites>"; }, 20000 },
        { "favourites in UTF-16", true,
          [] (int n) { return asUtf16 ("<Favorites><Favorite id=\"user:" + std::string ((size_t) n, 'x') + "\"/></Favorites>"); }, 100000 },
        { "a preset named by character references", false,
          [] (int n) { return "<PARAMETERS presetName=\"" + repeatedText ("&#65536;", n) + "\"><PARAM id=\"mix\" value=\"42\"/>" + std::string ((size_t) n, ' ') + "</PARAMETERS>"; }, 20000 },
        { "a preset of CDATA sections and text runs", false,
          [] (int n) { return "<PARAMETERS><PARAM id=\"mix\" value=\"42\"/>" + repeatedText ("<![CDATA[]]>x<!---->", n / 2) + "</PARAMETERS>"; }, 20000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetMenuTest::Fixture sizes[2];
        std::unique_ptr<Ashmere::PresetStore> opened[2];
        for (int tenfold = 0; tenfold < 2; ++tenfold)
        {
            auto& f = sizes[tenfold];
            const auto count = c.count * (tenfold == 1 ? 10 : 1);
            writeBytes (c.favourites ? f.files.favoritesFile() : f.files.presetsFolder().getChildFile ("Shape.xml"), c.bytes (count));
            f.rescan();
        }

        const auto read = [&] (bool tenfold)
        {
            auto& f = sizes[tenfold ? 1 : 0];
            if (c.favourites)
            {
                opened[tenfold ? 1 : 0].reset();
                return millisecondsFor ([&] { opened[tenfold ? 1 : 0] = f.files.makeStore(); });
            }
            setPlain (f.files.processor, ParamIDs::mix, 77.0f);
            return millisecondsFor ([&] { f.store->loadPreset ("user:Shape"); });
        };
        EXPECT_TRUE (growsLinearly (tenfoldGrowth (read)));

        if (c.favourites)
        {
            ASSERT_EQ (opened[1]->favorites.size(), 1);
            EXPECT_EQ (opened[1]->favorites[0].length(), 5 + c.count * 10);
        }
        else
        {
            EXPECT_FLOAT_EQ (plain (sizes[1].files.processor, ParamIDs::mix), 42.0f);
            EXPECT_EQ (sizes[1].store->currentId, "user:Shape");
        }
    }
}
