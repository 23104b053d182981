#include "ParamMigration.h"

#include "BandId.h"
#include "ParameterLayout.h"
#include "Shape.h"
#include "kit/SafeXmlReader.h"

#include <cmath>

namespace ParamMigration
{
juce::XmlElement* findParam (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("PARAM") && child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}
} // namespace ParamMigration

void migrateLegacyHoldPump (juce::XmlElement& root)
{
    for (int b = 0; b < numBands; ++b)
        if (ParamMigration::findParam (root, bandParamID (static_cast<BandId> (b), "hold")) != nullptr)
            return;

    // The legacy hold of the retired shape, in percent of a cycle.
    constexpr int legacyHoldPercent = 25;

    for (int b = 0; b < numBands; ++b)
    {
        const auto band = static_cast<BandId> (b);
        auto* shape = ParamMigration::findParam (root, bandParamID (band, "shape"));
        if (shape == nullptr || ! shape->hasAttribute ("value"))
            continue;

        // Choice values are taken to the nearest index with halves going to the even one.
        const auto index = std::nearbyint (Ashmere::readUntrustedNumber (shape->getStringAttribute ("value")));
        if (index != static_cast<double> (Shape::holdPump))
            continue;

        shape->setAttribute ("value", static_cast<int> (Shape::pump));
        auto* hold = root.createNewChildElement ("PARAM");
        hold->setAttribute ("id", bandParamID (band, "hold"));
        hold->setAttribute ("value", legacyHoldPercent);
    }
}
