/*
 * Runs the Save-as, New-folder, Rename and Delete flows of the header's preset menu. Each flow
 * opens a modal card through dialogOwner, and the card's callback acts only on the confirm result
 * and only while its SafePointer still finds the header. Saving turns the chosen combo item into a
 * folder, checks the folder depth and whether the file exists, and may ask before saveNow writes.
 * Rename and delete capture the preset that was current when the card opened and act only if it
 * still is. They move or remove the file together with its favourites entry, report any failure,
 * then refresh the store.
 */
#include "kit/HeaderBar.h"

#include "kit/Colours.h"
#include "kit/Fonts.h"
#include "kit/PresetFileChange.h"
#include "kit/PresetMenu.h"

namespace Ashmere
{
namespace
{
using SafeHeader = juce::Component::SafePointer<HeaderBar>;

// The values the card buttons return. Every callback in this file acts only on saveResult,
// including the one behind the "Rename" button.
constexpr int saveResult = 1;
constexpr int cancelResult = 0;
constexpr int maxNameCharacters = 30;
// JUCE ComboBox ids must be non-zero. The root item is 1, listed folder i is 2 + i, and "New
// folder..." comes last. With two listed folders, the ids are 1, 2, 3 and 4.
constexpr int rootFolderItemId = 1;

const juce::String nameKey ("name");
const juce::String folderKey ("folder");

juce::String overwriteMessage (const juce::String& enteredName)
{
    return "Overwrite \"" + enteredName + "\"?";
}

// Builds a card with one text field stored under `key`. The confirm button returns saveResult and
// Cancel returns cancelResult.
std::unique_ptr<ModalPanel> makeNameCard (const juce::String& title, const juce::String& message,
                                          const juce::String& key, const juce::String& initialText,
                                          const juce::String& labelText, const juce::String& confirmText)
{
    auto card = std::make_unique<ModalPanel>();
    card->title = title;
    card->message = message;
    card->addTextEditor (key, initialText, labelText, maxNameCharacters);
    card->addButton (confirmText, saveResult, true, false);
    card->addButton ("Cancel", cancelResult, false, true);
    return card;
}

// The folder row of the save card: a caption and a list of the presets folder, its listed
// sub-folders and "New folder...", told apart by item id.
juce::ComboBox& addFolderRow (ModalPanel& card, const juce::StringArray& folders,
                              const juce::String& rootItem, const juce::String& newFolderItem)
{
    ModalPanel::Field row;
    row.key = folderKey;

    row.label = std::make_unique<juce::Label> (juce::String(), "Folder:");
    row.label->setFont (Fonts::spaceMonoRegular (11.0f));
    row.label->setJustificationType (juce::Justification::centredRight);
    row.label->setInterceptsMouseClicks (false, false);
    card.addAndMakeVisible (*row.label);

    auto combo = std::make_unique<juce::ComboBox>();
    combo->addItem (rootItem, rootFolderItemId);
    for (int i = 0; i < folders.size(); ++i)
        combo->addItem (folders[i], rootFolderItemId + 1 + i);
    combo->addItem (newFolderItem, rootFolderItemId + 1 + folders.size());
    combo->setSelectedItemIndex (0, juce::dontSendNotification);
    combo->setColour (juce::ComboBox::backgroundColourId, Colours::lcdBgTop);
    combo->setColour (juce::ComboBox::textColourId, Colours::lcdAmber);
    combo->setColour (juce::ComboBox::outlineColourId, Colours::btnOffBorder);
    combo->setColour (juce::ComboBox::arrowColourId, Colours::lcdAmber);
    combo->setColour (juce::ComboBox::buttonColourId, Colours::btnOffTop);
    card.addAndMakeVisible (*combo);

    auto& comboRef = *combo;
    // The card takes ownership of the combo through the field's `extra`, so the reference taken
    // just above stays valid for as long as the card lives.
    row.extra = std::move (combo);
    card.fields.push_back (std::move (row));
    // Lays the card out again now that it has one more field.
    card.resized();
    return comboRef;
}

void saveNow (HeaderBar& header, const juce::String& name, const juce::String& folder)
{
    auto& store = header.presetStore;
    const auto file = store.userPresetFile (name, folder);
    // userPresetFile yields an empty File when no path can be made from the name and folder;
    // nothing is written then.
    if (file == juce::File())
        return;

    const auto cleanName = PresetStore::sanitiseName (name);
    // The id has the form userPrefix + folder/cleanName, which is the form renameCurrentPreset
    // later splits back into a folder and a name.
    store.saveCurrentToFile (file, userPrefix + joinPath (folder, cleanName), cleanName);
}

// The preset a rename or delete card was opened for: the command acts only while it is still
// current, so a host restore or an A/B switch meanwhile makes the answer do nothing.
struct OpenedPreset
{
    juce::String id;
    juce::File file;
};

// Returns an empty id when no user preset is current, and isStillCurrent rejects an empty id.
OpenedPreset openedPreset (const PresetStore& store)
{
    if (! store.isCurrentUserPreset())
        return {};

    const auto* entry = findCurrentEntry (store);
    return { entry->id, entry->file };
}

// Every condition must hold: the same id is current, it is still a user preset, its flat list
// entry points at the same file, and that file lies inside the user presets directory.
bool isStillCurrent (const PresetStore& store, const OpenedPreset& opened)
{
    if (opened.id.isEmpty() || store.currentId != opened.id || ! store.isCurrentUserPreset())
        return false;

    const auto* entry = findCurrentEntry (store);
    return entry != nullptr && entry->file == opened.file
           && store.isInsideUserPresetDirectory (opened.file);
}

// The favourites could not follow a rename or delete, and the file could not be put back either:
// where the presets are now.
juce::String undoFailedMessage (const PresetFileChangeResult& result, const juce::String& name)
{
    const juce::String start ("The favorites file could not be written");
    const auto kept = result.kept.getFullPathName();
    if (result.presetNow == juce::File())
        return start + ", and \"" + name + "\" could not be put back: it is kept as " + kept + ".";

    const auto nowNamed = result.presetNow.getFileNameWithoutExtension();
    if (nowNamed != name)
        return start + ", and the preset could not get its old name back: it is now \"" + nowNamed + "\" and no longer a favorite."
               + (result.kept != juce::File() ? " The preset it replaced is kept as " + kept + "." : juce::String());

    return start + ". \"" + name + "\" keeps its name, but the preset it was to replace could not be put back: it is kept as " + kept + ".";
}

// Rescans the disk, rebuilds the flat list and notifies listeners, so the menu and the name box
// follow the file change.
void refreshAfterFileChange (PresetStore& store)
{
    store.scanUserPresets();
    store.rebuildFlatList();
    if (store.onChange)
        store.onChange();
}

// Renames the file of the preset captured in `opened`. It is re-entered with overwriteConfirmed
// set once the user has agreed to replace another file.
void renameCurrentPreset (HeaderBar& header, const OpenedPreset& opened, const juce::String& entered,
                          bool overwriteConfirmed)
{
    auto& store = header.presetStore;
    if (entered.isEmpty() || ! isStillCurrent (store, opened))
        return;

    const auto newName = PresetStore::sanitiseName (entered);
    if (newName.isEmpty())
        return;

    // Strips the user prefix from the id and keeps everything before the last '/' as the folder.
    // For userPrefix + "Bass/Warm" renamed to "Cold", the folder is "Bass" and newId is userPrefix
    // + "Bass/Cold". An id with no '/' gives an empty folder.
    const auto relative = opened.id.substring (juce::String (userPrefix).length());
    const auto folder = relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
    const auto newId = userPrefix + joinPath (folder, newName);

    // A listed preset of the new name is replaced in its own file, whatever its extension's case.
    const auto newFile = store.userPresetFile (newName, folder);
    // A new name that resolves to the preset's own path leaves nothing to rename.
    if (newFile == juce::File() || newFile.getFullPathName() == opened.file.getFullPathName())
        return;

    // Asks before replacing a different file. The confirm callback re-enters with the same
    // `opened`, so isStillCurrent is checked again at that moment.
    if (! overwriteConfirmed && isOtherFile (newFile, opened.file))
    {
        header.showConfirmDialog ("Overwrite User Preset", overwriteMessage (entered), "Overwrite",
                                  [safe = SafeHeader (&header), opened, entered]
                                  {
                                      if (auto* h = safe.getComponent())
                                          renameCurrentPreset (*h, opened, entered, true);
                                  });
        return;
    }

    // The favourites edit reports no change unless the old id was a favourite; otherwise it swaps
    // the old id for the new one.
    const auto result = renamePresetFile (store, opened.file, newFile, [&opened, &newId] (juce::StringArray& ids)
    {
        if (! ids.contains (opened.id))
            return false;
        ids.removeString (opened.id);
        ids.addIfNotAlreadyThere (newId);
        return true;
    });
    if (result.undoFailed)
        header.showMessageDialog ("Rename User Preset", undoFailedMessage (result, opened.file.getFileNameWithoutExtension()));
    else if (! result.changed)
        reportFavoritesChange (header, result.favourites.outcome);

    // The preset now sits at the new file, so the store's current id and the stored id property
    // follow it.
    if (result.presetNow == newFile)
    {
        store.currentId = newId;
        store.setCurrentIdProperty (newId, newName);
    }
    // Files on disk changed both after a successful rename and after a failed undo, so either case
    // needs a rescan.
    if (result.presetNow == newFile || result.undoFailed)
        refreshAfterFileChange (store);
}

void deleteCurrentPreset (HeaderBar& header, const OpenedPreset& opened)
{
    auto& store = header.presetStore;
    if (! isStillCurrent (store, opened))
        return;

    // Taken before the rescan, because the deleted entry's position picks its successor
    // afterwards.
    const auto oldIndex = store.currentIndex;
    const auto result = deletePresetFile (store, opened.file, [&opened] (juce::StringArray& ids)
    {
        if (! ids.contains (opened.id))
            return false;
        ids.removeString (opened.id);
        return true;
    });
    if (result.undoFailed)
        header.showMessageDialog ("Delete User Preset", undoFailedMessage (result, opened.file.getFileNameWithoutExtension()));
    else if (! result.changed)
        reportFavoritesChange (header, result.favourites.outcome);
    // A preset file that still exists means the delete did not happen or was undone, so the
    // current preset stays.
    if (result.presetNow != juce::File())
        return;

    store.currentId = {};
    store.scanUserPresets();
    store.rebuildFlatList();

    // The preset that followed the deleted one, or the one before it when it was the last.
    const auto index = (size_t) juce::jlimit (0, (int) store.flatList.size() - 1, oldIndex);
    const auto neighbourId = store.flatList[index]->id;
    store.loadPreset (neighbourId);
    // If the neighbour could not be made current, this falls back to the empty id, which the menu
    // ticks as the default preset.
    if (store.currentId != neighbourId)
        store.loadPreset ({});
}
} // namespace

//==============================================================================
void HeaderBar::promptSaveName()
{
    static const juce::String rootItem ("(no folder)");
    static const juce::String newFolderItem ("New folder...");

    // The default preset's name is not offered as a starting name, so the field opens empty.
    auto initialName = currentPresetName (presetStore);
    if (initialName == defaultPresetName)
        initialName = {};

    auto card = makeNameCard ("Save User Preset", "Enter a preset name:", nameKey, initialName, "Name:", "Save");
    const auto folders = presetStore.getUserSubFolders();
    auto& folderList = addFolderRow (*card, folders, rootItem, newFolderItem);

    // Taken before the card moves into the owner; it lives until the callback has returned.
    auto* panel = card.get();
    // The lambda holds a reference to the combo, which the card owns, alongside its copy of the
    // folder list.
    dialogOwner.show (*this, std::move (card),
                      [safe = SafeHeader (this), panel, &folderList, folders] (int result)
                      {
                          auto* header = safe.getComponent();
                          if (header == nullptr || result != saveResult)
                              return;

                          auto name = panel->getText (nameKey).trim();
                          if (name.isEmpty())
                              name = "Untitled";

                          // By item id: a real folder may be called "New folder..." or "(no folder)".
                          const auto index = folderList.getSelectedId() - (rootFolderItemId + 1);
                          if (index == folders.size())
                              header->promptNewFolder (name);
                          else
                              header->saveWithOverwriteCheck (name, juce::isPositiveAndBelow (index, folders.size()) ? folders[index]
                                                                                                                     : juce::String());
                      });
}

void HeaderBar::promptNewFolder (const juce::String& name)
{
    // The chosen preset name is carried through in the lambda; this card asks only for the folder,
    // which is cleaned before saving.
    auto card = makeNameCard ("New Folder", "Name the folder to save into:", folderKey, {}, "Folder:", "Save");
    // Taken before the card moves into the owner; it lives until the callback has returned.
    auto* panel = card.get();
    dialogOwner.show (*this, std::move (card),
                      [safe = SafeHeader (this), panel, name] (int result)
                      {
                          if (auto* header = safe.getComponent(); header != nullptr && result == saveResult)
                              header->saveWithOverwriteCheck (name, PresetStore::sanitiseFolderPath (panel->getText (folderKey).trim()));
                      });
}

void HeaderBar::saveWithOverwriteCheck (const juce::String& name, const juce::String& folder)
{
    // The menu lists presets this many folders down and no further: one saved deeper would be
    // written and never shown.
    if (PresetStore::isTooDeepToList (folder))
    {
        showMessageDialog ("Save User Preset", "Presets can be saved at most " + juce::String (maxUserFolderDepth)
                                                   + " folders deep. Choose a shorter folder path.");
        return;
    }

    const auto file = presetStore.userPresetFile (name, folder);
    if (file == juce::File())
        return;

    // A new file is written at once; only an existing one needs the overwrite prompt.
    if (! file.existsAsFile())
    {
        saveNow (*this, name, folder);
        return;
    }

    // Once confirmed, the save goes ahead without checking again whether the file exists.
    showConfirmDialog ("Overwrite User Preset", overwriteMessage (name), "Overwrite",
                       [safe = SafeHeader (this), name, folder]
                       {
                           if (auto* header = safe.getComponent())
                               saveNow (*header, name, folder);
                       });
}

void HeaderBar::promptRename()
{
    // Captured when the card opens, so the rename applies only to this preset, and only while it
    // is still current.
    const auto opened = openedPreset (presetStore);
    auto card = makeNameCard ("Rename User Preset", "New name:", nameKey, currentPresetName (presetStore), "Name:", "Rename");
    // Taken before the card moves into the owner; it lives until the callback has returned.
    auto* panel = card.get();
    dialogOwner.show (*this, std::move (card),
                      [safe = SafeHeader (this), panel, opened] (int result)
                      {
                          if (auto* header = safe.getComponent(); header != nullptr && result == saveResult)
                              renameCurrentPreset (*header, opened, panel->getText (nameKey).trim(), false);
                      });
}

// Captures the current preset before asking, so confirming deletes only that preset, and only
// while it is still current.
void confirmDeleteCurrentPreset (HeaderBar& header)
{
    const auto opened = openedPreset (header.presetStore);
    const auto name = currentPresetName (header.presetStore);
    header.showConfirmDialog ("Delete User Preset", "Delete \"" + name + "\"? This cannot be undone.", "Delete",
                              [safe = SafeHeader (&header), opened]
                              {
                                  if (auto* h = safe.getComponent())
                                      deleteCurrentPreset (*h, opened);
                              });
}
} // namespace Ashmere
