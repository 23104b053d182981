#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Ashmere
{
// A preset that the product hands to the kit. Values are plain (in each parameter's own units)
// and are applied in list order.
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> values;
};
} // namespace Ashmere
