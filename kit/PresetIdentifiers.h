#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace Ashmere
{
// Identifier prefixes; the separator inside an identifier is "/" on every platform.
inline constexpr const char* factoryPrefix = "factory:";
inline constexpr const char* userPrefix = "user:";
inline constexpr const char* defaultPresetName = "Default";

// The current preset's identity, kept on the root of the parameter state so it travels with it.
inline const juce::Identifier presetIdProperty { "presetId" };
inline const juce::Identifier presetNameProperty { "presetName" };

// Written into every user preset; loading refuses files of a newer format.
inline constexpr const char* presetPluginVersion = "1.1.0";
inline constexpr int presetFormatVersion = 1;

// The scan lists presets at most this many folder levels below the presets folder, and saving
// never goes deeper, so every saved preset can be listed.
inline constexpr int maxUserFolderDepth = 5;

// Joins relative folder paths and builds identifiers: b alone when a is empty.
inline juce::String joinPath (const juce::String& a, const juce::String& b)
{
    return a.isEmpty() ? b : a + "/" + b;
}
} // namespace Ashmere
