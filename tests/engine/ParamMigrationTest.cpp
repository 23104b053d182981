/*
 * Checks two helpers for stored parameter XML: a lookup that finds a parameter element under a
 * root by its id, and a migration that rewrites a legacy shape value in place. Each test parses a
 * literal through the local parser, runs the helper on the root, and compares either the found
 * element's value or the whole rewritten tree. The cases pin down the matching rules and which
 * stored shape values the migration treats as the legacy one.
 */
#include "engine/ParamMigration.h"

#include <gtest/gtest.h>

namespace
{
// Parses a literal into an owned element tree; the assert only stops a malformed literal in debug
// builds.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto xml = juce::parseXML (juce::String (text));
    jassert (xml != nullptr);
    return xml;
}
} // namespace

TEST (ParamMigration, FindParamMatchesTheTagInAnyCaseAndTheIdExactly)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* id;
        const char* expectedValue; // nullptr: no match
    };
    // The cases fix the matching rules: the tag matches in any case, but the attribute name must
    // be exactly "id" and its value must match exactly. Only direct children of the root are
    // searched, and with two matches the first in document order wins, as "first of two" returns
    // "1".
    const Case cases[] = {
        { "upper case tag", "<P><PARAM id=\"mix\" value=\"1\"/></P>", "mix", "1" },
        { "lower case tag", "<P><param id=\"mix\" value=\"2\"/></P>", "mix", "2" },
        { "mixed case tag", "<P><Param id=\"mix\" value=\"3\"/></P>", "mix", "3" },
        { "id in another case", "<P><PARAM id=\"MIX\" value=\"1\"/></P>", "mix", nullptr },
        { "other tag", "<P><PARAMS id=\"mix\" value=\"1\"/></P>", "mix", nullptr },
        { "attribute name in another case", "<P><PARAM ID=\"mix\" value=\"1\"/></P>", "mix", nullptr },
        { "first of two", "<P><PARAM id=\"mix\" value=\"1\"/><PARAM id=\"mix\" value=\"2\"/></P>", "mix", "1" },
        { "skips other elements", "<P><linkSnapshots id=\"mix\"/><PARAM id=\"mix\" value=\"4\"/></P>", "mix", "4" },
        { "nested elements are not searched", "<P><X><PARAM id=\"mix\" value=\"1\"/></X></P>", "mix", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto root = parse (c.xml);
        // The cases expect the returned element to be one held inside root, so the check on its
        // value must happen while root is still alive.
        const auto* found = ParamMigration::findParam (*root, c.id);
        if (c.expectedValue == nullptr)
        {
            EXPECT_EQ (found, nullptr);
            continue;
        }
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->getStringAttribute ("value"), c.expectedValue);
    }
}

TEST (ParamMigration, HoldPumpBecomesPumpWithAQuarterHold)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* expected;
    };
    // Worked case: low shape "5" and high shape "5.0" both read as 5 and become "0", and a hold of
    // "25" is appended after the existing children for each, in band order. Mid at "1" is left
    // alone. A hold already stored for any band leaves the whole tree unchanged, even the low
    // band's 5 when only a high hold exists. "5 pump" counts by its leading number, while "Hold"
    // and a missing value are not migrated.
    const Case cases[] = {
        { "two bands use Hold Pump",
          "<PARAMETERS><PARAM id=\"band_low_shape\" value=\"5\"/><PARAM id=\"band_mid_shape\" value=\"1\"/>"
          "<param id=\"band_high_shape\" value=\"5.0\"/></PARAMETERS>",
          "<PARAMETERS><PARAM id=\"band_low_shape\" value=\"0\"/><PARAM id=\"band_mid_shape\" value=\"1\"/>"
          "<param id=\"band_high_shape\" value=\"0\"/><PARAM id=\"band_low_hold\" value=\"25\"/>"
          "<PARAM id=\"band_high_hold\" value=\"25\"/></PARAMETERS>" },
        { "a hold already present", "<PARAMETERS><PARAM id=\"band_low_shape\" value=\"5\"/><PARAM id=\"band_high_hold\" value=\"0\"/></PARAMETERS>",
          "<PARAMETERS><PARAM id=\"band_low_shape\" value=\"5\"/><PARAM id=\"band_high_hold\" value=\"0\"/></PARAMETERS>" },
        { "no value attribute", "<PARAMETERS><PARAM id=\"band_low_shape\"/></PARAMETERS>",
          "<PARAMETERS><PARAM id=\"band_low_shape\"/></PARAMETERS>" },
        { "text without a number", "<PARAMETERS><PARAM id=\"band_low_shape\" value=\"Hold\"/></PARAMETERS>",
          "<PARAMETERS><PARAM id=\"band_low_shape\" value=\"Hold\"/></PARAMETERS>" },
        { "leading number", "<PARAMETERS><PARAM id=\"band_mid_shape\" value=\"5 pump\"/></PARAMETERS>",
          "<PARAMETERS><PARAM id=\"band_mid_shape\" value=\"0\"/><PARAM id=\"band_mid_hold\" value=\"25\"/></PARAMETERS>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto root = parse (c.xml);
        migrateLegacyHoldPump (*root);
        // The tree is printed on one line without the XML header, so the order of elements and
        // attributes, including the appended holds, is part of the expected text.
        EXPECT_EQ (root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), c.expected);
    }
}
