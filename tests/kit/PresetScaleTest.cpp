#include "PresetMenuTestFixture.h"

#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/MousePress.h"
#include "support/ScaleLimit.h"

#include <gtest/gtest.h>

// Large user folders and favourites files, as a musician's collection grows over the years. Each
// step must stay well under a second in a Release build and keep the list exactly as it was.
// These suites are left out of the sanitizer runs, where the same work takes far longer.

using PresetMenuTest::Fixture;
using TestSupport::millisecondsFor;
using TestSupport::scaleTimeLimitMilliseconds;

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

TEST (PresetScale, TenThousandUserPresetsScanAndOpenTheMenuQuickly)
{
    Fixture f;
    const auto presets = f.files.presetsFolder();

    // Most in one folder, as a collection that was never sorted into folders.
    juce::StringArray expected;
    for (int i = 0; i < 100; ++i)
    {
        createEmpty (presets.getChildFile ("Drums/" + numbered ("Kit ", i) + ".xml"));
        expected.add ("user:Drums/" + numbered ("Kit ", i));
    }
    // A folder may share its identifier with a preset beside it; both are listed.
    createEmpty (presets.getChildFile ("Loop Variation 0001/Inner.xml"));
    expected.add ("user:Loop Variation 0001/Inner");
    for (int i = 0; i < 9900; ++i)
    {
        createEmpty (presets.getChildFile (numbered ("Loop Variation ", i) + ".xml"));
        expected.add ("user:" + numbered ("Loop Variation ", i));
    }
    // The same identifiers again in upper case: the file first in byte order (".XML") is listed.
    for (int i = 0; i < 100; ++i)
        createEmpty (presets.getChildFile (numbered ("Loop Variation ", i) + ".XML"));
    PresetTestSupport::ageFolders (presets);

    const auto scan = millisecondsFor ([&] { f.rescan(); });
    EXPECT_LT (scan, scaleTimeLimitMilliseconds()) << "scan";
    EXPECT_EQ (firstDifference (PresetTestSupport::userPresetIds (*f.store), expected), "");
    ASSERT_NE (listed (*f.store, "user:Loop Variation 0099"), nullptr);
    EXPECT_EQ (listed (*f.store, "user:Loop Variation 0099")->file.getFileName(), "Loop Variation 0099.XML");
    ASSERT_NE (listed (*f.store, "user:Loop Variation 0100"), nullptr);
    EXPECT_EQ (listed (*f.store, "user:Loop Variation 0100")->file.getFileName(), "Loop Variation 0100.xml");

    const auto clickPresetBox = [&]
    {
        const auto took = millisecondsFor ([&] { f.header->mouseDown (TestSupport::pressAt (*f.header, f.header->presetArea.getCentre())); });
        EXPECT_TRUE (f.header->menuOpen);
        juce::PopupMenu::dismissAllActiveMenus();
        TestSupport::runPendingMessages();
        return took;
    };

    EXPECT_LT (clickPresetBox(), scaleTimeLimitMilliseconds()) << "click with nothing changed";
    EXPECT_EQ (f.store->flatList.size(), 1 + f.store->factoryPresets.size() + (size_t) expected.size());

    // Another window saves one more; the next click lists it in its place.
    createEmpty (presets.getChildFile ("Drums/Kit 0100.xml"));
    expected.insert (100, "user:Drums/Kit 0100");
    EXPECT_LT (clickPresetBox(), scaleTimeLimitMilliseconds()) << "click after a change";
    EXPECT_EQ (firstDifference (PresetTestSupport::userPresetIds (*f.store), expected), "");
}

TEST (PresetScale, FortyThousandFavouritesLoadQuickly)
{
    PresetTestSupport::StoreFixture files;
    for (const auto* path : { "Kick.xml", "Snare.xml", "Drums/Hat.xml" })
        PresetTestSupport::writeText (files.presetsFolder().getChildFile (path), "<PARAMETERS/>");

    // Mostly identifiers of presets long gone, with repeats (the first one stays where it is),
    // empty ones, a case variant, and a few that name what is listed now.
    juce::StringArray expected;
    juce::MemoryOutputStream text;
    text << "<Favorites>";
    const auto add = [&] (const juce::String& id, bool kept)
    {
        text << "<Favorite id=\"" << id << "\"/>";
        if (kept)
            expected.add (id);
    };
    for (int i = 0; i < 40000; ++i)
    {
        if (i == 100)
            add ("user:Snare", true);
        else if (i == 200)
            add ("factory:Pumping/Slow", true);
        else if (i == 300)
            add ("user:Drums", true);
        else if (i == 400)
            add ("F12", true);
        else if (i == 30000)
            add ("user:Snare", false);
        else if (i == 39999)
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
    ASSERT_TRUE (files.favoritesFile().replaceWithText (text.toString()));
    ASSERT_LE (files.favoritesFile().getSize(), Ashmere::maxUntrustedXmlBytes);

    std::unique_ptr<Ashmere::PresetStore> store;
    juce::PopupMenu menu;
    const auto took = millisecondsFor ([&]
    {
        store = files.makeStore();
        menu = Ashmere::makePresetMenu (*store);
    });
    EXPECT_LT (took, scaleTimeLimitMilliseconds());

    EXPECT_EQ (firstDifference (store->favorites, expected), "");
    for (const auto* id : { "user:Snare", "user:Kick", "factory:Pumping/Slow" })
    {
        ASSERT_NE (listed (*store, id), nullptr) << id;
        EXPECT_TRUE (listed (*store, id)->isFavourite) << id;
    }
    EXPECT_FALSE (listed (*store, "user:Drums/Hat")->isFavourite);
    ASSERT_FALSE (store->userRoot.children.empty());
    EXPECT_EQ (store->userRoot.children.front().id, "user:Drums");
    EXPECT_TRUE (store->userRoot.children.front().isFavourite);
    EXPECT_EQ (favouritesSection (menu).joinIntoString (","), "Slow,Kick,Snare");
}
