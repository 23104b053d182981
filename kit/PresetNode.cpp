/*
 * Orders a preset tree for display, folders first at every level, and lists its presets depth
 * first in that same order.
 */
#include "PresetNode.h"

#include <algorithm>

namespace Ashmere
{
void sortPresetChildren (PresetNode& node)
{
    std::sort (node.children.begin(), node.children.end(), [] (const PresetNode& a, const PresetNode& b)
    {
        // When only one of the two is a folder, the folder sorts first, so a folder "Zed" comes
        // before a preset "Acme".
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return a.name.compareIgnoreCase (b.name) < 0;
    });

    for (auto& child : node.children)
        if (child.isFolder)
            sortPresetChildren (child);
}

void flattenPresetLeaves (const PresetNode& node, std::vector<const PresetNode*>& out)
{
    for (const auto& child : node.children)
    {
        if (child.isFolder)
            flattenPresetLeaves (child, out);
        else
            out.push_back (&child);
    }
}
} // namespace Ashmere
