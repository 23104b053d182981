/*
 * Turns a hand-written table of factory presets into the flat lists of parameter values the preset
 * kit loads. factoryPresetSpecs holds one row per preset, written with the units and choice
 * indices the controls show. makeFactoryPresets walks the rows in order and, for each, appends
 * (identifier, plain value) pairs: the globals, then every band's settings, then the two link
 * switches. The plain overloads turn each field's static type into the float a pair needs, so
 * switches become 1 or 0 and choice indices their number. Each call builds a fresh table and a
 * fresh list.
 */
#include "FactoryPresets.h"

#include "engine/BandId.h"
#include "engine/ParameterLayout.h"
#include "engine/Shape.h"

#include <array>

namespace
{
// One table row: everything makeFactoryPresets needs to emit a full preset. Rows are filled by
// position in brace initialisers, so the field order here is the column order of the table. Moving
// a field, or adding one in the middle, would shift values into the wrong fields without a compile
// error wherever the neighbouring fields share a type.
struct FactoryPresetSpec
{
    // Settings of one band. Several neighbouring fields share a type (curve and depth are both
    // float, as are phaseOffset, hold and rateHz), so the table relies on exact column order
    // rather than type checks to put each value in place.
    struct Band
    {
        // Index of a Shape value, written in the table with the named constants below.
        int shape;
        float curve;
        float depth;
        // Choice index of the note length, written as rate2_1 to rate1_16; rateMod adds straight,
        // dotted or triplet on top of it.
        int rate;
        int rateMod;
        bool reverse;
        float phaseOffset;
        bool bypass;
        float hold;
        // Written as synced (0) or freeRunning (1).
        int syncMode;
        float rateHz;
    };

    juce::String name;
    juce::String category;
    // Crossover points as plain values; in every row xoverLowMid is below xoverMidHigh.
    float xoverLowMid;
    float xoverMidHigh;
    // mix and outputGain are plain values too; every row uses 0 for outputGain.
    float mix;
    float outputGain;
    // Indexed by band number: makeFactoryPresets casts each index to BandId to build that band's
    // identifiers.
    std::array<Band, numBands> bands;
    // Link switches, emitted by makeFactoryPresets after all band values.
    bool linkLowMid;
    bool linkMidHigh;
};

// Choice indices by their texts, so the table reads like the controls.
constexpr int pump = static_cast<int> (Shape::pump);
constexpr int doublePump = static_cast<int> (Shape::doublePump);
constexpr int sine = static_cast<int> (Shape::sine);
constexpr int triangle = static_cast<int> (Shape::triangle);
constexpr int square = static_cast<int> (Shape::square);

// Raw choice indices, not looked up from the parameter, so they hold only while the rate choice
// list keeps this order; for example rate1_8 is emitted as 4.0.
constexpr int rate2_1 = 0;
constexpr int rate1_1 = 1;
constexpr int rate1_2 = 2;
constexpr int rate1_4 = 3;
constexpr int rate1_8 = 4;
constexpr int rate1_16 = 5;

// Choice indices for rate_mod, under the same condition as the rate indices above.
constexpr int straight = 0;
constexpr int dotted = 1;
constexpr int triplet = 2;

// Choice indices for sync_mode.
constexpr int synced = 0;
constexpr int freeRunning = 1;

// Names for the switch columns (reverse, bypass and the links), turned into 1.0 or 0.0 by
// plain(bool).
constexpr bool on = true;
constexpr bool off = false;

// Category texts shared by all rows of a group, so every preset in one category carries an
// identical string.
const juce::String movement { "Movement" };
const juce::String pumping { "Pumping" };
const juce::String rhythmic { "Rhythmic" };
const juce::String startingPoints { "Starting Points" };

// Band columns: shape, curve, depth, rate, rateMod, reverse, phaseOffset, bypass, hold,
// syncMode, rateHz. A band carries its rate and rateHz whichever mode it is in.
std::vector<FactoryPresetSpec> factoryPresetSpecs()
{
    // Rows are grouped by category and sorted by name within each group, and makeFactoryPresets
    // keeps this order. In each row the triple brace opens the std::array of bands, its inner
    // array and the first band. The two trailing values are linkLowMid and linkMidHigh; "Extreme
    // Pump", for one, turns both on.
    return {
        { "Free Tremolo", movement, 150.0f, 3000.0f, 77.6f, 0.0f,
          { { { sine, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f },
              { sine, 0.0f, 45.0f, rate1_4, straight, off, 0.0f, off, 0.0f, freeRunning, 5.5f },
              { sine, 0.0f, 55.0f, rate1_4, straight, off, 50.0f, off, 0.0f, freeRunning, 5.5f } } },
          off, off },
        { "Gate Movement", movement, 449.71f, 1352.72f, 100.0f, 0.0f,
          { { { square, -1.9f, 76.8f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 59.4f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { sine, 0.0f, 100.0f, rate1_16, straight, on, 50.0f, off, 38.9f, synced, 2.0f } } },
          off, off },
        { "High-freq-only Trim", movement, 232.92f, 3795.68f, 100.0f, 0.0f,
          { { { sine, 0.0f, 0.0f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 5.473f },
              { sine, 0.0f, 0.0f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 7.344f },
              { sine, 0.0f, 62.4f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 9.272f } } },
          off, off },
        { "Irregular Movement", movement, 765.95f, 2500.0f, 100.0f, 0.0f,
          { { { sine, -60.0f, 51.1f, rate1_4, straight, off, 0.0f, off, 0.0f, freeRunning, 0.574f },
              { sine, 0.0f, 36.7f, rate1_1, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { triangle, 41.4f, 53.1f, rate1_16, straight, off, 0.0f, off, 0.0f, freeRunning, 0.267f } } },
          off, off },
        { "Nervous", movement, 232.92f, 1329.38f, 100.0f, 0.0f,
          { { { doublePump, 0.0f, 37.5f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 5.473f },
              { doublePump, 0.0f, 61.0f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 7.344f },
              { doublePump, 0.0f, 52.9f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 11.453f } } },
          off, off },
        { "Reverse Riser", movement, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, 20.0f, 85.0f, rate2_1, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 20.0f, 85.0f, rate2_1, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 20.0f, 85.0f, rate2_1, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Riser", movement, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, 20.0f, 85.0f, rate2_1, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 20.0f, 85.0f, rate2_1, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 20.0f, 85.0f, rate2_1, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Rotary Drift", movement, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { sine, 0.0f, 25.0f, rate1_4, straight, off, 0.0f, off, 0.0f, freeRunning, 0.8f },
              { sine, 0.0f, 40.0f, rate1_4, straight, off, 33.0f, off, 0.0f, freeRunning, 0.8f },
              { sine, 0.0f, 45.0f, rate1_4, straight, off, 66.0f, off, 0.0f, freeRunning, 0.8f } } },
          off, off },
        { "Slap Slap", movement, 469.39f, 1000.0f, 100.0f, 0.0f,
          { { { pump, -77.2f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { sine, 0.0f, 88.4f, rate1_8, straight, on, 0.0f, off, 44.4f, synced, 2.0f },
              { triangle, 99.6f, 100.0f, rate1_16, straight, off, 0.0f, off, 0.3f, synced, 2.0f } } },
          off, off },
        { "Vibrate", movement, 232.92f, 1329.38f, 100.0f, 0.0f,
          { { { sine, 0.0f, 50.0f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 5.026f },
              { sine, -0.2f, 49.7f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 7.344f },
              { sine, 0.0f, 50.0f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 10.36f } } },
          off, off },

        { "Bass Pump", pumping, 706.36f, 3082.91f, 100.0f, 0.0f,
          { { { pump, -100.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 45.9f, synced, 2.0f },
              { triangle, 59.2f, 100.0f, rate1_4, straight, off, 50.0f, off, 0.0f, synced, 2.0f },
              { pump, -100.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 42.1f, synced, 2.0f } } },
          off, off },
        { "Classic Pump", pumping, 140.0f, 2200.0f, 100.0f, 0.0f,
          { { { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -35.0f, 75.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -60.0f, 55.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Deep House Glue", pumping, 160.0f, 3000.0f, 100.0f, 0.0f,
          { { { pump, -30.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { sine, 0.0f, 35.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { sine, 0.0f, 25.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Extreme Pump", pumping, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, -67.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 17.7f, synced, 2.0f },
              { pump, -67.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 17.7f, synced, 2.0f },
              { pump, -67.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 17.7f, synced, 2.0f } } },
          on, on },
        { "Half-Time Bounce", pumping, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, -20.0f, 95.0f, rate1_2, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -35.0f, 70.0f, rate1_2, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -50.0f, 50.0f, rate1_2, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Hard Duck", pumping, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, -85.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -75.0f, 90.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -65.0f, 80.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Sub Hold", pumping, 110.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, -40.0f, 100.0f, rate1_2, straight, off, 0.0f, off, 50.0f, synced, 2.0f },
              { pump, -50.0f, 45.0f, rate1_2, straight, off, 0.0f, off, 20.0f, synced, 2.0f },
              { sine, 0.0f, 20.0f, rate1_2, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Transparent Bass Duck", pumping, 305.9f, 2500.0f, 100.0f, 0.0f,
          { { { pump, -59.3f, 100.0f, rate1_4, straight, off, 0.0f, off, 13.1f, synced, 2.0f },
              { pump, 0.0f, 0.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f },
              { pump, 0.0f, 0.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f } } },
          off, off },

        { "BreakBeat Drum cleanup", rhythmic, 466.94f, 2533.82f, 88.4f, 0.0f,
          { { { pump, -56.8f, 94.4f, rate1_8, straight, on, 0.0f, off, 41.0f, synced, 2.0f },
              { doublePump, 36.0f, 84.0f, rate1_4, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -76.4f, 87.6f, rate1_8, straight, on, 0.0f, off, 72.7f, synced, 2.0f } } },
          off, off },
        { "Broken Beat", rhythmic, 150.0f, 2816.81f, 100.0f, 0.0f,
          { { { pump, -50.0f, 95.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, -45.0f, 70.0f, rate1_8, dotted, off, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 65.0f, rate1_16, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Drum Bass Cleanup", rhythmic, 466.94f, 2533.82f, 100.0f, 0.0f,
          { { { pump, -80.0f, 92.8f, rate1_8, straight, on, 0.0f, off, 48.6f, synced, 2.0f },
              { doublePump, 85.6f, 80.8f, rate1_4, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { doublePump, 99.6f, 98.0f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Gate Stutter", rhythmic, 408.9f, 1393.51f, 75.7f, 0.0f,
          { { { square, 30.0f, 54.1f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 30.0f, 75.2f, rate1_8, dotted, on, 0.0f, off, 21.9f, synced, 2.0f },
              { square, 13.1f, 83.4f, rate1_16, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Gate Stutter 16", rhythmic, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { square, 0.0f, 100.0f, rate1_16, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 100.0f, rate1_16, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 100.0f, rate1_16, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          on, on },
        { "Gate Stutter 8", rhythmic, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { square, 0.0f, 100.0f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 100.0f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 100.0f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          on, on },
        { "High Freq Removal", rhythmic, 776.45f, 3128.15f, 100.0f, 0.0f,
          { { { sine, -100.0f, 86.0f, rate1_8, straight, off, 90.8f, off, 90.0f, synced, 2.0f },
              { pump, 0.0f, 93.6f, rate1_8, straight, on, 0.0f, off, 18.7f, synced, 2.0f },
              { pump, -27.2f, 91.2f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Off Beat", rhythmic, 150.0f, 2500.0f, 73.2f, 0.0f,
          { { { pump, -50.0f, 90.0f, rate1_8, straight, off, 50.0f, off, 0.0f, synced, 2.0f },
              { pump, -50.0f, 75.0f, rate1_8, straight, off, 50.0f, off, 0.0f, synced, 2.0f },
              { pump, -50.0f, 60.0f, rate1_4, straight, off, 50.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Rhythm", rhythmic, 623.86f, 3028.22f, 100.0f, 0.0f,
          { { { pump, -44.8f, 81.6f, rate1_8, straight, on, 0.0f, off, 50.0f, synced, 2.0f },
              { pump, -100.0f, 84.0f, rate1_2, straight, on, 50.0f, off, 71.6f, synced, 2.0f },
              { pump, -49.6f, 100.0f, rate1_16, straight, on, 0.0f, off, 24.2f, synced, 2.0f } } },
          off, off },
        { "Rhythmic Enhancer", rhythmic, 150.0f, 1475.43f, 82.0f, 0.0f,
          { { { doublePump, -75.2f, 93.6f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { doublePump, -75.2f, 93.6f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { triangle, 0.0f, 71.6f, rate1_8, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          on, off },
        { "Synth Pad Rhythm", rhythmic, 484.7f, 1893.79f, 90.0f, 0.0f,
          { { { triangle, -53.6f, 64.0f, rate1_8, straight, on, 0.0f, off, 0.0f, freeRunning, 5.486f },
              { triangle, 85.6f, 66.8f, rate1_2, straight, on, 2.8f, off, 22.7f, synced, 2.0f },
              { pump, 0.0f, 87.2f, rate1_4, triplet, on, 0.0f, off, 0.0f, synced, 5.274f } } },
          off, off },
        { "Toggle", rhythmic, 633.05f, 7379.32f, 68.5f, 0.0f,
          { { { square, 0.0f, 100.0f, rate1_4, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, -0.1f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { square, -0.1f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, on },
        { "Trance Gate", rhythmic, 150.0f, 2500.0f, 83.9f, 0.0f,
          { { { square, 0.0f, 100.0f, rate1_16, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 100.0f, rate1_16, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { doublePump, 0.0f, 100.0f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Triplet Dot", rhythmic, 769.46f, 3005.1f, 74.6f, 0.0f,
          { { { pump, -40.0f, 90.0f, rate1_4, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 75.0f, rate1_8, dotted, on, 0.0f, off, 0.0f, synced, 2.0f },
              { square, 0.0f, 60.1f, rate1_8, triplet, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Try on Drums", rhythmic, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, -100.0f, 84.8f, rate1_16, straight, on, 0.0f, off, 41.0f, synced, 2.0f },
              { pump, -100.0f, 86.8f, rate1_8, straight, on, 0.0f, off, 17.3f, synced, 2.0f },
              { doublePump, 30.0f, 100.0f, rate1_8, straight, on, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Vocal Rhythm", rhythmic, 329.86f, 2533.82f, 67.3f, 0.0f,
          { { { pump, -80.0f, 52.0f, rate1_8, straight, on, 0.0f, off, 48.6f, synced, 2.0f },
              { doublePump, 85.6f, 68.1f, rate1_4, straight, on, 0.0f, off, 0.0f, synced, 2.0f },
              { sine, 0.0f, 21.2f, rate1_8, straight, off, 0.0f, off, 0.0f, freeRunning, 5.274f } } },
          off, off },

        { "All Band", startingPoints, 356.96f, 1866.89f, 100.0f, 0.0f,
          { { { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "High Band Only", startingPoints, 150.0f, 2500.0f, 100.0f, 0.0f,
          { { { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f } } },
          off, off },
        { "Low Band Only", startingPoints, 416.81f, 2500.0f, 100.0f, 0.0f,
          { { { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, on, 0.2f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f } } },
          off, off },
        { "Mid Band Only", startingPoints, 356.96f, 1866.89f, 100.0f, 0.0f,
          { { { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, off, 0.0f, synced, 2.0f },
              { pump, 0.0f, 100.0f, rate1_4, straight, off, 0.0f, on, 0.0f, synced, 2.0f } } },
          off, off },
    };
}

// Overloads picked by the argument's static type at the add call: a bool gives 1 or 0, an int
// choice index its number as a float, and a float passes through. The int and bool versions must
// stay separate, since each field reaches add through a generic lambda that keeps its exact type.
float plain (bool isOn) noexcept { return isOn ? 1.0f : 0.0f; }
float plain (int index) noexcept { return static_cast<float> (index); }
float plain (float value) noexcept { return value; }
} // namespace

// Builds one FactoryPreset per table row, in table order, each holding identifier and plain value
// pairs in the order the header lists.
std::vector<Ashmere::FactoryPreset> makeFactoryPresets()
{
    // The table is rebuilt on every call, since factoryPresetSpecs returns a new vector each time.
    const auto specs = factoryPresetSpecs();

    std::vector<Ashmere::FactoryPreset> presets;
    // One preset per spec, so the list never reallocates while it is being filled.
    presets.reserve (specs.size());

    for (const auto& spec : specs)
    {
        // Starts with an empty value list, which is filled in place through the reference below
        // before the preset is moved out.
        Ashmere::FactoryPreset preset { spec.name, spec.category, {} };
        auto& values = preset.values;
        // The generic parameter keeps each field's own type, so plain resolves to the bool, int or
        // float overload; emplace_back then builds the pair from the identifier and that float.
        const auto add = [&values] (const juce::String& id, auto value) { values.emplace_back (id, plain (value)); };

        // Global parameters come first.
        add (ParamIDs::xoverLowMid, spec.xoverLowMid);
        add (ParamIDs::xoverMidHigh, spec.xoverMidHigh);
        add (ParamIDs::mix, spec.mix);
        add (ParamIDs::outputGain, spec.outputGain);

        // Not the layout order: the kit applies these in exactly this order.
        for (int b = 0; b < numBands; ++b)
        {
            // std::array is indexed with size_t; b stays below numBands, which is the array's
            // size.
            const auto& band = spec.bands[(size_t) b];
            // Builds this band's identifier for a parameter suffix; b is captured by value, so
            // each band gets its own lambda.
            const auto id = [b] (const char* name) { return bandParamID (static_cast<BandId> (b), name); };

            // Worked example: for band 1 of "Classic Pump" these calls give curve -35, depth 75,
            // rate 3 (rate1_4), rate_mod 0 and reverse 0.
            add (id ("shape"), band.shape);
            add (id ("curve"), band.curve);
            add (id ("depth"), band.depth);
            add (id ("rate"), band.rate);
            add (id ("rate_mod"), band.rateMod);
            add (id ("reverse"), band.reverse);
            add (id ("phase_offset"), band.phaseOffset);
            add (id ("bypass"), band.bypass);
            // sync_mode and rate_hz are emitted before hold, although hold comes first in the
            // struct.
            add (id ("sync_mode"), band.syncMode);
            add (id ("rate_hz"), band.rateHz);
            add (id ("hold"), band.hold);
            // solo has no column in the table; every preset writes it as 0 through the bool
            // overload.
            add (id ("solo"), false);
        }

        add (ParamIDs::linkLowMid, spec.linkLowMid);
        add (ParamIDs::linkMidHigh, spec.linkMidHigh);

        // Moving hands the filled value list over without copying it.
        presets.push_back (std::move (preset));
    }

    return presets;
}
