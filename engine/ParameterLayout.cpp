/*
 * Builds the plugin's parameter layout: seven global parameters, then twelve per band for every
 * band, in the same order as bandParamNames, with ids made by bandParamID. Each parameter goes
 * through one of three helpers that create a FiniteFloatParameter, SwitchParameter or
 * FiniteChoiceParameter with the same version hint. The crossover and Hz-rate ranges are skewed so
 * that a chosen centre value sits at the control's middle.
 */
#include "ParameterLayout.h"

#include "ChoiceOrders.h"
#include "FiniteParameters.h"
#include "SwitchParameter.h"

#include <cmath>

juce::String bandParamID (BandId band, const char* name)
{
    // For band b and name "hold" this gives "band_<bandNames[b]>_hold"; the cast indexes bandNames
    // directly, so band must lie below numBands.
    return juce::String ("band_") + bandNames[static_cast<int> (band)] + "_" + name;
}

namespace
{
constexpr int versionHint = 1;

// The skew that puts `centre` at the normalised value 0.5, in single precision.
float skewForCentre (float start, float end, float centre)
{
    // With JUCE's skew the normalised value is proportion^skew, so this solves proportion^skew =
    // 0.5: for 40..2500 Hz with centre 200 the proportion is 160/2460 ≈ 0.065 and the skew ≈
    // 0.254. The centre must lie strictly between start and end, or the log is not finite.
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue)
{
    layout.add (std::make_unique<FiniteFloatParameter> (juce::ParameterID { id, versionHint },
                                                        name, range, defaultValue));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name)
{
    // Every switch starts off.
    layout.add (std::make_unique<SwitchParameter> (juce::ParameterID { id, versionHint }, name, false));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<FiniteChoiceParameter> (juce::ParameterID { id, versionHint },
                                                         name, choices, defaultIndex));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    addFloat (layout, ParamIDs::xoverLowMid, "X-Over Low/Mid",
              { 40.0f, 2500.0f, 0.0f, skewForCentre (40.0f, 2500.0f, 200.0f) }, 150.0f);
    addFloat (layout, ParamIDs::xoverMidHigh, "X-Over Mid/High",
              { 500.0f, 12000.0f, 0.0f, skewForCentre (500.0f, 12000.0f, 2500.0f) }, 2500.0f);
    addFloat (layout, ParamIDs::outputGain, "Output Gain", { -12.0f, 12.0f, 0.01f, 1.0f }, 0.0f);
    addFloat (layout, ParamIDs::mix, "Mix", { 0.0f, 100.0f, 0.1f, 1.0f }, 100.0f);
    addBool (layout, ParamIDs::globalBypass, "Bypass");
    addBool (layout, ParamIDs::linkLowMid, "Link Low/Mid");
    addBool (layout, ParamIDs::linkMidHigh, "Link Mid/High");

    for (int b = 0; b < numBands; ++b)
    {
        const auto band = static_cast<BandId> (b);
        const auto upper = juce::String (bandNames[b]).toUpperCase();
        const auto id = [band] (const char* name) { return bandParamID (band, name); };

        // Ranges are in percent; the processor scales them by 0.01 before use.
        addFloat (layout, id ("depth"), upper + " Depth", { 0.0f, 100.0f, 0.1f, 1.0f }, 50.0f);
        addChoice (layout, id ("rate"), upper + " Rate", ChoiceOrders::rate, 3);
        addChoice (layout, id ("rate_mod"), upper + " Rate Mod", ChoiceOrders::rateMod, 0);
        addChoice (layout, id ("sync_mode"), upper + " Sync Mode", ChoiceOrders::syncMode, 0);
        addFloat (layout, id ("rate_hz"), upper + " Rate Hz",
                  { 0.1f, 20.0f, 0.0f, skewForCentre (0.1f, 20.0f, 2.0f) }, 2.0f);
        addFloat (layout, id ("phase_offset"), upper + " Phase Offset", { 0.0f, 100.0f, 0.1f, 1.0f }, 0.0f);
        addChoice (layout, id ("shape"), upper + " Shape", ChoiceOrders::shape, 0);
        addFloat (layout, id ("curve"), upper + " Curve", { -100.0f, 100.0f, 0.1f, 1.0f }, 0.0f);
        // Capped at 90 %, and the processor clamps hold to 0.9 again; the legacy migration writes
        // 25 here.
        addFloat (layout, id ("hold"), upper + " Hold", { 0.0f, 90.0f, 0.1f, 1.0f }, 0.0f);
        addBool (layout, id ("reverse"), upper + " Reverse");
        addBool (layout, id ("bypass"), upper + " Bypass");
        addBool (layout, id ("solo"), upper + " Solo");
    }

    return layout;
}
