/*
 * Drives the editor through its preset box the way a user would, with synthesised mouse presses
 * and key presses on the popup menus and the save card. It then checks the store, the header label
 * and the preset file that was written. A second test swaps the desktop clipboard reader for its
 * own scope and sends the paste result straight to the header, then checks which link snapshot
 * values reach the processor state.
 */
#include "EditorTestFixture.h"

#include "kit/PresetMenu.h"
#include "support/MessageLoop.h"
#include "support/MousePress.h"

#include <gtest/gtest.h>

using TestSupport::pressAt;

namespace
{
// The popup menus open inside the editor, each as its newest child.
juce::Component* newestChild (juce::Component& parent)
{
    // Returns null for a parent with no children, so an empty editor gives a null pointer rather
    // than an out-of-range index.
    const auto count = parent.getNumChildComponents();
    return count > 0 ? parent.getChildComponent (count - 1) : nullptr;
}

void press (juce::Component& target, int keyCode, int times = 1)
{
    // Each press goes straight to keyPressed on the target, so focus and key routing play no part;
    // a count of zero or less sends nothing.
    for (int i = 0; i < times; ++i)
        target.keyPressed (juce::KeyPress (keyCode));
}
} // namespace

// The window as a host shows it: a click on the preset box, the keys a user presses in the menu
// and on the save card, and the file that ends up in the presets folder.
TEST (PresetMenuEndToEnd, LoadAFactoryPresetFromTheMenuAndSaveItAsAUserPreset)
{
    editortest::EditorFixture f;
    auto& editor = f.open();
    auto& header = editor.headerBar;
    // Counted before the click so the check below can see the one child the menu adds.
    const auto childrenBefore = editor.getNumChildComponents();

    // Default is current and there are no user presets: the enabled items run Copy, Paste,
    // Save as..., Default, then the factory categories in name order.
    header.mouseDown (pressAt (header, header.presetArea.getCentre()));
    ASSERT_TRUE (header.menuOpen);
    auto* menu = newestChild (editor);
    ASSERT_EQ (editor.getNumChildComponents(), childrenBefore + 1);
    // Five downs from the top pass Copy, Paste, Save as... and Default and land on the first
    // category, whose submenu the right key opens.
    press (*menu, juce::KeyPress::downKey, 5);
    press (*menu, juce::KeyPress::rightKey);
    auto* categoryMenu = newestChild (editor);
    ASSERT_NE (categoryMenu, menu);
    // Return picks the first item in that category; the load is posted, so pending messages run
    // before the store is read.
    press (*categoryMenu, juce::KeyPress::returnKey);
    TestSupport::runPendingMessages();

    const auto& store = editor.presetStore;
    ASSERT_FALSE (header.menuOpen);
    ASSERT_GT (store.flatList.size(), 1u);
    // Index 0 of the flat list is Default, so index 1 is the first factory preset, which by name
    // order is in the Movement category.
    const auto factoryId = store.flatList[1]->id;
    EXPECT_TRUE (factoryId.startsWith ("factory:Movement/")) << factoryId;
    EXPECT_EQ (store.currentId, factoryId);

    header.mouseDown (pressAt (header, header.presetArea.getCentre()));
    menu = newestChild (editor);
    // Three downs land on Save as..., which opens the save card once messages run.
    press (*menu, juce::KeyPress::downKey, 3);
    press (*menu, juce::KeyPress::returnKey);
    TestSupport::runPendingMessages();

    auto* card = header.dialogOwner.current.get();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->title, "Save User Preset");
    auto* nameField = card->fields.front().editor.get();
    ASSERT_NE (nameField, nullptr);
    // Selecting everything first makes the typed text replace any suggested name.
    nameField->selectAll();
    nameField->insertTextAtCaret ("My Sweep");
    press (*nameField, juce::KeyPress::returnKey);
    TestSupport::runPendingMessages();

    // User presets are written under the fixture's home .config, in a company and product folder,
    // with the typed name as the file name.
    const auto file = f.home.folder.getChildFile (".config/Varnholt Audio/Ravquin/Presets/My Sweep.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetId"), "user:My Sweep");
    EXPECT_EQ (store.currentId, "user:My Sweep");
    EXPECT_EQ (header.presetLabel.getText(), "MY SWEEP");
    EXPECT_EQ (header.dialogOwner.current, nullptr);
}

TEST (PresetMenuEndToEnd, PastedLinkSnapshotsAreCheckedAsALoadedPresetsAre)
{
    struct ClipboardText
    {
        // Copies the whole desktop hook set on entry and restores it in the destructor, so the
        // fake reader cannot reach later tests.
        explicit ClipboardText (juce::String text) : saved (Ashmere::PresetMenuDesktop::get())
        {
            Ashmere::PresetMenuDesktop::get().readClipboard = [text] { return text; };
        }
        ~ClipboardText() { Ashmere::PresetMenuDesktop::get() = saved; }
        Ashmere::PresetMenuDesktop saved;
    };

    editortest::EditorFixture f;
    auto& editor = f.open();
    // Only mid's depth should survive: low is not a band the snapshots keep, bogus is not a band
    // parameter, and nan is not finite.
    const ClipboardText clipboard (R"(<PARAMETERS><PARAM id="link_low_mid" value="1"/>)"
                                   R"(<linkSnapshots><mid depth="0.25" bogus="0.5" curve="nan"/><low depth="0.5"/></linkSnapshots>)"
                                   R"(</PARAMETERS>)");

    editor.headerBar.handleMenuResult (Ashmere::PresetMenuItem::paste);
    TestSupport::runPendingMessages();

    const auto snapshots = f.processor.apvts.state.getChildWithName ("linkSnapshots");
    EXPECT_TRUE (snapshots.isEquivalentTo (juce::ValueTree::fromXml (R"(<linkSnapshots><mid depth="0.25"/></linkSnapshots>)")))
        << snapshots.toXmlString();
    EXPECT_EQ (editor.headerBar.dialogOwner.current, nullptr);
    // A paste leaves no preset current, so the label shows Default with the modified star.
    EXPECT_EQ (editor.presetStore.currentId, "");
    EXPECT_EQ (editor.headerBar.presetLabel.getText(), "DEFAULT*");
}
