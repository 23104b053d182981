/*
 * Checks the processor's parameter list as a host sees it: seven global parameters first, then
 * twelve for each of three bands, each with its id, display name, kind, default and fixed
 * properties. Further tests check skewed ranges, how written values snap and clamp, the shared
 * choice lists, and how band ids are built. Per-parameter checks go through one helper that
 * compares both the parameter's own default and the value the processor actually holds before any
 * write.
 */
#include "engine/ChoiceOrders.h"
#include "engine/ParameterLayout.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// The three parameter classes that kindOf tells apart.
enum class Kind { floating, choice, boolean };

struct ParameterCase
{
    int position; // 1-based, as a host lists them
    const char* id;
    const char* name;
    Kind kind;
    float defaultPlain;
};

// Choice and bool are tried first; every other parameter class counts as floating.
Kind kindOf (juce::AudioProcessorParameter* parameter)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        return Kind::choice;
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return Kind::boolean;
    return Kind::floating;
}

// Fatal assertions here return only from this helper, so the calling loop goes on to the next
// case.
void expectParameter (OndrelAudioProcessor& processor, const ParameterCase& c)
{
    SCOPED_TRACE (juce::String ("position ") + juce::String (c.position) + " " + c.id);
    const auto& parameters = processor.getParameters();
    // Guards the 1-based position before it is used as the index position - 1.
    ASSERT_LE (c.position, parameters.size());
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[c.position - 1]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getParameterID(), juce::String (c.id));
    // Asking for up to 100 characters compares the full name rather than a shortened one.
    EXPECT_EQ (parameter->getName (100), juce::String (c.name));
    EXPECT_EQ (parameter->getVersionHint(), 1);
    EXPECT_EQ (kindOf (parameter), c.kind);
    // The normalised default is turned back into plain units, so it must equal the plain default,
    // and so must the processor's current raw value.
    EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultPlain);
    EXPECT_FLOAT_EQ (rawValue (processor, c.id), c.defaultPlain);
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_TRUE (parameter->getLabel().isEmpty());
}
} // namespace

TEST (ParameterLayout, GlobalParametersComeFirstWithTheirDefaults)
{
    OndrelAudioProcessor processor;
    // 43 is the 7 global parameters plus 3 bands of 12.
    ASSERT_EQ (processor.getParameters().size(), 43);

    const ParameterCase cases[] = {
        { 1, "xover_low_mid", "X-Over Low/Mid", Kind::floating, 150.0f },
        { 2, "xover_mid_high", "X-Over Mid/High", Kind::floating, 2500.0f },
        { 3, "output_gain", "Output Gain", Kind::floating, 0.0f },
        { 4, "mix", "Mix", Kind::floating, 100.0f },
        { 5, "global_bypass", "Bypass", Kind::boolean, 0.0f },
        { 6, "link_low_mid", "Link Low/Mid", Kind::boolean, 0.0f },
        { 7, "link_mid_high", "Link Mid/High", Kind::boolean, 0.0f },
    };
    for (const auto& c : cases)
        expectParameter (processor, c);
}

TEST (ParameterLayout, EveryBandHasItsTwelveParametersInOrderWithTheirDefaults)
{
    struct BandCase
    {
        const char* name;
        const char* suffix;
        Kind kind;
        float defaultPlain;
    };
    const BandCase cases[] = {
        { "depth", " Depth", Kind::floating, 50.0f },
        { "rate", " Rate", Kind::choice, 3.0f },
        { "rate_mod", " Rate Mod", Kind::choice, 0.0f },
        { "sync_mode", " Sync Mode", Kind::choice, 0.0f },
        { "rate_hz", " Rate Hz", Kind::floating, 2.0f },
        { "phase_offset", " Phase Offset", Kind::floating, 0.0f },
        { "shape", " Shape", Kind::choice, 0.0f },
        { "curve", " Curve", Kind::floating, 0.0f },
        { "hold", " Hold", Kind::floating, 0.0f },
        { "reverse", " Reverse", Kind::boolean, 0.0f },
        { "bypass", " Bypass", Kind::boolean, 0.0f },
        { "solo", " Solo", Kind::boolean, 0.0f },
    };
    const char* upperNames[] = { "LOW", "MID", "HIGH" };

    OndrelAudioProcessor processor;
    for (int band = 0; band < 3; ++band)
    {
        for (int i = 0; i < 12; ++i)
        {
            const auto id = "band_" + juce::String (bandNames[band]) + "_" + cases[i].name;
            const auto name = juce::String (upperNames[band]) + cases[i].suffix;
            // Position is 8 + 12 * band + i. For example, HIGH (band 2) Rate Hz (i 4) is position
            // 36, index 35. The strings live until this call returns, so their raw pointers stay
            // valid.
            expectParameter (processor, { 8 + 12 * band + i, id.toRawUTF8(), name.toRawUTF8(),
                                          cases[i].kind, cases[i].defaultPlain });
        }
    }

    // These spot checks index directly, so they do not rely on the loop's position arithmetic.
    EXPECT_EQ (processor.getParameters()[7]->getName (100), "LOW Depth");
    EXPECT_EQ (processor.getParameters()[35]->getName (100), "HIGH Rate Hz");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[42])->getParameterID(),
               "band_high_solo");
}

TEST (ParameterLayout, SkewedRangesPutTheirCentreAtHalfWay)
{
    struct Case
    {
        const char* id;
        float centre;
        float skew;
    };
    const Case cases[] = {
        { "xover_low_mid", 200.0f, 0.25364524f },
        { "xover_mid_high", 2500.0f, 0.39626530f },
        { "band_low_rate_hz", 2.0f, 0.29509869f },
        { "band_mid_rate_hz", 2.0f, 0.29509869f },
        { "band_high_rate_hz", 2.0f, 0.29509869f },
    };

    OndrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (c.id));
        ASSERT_NE (parameter, nullptr);
        // A skewed range must map its centre to 0.5. The skew must be one-sided, and an interval
        // of 0 leaves the range continuous.
        EXPECT_NEAR (parameter->convertTo0to1 (c.centre), 0.5f, 1.0e-6f);
        EXPECT_NEAR (parameter->range.skew, c.skew, 1.0e-7f);
        EXPECT_FALSE (parameter->range.symmetricSkew);
        EXPECT_EQ (parameter->range.interval, 0.0f);
    }
}

TEST (ParameterLayout, ValuesSnapToTheirStepAndStayInRange)
{
    struct Case
    {
        const char* id;
        float written;
        float stored;
    };
    // Worked cases: 3.456 stores as 3.46 and 33.33 as 33.3, consistent with steps of 0.01 and 0.1.
    // Gain -20 clamps to -12, and holds of 95 and 100 clamp to 90. The crossover and rate in Hz
    // keep the written value.
    const Case cases[] = {
        { "output_gain", 3.456f, 3.46f },
        { "output_gain", -20.0f, -12.0f },
        { "mix", 33.33f, 33.3f },
        { "band_low_depth", 12.34f, 12.3f },
        { "band_mid_phase_offset", 45.67f, 45.7f },
        { "band_high_curve", -12.34f, -12.3f },
        { "band_low_hold", 33.36f, 33.4f },
        { "band_low_hold", 95.0f, 90.0f },
        { "band_mid_hold", 100.0f, 90.0f },
        { "xover_low_mid", 1234.5f, 1234.5f },
        { "band_low_rate_hz", 3.333f, 3.333f },
    };

    OndrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.written));
        setPlain (processor, c.id, c.written);
        // The tolerance scales with the stored value but is never below 2e-4. For 1234.5 it allows
        // about 0.25.
        EXPECT_NEAR (rawValue (processor, c.id), c.stored, 2.0e-4f * std::max (1.0f, std::abs (c.stored)));
    }
}

TEST (ParameterLayout, ChoiceParametersOfferTheSharedListsAndTakeTheLegacyShape)
{
    struct Case
    {
        const char* id;
        // The references point at the shared lists, and the check compares their contents with
        // each parameter's choices.
        const juce::StringArray& choices;
    };
    const Case cases[] = {
        { "band_low_rate", ChoiceOrders::rate },
        { "band_mid_rate_mod", ChoiceOrders::rateMod },
        { "band_high_sync_mode", ChoiceOrders::syncMode },
        { "band_low_shape", ChoiceOrders::shape },
    };

    OndrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (c.id));
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->choices, c.choices);
    }

    // These checks fix each list's order, and a choice's stored index depends on that order.
    EXPECT_EQ (ChoiceOrders::rate, juce::StringArray ({ "2/1", "1/1", "1/2", "1/4", "1/8", "1/16" }));
    EXPECT_EQ (ChoiceOrders::rateMod, juce::StringArray ({ "Straight", "Dotted", "Triplet" }));
    EXPECT_EQ (ChoiceOrders::syncMode, juce::StringArray ({ "Sync", "Free" }));
    EXPECT_EQ (ChoiceOrders::shape,
               juce::StringArray ({ "Pump", "Double Pump", "Sine", "Triangle", "Square", "Hold Pump" }));

    // The parameter still accepts index 5, the last entry, which the migration rewrites to 0 with
    // a hold when it is found in old state.
    setPlain (processor, "band_mid_shape", 5.0f);
    EXPECT_EQ (rawValue (processor, "band_mid_shape"), 5.0f);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("band_mid_shape"))->getCurrentChoiceName(),
               "Hold Pump");
}

TEST (ParameterLayout, BandParameterIdentifiersJoinBandAndName)
{
    struct Case
    {
        BandId band;
        const char* name;
        const char* expected;
    };
    // As these cases show, an id is "band_", the band's lower-case name, "_" and the parameter
    // name.
    const Case cases[] = {
        { BandId::high, "rate_hz", "band_high_rate_hz" },
        { BandId::low, "depth", "band_low_depth" },
        { BandId::mid, "rate_mod", "band_mid_rate_mod" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bandParamID (c.band, c.name), juce::String (c.expected)) << c.expected;
}
