/*
 * Drives the preset header's save-as, rename and delete commands through their cards against real
 * files in a per-test fixture folder. It then checks the files, the store's current preset, the
 * favourites on disk and in memory, and any card left open. Helpers pick folders and type names
 * the way a user would, snapshot a folder tree for before-and-after comparison, and make folders
 * read-only. Failures are forced by files in the way, read-only folders, a favourites lock held
 * elsewhere and refused file calls. Each case then shows that the work is done in full, undone, or
 * reported in a card that names any file kept beside the presets.
 */
#include "PresetMenuTestFixture.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sys/stat.h>

using PresetMenuTest::Fixture;
namespace Item = Ashmere::PresetMenuItem;

namespace
{
// Answers passed to the open card; they match the confirm card's button results 1 and 0.
constexpr int confirm = 1;
constexpr int cancel = 0;
// Card texts expected when the favourites file is locked by another process or cannot be replaced,
// compared word for word.
constexpr const char* busyMessage = "Another window is changing the favorites. Try again in a moment.";
constexpr const char* notWrittenMessage = "The favorites file could not be written. Nothing was changed.";

// Returns the value attribute of the PARAM element whose id is "mix", or "" if the file does not
// parse or has no such element.
juce::String mixInFile (const juce::File& file)
{
    if (const auto xml = juce::parseXML (file))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "mix")
                return param->getStringAttribute ("value");
    return {};
}

// The rescan brings presets written after the fixture started into the list. A failed ASSERT here
// ends only this helper, not the calling test.
void loadUser (Fixture& f, const juce::String& id)
{
    f.rescan();
    f.store->loadPreset (id);
    ASSERT_EQ (f.store->currentId, id);
}

// Save as through the cards: a listed folder is picked from the list, any other is typed into
// the "New folder..." card.
void saveAs (Fixture& f, const char* name, const juce::String& folder, bool expectOverwriteCard)
{
    f.header->handleMenuResult (Item::saveAs);
    auto* folders = f.folderList();
    ASSERT_NE (folders, nullptr);
    // The last item is the "New folder..." command and is the default pick, so a folder not found
    // in the list goes to the second card.
    const auto newFolderItem = folders->getNumItems() - 1;
    auto item = newFolderItem;
    // Only items before the command are compared, and the last match wins, so a real folder named
    // "New folder..." is picked by name rather than taken for the command.
    for (int i = 0; i < newFolderItem; ++i)
        if (folders->getItemText (i) == (folder.isEmpty() ? juce::String ("(no folder)") : folder))
            item = i;
    folders->setSelectedItemIndex (item);
    // A listed folder saves on this answer; the command opens the New Folder card, answered next
    // with the typed path.
    f.answer (confirm, { { "name", name } });

    if (item == newFolderItem)
    {
        ASSERT_NE (f.card(), nullptr);
        f.answer (confirm, { { "folder", folder.toRawUTF8() } });
    }

    if (expectOverwriteCard)
    {
        ASSERT_NE (f.card(), nullptr);
        EXPECT_EQ (f.card()->message, "Overwrite \"" + juce::String (name) + "\"?");
        f.answer (confirm);
    }
}

void rename (Fixture& f, const char* name, bool expectOverwriteCard)
{
    f.header->handleMenuResult (Item::rename);
    f.answer (confirm, { { "name", name } });

    if (expectOverwriteCard)
    {
        ASSERT_NE (f.card(), nullptr);
        EXPECT_EQ (f.card()->message, "Overwrite \"" + juce::String (name) + "\"?");
        f.answer (confirm);
    }
}

// Every folder and file below `root`, with each file's text.
juce::String treeWithContents (const juce::File& root)
{
    // One line per entry: folders end in "/", files are followed by " = " and their text.
    juce::StringArray lines;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        lines.add (file.getRelativePathFrom (root) + (file.isDirectory() ? juce::String ("/") : " = " + file.loadFileAsString()));
    }
    // The sort is case-sensitive, so two trees compare equal exactly when their entries and
    // contents match, whatever order the iterator used.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

// The chmod result is ignored; permissionBitsStopWrites probes by writing instead of trusting this
// call.
void setMode (const juce::File& folder, mode_t mode)
{
    ::chmod (folder.getFullPathName().toRawUTF8(), mode);
}

// Root (as in many containers) writes into a folder whatever its permission bits say.
bool permissionBitsStopWrites (const juce::File& scratch)
{
    // The probe folder is set to 0555 and a write is attempted, then it is set back to 0755 so it
    // can be deleted. The function returns true only if the write was refused.
    const auto folder = scratch.getChildFile ("permission-probe");
    folder.createDirectory();
    setMode (folder, 0555);
    const bool written = folder.getChildFile ("probe.txt").replaceWithText ("probe");
    setMode (folder, 0755);
    folder.deleteRecursively();
    return ! written;
}

// Restores 0755 when the scope ends, so the fixture can remove the folder and the next row starts
// writable.
struct ScopedReadOnlyFolder
{
    explicit ScopedReadOnlyFolder (juce::File f) : folder (std::move (f)) { setMode (folder, 0555); }
    ~ScopedReadOnlyFolder() { setMode (folder, 0755); }
    juce::File folder;
};
} // namespace

TEST (PresetDialogs, SaveAsTakesTheNameAndTheChosenFolder)
{
    struct Case
    {
        const char* name;
        const char* currentId;
        const char* typedName;
        int folderChoice; // an index into the folder list, -1 for the last item ("New folder...")
        const char* typedFolder;
        const char* expectedInitialName;
        juce::String expectedFile; // empty: nothing is saved, and a card says why
        juce::String expectedId;
    };
    // The fixture writes two presets, so a save leaves three files. " Fresh/../Deep? " ends as
    // Fresh/Deep: the edges are trimmed and the ".." part and "?" are dropped. Five levels deep is
    // accepted; six levels is refused with a card.
    const Case cases[] = {
        { "default starts empty, empty saves Untitled", "", "", 0, nullptr, "", "Untitled.xml", "user:Untitled" },
        { "a sub-folder preset saves at the top", "user:Drums, Live/Kick", nullptr, 0, nullptr, "Kick", "Kick.xml", "user:Kick" },
        { "a listed folder as scanned", "", "Hat", 1, nullptr, "", "Drums, Live/Hat.xml", "user:Drums, Live/Hat" },
        { "a real folder called New folder...", "", "Hat", 2, nullptr, "", "New folder.../Hat.xml", "user:New folder.../Hat" },
        { "a new folder, cleaned", "", "Hat", -1, " Fresh/../Deep? ", "", "Fresh/Deep/Hat.xml", "user:Fresh/Deep/Hat" },
        { "a new folder left empty", "", "Hat", -1, "", "", "Hat.xml", "user:Hat" },
        { "a new folder five deep", "", "Hat", -1, "a/b/c/d/e", "", "a/b/c/d/e/Hat.xml", "user:a/b/c/d/e/Hat" },
        { "a new folder six deep, where the menu would never list it", "user:Drums, Live/Kick", "Hat", -1, "a/b/c/d/e/f", "Kick", "",
          "user:Drums, Live/Kick" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.writePreset ("Drums, Live/Kick.xml");
        f.writePreset ("New folder.../Snare.xml");
        // An empty id loads the default state, so the name field starts empty and an empty name
        // saves as Untitled.
        loadUser (f, c.currentId);

        f.header->handleMenuResult (Item::saveAs);
        ASSERT_NE (f.card(), nullptr);
        EXPECT_EQ (f.card()->title, "Save User Preset");
        EXPECT_EQ (f.card()->getText ("name"), c.expectedInitialName);
        auto* folders = f.folderList();
        ASSERT_NE (folders, nullptr);
        // The four items are "(no folder)", "Drums, Live", the real folder named "New folder..."
        // and, last, the command.
        ASSERT_EQ (folders->getNumItems(), 4);
        // "(no folder)" is shown even when the current preset sits in a folder, which is why the
        // sub-folder case saves at the top level.
        EXPECT_EQ (folders->getText(), "(no folder)");
        EXPECT_EQ (folders->getItemText (1), "Drums, Live");
        EXPECT_EQ (folders->getItemText (3), "New folder...");

        // A choice of −1 maps to the last item, the command.
        folders->setSelectedItemIndex (c.folderChoice < 0 ? folders->getNumItems() - 1 : c.folderChoice);
        if (c.typedName != nullptr)
            f.answer (confirm, { { "name", c.typedName } });
        else
            f.answer (confirm);

        if (c.typedFolder != nullptr)
        {
            ASSERT_NE (f.card(), nullptr);
            EXPECT_EQ (f.card()->title, "New Folder");
            f.answer (confirm, { { "folder", c.typedFolder } });
        }

        // The refused six-level save writes nothing and creates no folder "a". The current preset
        // stays, and modified stays false, as it was after the plain load.
        if (c.expectedFile.isEmpty())
        {
            ASSERT_NE (f.card(), nullptr);
            EXPECT_EQ (f.card()->title, "Save User Preset");
            EXPECT_EQ (f.card()->message, "Presets can be saved at most 5 folders deep. Choose a shorter folder path.");
            f.answer (0);
            EXPECT_EQ (f.presetFiles().size(), 2) << f.presetFiles().joinIntoString (", ");
            EXPECT_FALSE (f.files.presetsFolder().getChildFile ("a").exists());
            EXPECT_EQ (f.store->currentId, c.expectedId);
            EXPECT_FALSE (f.store->modified);
            continue;
        }

        // A successful save closes every card.
        EXPECT_EQ (f.card(), nullptr);
        EXPECT_TRUE (f.files.presetsFolder().getChildFile (c.expectedFile).existsAsFile()) << f.presetFiles().joinIntoString (", ");
        EXPECT_EQ (f.store->currentId, c.expectedId);
        EXPECT_EQ (f.presetFiles().size(), 3);
    }
}

TEST (PresetDialogs, SaveAsOntoAnExistingPresetAsksFirst)
{
    struct Case
    {
        int answer;
        const char* expectedMix;
    };
    // Cancel leaves the file at 40 and the default state current; confirm writes the live 12 and
    // makes Bass current.
    const Case cases[] = { { cancel, "40.0" }, { confirm, "12.0" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        Fixture f;
        const auto file = f.writePreset ("Bass.xml", { { "mix", 40.0f } });
        f.rescan();
        // The live mix differs from the file's 40, so the file's value shows whether the overwrite
        // happened.
        f.files.setInGesture ("mix", 12.0f);

        f.header->handleMenuResult (Item::saveAs);
        f.answer (confirm, { { "name", "Bass" } });
        ASSERT_NE (f.card(), nullptr);
        EXPECT_EQ (f.card()->title, "Overwrite User Preset");
        EXPECT_EQ (f.card()->message, "Overwrite \"Bass\"?");
        f.answer (c.answer);

        EXPECT_EQ (mixInFile (file), c.expectedMix);
        EXPECT_EQ (f.presetFiles(), juce::StringArray ("Bass.xml"));
        EXPECT_EQ (f.store->currentId, c.answer == confirm ? "user:Bass" : "");
    }
}

TEST (PresetDialogs, AWriteThatFailsChangesNothingAndSaysNothing)
{
    struct Case
    {
        const char* name;
        const char* current;
        const char* inTheWay;  // a file written below the presets folder before the command, or nullptr
        bool lockedReadOnly;   // the folder "Locked" loses its write permission
        std::function<void (Fixture&)> command;
    };
    // "Notes" written as a file blocks a folder of that name or any path under it.
    // "Hat.xml/inside.txt" turns the target file name into a non-empty folder. The rename row must
    // confirm its overwrite card because Deep.xml exists. The Locked rows rely on the permission
    // bits.
    const Case cases[] = {
        { "save as into a folder path that is a file", "user:Bass", "Notes", false,
          [] (Fixture& f) { saveAs (f, "Hat", "Notes", false); } },
        { "save as below a path component that is a file", "user:Bass", "Notes", false,
          [] (Fixture& f) { saveAs (f, "Hat", "Notes/Sub", false); } },
        { "save as onto a folder of the preset's file name", "user:Bass", "Hat.xml/inside.txt", false,
          [] (Fixture& f) { saveAs (f, "Hat", "", false); } },
        { "rename onto a folder of the new file name, confirmed", "user:Bass", "Deep.xml/inside.txt", false,
          [] (Fixture& f) { rename (f, "Deep", true); } },
        { "save over the current preset in a read-only folder", "user:Locked/Pad", nullptr, true,
          [] (Fixture& f) { f.header->handleMenuResult (Item::save); } },
        { "save as over a preset in a read-only folder, confirmed", "user:Bass", nullptr, true,
          [] (Fixture& f) { saveAs (f, "Pad", "Locked", true); } },
        { "save as a new preset into a read-only folder", "user:Bass", nullptr, true,
          [] (Fixture& f) { saveAs (f, "Hat", "Locked", false); } },
        { "rename in a read-only folder", "user:Locked/Pad", nullptr, true,
          [] (Fixture& f) { rename (f, "Deep", false); } },
    };

    // Probed once in the system temporary folder, before any row runs.
    const auto permissionsHold = permissionBitsStopWrites (juce::File::getSpecialLocation (juce::File::tempDirectory));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The row is reported and skipped rather than failed, because under root a read-only
        // folder still accepts writes.
        if (c.lockedReadOnly && ! permissionsHold)
        {
            std::cout << "Row not run, " << c.name << ": permission bits do not stop this user's writes (root)" << std::endl;
            continue;
        }

        // Outlives the store, whose onChange counts into it.
        int changes = 0;
        Fixture f;
        f.writePreset ("Bass.xml", { { "mix", 40.0f } });
        f.writePreset ("Kick.xml", { { "mix", 20.0f } });
        f.writePreset ("Locked/Pad.xml", { { "mix", 30.0f } });
        if (c.inTheWay != nullptr)
            PresetTestSupport::writeText (f.files.presetsFolder().getChildFile (c.inTheWay), "in the way");
        PresetTestSupport::writeFavourites (*f.store, { "user:Bass", "user:Locked/Pad" });
        loadUser (f, c.current);
        // Setting, flushing and draining marks the store modified, so the checks below can show a
        // failed write kept both that flag and the live 12.
        f.files.setInGesture ("mix", 12.0f);
        f.files.flushToState();
        TestSupport::runPendingMessages();
        ASSERT_TRUE (f.store->modified);

        // Locked becomes read-only only after its preset is written and loaded, and the guard
        // restores it before the fixture is cleaned up.
        std::optional<ScopedReadOnlyFolder> locked;
        if (c.lockedReadOnly)
            locked.emplace (f.files.presetsFolder().getChildFile ("Locked"));

        const auto& store = *f.store;
        const auto flatList = [&store]
        {
            juce::StringArray ids;
            for (const auto* node : store.flatList)
                ids.add (node->id);
            return ids.joinIntoString ("|");
        };
        // Files, list, index, touched parameters and snapshot are all captured before the command;
        // onChange is set last so only the command can bump the count.
        const auto filesBefore = treeWithContents (f.files.applicationData);
        const auto listBefore = flatList();
        const auto indexBefore = store.currentIndex;
        const auto touchedBefore = PresetTestSupport::touchedParameters (store);
        const auto snapshotBefore = store.snapshot;
        f.store->onChange = [&changes] { ++changes; };

        c.command (f);

        EXPECT_EQ (f.card(), nullptr) << "a failed write shows no card";
        EXPECT_EQ (changes, 0) << "a failed write reports no change";
        EXPECT_EQ (treeWithContents (f.files.applicationData), filesBefore);
        EXPECT_EQ (flatList(), listBefore);
        EXPECT_EQ (store.currentIndex, indexBefore);
        EXPECT_EQ (store.currentId, juce::String (c.current));
        // The preset id stored in the plug-in state must also be unchanged, not just the store's
        // copy of it.
        EXPECT_EQ (store.apvts.state.getProperty (Ashmere::presetIdProperty).toString(), juce::String (c.current));
        EXPECT_EQ (store.favorites, juce::StringArray ({ "user:Bass", "user:Locked/Pad" }));
        EXPECT_TRUE (store.modified);
        EXPECT_EQ (PresetTestSupport::touchedParameters (store), touchedBefore);
        EXPECT_EQ (store.snapshot, snapshotBefore);
        EXPECT_FLOAT_EQ (f.files.value ("mix"), 12.0f);
    }
}

TEST (PresetDialogs, RenameMovesTheFileAndTheFavouriteFollows)
{
    using Call = Ashmere::FileCalls::Call;
    using Rule = PresetTestSupport::RefusedFileCalls::Rule;
    // While the guard is in scope, each rule refuses matching file calls. favouritesReplace stops
    // the favourites file being replaced from its temporary. hardLinks and copies stop all links
    // and copies. moveBack stops Kick being renamed back to Bass. replacedPresetsReturn stops a
    // parked file returning onto Kick.
    const Rule favouritesReplace { Call::rename, ".tmp", "/favorites.xml" };
    const Rule hardLinks { Call::link };
    const Rule copies { Call::copy };
    const Rule moveBack { Call::rename, "Drums/Kick.xml", "Drums/Bass.xml" };
    const Rule replacedPresetsReturn { Call::rename, ".parked", "Drums/Kick.xml" };

    enum class Link
    {
        none,
        // A file of another folder (a synced one), by its full path.
        intoAnotherFolder,
        // "../../Synced/favorites.xml", from a folder reached through a link of its parent.
        relativeThroughALinkedFolder,
        // "~Sync/favorites.xml": a folder of that name beside the link, no home folder.
        textStartingWithTilde
    };
    struct Case
    {
        const char* name;
        const char* entered;
        int overwriteAnswer; // -1: no overwrite card expected
        juce::StringArray expectedFiles;
        const char* expectedId;
        bool favouritesLockedElsewhere = false;
        Link favouritesLink = Link::none;
        // "{kept}" stands for the path of the file kept beside the presets.
        const char* expectedCard = nullptr;
        std::vector<Rule> refusals = {};
        // The favourite afterwards, when it is not the preset's identifier.
        const char* expectedFavourite = nullptr;
        // The mix of the one file kept beside the presets, when one is.
        const char* keptMix = nullptr;
    };
    // Case-only renames are real renames; the same name, or a name made only of removed
    // characters, leaves the file untouched. Renaming onto Kick asks first. In the last two rows a
    // dot-file holding Kick's mix 20 stays beside the presets, and the card gives its path.
    const Case cases[] = {
        { "new name", "Deep Bass", -1, { "Drums/Deep Bass.xml", "Drums/Kick.xml" }, "user:Drums/Deep Bass" },
        { "the favourites held by another process: nothing moves", "Bass Two", -1, { "Drums/Bass.xml", "Drums/Kick.xml" },
          "user:Drums/Bass", true, Link::none, busyMessage },
        { "the favourites a link into another folder", "Deep Bass", -1, { "Drums/Deep Bass.xml", "Drums/Kick.xml" },
          "user:Drums/Deep Bass", false, Link::intoAnotherFolder },
        { "the favourites a relative link through a linked folder", "Deep Bass", -1, { "Drums/Deep Bass.xml", "Drums/Kick.xml" },
          "user:Drums/Deep Bass", false, Link::relativeThroughALinkedFolder },
        { "the favourites a link whose text starts with ~", "Deep Bass", -1, { "Drums/Deep Bass.xml", "Drums/Kick.xml" },
          "user:Drums/Deep Bass", false, Link::textStartingWithTilde },
        { "case only, a real rename here", "bass", -1, { "Drums/bass.xml", "Drums/Kick.xml" }, "user:Drums/bass" },
        { "same name", "Bass", -1, { "Drums/Bass.xml", "Drums/Kick.xml" }, "user:Drums/Bass" },
        { "only removed characters", "???", -1, { "Drums/Bass.xml", "Drums/Kick.xml" }, "user:Drums/Bass" },
        { "onto another, cancelled", "Kick", cancel, { "Drums/Bass.xml", "Drums/Kick.xml" }, "user:Drums/Bass" },
        { "onto another, confirmed", "Kick", confirm, { "Drums/Kick.xml" }, "user:Drums/Kick" },
        { "onto another, with hard links failing", "Kick", confirm, { "Drums/Kick.xml" }, "user:Drums/Kick", false, Link::none,
          nullptr, { hardLinks } },
        { "new name, the favourites not replaced: the move is undone", "Deep Bass", -1, { "Drums/Bass.xml", "Drums/Kick.xml" },
          "user:Drums/Bass", false, Link::none, notWrittenMessage, { favouritesReplace } },
        { "onto another, hard links failing and the favourites not replaced: both come back", "Kick", confirm,
          { "Drums/Bass.xml", "Drums/Kick.xml" }, "user:Drums/Bass", false, Link::none, notWrittenMessage, { hardLinks, favouritesReplace } },
        { "onto another, the replaced preset cannot be kept beside itself: nothing moves", "Kick", confirm,
          { "Drums/Bass.xml", "Drums/Kick.xml" }, "user:Drums/Bass", false, Link::none, nullptr, { hardLinks, copies, favouritesReplace } },
        { "onto another, the favourites not replaced and the move back refused", "Kick", confirm, { "Drums/Kick.xml" }, "user:Drums/Kick",
          false, Link::none,
          "The favorites file could not be written, and the preset could not get its old name back: it is now \"Kick\" and no longer a "
          "favorite. The preset it replaced is kept as {kept}.",
          { favouritesReplace, moveBack }, "user:Drums/Bass", "20.0" },
        { "onto another, the favourites not replaced and the replaced preset's return refused", "Kick", confirm, { "Drums/Bass.xml" },
          "user:Drums/Bass", false, Link::none,
          "The favorites file could not be written. \"Bass\" keeps its name, but the preset it was to replace could not be put back: "
          "it is kept as {kept}.",
          { favouritesReplace, replacedPresetsReturn }, nullptr, "20.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        const auto favouritesFile = f.files.favoritesFile();
        const auto pluginFolder = favouritesFile.getParentDirectory();
        const auto elsewhere = f.files.temporary.folder.getChildFile ("elsewhere");
        // Where the favourites bytes actually land, which differs from favouritesFile when that
        // file is a link.
        juce::File favouritesWritten = favouritesFile;
        // Where a link's text read as text, not as the kernel reads it, would lead.
        juce::File strayFile;
        // The plugin folder is created first so the link cases can place a link inside it.
        ASSERT_TRUE (pluginFolder.createDirectory().wasOk());
        switch (c.favouritesLink)
        {
            case Link::none: break;
            case Link::intoAnotherFolder:
                favouritesWritten = f.files.temporary.folder.getChildFile ("Synced/favorites.xml");
                PresetTestSupport::writeText (favouritesWritten, "<Favorites/>");
                ASSERT_TRUE (favouritesWritten.createSymbolicLink (favouritesFile, false));
                break;
            case Link::relativeThroughALinkedFolder:
            {
                const auto maker = pluginFolder.getParentDirectory();
                ASSERT_TRUE (PresetTestSupport::moveBehindALink (maker, elsewhere));
                favouritesWritten = elsewhere.getChildFile ("Synced/favorites.xml");
                strayFile = maker.getSiblingFile ("Synced/favorites.xml");
                PresetTestSupport::writeText (favouritesWritten, "<Favorites/>");
                ASSERT_EQ (::symlink ("../../Synced/favorites.xml", favouritesFile.getFullPathName().toRawUTF8()), 0);
                break;
            }
            case Link::textStartingWithTilde:
                // Not getChildFile, which reads the text as a home folder too.
                favouritesWritten = juce::File (pluginFolder.getFullPathName() + "/~Sync/favorites.xml");
                PresetTestSupport::writeText (favouritesWritten, "<Favorites/>");
                ASSERT_EQ (::symlink ("~Sync/favorites.xml", favouritesFile.getFullPathName().toRawUTF8()), 0);
                break;
        }
        f.writePreset ("Drums/Bass.xml", { { "mix", 40.0f } });
        f.writePreset ("Drums/Kick.xml", { { "mix", 20.0f } });
        PresetTestSupport::writeFavourites (*f.store, { "user:Drums/Bass" });
        // The favourites are read back through favouritesWritten, so this line checks that the
        // store wrote through the link.
        EXPECT_EQ (Ashmere::readFavoritesFile (favouritesWritten).ids, juce::StringArray ("user:Drums/Bass"));
        loadUser (f, "user:Drums/Bass");
        f.files.setInGesture ("mix", 12.0f);
        f.files.flushToState();
        TestSupport::runPendingMessages();
        ASSERT_TRUE (f.store->modified);

        // The lock and the refusals sit in optionals, so they apply only to the command. They are
        // released before the checks that read files or build a new store.
        std::optional<PresetTestSupport::FavouritesLockHeldElsewhere> lock;
        if (c.favouritesLockedElsewhere)
        {
            lock.emplace (favouritesFile);
            ASSERT_TRUE (lock->held);
        }
        std::optional<PresetTestSupport::RefusedFileCalls> refusals;
        if (! c.refusals.empty())
            refusals.emplace (c.refusals);

        f.header->handleMenuResult (Item::rename);
        ASSERT_NE (f.card(), nullptr);
        EXPECT_EQ (f.card()->getText ("name"), "Bass");
        f.answer (confirm, { { "name", c.entered } });
        if (c.overwriteAnswer >= 0)
        {
            ASSERT_NE (f.card(), nullptr);
            EXPECT_EQ (f.card()->message, "Overwrite \"" + juce::String (c.entered) + "\"?");
            f.answer (c.overwriteAnswer);
        }

        const auto drums = f.files.presetsFolder().getChildFile ("Drums");
        // The pattern ".*" matches names starting with a dot, which is where a kept or parked
        // preset waits.
        const auto kept = drums.findChildFiles (juce::File::findFiles, false, ".*");
        if (c.keptMix != nullptr)
        {
            ASSERT_EQ (kept.size(), 1);
            EXPECT_EQ (mixInFile (kept[0]), c.keptMix);
        }
        else
        {
            // kept[0] on an empty array gives an empty file, so the path is printed only when a
            // stray file exists.
            EXPECT_TRUE (kept.isEmpty()) << kept[0].getFullPathName();
        }
        if (c.expectedCard != nullptr)
        {
            ASSERT_NE (f.card(), nullptr);
            EXPECT_EQ (f.card()->message,
                       juce::String (c.expectedCard).replace ("{kept}", kept.isEmpty() ? juce::String() : kept[0].getFullPathName()));
            f.answer (confirm);
        }
        lock.reset();
        if (refusals)
        {
            // A rule that never matched would let the row pass without the failure it names.
            EXPECT_GE (refusals->refused, 1) << "no call was refused";
        }
        refusals.reset();

        // Where the row gives no separate favourite, the favourite is the preset's final id.
        const juce::StringArray expectedFavourite (c.expectedFavourite != nullptr ? c.expectedFavourite : c.expectedId);
        EXPECT_EQ (f.card(), nullptr);
        EXPECT_EQ (f.presetFiles(), c.expectedFiles);
        EXPECT_EQ (f.store->currentId, c.expectedId);
        EXPECT_EQ (f.files.processor.apvts.state.getProperty (Ashmere::presetIdProperty).toString(), c.expectedId);
        EXPECT_EQ (f.store->favorites, expectedFavourite);
        EXPECT_EQ (Ashmere::readFavoritesFile (favouritesWritten).ids, expectedFavourite);
        // A window opened afterwards shows the preset that is there as a favourite.
        EXPECT_EQ (f.files.makeStore()->favorites, expectedFavourite);
        // The favourites file stays a link after being written through, and stays a plain file
        // where it was one.
        EXPECT_EQ (favouritesFile.isSymbolicLink(), c.favouritesLink != Link::none);
        EXPECT_FALSE (strayFile.exists()) << "written where the link's text leads when read as text";
        // A rename moves the file without saving the live state, so the live 12 is still unsaved.
        EXPECT_TRUE (f.store->modified);
        // Each file holds the preset it held before, by its mix: the renamed one 40, the other 20.
        for (const auto& name : c.expectedFiles)
            EXPECT_EQ (mixInFile (f.files.presetsFolder().getChildFile (name)),
                       "user:" + name.upToLastOccurrenceOf (".", false, false) == c.expectedId ? "40.0" : "20.0") << name;
    }
}

// On a case-sensitive file system "Loud.XML" is listed as "Loud", and a new "Loud.xml" beside it
// would stay hidden behind it: a save or rename onto that name replaces the listed file.
TEST (PresetDialogs, SaveAsAndRenameOntoAListedNameReplaceThatPresetsOwnFile)
{
    struct Case
    {
        const char* name;
        int command;
        int overwriteAnswer;
        juce::StringArray expectedFiles;
        const char* expectedMixInLoud;
        const char* expectedId;
    };
    // Saving as Loud confirmed writes 12 into Loud.XML and keeps Bass.xml. Renaming confirmed
    // moves Bass's contents (20) onto Loud.XML, so Bass.xml is gone. Either command cancelled
    // changes nothing.
    const Case cases[] = {
        { "save as, confirmed", Item::saveAs, confirm, { "Bass.xml", "Loud.XML" }, "12.0", "user:Loud" },
        { "save as, cancelled", Item::saveAs, cancel, { "Bass.xml", "Loud.XML" }, "40.0", "user:Bass" },
        { "rename, confirmed", Item::rename, confirm, { "Loud.XML" }, "20.0", "user:Loud" },
        { "rename, cancelled", Item::rename, cancel, { "Bass.xml", "Loud.XML" }, "40.0", "user:Bass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        const auto loud = f.writePreset ("Loud.XML", { { "mix", 40.0f } });
        f.writePreset ("Bass.xml", { { "mix", 20.0f } });
        loadUser (f, "user:Bass");
        f.files.setInGesture ("mix", 12.0f);
        f.files.flushToState();

        f.header->handleMenuResult (c.command);
        // "Loud" matches the listed name whatever the case of its extension, so the overwrite card
        // comes up rather than a second Loud.xml being created.
        f.answer (confirm, { { "name", "Loud" } });
        ASSERT_NE (f.card(), nullptr);
        EXPECT_EQ (f.card()->title, "Overwrite User Preset");
        EXPECT_EQ (f.card()->message, "Overwrite \"Loud\"?");
        f.answer (c.overwriteAnswer);

        EXPECT_EQ (f.card(), nullptr);
        EXPECT_EQ (f.presetFiles(), c.expectedFiles);
        EXPECT_EQ (mixInFile (loud), c.expectedMixInLoud);
        EXPECT_EQ (f.store->currentId, c.expectedId);
        // Loads the last item of the flat list, which the test expects to be Loud. The live mix
        // must then equal the value stored in Loud.XML.
        f.header->handleMenuResult (Item::firstPreset + (int) f.store->flatList.size() - 1);
        EXPECT_EQ (f.store->currentId, "user:Loud");
        EXPECT_FLOAT_EQ (f.files.value ("mix"), std::stof (c.expectedMixInLoud));
    }
}

TEST (PresetDialogs, DeleteLoadsTheNeighbourOrElseDefault)
{
    using Call = Ashmere::FileCalls::Call;
    using Rule = PresetTestSupport::RefusedFileCalls::Rule;
    // moves refuses every rename onto A.xml, and puttingBack refuses a parked file's rename back
    // onto A.xml.
    const Rule favouritesReplace { Call::rename, ".tmp", "/favorites.xml" };
    const Rule moves { Call::rename, "/A.xml" };
    const Rule hardLinks { Call::link };
    const Rule puttingBack { Call::rename, ".parked", "/A.xml" };

    struct Case
    {
        const char* name;
        juce::StringArray presets;
        const char* deleted;
        const char* unreadable;
        const char* expectedId;
        bool favouritesLockedElsewhere = false;
        std::vector<Rule> refusals = {};
        // "{kept}" stands for the path of the file kept beside the presets.
        const char* expectedCard = nullptr;
        // The preset is still where it was, and still a favourite.
        bool kept = false;
        // The preset's bytes wait beside it under another name.
        bool keptBeside = false;
    };
    // Deleting A loads the next preset, the last factory preset if A was the only user preset, and
    // Default if the neighbour cannot be read. A held lock or a refused favourites write leaves A
    // in place; if A also cannot be put back, it waits beside its old place as a dot-file.
    const Case cases[] = {
        { "the next one", { "A.xml", "B.xml" }, "user:A", nullptr, "user:B" },
        { "the favourites held by another process: nothing is deleted", { "A.xml", "B.xml" }, "user:A", nullptr, "user:A", true, {},
          busyMessage, true },
        { "the only user preset loads the last factory preset", { "A.xml" }, "user:A", nullptr, "factory:Init" },
        { "an unreadable neighbour ends on Default", { "A.xml", "B.xml" }, "user:A", "B.xml", "" },
        { "the favourites not replaced: the preset comes back", { "A.xml", "B.xml" }, "user:A", nullptr, "user:A", false,
          { favouritesReplace }, notWrittenMessage, true },
        { "the preset cannot wait beside itself: nothing is deleted", { "A.xml", "B.xml" }, "user:A", nullptr, "user:A", false,
          { moves, hardLinks, favouritesReplace }, nullptr, true },
        { "the favourites not replaced and the preset's return refused: it waits beside its old place", { "A.xml", "B.xml" }, "user:A",
          nullptr, "user:B", false, { favouritesReplace, puttingBack },
          "The favorites file could not be written, and \"A\" could not be put back: it is kept as {kept}.", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        for (const auto& preset : c.presets)
            f.writePreset (preset, { { "mix", 40.0f } });
        // The favourites start with the deleted preset and factory:Init, so the lists afterwards
        // show whether the deleted id was dropped.
        PresetTestSupport::writeFavourites (*f.store, { c.deleted, "factory:Init" });
        loadUser (f, c.deleted);
        // The neighbour is made unreadable after A is loaded, so only the load that follows the
        // delete fails.
        if (c.unreadable != nullptr)
            PresetTestSupport::writeText (f.files.presetsFolder().getChildFile (c.unreadable), "not a preset");

        std::optional<PresetTestSupport::FavouritesLockHeldElsewhere> lock;
        if (c.favouritesLockedElsewhere)
        {
            lock.emplace (f.files.favoritesFile());
            ASSERT_TRUE (lock->held);
        }
        std::optional<PresetTestSupport::RefusedFileCalls> refusals;
        if (! c.refusals.empty())
            refusals.emplace (c.refusals);

        f.header->handleMenuResult (Item::remove);
        ASSERT_NE (f.card(), nullptr);
        EXPECT_EQ (f.card()->title, "Delete User Preset");
        EXPECT_EQ (f.card()->message, "Delete \"A\"? This cannot be undone.");
        f.answer (confirm);

        // A dot-file at the top of the presets folder is where the deleted preset's bytes wait.
        const auto keptBeside = f.files.presetsFolder().findChildFiles (juce::File::findFiles, false, ".*");
        if (c.keptBeside)
        {
            ASSERT_EQ (keptBeside.size(), 1);
            EXPECT_EQ (mixInFile (keptBeside[0]), "40.0");
        }
        else
        {
            EXPECT_TRUE (keptBeside.isEmpty()) << keptBeside[0].getFullPathName();
        }
        if (c.expectedCard != nullptr)
        {
            ASSERT_NE (f.card(), nullptr);
            EXPECT_EQ (f.card()->message,
                       juce::String (c.expectedCard).replace ("{kept}", keptBeside.isEmpty() ? juce::String() : keptBeside[0].getFullPathName()));
            f.answer (confirm);
        }
        lock.reset();
        if (refusals)
        {
            EXPECT_GE (refusals->refused, 1) << "no call was refused";
        }
        refusals.reset();

        // Favourites that could not be written keep the preset, also where its bytes could not be put back.
        const auto expectedFavourites = c.kept || c.keptBeside ? juce::StringArray (c.deleted, "factory:Init") : juce::StringArray ("factory:Init");
        EXPECT_EQ (f.card(), nullptr);
        EXPECT_EQ (f.files.presetsFolder().getChildFile ("A.xml").existsAsFile(), c.kept);
        EXPECT_EQ (f.store->currentId, c.expectedId);
        EXPECT_EQ (f.store->favorites, expectedFavourites);
        EXPECT_EQ (Ashmere::readFavoritesFile (f.files.favoritesFile()).ids, expectedFavourites);
        EXPECT_EQ (f.files.makeStore()->favorites, expectedFavourites);
        // Nothing waits beside the favourites.
        EXPECT_TRUE (f.files.favoritesFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").isEmpty());
    }
}

TEST (PresetDialogs, AnswersForAPresetNoLongerCurrentDoNothing)
{
    struct Case
    {
        const char* name;
        int command;
        std::function<void (Fixture&)> meanwhile;
    };
    // Each row changes the current preset between showing the card and answering it. In the A/B
    // and replaced-state rows Kick becomes current, so an answer acted on for the new current
    // preset would rename or delete Kick.
    const Case cases[] = {
        { "rename after a load", Item::rename, [] (Fixture& f) { f.store->loadPreset ("factory:Init"); } },
        { "delete after a load", Item::remove, [] (Fixture& f) { f.store->loadPreset ("factory:Init"); } },
        { "rename after an A/B switch", Item::rename, [] (Fixture& f) { f.header->bButton.triggerClick(); f.store->loadPreset ("user:Kick"); } },
        { "delete after a replaced state", Item::remove,
          [] (Fixture& f)
          {
              auto state = f.files.processor.apvts.copyState();
              state.setProperty (Ashmere::presetIdProperty, "user:Kick", nullptr);
              f.files.processor.apvts.replaceState (state);
          } },
        { "delete after the file went away", Item::remove,
          [] (Fixture& f) { f.files.presetsFolder().getChildFile ("Bass.xml").moveFileTo (f.files.presetsFolder().getChildFile ("Gone.txt")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.writePreset ("Bass.xml");
        f.writePreset ("Kick.xml");
        loadUser (f, "user:Bass");

        f.header->handleMenuResult (c.command);
        ASSERT_NE (f.card(), nullptr);
        c.meanwhile (f);
        TestSupport::runPendingMessages();
        // The same confirm and name go to the rename and the delete card alike.
        f.answer (confirm, { { "name", "Renamed" } });

        EXPECT_TRUE (f.files.presetsFolder().getChildFile ("Kick.xml").existsAsFile());
        EXPECT_FALSE (f.files.presetsFolder().getChildFile ("Renamed.xml").exists());
        // This row moved Bass.xml away itself, so its absence is expected.
        if (juce::String (c.name) != "delete after the file went away")
        {
            EXPECT_TRUE (f.files.presetsFolder().getChildFile ("Bass.xml").existsAsFile());
        }
    }
}

TEST (PresetDialogs, ACardAnsweredAfterTheHeaderIsGoneDoesNothing)
{
    // The click on "Delete" is queued (as a host queues it) and arrives after the header went, or,
    // for comparison, while it is still there.
    struct Case
    {
        bool headerGone;
        bool expectDeleted;
    };
    const Case cases[] = { { false, true }, { true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.headerGone ? "header gone" : "header still there");
        Fixture f;
        f.writePreset ("Bass.xml");
        f.writePreset ("Kick.xml");
        loadUser (f, "user:Bass");
        f.header->handleMenuResult (Item::remove);
        ASSERT_NE (f.card(), nullptr);
        const juce::Component::SafePointer<Ashmere::ModalPanel> card (f.card());
        // Confirms that button 0 is Delete before clicking it.
        ASSERT_EQ (card->buttons[0]->getButtonText(), "Delete");
        card->buttons[0]->triggerClick();

        if (c.headerGone)
        {
            // Removing and destroying the header deletes its card at once, before the queued click
            // is handled.
            f.window.removeChildComponent (f.header.get());
            f.header.reset();
            EXPECT_EQ (card, nullptr) << "the card goes with the header";
        }
        // Handles the queued click: it deletes Bass and loads Kick only while the header still
        // exists.
        TestSupport::runPendingMessages();

        EXPECT_EQ (card, nullptr);
        EXPECT_NE (f.files.presetsFolder().getChildFile ("Bass.xml").existsAsFile(), c.expectDeleted);
        EXPECT_EQ (f.store->currentId, c.expectDeleted ? "user:Kick" : "user:Bass");
        EXPECT_EQ (f.window.getNumChildComponents(), c.headerGone ? 0 : 1);
    }
}
