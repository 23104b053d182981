#pragma once

#include <juce_core/juce_core.h>

namespace ParamMigration
{
// The first child "PARAM" (tag in any case) whose "id" equals `id` exactly, or null.
juce::XmlElement* findParam (juce::XmlElement& root, const juce::String& id);
} // namespace ParamMigration

// Turns the retired "Hold Pump" shape of a state written before bands had a hold into Pump with a
// hold of 25 %. Edits the state element in place; a state that names any hold is left alone.
void migrateLegacyHoldPump (juce::XmlElement& root);
