#include "PresetStore.h"
#include "PresetStoreInternal.h"

#include "AccountName.h"
#include "JuceCompat.h"

namespace Ashmere
{
using namespace PresetStoreInternal;

juce::String PresetStore::sanitiseName (const juce::String& name)
{
    // JUCE's illegal file-name characters, and the control characters, which would break a file
    // name and a menu entry.
    static const juce::String removed = []
    {
        juce::String characters ("\"#@,;:<>*^|?\\/");
        for (juce::juce_wchar c = 1; c < 0x20; ++c)
            characters += juce::String::charToString (c);
        return characters + juce::String::charToString (0x7f);
    }();

    // A lone UTF-16 surrogate would be written as a character reference that reading refuses.
    juce::String kept;
    kept.preallocateBytes (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < 0xd800 || c > 0xdfff)
            kept += c;

    const auto cleaned = kept.removeCharacters (removed).trim().substring (0, maxNameLength).trim();
    // "." and ".." name the folders themselves, and longer runs of dots only hidden files.
    return cleaned.containsOnly (".") ? juce::String() : cleaned;
}

juce::String PresetStore::sanitiseFolderPath (const juce::String& path)
{
    juce::StringArray segments;
    for (const auto& piece : juce::StringArray::fromTokens (path, "/\\", ""))
        if (const auto segment = sanitiseName (piece); segment.isNotEmpty())
            segments.add (segment);
    return segments.joinIntoString ("/");
}

void PresetStore::saveCurrentAs (const juce::String& name, const juce::String& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto cleanFolder = sanitiseFolderPath (folder);
    const auto file = userPresetFile (name, cleanFolder);
    if (file == juce::File())
        return;

    const auto cleanName = sanitiseName (name);
    saveCurrentToFile (file, userPrefix + joinPath (cleanFolder, cleanName), cleanName);
}

bool PresetStore::isTooDeepToList (const juce::String& relativeFolder)
{
    int depth = 0;
    for (const auto& segment : juce::StringArray::fromTokens (relativeFolder, "/", ""))
        if (segment.isNotEmpty())
            ++depth;
    return depth > maxUserFolderDepth;
}

juce::File PresetStore::userPresetFile (const juce::String& name, const juce::String& relativeFolder) const
{
    const auto cleanName = sanitiseName (name);
    if (cleanName.isEmpty() || isTooDeepToList (relativeFolder))
        return {};

    // A listed preset of that identifier keeps its own file: on a case-sensitive file system a
    // new "Loud.xml" would stay hidden behind a listed "Loud.XML".
    if (const auto* listed = findInFlatList (userPrefix + joinPath (relativeFolder, cleanName));
        listed != nullptr && listed->file != juce::File())
        return isInsideUserPresetDirectory (listed->file) ? listed->file : juce::File();

    // Built one segment at a time, so no segment can be read as an absolute path.
    auto targetFolder = getUserPresetDirectory();
    for (const auto& segment : juce::StringArray::fromTokens (relativeFolder, "/", ""))
        if (segment.isNotEmpty())
            targetFolder = childNamed (targetFolder, segment);

    const auto file = childNamed (targetFolder, cleanName + ".xml");
    return isInsideUserPresetDirectory (file) ? file : juce::File();
}

bool PresetStore::saveCurrentToFile (juce::File file, juce::String id, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (name.isEmpty() || ! isInsideUserPresetDirectory (file)
        || isTooDeepToList (file.getParentDirectory().getRelativePathFrom (presetsFolderPath())))
        return false;

    file.getParentDirectory().createDirectory();

    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return false;

    xml->setAttribute (presetIdProperty, id);
    xml->setAttribute (presetNameProperty, name);

    auto* info = xml->createNewChildElement (presetInfoTag);
    info->setAttribute ("name", name);
    info->setAttribute ("author", accountFullName());
    info->setAttribute ("pluginVersion", presetPluginVersion);
    info->setAttribute ("formatVersion", presetFormatVersion);

    if (! JuceCompat::writeXmlFile (*xml, file))
        return false;

    currentId = id;
    scanUserPresets();
    rebuildFlatList();
    finishLoadOrSave (id, name);
    return true;
}

bool PresetStore::isCurrentUserPreset() const
{
    if (! currentId.startsWith (userPrefix))
        return false;

    const auto* node = findInFlatList (currentId);
    return node != nullptr && node->file.existsAsFile();
}
} // namespace Ashmere
