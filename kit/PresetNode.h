#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Ashmere
{
// One node of the preset trees. A tree owns its children by value and is always rebuilt whole,
// so pointers into it (the flat list) die with every rebuild.
struct PresetNode
{
    juce::String name;
    juce::String id;
    juce::File file;
    bool isFolder = false;
    bool isFactory = false;
    bool isFavourite = false;
    std::vector<PresetNode> children;
};

// Folders before presets, each group by name ignoring case; recursive.
void sortPresetChildren (PresetNode& node);

// Appends the address of every preset below node, depth first.
void flattenPresetLeaves (const PresetNode& node, std::vector<const PresetNode*>& out);
} // namespace Ashmere
