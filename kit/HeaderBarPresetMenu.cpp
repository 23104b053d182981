/*
 * Builds the preset pop-up menu and carries out its commands. showPresetMenu refreshes the store
 * from disk, builds the menu with makePresetMenu and shows it asynchronously. Its result goes to
 * handleMenuResult, which loads a preset for any id from firstPreset up, using firstPreset + flat
 * list index, and otherwise dispatches a command. The commands are clipboard copy and paste, save,
 * the dialogs, the favourite toggle, revealing the folder and a rescan. Clipboard and folder
 * access go through the static PresetMenuDesktop, and favourites failures are reported through
 * reportFavoritesChange.
 */
#include "kit/HeaderBar.h"

#include "kit/BoundedXmlText.h"
#include "kit/PresetMenu.h"
#include "kit/SafeXmlReader.h"

#include <unordered_map>
#include <unordered_set>

namespace Ashmere
{
namespace
{
// Put before the names of favourite presets inside the folder sub-menus.
const juce::String favouriteStar = juce::String::charToString ((juce::juce_wchar) 0x2605) + " ";

constexpr const char* pasteTitle = "Paste Preset";

void copyPreset (HeaderBar& header)
{
    const auto state = header.apvts.copyState();
    if (! state.isValid())
        return;

    const auto xml = state.createXml();
    if (xml == nullptr)
        return;

    // JUCE's default text indents every level and every wrapped attribute, so a state that nests
    // deeply, or has long tags with many attributes, can grow many times over. Where that would be
    // more than a paste reads, the copy is the same element on one line, as a host state is
    // written; the plug-in takes no state whose single line is longer than that.
    auto text = writeXmlWithin (*xml, {}, maxUntrustedXmlBytes);
    if (! text.fits)
        text = writeXmlWithin (*xml, juce::XmlElement::TextFormat().singleLine(), maxUntrustedXmlBytes);
    // If even the single-line text exceeds the limit, the clipboard is left as it was and no
    // message is shown.
    if (text.fits)
        PresetMenuDesktop::get().writeClipboard (text.text);
}

void pastePreset (HeaderBar& header)
{
    auto& store = header.presetStore;

    const auto text = PresetMenuDesktop::get().readClipboard();
    if (text.isEmpty())
    {
        header.showMessageDialog (pasteTitle, "The clipboard is empty.");
        return;
    }

    // Clipboard text is outside input: no DTD, no entities, bounded depth.
    const auto xml = parseUntrustedXml (text);
    if (xml == nullptr)
    {
        header.showMessageDialog (pasteTitle, "The clipboard does not contain a preset.");
        return;
    }

    // The root tag must equal the plug-in's state type, ignoring case.
    if (! xml->getTagName().equalsIgnoreCase (header.apvts.state.getType().toString()))
    {
        header.showMessageDialog (pasteTitle, "That preset is for a different plugin.");
        return;
    }

    if (PresetStore::isNewerPresetFormat (*xml))
    {
        header.showMessageDialog (pasteTitle, "That preset was saved by a newer version of this plugin.");
        return;
    }

    // A link switched on by the paste writes the state tree mid-paste, and the store then absorbs
    // the pasted values of untouched parameters into its snapshot; compare with the one before.
    const auto before = store.snapshot;
    store.applyPresetXml (*xml);

    const auto& parameters = header.apvts.processor.getParameters();
    // Done only when the old snapshot, the touched flags and the parameter list all have the same
    // count. The old snapshot is then restored, and each parameter whose value now differs from it
    // is marked touched.
    if (before.size() == (size_t) parameters.size() && store.touched.size() == before.size())
    {
        store.snapshot = before;
        for (size_t i = 0; i < before.size(); ++i)
            if (PresetStore::normalisedValuesDiffer (parameters[(int) i]->getValue(), before[i]))
                store.touched[i].store (true);
    }

    // The changed marker is recomputed from the new touched flags before listeners are told.
    store.modified = store.evaluateChangedMarker();
    if (store.onChange)
        store.onChange();
}

// Overwrites the current preset's own file, whatever its name would become when cleaned again.
void saveCurrentPreset (PresetStore& store)
{
    if (! store.isCurrentUserPreset())
        return;

    if (const auto* entry = findCurrentEntry (store))
        store.saveCurrentToFile (entry->file, entry->id, entry->name);
}

void toggleFavourite (HeaderBar& header)
{
    auto& store = header.presetStore;
    const auto id = store.currentId;
    if (id.isEmpty())
        return;

    // What the menu offered, made to the list as it is on disk now.
    const bool adding = ! store.favorites.contains (id);
    const auto outcome = store.changeFavorites ([&id, adding] (juce::StringArray& ids)
    {
        // Returns false when the list on disk is already in the wanted state, so nothing is
        // written.
        if (adding == ids.contains (id))
            return false;
        if (adding)
            ids.add (id);
        else
            ids.removeString (id);
        return true;
    });

    // The list is rebuilt and listeners are notified whatever the outcome; any failure is reported
    // afterwards.
    store.rebuildFlatList();
    if (store.onChange)
        store.onChange();
    reportFavoritesChange (header, outcome);
}

void rescan (PresetStore& store)
{
    // Unlike the refresh after a rename or delete, this also reloads the favourites.
    store.scanUserPresets();
    store.reloadFavorites();
    store.rebuildFlatList();
    if (store.onChange)
        store.onChange();
}

using FlatListIndex = std::unordered_map<const PresetNode*, int>;

// Maps each flat list node to its position, so menu ids are found without a search for every node.
FlatListIndex indexFlatList (const PresetStore& store)
{
    FlatListIndex index;
    index.reserve (store.flatList.size());
    for (size_t i = 0; i < store.flatList.size(); ++i)
        index.emplace (store.flatList[i], (int) i);
    return index;
}

void addNodesWithIndex (juce::PopupMenu& menu, const PresetStore& store, const PresetNode& node, const FlatListIndex& flatIndex)
{
    for (const auto& child : node.children)
    {
        // Each folder becomes a sub-menu filled by recursion, so nested folders nest in the menu
        // too.
        if (child.isFolder)
        {
            juce::PopupMenu subMenu;
            addNodesWithIndex (subMenu, store, child, flatIndex);
            menu.addSubMenu (child.name, subMenu);
            continue;
        }

        // A node missing from the flat list gets the item one past its end, which loads nothing.
        const auto found = flatIndex.find (&child);
        const auto index = found != flatIndex.end() ? found->second : (int) store.flatList.size();
        menu.addItem (PresetMenuItem::firstPreset + index, child.isFavourite ? favouriteStar + child.name : child.name,
                      true, child.id == store.currentId);
    }
}
} // namespace

//==============================================================================
PresetMenuDesktop& PresetMenuDesktop::get()
{
    // Built once on the first call. It reads and writes the text of JUCE's SystemClipboard and
    // reveals folders with File::revealToUser.
    static PresetMenuDesktop desktop {
        [] { return juce::SystemClipboard::getTextFromClipboard(); },
        [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); },
        [] (const juce::File& folder) { folder.revealToUser(); }
    };
    return desktop;
}

void reportFavoritesChange (HeaderBar& header, FavoritesChange outcome)
{
    // Only full, busy and notWritten produce a dialog; written and unchanged stay silent.
    const auto message = [outcome]() -> juce::String
    {
        switch (outcome)
        {
            case FavoritesChange::full:       return "The favorites list is full. Remove a favorite before adding another.";
            case FavoritesChange::busy:       return "Another window is changing the favorites. Try again in a moment.";
            case FavoritesChange::notWritten: return "The favorites file could not be written. Nothing was changed.";
            case FavoritesChange::written:
            case FavoritesChange::unchanged:  break;
        }
        return {};
    }();

    if (message.isNotEmpty())
        header.showMessageDialog ("Favorites", message);
}

// Searches the flat list in order and returns null when no entry carries the current id.
const PresetNode* findCurrentEntry (const PresetStore& store)
{
    for (const auto* node : store.flatList)
        if (node->id == store.currentId)
            return node;
    return nullptr;
}

juce::String currentPresetName (const PresetStore& store)
{
    const auto* entry = findCurrentEntry (store);
    // Falls back to the default preset name when the current id matches no entry.
    return entry != nullptr ? entry->name : juce::String (defaultPresetName);
}

void addNodes (juce::PopupMenu& menu, const PresetStore& store, const PresetNode& node)
{
    addNodesWithIndex (menu, store, node, indexFlatList (store));
}

juce::PopupMenu makePresetMenu (const PresetStore& store)
{
    const auto& currentId = store.currentId;
    const bool isFactory = currentId.startsWith (factoryPrefix);
    const bool isUser = store.isCurrentUserPreset();
    const bool isFavourite = store.favorites.contains (currentId);
    const std::unordered_set<juce::String> favourites (store.favorites.begin(), store.favorites.end());

    juce::PopupMenu menu;
    menu.addItem (PresetMenuItem::copy, "Copy to clipboard");
    menu.addItem (PresetMenuItem::paste, "Paste from clipboard");
    menu.addSeparator();
    // Save, Rename and Delete are enabled only for a user preset. The favourite toggle needs a
    // non-empty id that is either factory or user.
    menu.addItem (PresetMenuItem::save, "Save", isUser, false);
    menu.addItem (PresetMenuItem::saveAs, "Save as...");
    menu.addItem (PresetMenuItem::rename, "Rename...", isUser, false);
    menu.addItem (PresetMenuItem::remove, "Delete...", isUser, false);
    menu.addItem (PresetMenuItem::favourite, isFavourite ? "Remove from favorites" : "Add to favorites",
                  currentId.isNotEmpty() && (isFactory || isUser), false);
    menu.addSeparator();

    // The default item shares the id of flat list position 0, so choosing it loads the id held at
    // flatList[0]. It is ticked while the current id is empty.
    menu.addItem (PresetMenuItem::firstPreset, defaultPresetName, true, currentId.isEmpty());

    bool favouritesHeaderAdded = false;
    // Favourites are listed in flat list order, skipping empty ids, and the section header appears
    // only if at least one favourite is found.
    for (size_t i = 0; i < store.flatList.size(); ++i)
    {
        const auto* entry = store.flatList[i];
        if (entry->id.isEmpty() || favourites.count (entry->id) == 0)
            continue;
        if (! favouritesHeaderAdded)
        {
            menu.addSectionHeader ("FAVORITES:");
            favouritesHeaderAdded = true;
        }
        menu.addItem (PresetMenuItem::firstPreset + (int) i, entry->name, true, entry->id == currentId);
    }

    const auto flatIndex = indexFlatList (store);
    // Each section appears only when its tree has children.
    if (! store.userRoot.children.empty())
    {
        menu.addSectionHeader ("USER PRESETS:");
        addNodesWithIndex (menu, store, store.userRoot, flatIndex);
    }
    if (! store.factoryRoot.children.empty())
    {
        menu.addSectionHeader ("FACTORY PRESETS:");
        addNodesWithIndex (menu, store, store.factoryRoot, flatIndex);
    }

    menu.addSeparator();
    menu.addItem (PresetMenuItem::showFolder, "Show presets folder");
    menu.addItem (PresetMenuItem::rescan, "Rescan presets");
    return menu;
}

//==============================================================================
void HeaderBar::showPresetMenu()
{
    // Files unpacked or copied with their old times, and folders made readable since, show up
    // only in a full scan.
    presetStore.scanUserPresets();
    // Another window or process may have changed the favourites since.
    presetStore.reloadFavorites();
    presetStore.rebuildFlatList();
    if (presetStore.onChange)
        presetStore.onChange();

    auto menu = makePresetMenu (presetStore);
    menu.setLookAndFeel (&getLookAndFeel());

    menuOpen = true;
    // The menu opens over the preset name box, converted from this component's coordinates to the
    // screen.
    const auto target = localAreaToGlobal (presetArea.toNearestInt());
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (getParentComponent()).withTargetScreenArea (target),
                        [safe = juce::Component::SafePointer<HeaderBar> (this)] (int result)
                        {
                            if (auto* header = safe.getComponent())
                            {
                                // Cleared before the result is handled, whatever the user chose.
                                header->menuOpen = false;
                                header->handleMenuResult (result);
                            }
                        });
}

void HeaderBar::handleMenuResult (int result)
{
    if (result >= PresetMenuItem::firstPreset)
    {
        // A result of firstPreset + 3 loads flatList[3]. The one-past-the-end id that
        // addNodesWithIndex gives to an unlisted node fails this check and loads nothing.
        const auto index = (size_t) (result - PresetMenuItem::firstPreset);
        if (index < presetStore.flatList.size())
            presetStore.loadPreset (presetStore.flatList[index]->id);
        return;
    }

    switch (result)
    {
        case PresetMenuItem::copy:       copyPreset (*this); break;
        case PresetMenuItem::paste:      pastePreset (*this); break;
        case PresetMenuItem::save:       saveCurrentPreset (presetStore); break;
        case PresetMenuItem::saveAs:     promptSaveName(); break;
        case PresetMenuItem::rename:     promptRename(); break;
        case PresetMenuItem::remove:     confirmDeleteCurrentPreset (*this); break;
        case PresetMenuItem::favourite:  toggleFavourite (*this); break;
        case PresetMenuItem::showFolder: PresetMenuDesktop::get().revealFolder (presetStore.getUserPresetDirectory()); break;
        case PresetMenuItem::rescan:     rescan (presetStore); break;
        default: break;
    }
}
} // namespace Ashmere
