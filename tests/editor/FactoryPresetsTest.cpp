/*
 * Checks the factory preset list against a tab-separated table kept in the test data and against
 * the processor's parameters. It covers names, categories and their order, the id/value pairs in
 * apply order, ranges and steps, crossover spacing, link mirroring, and that applying each preset
 * leaves every value where the preset put it. readExpectedPresets builds presets from the table in
 * the pair order the product list uses, so the pairs compare index by index.
 */
#include "editor/FactoryPresets.h"
#include "engine/ChoiceOrders.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

namespace
{
// 4 globals + 3 bands × 12 band parameters + 2 links = 42, the number of pairs readExpectedPresets
// emits for each preset.
constexpr int pairsPerPreset = 42;
// The least ratio of the upper crossover to the lower one. For example, lower 140 Hz requires
// upper ≥ 176.39 Hz.
constexpr float crossoverSpacing = 1.259921f;

// Band lines must follow each preset line in exactly this order.
const char* const bandOrder[] = { "low", "mid", "high" };

float parseNumber (const juce::String& text)
{
    // strtof gives the float nearest to the decimal, without a detour through double.
    return std::strtof (text.toRawUTF8(), nullptr);
}

float parseSwitch (const juce::String& text)
{
    // Any other text records a failure but still returns 0, so parsing continues.
    EXPECT_TRUE (text == "on" || text == "off") << "switch text " << text;
    return text == "on" ? 1.0f : 0.0f;
}

float parseChoice (const juce::StringArray& choices, const juce::String& text)
{
    // The value is the text's index in the choice list. Text not in the list gives −1 after a
    // recorded failure.
    const int index = choices.indexOf (text);
    EXPECT_GE (index, 0) << "choice text " << text;
    return static_cast<float> (index);
}

// Reads the hand-kept table in tests/data and lays every preset out in the order the kit
// applies it, independently of the product code.
std::vector<Ashmere::FactoryPreset> readExpectedPresets()
{
    const juce::File file (juce::String (RAVQUIN_TEST_DATA_DIR) + "/factory_presets.tsv");
    juce::StringArray lines;
    file.readLines (lines);

    std::vector<Ashmere::FactoryPreset> presets;
    juce::StringArray links;
    int bandsSeen = 0;

    // Closes the current preset by checking it got three bands and appending the two link pairs
    // last, after the bands, as in apply order. It runs at each new preset line and once at the
    // end. Before the first preset it does nothing.
    const auto finishPreset = [&]
    {
        if (presets.empty())
            return;
        EXPECT_EQ (bandsSeen, 3) << presets.back().name;
        auto& values = presets.back().values;
        values.emplace_back ("link_low_mid", parseSwitch (links[0]));
        values.emplace_back ("link_mid_high", parseSwitch (links[1]));
    };

    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith ("#"))
            continue;

        // Split on tabs with no quote characters, so cells may contain spaces, as category names
        // do.
        const auto cells = juce::StringArray::fromTokens (line, "\t", {});
        if (cells[0] == "preset")
        {
            EXPECT_EQ (cells.size(), 9) << line;
            finishPreset();
            presets.push_back ({ cells[1], cells[2], {} });
            auto& values = presets.back().values;
            values.emplace_back ("xover_low_mid", parseNumber (cells[3]));
            values.emplace_back ("xover_mid_high", parseNumber (cells[4]));
            values.emplace_back ("mix", parseNumber (cells[5]));
            values.emplace_back ("output_gain", parseNumber (cells[6]));
            // The link cells are kept until the preset's bands have been read, because their pairs
            // go after the bands.
            links = { cells[7], cells[8] };
            bandsSeen = 0;
        }
        else if (cells[0] == "band")
        {
            EXPECT_EQ (cells.size(), 13) << line;
            // A band line before any preset, or a fourth band line, is reported and skipped so it
            // cannot add pairs to the wrong preset.
            if (presets.empty() || bandsSeen >= 3)
            {
                ADD_FAILURE() << "band line out of place: " << line;
                continue;
            }
            EXPECT_EQ (cells[1], bandOrder[bandsSeen]) << presets.back().name;
            const auto prefix = "band_" + cells[1] + "_";
            auto& values = presets.back().values;
            values.emplace_back (prefix + "shape", parseChoice (ChoiceOrders::shape, cells[2]));
            values.emplace_back (prefix + "curve", parseNumber (cells[3]));
            values.emplace_back (prefix + "depth", parseNumber (cells[4]));
            values.emplace_back (prefix + "rate", parseChoice (ChoiceOrders::rate, cells[5]));
            values.emplace_back (prefix + "rate_mod", parseChoice (ChoiceOrders::rateMod, cells[6]));
            values.emplace_back (prefix + "reverse", parseSwitch (cells[7]));
            values.emplace_back (prefix + "phase_offset", parseNumber (cells[8]));
            values.emplace_back (prefix + "bypass", parseSwitch (cells[9]));
            // Table columns run hold, sync mode, rate Hz (cells 10, 11, 12), but pairs are emitted
            // as sync mode, rate Hz, hold to match the apply order.
            values.emplace_back (prefix + "sync_mode", parseChoice (ChoiceOrders::syncMode, cells[11]));
            values.emplace_back (prefix + "rate_hz", parseNumber (cells[12]));
            values.emplace_back (prefix + "hold", parseNumber (cells[10]));
            // Solo is not in the table and is always 0 in a preset.
            values.emplace_back (prefix + "solo", 0.0f);
            ++bandsSeen;
        }
        else
        {
            ADD_FAILURE() << "unknown line: " << line;
        }
    }
    finishPreset();
    return presets;
}

std::map<juce::String, float> valuesById (const Ashmere::FactoryPreset& preset)
{
    // A lookup by id; a duplicated id keeps its last value.
    std::map<juce::String, float> values;
    for (const auto& [id, value] : preset.values)
        values[id] = value;
    return values;
}

juce::RangedAudioParameter& parameter (OndrelAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter (id);
    // An unknown id throws, and gtest reports the exception as a test failure rather than
    // dereferencing null.
    if (p == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *p;
}
} // namespace

TEST (FactoryPresets, MatchTheSeparatelyKeptTableValueByValue)
{
    const auto expected = readExpectedPresets();
    const auto actual = makeFactoryPresets();

    ASSERT_EQ (expected.size(), 38u);
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE (("preset " + juce::String ((int) i + 1) + " " + expected[i].name).toStdString());
        EXPECT_EQ (actual[i].name, expected[i].name);
        EXPECT_EQ (actual[i].category, expected[i].category);
        ASSERT_EQ (expected[i].values.size(), (size_t) pairsPerPreset);
        ASSERT_EQ (actual[i].values.size(), expected[i].values.size());

        for (size_t k = 0; k < actual[i].values.size(); ++k)
        {
            EXPECT_EQ (actual[i].values[k].first, expected[i].values[k].first) << "pair " << k + 1;
            // Values compare exactly, which is why the table is parsed with strtof.
            EXPECT_EQ (actual[i].values[k].second, expected[i].values[k].second)
                << "pair " << k + 1 << " " << expected[i].values[k].first;
        }
    }
}

TEST (FactoryPresets, CategoriesComeInTableOrderWithTheirCounts)
{
    struct Case { const char* category; int count; };
    // The categories must form contiguous blocks in this order; 10 + 8 + 16 + 4 = 38 presets.
    const Case cases[] = { { "Movement", 10 }, { "Pumping", 8 }, { "Rhythmic", 16 }, { "Starting Points", 4 } };

    const auto presets = makeFactoryPresets();
    ASSERT_EQ (presets.size(), 38u);

    size_t next = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.category);
        for (int n = 0; n < c.count; ++n, ++next)
        {
            ASSERT_LT (next, presets.size());
            EXPECT_EQ (presets[next].category, c.category) << presets[next].name;
        }
    }
    EXPECT_EQ (next, presets.size());

    std::set<juce::String> names;
    for (const auto& preset : presets)
        EXPECT_TRUE (names.insert (preset.name).second) << "duplicate name " << preset.name;
}

TEST (FactoryPresets, EveryPresetSetsEveryParameterButGlobalBypassOnceInApplyOrder)
{
    struct Case { int pair; const char* id; };
    // Each band takes 12 pairs, starting at pairs 5, 17 and 29, and the links close the list at 41
    // and 42.
    const Case cases[] = {
        { 1, "xover_low_mid" },     { 2, "xover_mid_high" },       { 3, "mix" },
        { 4, "output_gain" },       { 5, "band_low_shape" },       { 6, "band_low_curve" },
        { 11, "band_low_phase_offset" }, { 13, "band_low_sync_mode" }, { 14, "band_low_rate_hz" },
        { 15, "band_low_hold" },    { 16, "band_low_solo" },       { 17, "band_mid_shape" },
        { 28, "band_mid_solo" },    { 29, "band_high_shape" },     { 40, "band_high_solo" },
        { 41, "link_low_mid" },     { 42, "link_mid_high" },
    };

    OndrelAudioProcessor processor;
    std::set<juce::String> allButGlobalBypass;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->paramID != "global_bypass")
                allButGlobalBypass.insert (ranged->paramID);
    // Every parameter but the global bypass must be among the 42 ids, so a preset that sets each
    // of them once covers the whole state.
    ASSERT_EQ (allButGlobalBypass.size(), (size_t) pairsPerPreset);

    for (const auto& preset : makeFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        ASSERT_EQ (preset.values.size(), (size_t) pairsPerPreset);

        for (const auto& c : cases)
            EXPECT_EQ (preset.values[(size_t) c.pair - 1].first, c.id) << "pair " << c.pair;

        std::set<juce::String> ids;
        for (const auto& [id, value] : preset.values)
        {
            EXPECT_TRUE (ids.insert (id).second) << "twice: " << id;
            // No preset may leave a band soloed.
            if (id.endsWith ("_solo"))
            {
                EXPECT_EQ (value, 0.0f) << id;
            }
        }
        EXPECT_EQ (ids, allButGlobalBypass);
    }
}

TEST (FactoryPresets, ClassicPumpAndTripletDotSendTheirKnownPairs)
{
    struct Case { const char* preset; int pair; const char* id; float value; };
    // Pairs 21 and 33 are the fifth pair of the mid and high bands (17 + 4 and 29 + 4), their
    // rate_mod choice.
    const Case cases[] = {
        { "Classic Pump", 1, "xover_low_mid", 140.0f },       { "Classic Pump", 2, "xover_mid_high", 2200.0f },
        { "Classic Pump", 3, "mix", 100.0f },                 { "Classic Pump", 4, "output_gain", 0.0f },
        { "Classic Pump", 5, "band_low_shape", 0.0f },        { "Classic Pump", 6, "band_low_curve", 0.0f },
        { "Classic Pump", 7, "band_low_depth", 100.0f },      { "Classic Pump", 8, "band_low_rate", 3.0f },
        { "Classic Pump", 9, "band_low_rate_mod", 0.0f },     { "Classic Pump", 10, "band_low_reverse", 0.0f },
        { "Classic Pump", 11, "band_low_phase_offset", 0.0f }, { "Classic Pump", 12, "band_low_bypass", 0.0f },
        { "Classic Pump", 13, "band_low_sync_mode", 0.0f },   { "Classic Pump", 14, "band_low_rate_hz", 2.0f },
        { "Classic Pump", 15, "band_low_hold", 0.0f },        { "Classic Pump", 16, "band_low_solo", 0.0f },
        { "Triplet Dot", 21, "band_mid_rate_mod", 1.0f },     { "Triplet Dot", 33, "band_high_rate_mod", 2.0f },
    };

    const auto presets = makeFactoryPresets();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " pair " + juce::String (c.pair));
        const auto found = std::find_if (presets.begin(), presets.end(),
                                         [&c] (const auto& p) { return p.name == c.preset; });
        ASSERT_NE (found, presets.end());
        ASSERT_EQ (found->values.size(), (size_t) pairsPerPreset);
        EXPECT_EQ (found->values[(size_t) c.pair - 1].first, c.id);
        EXPECT_EQ (found->values[(size_t) c.pair - 1].second, c.value);
    }
}

TEST (FactoryPresets, EveryValueLiesInItsRangeAndOnItsStep)
{
    OndrelAudioProcessor processor;

    for (const auto& preset : makeFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        for (const auto& [id, value] : preset.values)
        {
            SCOPED_TRACE (id.toStdString());
            const auto& range = parameter (processor, id).getNormalisableRange();
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);

            if (range.interval > 0.0f)
            {
                // The distance from the range's start must be a whole number of steps, to within
                // 1e-3 of a step.
                const float steps = (value - range.start) / range.interval;
                EXPECT_NEAR (steps, std::round (steps), 1.0e-3f) << "value " << value << " step " << range.interval;
            }
        }
    }
}

TEST (FactoryPresets, CrossoversKeepTheirSpacingAlsoAgainstTheDefaultUpperCrossover)
{
    OndrelAudioProcessor processor;
    // The default upper crossover matters because, in apply order, the lower crossover is set
    // while the upper one still holds its default.
    const float defaultUpper = parameter (processor, "xover_mid_high").convertFrom0to1 (
        parameter (processor, "xover_mid_high").getDefaultValue());

    for (const auto& preset : makeFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        auto values = valuesById (preset);
        const float lower = values["xover_low_mid"];
        EXPECT_GE (values["xover_mid_high"], lower * crossoverSpacing);
        EXPECT_GE (defaultUpper, lower * crossoverSpacing);
    }
}

TEST (FactoryPresets, LinkedFollowerBandsAlreadyHoldTheirLeadersValues)
{
    struct Case { const char* link; const char* leader; const char* follower; };
    const Case cases[] = { { "link_low_mid", "low", "mid" }, { "link_mid_high", "mid", "high" } };

    int linkedPresets = 0;
    for (const auto& preset : makeFactoryPresets())
    {
        auto values = valuesById (preset);
        for (const auto& c : cases)
        {
            // A link missing from the map reads as 0 and so counts as off.
            if (values[c.link] < 0.5f)
                continue;
            // This counts set links, not presets, so a preset with both links set adds 2.
            ++linkedPresets;
            SCOPED_TRACE (preset.name + " " + c.link);
            for (const char* name : bandParamNames)
                EXPECT_EQ (values["band_" + juce::String (c.follower) + "_" + name],
                           values["band_" + juce::String (c.leader) + "_" + name]) << name;
        }
    }
    // Each parameter name in bandParamNames must match between leader and follower, so applying
    // the link changes nothing.
    EXPECT_EQ (linkedPresets, 8);
}

// Applies each preset the way the preset store does (every parameter to its default, then the
// pairs in list order, without gestures) and checks that neither crossover spacing nor link
// mirroring nor snapping moved anything.
TEST (FactoryPresets, ApplyingEveryPresetMovesNoValue)
{
    OndrelAudioProcessor processor;
    auto& lowerCrossover = parameter (processor, "xover_low_mid");
    auto& upperCrossover = parameter (processor, "xover_mid_high");

    for (const auto& preset : makeFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());

        // Every parameter goes back to its default first, the way the preset store applies a
        // preset.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());

        const float defaultUpper = upperCrossover.getValue();
        for (const auto& [id, value] : preset.values)
        {
            auto& p = parameter (processor, id);
            p.setValueNotifyingHost (p.convertTo0to1 (value));

            // The lower crossover is the first pair, so the upper one must still be at its default
            // here, unmoved by the spacing rule.
            if (&p == &lowerCrossover)
            {
                EXPECT_EQ (upperCrossover.getValue(), defaultUpper) << "spacing moved the upper crossover";
            }
        }

        // A skewed range's round trip through the normalised value may change the last bit;
        // anything a rule or a snap moved differs by far more.
        for (const auto& [id, value] : preset.values)
        {
            auto& p = parameter (processor, id);
            // The tolerance scales with the value. For 2200 Hz it is 0.022, far below any snap or
            // rule shift.
            EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), value, 1.0e-5f * std::max (1.0f, std::abs (value)))
                << id;
        }
        // No preset sets the global bypass, so after the reset to defaults it must still read off.
        EXPECT_FALSE (*processor.apvts.getRawParameterValue ("global_bypass") > 0.5f);
    }
}
