/*
 * Tests for the header's preset menu: the rendered item list, which commands are enabled, and how
 * `handleMenuResult` loads presets and runs copy, paste, save, favourite, reveal and rescan. The
 * fixture holds a header, its store, a clipboard string, a message card and the preset files.
 * `menuLines` renders the menu as text. A leading number is the item id, bracketed headings are
 * sections, "Name >" opens a submenu whose items are indented, "(off)" marks a disabled item and
 * "[x]" the current preset. Paste must reject bad clipboard text in a fixed order, and opening the
 * menu must list what is on disk regardless of folder times.
 */
#include "PresetMenuTestFixture.h"

#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using PresetMenuTest::Fixture;
namespace Item = Ashmere::PresetMenuItem;

namespace
{
// The prefix the expected lines put, followed by a space, before favourite entries inside the user
// and factory sections.
const juce::String star = juce::String::charToString ((juce::juce_wchar) 0x2605) + " ";

// Reads the preset id stored in the processor's state tree, which the paste tests check separately
// from `store->currentId`.
juce::String currentStateId (const Fixture& f)
{
    return f.files.processor.apvts.state.getProperty (Ashmere::presetIdProperty).toString();
}

juce::String listedUserPresets (const Ashmere::PresetStore& store)
{
    return PresetTestSupport::userPresetIds (store).joinIntoString (",");
}

// Removes a file without its folder showing it: the folder keeps the time it had.
void removeBehindTheFoldersBack (const juce::File& file)
{
    // The folder's time is read before the delete and written back after it. The folder then looks
    // unchanged, and only a real re-listing can notice the file is gone.
    const auto folder = file.getParentDirectory();
    const auto time = folder.getLastModificationTime();
    file.deleteFile();
    folder.setLastModificationTime (time);
}
} // namespace

TEST (PresetMenu, ListsCommandsFavouritesUserFoldersAndFactoryCategories)
{
    Fixture f;
    f.writePreset ("Drums/Kick Duck.xml");
    f.writePreset ("Drums/Live/Snare.xml");
    f.writePreset ("Bass.xml");
    f.store->favorites = { "factory:Pumping/Classic", "user:Bass" };
    f.rescan();
    f.store->loadPreset ("factory:Pumping/Classic");

    // Worked ids: 100 plus the flat-list index, so Default 100, Drift to Init 101 to 104, then
    // user Snare 105, Kick Duck 106, Bass 107 (nested folders before files). Favourites reuse
    // those ids, so both Classic rows are 102.
    const juce::String expected = juce::StringArray {
        "1 Copy to clipboard", "2 Paste from clipboard", "---",
        "3 Save (off)", "4 Save as...", "5 Rename... (off)", "6 Delete... (off)", "7 Remove from favorites", "---",
        "100 Default",
        "[FAVORITES:]", "102 Classic [x]", "107 Bass",
        "[USER PRESETS:]", "Drums >", "  Live >", "    105 Snare", "  106 Kick Duck", "107 " + star + "Bass",
        "[FACTORY PRESETS:]", "Movement >", "  101 Drift", "Pumping >", "  102 " + star + "Classic [x]", "  103 Slow",
        "104 Init",
        "---", "8 Show presets folder", "9 Rescan presets"
    }.joinIntoString ("\n");
    EXPECT_EQ (f.menuLines(), expected);
}

// Save, Rename and Delete need a user preset whose file still exists. Favouriting needs any
// non-empty identity that still resolves.
TEST (PresetMenu, CommandsAreEnabledForWhatTheCurrentPresetIs)
{
    struct Case
    {
        const char* currentId;
        bool deleteFileAfterLoad;
        bool favourite;
        juce::StringArray expectedCommandLines;
    };
    const Case cases[] = {
        { "", false, false, { "3 Save (off)", "5 Rename... (off)", "6 Delete... (off)", "7 Add to favorites (off)", "100 Default [x]" } },
        { "factory:Movement/Drift", false, false, { "3 Save (off)", "5 Rename... (off)", "6 Delete... (off)", "7 Add to favorites", "100 Default" } },
        { "user:Bass", false, true, { "3 Save", "5 Rename...", "6 Delete...", "7 Remove from favorites", "100 Default" } },
        { "user:Bass", true, false, { "3 Save (off)", "5 Rename... (off)", "6 Delete... (off)", "7 Add to favorites (off)", "100 Default" } },
    };

    // A fresh fixture per row, so favourites and files from one row cannot leak into the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.currentId) + (c.deleteFileAfterLoad ? " (file deleted)" : ""));
        Fixture f;
        const auto file = f.writePreset ("Bass.xml");
        if (c.favourite)
            f.store->favorites.add (c.currentId);
        f.rescan();
        f.store->loadPreset (c.currentId);
        // ASSERT stops the row if the load failed, since every menu line below depends on the
        // current preset.
        ASSERT_EQ (f.store->currentId, c.currentId);
        if (c.deleteFileAfterLoad)
            file.deleteFile();

        juce::StringArray lines;
        lines.addLines (f.menuLines());
        // Checks only that each listed line is present somewhere, not where it appears.
        for (const auto& expected : c.expectedCommandLines)
            EXPECT_TRUE (lines.contains (expected)) << expected << "\nin\n" << f.menuLines();
    }
}

TEST (PresetMenu, WithoutUserPresetsOrFavouritesThereAreNoSectionsForThem)
{
    Fixture f;
    const auto menu = f.menuLines();
    EXPECT_FALSE (menu.contains ("FAVORITES:"));
    EXPECT_FALSE (menu.contains ("USER PRESETS:"));
    EXPECT_TRUE (menu.contains ("[FACTORY PRESETS:]\nMovement >\n  101 Drift\nPumping >"));
    EXPECT_TRUE (menu.endsWith ("104 Init\n---\n8 Show presets folder\n9 Rescan presets"));
}

// Each preset item id maps to the flat-list entry at (id minus firstPreset). Ids outside that
// range, or matching no command, leave the current preset alone.
TEST (PresetMenu, EveryPresetItemLoadsItsFlatListEntry)
{
    Fixture f;
    f.writePreset ("Drums/Kick Duck.xml", { { "mix", 40.0f } });
    f.writePreset ("Bass.xml", { { "mix", 25.0f } });
    f.store->favorites = { "factory:Pumping/Slow" };
    f.rescan();

    const auto count = (int) f.store->flatList.size();
    // 7 = Default + four factory presets + two user presets. A favourite adds no flat-list entry.
    ASSERT_EQ (count, 7);
    for (int i = count - 1; i >= 0; --i)
    {
        const auto id = f.store->flatList[(size_t) i]->id;
        SCOPED_TRACE (id);
        f.header->handleMenuResult (Item::firstPreset + i);
        EXPECT_EQ (f.store->currentId, id);
        EXPECT_EQ (f.store->currentIndex, i);
    }

    // Index 6 is user:Bass, written with mix 25. The value shows the item applies the preset's
    // values, not just its identity.
    f.header->handleMenuResult (Item::firstPreset + 6);
    EXPECT_FLOAT_EQ (f.files.value ("mix"), 25.0f);
    // 0, -1, 10 and 99 match no command or preset, and firstPreset + count is one past the last
    // entry. Each must leave user:Bass current.
    for (const auto ignored : { 0, -1, 10, 99, Item::firstPreset + count })
    {
        f.header->handleMenuResult (ignored);
        EXPECT_EQ (f.store->currentId, "user:Bass") << ignored;
    }
}

TEST (PresetMenu, PasteChecksTheClipboardTextInOrder)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String expectedMessage; // empty: the paste succeeds
        float expectedMix;
    };
    const juce::String classic = "<PARAMETERS><PARAM id=\"mix\" value=\"40\"/></PARAMETERS>";
    // Rows go from the earliest check (empty, not XML, wrong root, newer format) to accepted
    // texts. Root and child names are matched regardless of case. A PARAM without a value sets mix
    // to 0, and a non-finite value gives 100. Failed rows keep Classic's mix of 90.
    const Case cases[] = {
        { "empty", "", "The clipboard is empty.", 90.0f },
        { "not xml", "mix = 40", "The clipboard does not contain a preset.", 90.0f },
        { "other root", "<Settings><PARAM id=\"mix\" value=\"40\"/></Settings>", "That preset is for a different plugin.", 90.0f },
        { "newer format", "<PARAMETERS><PARAM id=\"mix\" value=\"40\"/><PresetInfo formatVersion=\"2\"/></PARAMETERS>",
          "That preset was saved by a newer version of this plugin.", 90.0f },
        { "external entity", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY e SYSTEM \"/etc/passwd\">]>"
                             "<PARAMETERS><PARAM id=\"mix\" value=\"&e;\"/></PARAMETERS>",
          "The clipboard does not contain a preset.", 90.0f },
        { "lower-case root", "<parameters><PARAM id=\"mix\" value=\"40\"/></parameters>", "", 40.0f },
        { "format 1 and other casing", "<PARAMETERS><param id=\"mix\" value=\"40\"/><presetinfo formatVersion=\"1\"/></PARAMETERS>", "", 40.0f },
        { "unknown id and no value", "<PARAMETERS><PARAM id=\"nope\" value=\"1\"/><PARAM id=\"mix\"/></PARAMETERS>", "", 0.0f },
        { "not finite", "<PARAMETERS><PARAM id=\"mix\" value=\"nan\"/></PARAMETERS>", "", 100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.store->loadPreset ("factory:Pumping/Classic");
        f.clipboard = c.text;
        f.header->handleMenuResult (Item::paste);

        if (c.expectedMessage.isEmpty())
        {
            EXPECT_EQ (f.card(), nullptr);
        }
        else
        {
            ASSERT_NE (f.card(), nullptr);
            EXPECT_EQ (f.card()->title, "Paste Preset");
            EXPECT_EQ (f.card()->message, c.expectedMessage);
            // Dismisses the card with its first answer, so the fixture is back to a plain state
            // before the value checks.
            f.answer (0);
        }
        EXPECT_FLOAT_EQ (f.files.value ("mix"), c.expectedMix);
        EXPECT_EQ (f.store->currentId, "factory:Pumping/Classic");
        // Whether or not the paste succeeds, neither the store nor the state tree gives up
        // Classic's identity.
        EXPECT_EQ (currentStateId (f), "factory:Pumping/Classic");
    }
}

TEST (PresetMenu, PasteKeepsTheIdentityAndMarksWhatDiffersFromThePreset)
{
    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> beforeCopy;
        std::function<void (Fixture&)> beforePaste;
        bool expectedModified;
        bool indented = true; // the copy is JUCE's default text, otherwise the host state's single line
    };
    // A host state the plug-in takes, which keeps children it does not know.
    const auto restore = [] (Fixture& f, const juce::String& children)
    {
        const auto blob = StateBlob::wrap ("<PARAMETERS presetId=\"factory:Pumping/Classic\"><PARAM id=\"mix\" value=\"12\"/>" + children + "</PARAMETERS>");
        f.files.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        TestSupport::runPendingMessages();
    };
    // The first row pastes with mix already at 12, equal to the copied values, so nothing differs.
    // Every other row reloads Classic before pasting its changed copy, so the marker turns on.
    const Case cases[] = {
        { "the preset's own values", {}, [] (Fixture& f) { f.files.setInGesture ("mix", 12.0f); }, false },
        { "an edited copy", [] (Fixture& f) { f.files.setInGesture ("mix", 12.0f); },
          [] (Fixture& f) { f.store->loadPreset ("factory:Pumping/Classic"); }, true },
        { "a copy that switches a link on", [] (Fixture& f) { f.files.setWithoutGesture ("link_low_mid", 1.0f); },
          [] (Fixture& f) { f.store->loadPreset ("factory:Pumping/Classic"); }, true },
        { "a restored state of 720,000 bytes, which indentation doubles",
          [&] (Fixture& f) { restore (f, juce::String::repeatedString ("<n/>", 180000)); },
          [] (Fixture& f) { f.store->loadPreset ("factory:Pumping/Classic"); }, true },
        { "a restored state 60 levels deep, which indentation would make 30 times as long",
          [&] (Fixture& f) {
              restore (f, juce::String::repeatedString ("<a>", 60) + juce::String::repeatedString ("<b/>", 250000)
                              + juce::String::repeatedString ("</a>", 60));
          },
          [] (Fixture& f) { f.store->loadPreset ("factory:Pumping/Classic"); }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.store->loadPreset ("factory:Pumping/Classic");
        if (c.beforeCopy)
            c.beforeCopy (f);
        f.header->handleMenuResult (Item::copy);
        // The indented copy has a line break after the XML declaration. The single-line form has a
        // space and then the root element directly.
        ASSERT_TRUE (f.clipboard.startsWith (c.indented ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                        : "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS"));
        // The copy stays within the untrusted-XML size limit, keeps the preset id attribute and
        // leaves out any PresetInfo element.
        EXPECT_LE (f.clipboard.getNumBytesAsUTF8(), (size_t) Ashmere::maxUntrustedXmlBytes);
        EXPECT_TRUE (f.clipboard.contains ("presetId=\"factory:Pumping/Classic\""));
        EXPECT_FALSE (f.clipboard.contains ("PresetInfo"));

        if (c.beforePaste)
            c.beforePaste (f);
        f.header->handleMenuResult (Item::paste);
        // The flush and message pump let the store compare the pasted values before the marker is
        // checked.
        f.files.flushToState();
        TestSupport::runPendingMessages();

        EXPECT_EQ (f.card(), nullptr);
        EXPECT_EQ (f.store->currentId, "factory:Pumping/Classic");
        EXPECT_EQ (f.store->modified, c.expectedModified);
        // The label is the preset name in capitals, with an asterisk when modified.
        EXPECT_EQ (f.header->presetLabel.getText(), c.expectedModified ? "CLASSIC*" : "CLASSIC");
    }
}

TEST (PresetMenu, PasteAndCopyGoThroughTheSystemClipboard)
{
    Fixture f;
    // Uses the fixture's saved desktop, so copy and paste go through the real system clipboard
    // instead of the fixture's string.
    Ashmere::PresetMenuDesktop::get() = f.savedDesktop;
    f.store->loadPreset ("factory:Pumping/Classic");
    f.header->handleMenuResult (Item::copy);
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("<PARAMETERS"));

    f.files.setInGesture ("mix", 12.0f);
    f.header->handleMenuResult (Item::paste);
    // Paste brings back the copied Classic values, so mix returns from 12 to 90.
    EXPECT_FLOAT_EQ (f.files.value ("mix"), 90.0f);
}

TEST (PresetMenu, SaveRewritesTheCurrentPresetsOwnFile)
{
    const juce::String longName = "A Preset Name Of Thirty Five Chars!";
    ASSERT_EQ (longName.length(), 35);
    // Names with a hash, an upper-case extension, 35 characters, and a comma in a subfolder, each
    // of which must be rewritten in place.
    const juce::String cases[] = { "Kick #1.xml", "Loud.XML", longName + ".xml", "Drums, Live/Kick #1.xml" };

    for (const auto& path : cases)
    {
        SCOPED_TRACE (path);
        Fixture f;
        f.writePreset (path, { { "mix", 40.0f } });
        f.rescan();
        // Six entries: Default, four factory presets and the one user preset, which is therefore
        // at index 5.
        ASSERT_EQ (f.store->flatList.size(), 6u);
        const auto id = f.store->flatList[5]->id;
        f.header->handleMenuResult (Item::firstPreset + 5);
        ASSERT_EQ (f.store->currentId, id);

        f.files.setInGesture ("mix", 12.0f);
        f.files.flushToState();
        f.header->handleMenuResult (Item::save);

        // Only the original path exists after Save, so no second file was created under a derived
        // name.
        EXPECT_EQ (f.presetFiles(), juce::StringArray (path));
        const auto xml = juce::parseXML (f.files.presetsFolder().getChildFile (path));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("presetId"), id);
        EXPECT_TRUE (f.files.presetsFolder().getChildFile (path).loadFileAsString().contains ("id=\"mix\" value=\"12.0\""));
        EXPECT_EQ (f.store->currentId, id);
        EXPECT_FALSE (f.store->modified);
    }
}

TEST (PresetMenu, FavouriteFolderAndRescanCommands)
{
    Fixture f;
    f.store->loadPreset ("factory:Movement/Drift");
    f.header->handleMenuResult (Item::favourite);
    EXPECT_EQ (f.store->favorites, juce::StringArray ("factory:Movement/Drift"));
    EXPECT_TRUE (f.files.favoritesFile().loadFileAsString().contains ("id=\"factory:Movement/Drift\""));
    EXPECT_TRUE (f.store->flatList[1]->isFavourite);
    EXPECT_EQ (f.store->currentId, "factory:Movement/Drift");

    // Adds a duplicate of the same id. One favourite toggle then removes both copies and leaves
    // the list empty.
    f.store->favorites.add ("factory:Movement/Drift");
    f.header->handleMenuResult (Item::favourite);
    EXPECT_TRUE (f.store->favorites.isEmpty());
    EXPECT_FALSE (f.store->flatList[1]->isFavourite);

    // An add the reader could not take back is refused on a card, the file left as it was.
    const auto fileBefore = f.files.favoritesFile().loadFileAsString();
    // A node limit of 1 makes the add refused. The list, the flat-list flag and the file must all
    // stay unchanged, and the limits are reset afterwards.
    f.store->favoritesLimits.maxNodes = 1;
    f.header->handleMenuResult (Item::favourite);
    ASSERT_NE (f.card(), nullptr);
    EXPECT_EQ (f.card()->title, "Favorites");
    EXPECT_EQ (f.card()->message, "The favorites list is full. Remove a favorite before adding another.");
    f.answer (0);
    EXPECT_TRUE (f.store->favorites.isEmpty());
    EXPECT_FALSE (f.store->flatList[1]->isFavourite);
    EXPECT_EQ (f.files.favoritesFile().loadFileAsString(), fileBefore);
    f.store->favoritesLimits = {};

    f.header->handleMenuResult (Item::showFolder);
    EXPECT_EQ (f.revealed, f.files.presetsFolder());

    f.writePreset ("Fresh.xml");
    int changes = 0;
    // Installed after Fresh.xml is written, so only the rescan's single change is counted.
    f.store->onChange = [&] { ++changes; };
    f.header->handleMenuResult (Item::rescan);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (f.store->flatList.back()->id, "user:Fresh");
    EXPECT_EQ (f.store->currentId, "factory:Movement/Drift");
}

// A menu result arriving after the header is removed and destroyed must not load anything, so the
// identity stays empty.
TEST (PresetMenu, ACallbackAfterTheHeaderIsGoneDoesNothing)
{
    Fixture f;
    f.header->showPresetMenu();
    EXPECT_TRUE (f.header->menuOpen);
    f.window.removeChildComponent (f.header.get());
    f.header.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    TestSupport::runPendingMessages();
    EXPECT_EQ (f.store->currentId, "");
}

// A click on the preset box lists what is on disk now, whoever put it there and whatever times
// the folders show.
TEST (PresetMenu, OpeningListsWhatIsOnDiskNow)
{
    // Dismissing the menu and running messages lets the re-listing done on open finish before the
    // list is read.
    const auto openAndClose = [] (Fixture& f)
    {
        f.header->showPresetMenu();
        EXPECT_TRUE (f.header->menuOpen);
        juce::PopupMenu::dismissAllActiveMenus();
        TestSupport::runPendingMessages();
    };

    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> change;
        const char* expected;
        // Rows that rely on permission bits blocking reads are skipped where they do not, as for
        // root.
        bool needsPermissionBits = false;
        // The favourites this window shows after the menu opened, when the row is about them.
        const char* expectedFavourites = nullptr;
    };
    const Case cases[] = {
        { "a file removed while its folder kept its time",
          [] (Fixture& f) { removeBehindTheFoldersBack (f.files.presetsFolder().getChildFile ("A.xml")); },
          "user:Drums/Deep/Tom,user:Drums/Kick" },
        { "the same, after a scan in the seconds the folder changed",
          [] (Fixture& f)
          {
              // Sets the folder time to now and rescans, then deletes behind the folder's back
              // within the same seconds.
              f.files.presetsFolder().setLastModificationTime (juce::Time::getCurrentTime());
              f.rescan();
              removeBehindTheFoldersBack (f.files.presetsFolder().getChildFile ("A.xml"));
          },
          "user:Drums/Deep/Tom,user:Drums/Kick" },
        { "another window saves a preset",
          [] (Fixture& f) { f.writePreset ("B.xml"); },
          "user:Drums/Deep/Tom,user:Drums/Kick,user:A,user:B" },
        { "a file manager copies one into a nested folder",
          [] (Fixture& f) { f.writePreset ("Drums/Deep/Ride.xml"); },
          "user:Drums/Deep/Ride,user:Drums/Deep/Tom,user:Drums/Kick,user:A" },
        { "a preset deleted outside",
          [] (Fixture& f) { f.files.presetsFolder().getChildFile ("Drums/Kick.xml").deleteFile(); },
          "user:Drums/Deep/Tom,user:A" },
        { "a folder renamed",
          [] (Fixture& f)
          {
              const auto drums = f.files.presetsFolder().getChildFile ("Drums");
              drums.moveFileTo (drums.getSiblingFile ("Perc"));
          },
          "user:Perc/Deep/Tom,user:Perc/Kick,user:A" },
        { "the presets folder deleted: made again from the legacy folder",
          [] (Fixture& f) { f.files.presetsFolder().deleteRecursively(); },
          "user:Old" },
        // Archivers and copy tools set each folder's time back to the archive's once they are done.
        { "two packs unpacked into one folder with their old times",
          [openAndClose] (Fixture& f)
          {
              // Both unpacks put the folders back to the same time 400 days ago. A scan comparing
              // folder times alone would miss Two.
              const auto archiveTime = juce::Time::getCurrentTime() - juce::RelativeTime::days (400);
              const auto unpack = [&] (const char* path)
              {
                  f.writePreset (path);
                  f.files.presetsFolder().getChildFile ("Pack").setLastModificationTime (archiveTime);
                  f.files.presetsFolder().setLastModificationTime (archiveTime);
              };
              unpack ("Pack/One.xml");
              // An open between the two unpacks records a scan, so the second unpack must still be
              // found afterwards.
              openAndClose (f);
              unpack ("Pack/Two.xml");
          },
          "user:Drums/Deep/Tom,user:Drums/Kick,user:Pack/One,user:Pack/Two,user:A" },
        { "a folder made readable after the last scan",
          [openAndClose] (Fixture& f)
          {
              const auto locked = f.files.presetsFolder().getChildFile ("Locked");
              f.writePreset ("Locked/Pad.xml");
              PresetTestSupport::ageFolders (f.files.presetsFolder());
              // Mode 0 hides Pad from the listing. After mode 0755 is restored, the next open
              // below must list it.
              PresetTestSupport::setMode (locked, 0);
              openAndClose (f);
              EXPECT_EQ (listedUserPresets (*f.store), "user:Drums/Deep/Tom,user:Drums/Kick,user:A");
              PresetTestSupport::setMode (locked, 0755);
          },
          "user:Drums/Deep/Tom,user:Drums/Kick,user:Locked/Pad,user:A", true },
        { "another window adds and removes favourites",
          [] (Fixture& f)
          {
              // Another store sharing the same files adds Kick and removes A. This window must
              // show Slow then Kick, with matching flat-list marks.
              PresetTestSupport::writeFavourites (*f.store, { "user:A", "factory:Pumping/Slow" });
              PresetTestSupport::StoreFixture otherWindow;
              auto other = otherWindow.makeStoreSharing (f.files);
              EXPECT_EQ (PresetTestSupport::addFavourite (*other, "user:Drums/Kick"), Ashmere::FavoritesChange::written);
              EXPECT_EQ (other->changeFavorites ([] (juce::StringArray& ids) { ids.removeString ("user:A"); return true; }),
                         Ashmere::FavoritesChange::written);
          },
          "user:Drums/Deep/Tom,user:Drums/Kick,user:A", false, "factory:Pumping/Slow|user:Drums/Kick" },
    };

    // Checked once in the temporary folder, to decide whether the permission row can run here.
    const auto permissionsHold = PresetTestSupport::permissionBitsStopListing (juce::File::getSpecialLocation (juce::File::tempDirectory));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.needsPermissionBits && ! permissionsHold)
        {
            std::cout << "Row not run, " << c.name << ": permission bits do not stop this user's reads (root)" << std::endl;
            continue;
        }

        Fixture f;
        f.writePreset ("A.xml");
        f.writePreset ("Drums/Kick.xml");
        f.writePreset ("Drums/Deep/Tom.xml");
        PresetTestSupport::writeText (f.files.legacyFolder().getChildFile ("Old.xml"), "<PARAMETERS/>");
        PresetTestSupport::ageFolders (f.files.presetsFolder());
        f.rescan();
        // Baseline order: nested folders deepest first, then files at the root.
        ASSERT_EQ (listedUserPresets (*f.store), "user:Drums/Deep/Tom,user:Drums/Kick,user:A");

        c.change (f);
        openAndClose (f);
        EXPECT_EQ (listedUserPresets (*f.store), c.expected);
        if (c.expectedFavourites != nullptr)
        {
            EXPECT_EQ (f.store->favorites.joinIntoString ("|"), c.expectedFavourites);
            juce::StringArray marked;
            // Collects the flat-list entries flagged as favourites, so the marks can be compared
            // with the favourites list itself.
            for (const auto* node : f.store->flatList)
                if (node->isFavourite)
                    marked.add (node->id);
            EXPECT_EQ (marked.joinIntoString ("|"), c.expectedFavourites);
        }
    }
}
