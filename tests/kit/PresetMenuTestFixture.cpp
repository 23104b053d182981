/*
 * Builds a header bar over the real processor's store and A/B slots inside a test window, with the
 * preset-menu desktop's clipboard and folder-reveal hooks pointed at the fixture's own members so
 * that tests can read what was copied or revealed. The helpers write preset XML, rescan the store,
 * answer the header's open card and render the preset menu as indented text lines. The destructor
 * tears everything down, runs pending messages, and only then puts back the desktop it saved.
 */
#include "PresetMenuTestFixture.h"

#include "support/MessageLoop.h"

namespace PresetMenuTest
{
namespace
{
// Walks the menu depth first and adds one line per item. Submenu items are indented two more
// spaces below their " >" line. For example, an enabled, ticked item 5 "Kick" one level down gives
// "  5 Kick [x]".
void addMenuLines (const juce::PopupMenu& menu, const juce::String& indent, juce::StringArray& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.isSectionHeader)
            lines.add (indent + "[" + item.text + "]");
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + item.text + " >");
            addMenuLines (*item.subMenu, indent + "  ", lines);
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text
                       + (item.isEnabled ? "" : " (off)") + (item.isTicked ? " [x]" : ""));
    }
}
} // namespace

Fixture::Fixture()
    : savedDesktop (Ashmere::PresetMenuDesktop::get())
{
    auto& desktop = Ashmere::PresetMenuDesktop::get();
    // These lambdas capture this, so the saved desktop must be restored before the fixture is
    // gone; the destructor does that last.
    desktop.readClipboard = [this] { return clipboard; };
    desktop.writeClipboard = [this] (const juce::String& text) { clipboard = text; };
    desktop.revealFolder = [this] (const juce::File& folder) { revealed = folder; };

    files.presetsFolder().createDirectory();
    store = files.makeStore();
    ab = std::make_unique<Ashmere::ABCompare> (files.processor.apvts);
    // The header takes the store and A/B slots by reference, so both are built before it and must
    // outlive it.
    header = std::make_unique<Ashmere::HeaderBar> (files.processor.apvts, *store, *ab, "Product", "global_bypass",
                                                   "Brand", "", "Tail");
    window.setSize (900, 560);
    window.addAndMakeVisible (*header);
    header->setBounds (0, 0, 900, 48);
}

Fixture::~Fixture()
{
    // The header goes first because it refers to the A/B slots and the store. Pending messages
    // then run while the fixture's hooks are still installed.
    window.removeChildComponent (header.get());
    header.reset();
    ab.reset();
    store.reset();
    TestSupport::runPendingMessages();
    Ashmere::PresetMenuDesktop::get() = savedDesktop;
}

// Each pair becomes a PARAM child with "id" and "value" attributes. An empty list writes a bare
// PARAMETERS root, and writeText creates any missing parent folders.
juce::File Fixture::writePreset (const juce::String& relativePath, std::initializer_list<std::pair<const char*, float>> values)
{
    juce::XmlElement root ("PARAMETERS");
    for (const auto& [id, value] : values)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    const auto file = files.presetsFolder().getChildFile (relativePath);
    PresetTestSupport::writeText (file, root.toString());
    return file;
}

void Fixture::rescan()
{
    store->scanUserPresets();
    store->rebuildFlatList();
}

// Does nothing when no card is open. Keys that match no field with an editor are skipped, and text
// is set without a change message. Pending messages run so that the card's result handling has
// finished on return.
void Fixture::answer (int result, std::initializer_list<std::pair<const char*, const char*>> texts)
{
    auto* open = card();
    if (open == nullptr)
        return;

    for (const auto& [key, text] : texts)
        for (auto& field : open->fields)
            if (field.key == key && field.editor != nullptr)
                field.editor->setText (text, false);

    open->finish (result);
    TestSupport::runPendingMessages();
}

// Null when no card is open, when it has no "folder" field, or when that field's extra component
// is not a ComboBox.
juce::ComboBox* Fixture::folderList() const
{
    if (auto* open = card())
        for (auto& field : open->fields)
            if (field.key == "folder")
                return dynamic_cast<juce::ComboBox*> (field.extra.get());
    return nullptr;
}

juce::StringArray Fixture::presetFiles() const
{
    juce::StringArray names;
    const auto root = files.presetsFolder();
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
        if (entry.getFile().hasFileExtension ("xml"))
            names.add (entry.getFile().getRelativePathFrom (root));
    // The argument is ignoreCase, so the order does not depend on letter case.
    names.sort (true);
    return names;
}

// Builds a fresh menu from the store on each call; an empty menu gives an empty string.
juce::String Fixture::menuLines() const
{
    juce::StringArray lines;
    addMenuLines (Ashmere::makePresetMenu (*store), {}, lines);
    return lines.joinIntoString ("\n");
}
} // namespace PresetMenuTest
