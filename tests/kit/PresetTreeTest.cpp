/*
 * Tests how the preset store turns the presets folder, the favourites file and its factory presets
 * into a node tree and a flat list, how sibling nodes are sorted, and when the legacy folder is
 * copied in. Each test makes a StoreFixture, writes files below its temporary folder, and builds a
 * store with makeStore. It then checks flatList, the root nodes and the folder listing. Calling
 * scanUserPresets and rebuildFlatList afterwards shows what the store re-reads from disk and how
 * it places the current index again.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
// A minimal valid preset, written wherever only the presence of a preset file matters.
const juce::String presetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"mix\" value=\"50\"/></PARAMETERS>\n";

void makeLink (const juce::File& target, const juce::File& link)
{
    // ASSERT_EQ in a void helper returns from the helper only, so a failed link does not stop the
    // calling test.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}
} // namespace

TEST (PresetTree, FlatListFollowsFolderTree)
{
    StoreFixture fixture;
    const auto presets = fixture.presetsFolder();
    // Deep nesting, a dot inside a name, upper-case extensions, a folder and a file that differ
    // only past their first letters, and Pad.xml beside Pad.XML, which must end as a single
    // identifier.
    for (const auto* path : { "a/b/c/d/e/x.xml", "a/b/c/d/e/f/y.xml", "Song.Live.xml", "Loud.XML", "beta.xml",
                              "Alpha/in.xml", "alpha2.xml", "Zed/z.xml", "Pad.xml", "Pad.XML" })
        writeText (presets.getChildFile (path), presetText);
    // Files without the preset extension, and folders holding no presets, must not appear: the
    // eight root children below count only the folders a, Alpha and Zed and five preset files.
    writeText (presets.getChildFile ("notes.txt"), "not a preset");
    writeText (presets.getChildFile ("Notes Only/readme.txt"), "not a preset");
    presets.getChildFile ("Empty/Inner/Innermost").createDirectory();

    const auto outside = fixture.temporary.folder.getChildFile ("outside");
    writeText (outside.getChildFile ("real.xml"), presetText);
    writeText (outside.getChildFile ("dir/p.xml"), presetText);
    // Neither the linked file nor the linked folder's p.xml is in the expected list, so links
    // inside the presets folder are not followed.
    makeLink (outside.getChildFile ("real.xml"), presets.getChildFile ("Linked.xml"));
    makeLink (outside.getChildFile ("dir"), presets.getChildFile ("LinkedDir"));

    // Besides user:beta, the file names a user folder and a factory folder, which must mark those
    // folder nodes. It also holds an empty id, which equals the Default entry's id but must not
    // mark it.
    writeText (fixture.favoritesFile(),
               "<Favorites><Favorite id=\"user:Alpha\"/><Favorite id=\"\"/><Favorite id=\"factory:Pumping\"/>"
               "<Favorite id=\"user:beta\"/></Favorites>");

    auto store = fixture.makeStore();

    struct Entry { const char* id; const char* name; bool favourite; };
    // Expected order: Default, then factory presets with folders first, then user presets
    // depth-first with folders before files, ignoring case; names drop the extension.
    const Entry expected[] = {
        { "", "Default", false },
        { "factory:Movement/Drift", "Drift", false },
        { "factory:Pumping/Classic", "Classic", false },
        { "factory:Pumping/Slow", "Slow", false },
        { "factory:Init", "Init", false },
        { "user:a/b/c/d/e/x", "x", false },
        { "user:Alpha/in", "in", false },
        { "user:Zed/z", "z", false },
        { "user:alpha2", "alpha2", false },
        { "user:beta", "beta", true },
        { "user:Loud", "Loud", false },
        { "user:Pad", "Pad", false },
        { "user:Song.Live", "Song.Live", false },
    };

    ASSERT_EQ (store->flatList.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (store->flatList[i]->id, expected[i].id);
        EXPECT_EQ (store->flatList[i]->name, expected[i].name);
        EXPECT_EQ (store->flatList[i]->isFavourite, expected[i].favourite);
    }

    // One node per identifier, always the same file of the two.
    EXPECT_EQ (store->flatList[11]->file.getFileName(), "Pad.XML");

    // Folder marks: a favourite folder is marked, the Default entry never is.
    ASSERT_EQ (store->userRoot.children.size(), 8u);
    EXPECT_EQ (store->userRoot.children[0].name, "a");
    EXPECT_EQ (store->userRoot.children[1].name, "Alpha");
    EXPECT_TRUE (store->userRoot.children[1].isFavourite);
    EXPECT_TRUE (store->factoryRoot.children[1].isFavourite);
    EXPECT_FALSE (store->defaultNode.isFavourite);

    // Only folders that hold presets at some depth are listed, each parent before its children;
    // Empty, Notes Only and LinkedDir are left out.
    EXPECT_EQ (store->getUserSubFolders().joinIntoString (","), "a,a/b,a/b/c,a/b/c/d,a/b/c/d/e,Alpha,Zed");

    store->currentId = "factory:Pumping/Slow";
    store->rebuildFlatList();
    // Default 0, Drift 1, Classic 2, so Pumping/Slow is at 3.
    EXPECT_EQ (store->currentIndex, 3);
    store->currentId = "user:Nowhere";
    store->rebuildFlatList();
    // An identifier with no node falls back to index 0, the Default entry.
    EXPECT_EQ (store->currentIndex, 0);
}

TEST (PresetTree, ChildrenSortFoldersFirstIgnoringCase)
{
    Ashmere::PresetNode root;
    for (const auto& [name, folder] : { std::pair { "beta", false }, { "Alpha", true }, { "alpha2", false }, { "Zed", true },
                                        { "Gate Stutter 8", false }, { "Gate Stutter 16", false } })
    {
        Ashmere::PresetNode child;
        child.name = name;
        child.isFolder = folder;
        root.children.push_back (child);
    }
    Ashmere::sortPresetChildren (root);

    juce::StringArray names;
    for (const auto& child : root.children)
        names.add (child.name);
    // Digits compare as characters, not as numbers, so "16" sorts before "8".
    EXPECT_EQ (names.joinIntoString (","), "Alpha,Zed,alpha2,beta,Gate Stutter 16,Gate Stutter 8");
}

// Only top-level legacy files with the preset extension, in either case, are copied, and only when
// the presets folder has to be created.
TEST (PresetTree, LegacyFolderIsCopiedWheneverPresetsFolderIsCreated)
{
    StoreFixture fixture;
    const auto legacy = fixture.legacyFolder();
    writeText (legacy.getChildFile ("A.xml"), presetText);
    writeText (legacy.getChildFile ("B.XML"), presetText);
    writeText (legacy.getChildFile ("notes.txt"), "text");
    writeText (legacy.getChildFile ("Old/Deep.xml"), presetText);

    const auto listing = [&fixture]
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (fixture.presetsFolder(), true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (fixture.presetsFolder()));
        // Case-sensitive sort, so the joined listing has a fixed order to compare against.
        names.sort (false);
        return names.joinIntoString (",");
    };

    auto store = fixture.makeStore();
    EXPECT_EQ (listing(), "A.xml,B.XML");

    writeText (legacy.getChildFile ("C.xml"), presetText);
    store->scanUserPresets();
    // C.xml is not copied: the presets folder already exists, so the scan does not copy again.
    EXPECT_EQ (listing(), "A.xml,B.XML");

    fixture.presetsFolder().deleteRecursively();
    store->scanUserPresets();
    store->rebuildFlatList();
    // Deleting the presets folder makes the next scan create it, and the copy then picks up C.xml.
    EXPECT_EQ (listing(), "A.xml,B.XML,C.xml");
    EXPECT_EQ (store->flatList.back()->id, "user:C");
}
