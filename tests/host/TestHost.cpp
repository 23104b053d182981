// A small host of our own: loads the built VST3 and LV2 bundles through JUCE's plug-in hosting,
// checks what a host sees of the parameters, plays audio at a host tempo to hear the pump, and
// saves, changes and restores the plug-in's state as a host project would.
//
//   ravquin_test_host <Ravquin.vst3> <Ravquin.lv2> <test home>
//   ravquin_test_host --lv2-manifest <Ravquin.lv2> <version>

#include "HostPlayHead.h"
#include "PumpAnalysis.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <vector>

namespace
{
// Host projects store this identity, so it never changes.
const juce::String pluginUri { "https://varnholt-audio.example/plugins/ravquin" };

constexpr double hostSampleRate = 48000.0;
constexpr int hostBlockSize = 512;
constexpr int numChannels = 2;
constexpr int expectedParameterCount = 43;

int failureCount = 0;
int passCount = 0;

bool expect (bool condition, const juce::String& what)
{
    if (condition)
        ++passCount;
    else
    {
        ++failureCount;
        std::cerr << "FAIL: " << what << std::endl;
    }
    return condition;
}

enum class Format { vst3, lv2 };

const char* formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

struct ExpectedParameter
{
    juce::String id;
    juce::String name;
};

// The identifiers and names a host stores and shows, in the processor's order.
std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> list {
        { "xover_low_mid", "X-Over Low/Mid" }, { "xover_mid_high", "X-Over Mid/High" },
        { "output_gain", "Output Gain" },      { "mix", "Mix" },
        { "global_bypass", "Bypass" },         { "link_low_mid", "Link Low/Mid" },
        { "link_mid_high", "Link Mid/High" }
    };

    const char* bands[] = { "low", "mid", "high" };
    const std::pair<const char*, const char*> bandParameters[] = {
        { "depth", " Depth" },   { "rate", " Rate" },   { "rate_mod", " Rate Mod" },
        { "sync_mode", " Sync Mode" }, { "rate_hz", " Rate Hz" }, { "phase_offset", " Phase Offset" },
        { "shape", " Shape" },   { "curve", " Curve" }, { "hold", " Hold" },
        { "reverse", " Reverse" }, { "bypass", " Bypass" }, { "solo", " Solo" }
    };

    for (const auto* band : bands)
        for (const auto& [name, suffix] : bandParameters)
            list.push_back ({ "band_" + juce::String (band) + "_" + name,
                              juce::String (band).toUpperCase() + suffix });
    return list;
}

// How each format names a parameter to its host.
juce::String hostedId (Format format, const juce::String& id)
{
    // JUCE's LV2 host marks a parameter named by its URI (not by a port symbol) with "des:".
    if (format == Format::lv2)
        return "des:" + pluginUri + ":" + id;

    // JUCE's VST3 client hashes the string identifier and clears the top bit.
    return juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
}

// A plain value of a parameter with its range; centre 0 means a linear range.
struct PlainValue
{
    const char* id;
    float plain;
    float start;
    float end;
    float centre;
};

// VST3 carries JUCE's normalised values, skew included; LV2 carries plain values, which JUCE's
// LV2 host maps linearly over the range.
float normalised (Format format, const PlainValue& v)
{
    const float proportion = (v.plain - v.start) / (v.end - v.start);
    if (format == Format::lv2 || v.centre == 0.0f)
        return proportion;

    const float skew = std::log (0.5f) / std::log ((v.centre - v.start) / (v.end - v.start));
    return std::pow (proportion, skew);
}

const PlainValue defaultCases[] = {
    { "xover_low_mid", 150.0f, 40.0f, 2500.0f, 200.0f },
    { "xover_mid_high", 2500.0f, 500.0f, 12000.0f, 2500.0f },
    { "output_gain", 0.0f, -12.0f, 12.0f, 0.0f },
    { "mix", 100.0f, 0.0f, 100.0f, 0.0f },
    { "global_bypass", 0.0f, 0.0f, 1.0f, 0.0f },
    { "link_mid_high", 0.0f, 0.0f, 1.0f, 0.0f },
    { "band_low_depth", 50.0f, 0.0f, 100.0f, 0.0f },
    { "band_high_depth", 50.0f, 0.0f, 100.0f, 0.0f },
    { "band_low_rate", 3.0f, 0.0f, 5.0f, 0.0f },
    { "band_mid_rate_mod", 0.0f, 0.0f, 2.0f, 0.0f },
    { "band_mid_sync_mode", 0.0f, 0.0f, 1.0f, 0.0f },
    { "band_high_rate_hz", 2.0f, 0.1f, 20.0f, 2.0f },
    { "band_mid_curve", 0.0f, -100.0f, 100.0f, 0.0f },
    { "band_high_hold", 0.0f, 0.0f, 90.0f, 0.0f },
    { "band_high_shape", 0.0f, 0.0f, 5.0f, 0.0f },
};

const PlainValue fullDepth[] = {
    { "band_low_depth", 100.0f, 0.0f, 100.0f, 0.0f },
    { "band_mid_depth", 100.0f, 0.0f, 100.0f, 0.0f },
    { "band_high_depth", 100.0f, 0.0f, 100.0f, 0.0f },
};

using HostedParameter = juce::AudioPluginInstance::HostedParameter;

HostedParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& hosted)
{
    for (auto* parameter : instance.getParameters())
        if (auto* p = dynamic_cast<HostedParameter*> (parameter); p != nullptr && p->getParameterID() == hosted)
            return p;
    return nullptr;
}

void checkParameters (juce::AudioPluginInstance& instance, Format format)
{
    const juce::String label = formatName (format);
    const auto expected = expectedParameters();
    const auto parameters = instance.getParameters();
    auto* hostBypass = instance.getBypassParameter();

    // JUCE's LV2 host adds the bundle's "enabled" port as its bypass; it is no parameter of ours.
    int ours = 0;
    for (auto* parameter : parameters)
    {
        const bool isEnabledPort = format == Format::lv2 && parameter == hostBypass;
        if (! isEnabledPort)
            ++ours;
    }
    expect (ours == expectedParameterCount,
            label + ": " + juce::String (ours) + " parameters, expected " + juce::String (expectedParameterCount));

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = findParameter (instance, hostedId (format, e.id));
        if (! expect (p != nullptr, label + ": no parameter " + e.id + " (hosted id " + hostedId (format, e.id) + ")"))
            continue;

        expect (p->getName (1024) == e.name, label + ": " + e.id + " is named \"" + p->getName (1024) + "\", expected \"" + e.name + "\"");

        // LV2 hosts list parameters by their identifiers; VST3 keeps the processor's order.
        if (format == Format::vst3)
            expect (p->getParameterIndex() == (int) i,
                    label + ": " + e.id + " at index " + juce::String (p->getParameterIndex()) + ", expected " + juce::String ((int) i));
    }

    if (format == Format::vst3)
    {
        auto* bypass = dynamic_cast<HostedParameter*> (hostBypass);
        expect (bypass != nullptr && bypass->getParameterID() == hostedId (format, "global_bypass"),
                label + ": the host's bypass switch is not global_bypass");
    }
    else
    {
        expect (hostBypass != nullptr, label + ": the host has no bypass switch");
    }

    for (const auto& c : defaultCases)
    {
        auto* p = findParameter (instance, hostedId (format, c.id));
        if (p == nullptr)
            continue;

        const float want = normalised (format, c);
        expect (std::abs (p->getDefaultValue() - want) < 1.0e-4f,
                label + ": default of " + c.id + " is " + juce::String (p->getDefaultValue(), 6) + " normalised, expected " + juce::String (want, 6));
        expect (std::abs (p->getValue() - want) < 1.0e-4f,
                label + ": " + c.id + " loads at " + juce::String (p->getValue(), 6) + " normalised, expected " + juce::String (want, 6));
    }
}

// As a host's own control does: one gesture around the new value.
bool setNormalised (juce::AudioPluginInstance& instance, Format format, const juce::String& id, float value)
{
    auto* p = findParameter (instance, hostedId (format, id));
    if (! expect (p != nullptr, juce::String (formatName (format)) + ": cannot set " + id))
        return false;
    p->beginChangeGesture();
    p->setValueNotifyingHost (value);
    p->endChangeGesture();
    return true;
}

bool setPlainValues (juce::AudioPluginInstance& instance, Format format, const PlainValue* values, size_t count)
{
    bool ok = true;
    for (size_t i = 0; i < count; ++i)
        ok = setNormalised (instance, format, values[i].id, normalised (format, values[i])) && ok;
    return ok;
}

struct TempoCase
{
    double bpm;
    double startQuarters;
};

// The default tempo of the processor is 120 BPM, so a second tempo and a start off the beat
// show that the envelope follows this host's play head and not a clock of its own.
const TempoCase tempoCases[] = { { 120.0, 0.0 }, { 90.0, 0.5 } };

// One partial in each band at the default crossovers (150 Hz and 2.5 kHz).
struct Partial
{
    double hz;
    float amplitude;
};
const Partial probe[] = { { 100.0, 0.3f }, { 1000.0, 0.3f }, { 6000.0, 0.3f } };

float probeSample (juce::int64 n)
{
    float x = 0.0f;
    for (const auto& partial : probe)
        x += partial.amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * partial.hz * (double) n / hostSampleRate));
    return x;
}

float probeRms()
{
    double sum = 0.0;
    for (const auto& partial : probe)
        sum += 0.5 * partial.amplitude * partial.amplitude;
    return static_cast<float> (std::sqrt (sum));
}

constexpr double settleSeconds = 0.25;
constexpr int windowLength = 480; // 10 ms
constexpr double windowSeconds = windowLength / hostSampleRate;

// Plays `seconds` of the probe through the instance from where the play head stands, advancing
// it block by block, and returns the left channel; the right one must match it. `probePosition`
// keeps the probe running across calls.
std::vector<float> renderProbe (juce::AudioPluginInstance& instance, HostPlayHead& playHead, double seconds,
                                juce::int64& probePosition, const juce::String& label)
{
    const auto totalSamples = static_cast<int> (seconds * hostSampleRate);
    std::vector<float> left, right;
    left.reserve ((size_t) totalSamples);
    right.reserve ((size_t) totalSamples);

    juce::AudioBuffer<float> buffer (numChannels, hostBlockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < totalSamples; start += hostBlockSize)
    {
        const int n = std::min (hostBlockSize, totalSamples - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, probeSample (probePosition + i));
        probePosition += n;

        midi.clear();
        instance.processBlock (buffer, midi);
        playHead.advance (n);

        for (int i = 0; i < n; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            right.push_back (buffer.getSample (1, i));
        }
    }

    bool finite = true;
    float channelDifference = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
    {
        finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
        channelDifference = std::max (channelDifference, std::abs (left[i] - right[i]));
    }
    expect (finite, label + ": output is not finite");
    expect (channelDifference < 1.0e-5f, label + ": left and right differ by " + juce::String (channelDifference) + " for the same input");
    return left;
}

struct Dips
{
    std::vector<double> seconds; // from the start of the rendering
    float loudestOfInput = 0.0f;
};

// Finds the dips after the settling time and checks them against the beats (seconds from the
// start of the rendering): a quarter-note cycle at full depth is silent at every beat and back to
// full level by the next. `shortestBeat` is the shortest time between two beats.
Dips expectDipsOnBeats (const std::vector<float>& left, const std::vector<double>& beats, double shortestBeat, const juce::String& label)
{
    const auto rms = PumpAnalysis::windowRms (left, windowLength);
    const int firstWindow = static_cast<int> (std::ceil (settleSeconds / windowSeconds));
    const std::vector<float> settled (rms.begin() + firstWindow, rms.end());

    Dips dips;
    const float peak = *std::max_element (settled.begin(), settled.end());
    const float inputRms = probeRms();
    dips.loudestOfInput = peak / inputRms;
    expect (peak > 0.85f * inputRms && peak < 1.05f * inputRms,
            label + ": loudest 10 ms at " + juce::String (dips.loudestOfInput, 3) + " of the input, expected about 1");

    const int radius = static_cast<int> (0.25 * shortestBeat / windowSeconds);
    for (const auto t : PumpAnalysis::findTroughs (settled, radius, 0.1f * peak))
        dips.seconds.push_back ((t + firstWindow) * windowSeconds);

    std::vector<double> expected;
    const double end = (double) left.size() / hostSampleRate - 2.0 * windowSeconds;
    std::copy_if (beats.begin(), beats.end(), std::back_inserter (expected), [end] (double t) { return t >= settleSeconds && t <= end; });

    expect (dips.seconds.size() == expected.size(),
            label + ": " + juce::String ((int) dips.seconds.size()) + " troughs, expected one per beat ("
                + juce::String ((int) expected.size()) + ")");

    // The envelope falls within a millisecond after the beat and rises from zero, so the quietest
    // window starts at most a window before the beat and at most two after it.
    for (size_t i = 0; i < std::min (dips.seconds.size(), expected.size()); ++i)
    {
        const double late = dips.seconds[i] - expected[i];
        expect (late >= -windowSeconds - 1.0e-9 && late <= 2.0 * windowSeconds + 1.0e-9,
                label + ": trough " + juce::String ((int) i) + " at " + juce::String (dips.seconds[i], 3) + " s, beat at "
                    + juce::String (expected[i], 3) + " s");
    }
    return dips;
}

void checkPumping (juce::AudioPluginInstance& instance, Format format, const TempoCase& tempo,
                   HostPlayHead::Report report = HostPlayHead::Report::musicalPosition)
{
    const auto label = juce::String (formatName (format)) + " at " + juce::String (tempo.bpm) + " BPM from quarter "
                       + juce::String (tempo.startQuarters)
                       + (report == HostPlayHead::Report::timeAndTempoOnly ? ", host time and tempo only" : "");
    constexpr double renderSeconds = 4.0;

    HostPlayHead playHead (hostSampleRate, tempo.bpm, tempo.startQuarters, report);
    instance.setPlayHead (&playHead);
    instance.prepareToPlay (hostSampleRate, hostBlockSize);
    juce::int64 probePosition = 0;
    const auto left = renderProbe (instance, playHead, renderSeconds, probePosition, label);
    instance.releaseResources();
    instance.setPlayHead (nullptr);

    const double period = 60.0 / tempo.bpm;
    std::vector<double> beats;
    for (double q = std::ceil (tempo.startQuarters); (q - tempo.startQuarters) * period <= renderSeconds; q += 1.0)
        beats.push_back ((q - tempo.startQuarters) * period);
    const auto dips = expectDipsOnBeats (left, beats, period, label);

    double spacingSum = 0.0;
    for (size_t i = 1; i < dips.seconds.size(); ++i)
    {
        const double spacing = dips.seconds[i] - dips.seconds[i - 1];
        spacingSum += spacing;
        expect (std::abs (spacing - period) <= windowSeconds + 1.0e-9,
                label + ": troughs " + juce::String (spacing, 3) + " s apart, expected " + juce::String (period, 3) + " s");
    }

    if (dips.seconds.size() > 1)
        std::cout << label << ": " << dips.seconds.size() << " troughs, " << juce::String (spacingSum / double (dips.seconds.size() - 1), 4)
                  << " s apart (beat " << juce::String (period, 4) << " s), loudest window "
                  << juce::String (dips.loudestOfInput, 3) << " of the input" << std::endl;
}

// A host that gives its time in samples and the tempo but no musical position (JUCE's LV2 client
// passes on only a beat position) still hears the dips on its beat. Both starts lie between two
// beats, so the plug-in's own clock, which starts from quarter 0 when prepared, would dip off them.
void checkPumpingOnHostTime (juce::AudioPluginInstance& instance, Format format)
{
    const TempoCase hostTimeCases[] = { { 120.0, 2.5 }, { 90.0, 0.5 } };
    for (const auto& tempo : hostTimeCases)
        checkPumping (instance, format, tempo, HostPlayHead::Report::timeAndTempoOnly);
}

// A stretch of playback from a song position; the play head locates to it from wherever the
// previous stretch ended, without the plug-in being prepared again.
struct Stretch
{
    double fromQuarters;
    double seconds;
    // The dips are checked from here on: a host that gives no position within the bar leaves the
    // plug-in to find it at the next bar line.
    double checkedFromQuarters = 0.0;
};

struct SongCase
{
    const char* name;
    double bpm;                  // per quarter note, from quarter 0
    double changeAtQuarters;     // where the tempo changes, or below 0 for never
    double changedBpm;
    juce::AudioPlayHead::TimeSignature signature;
    std::vector<Stretch> stretches;
};

// The tempo changes inside a block of 512 at quarter 7, and at bar lines; the locates land mid-bar
// after the change, and, on an instance that never played the change, on a bar line and mid-bar
// (where the dips are checked from the next bar line). The tempo of 6/8 is counted in quarters.
const SongCase songCases[] = {
    { "120 to 100 BPM at quarter 7 inside a block, locate to quarter 17.5", 120.0, 7.0, 100.0, { 4, 4 }, { { 0.0, 7.0 }, { 17.5, 3.0 } } },
    { "90 to 120 BPM at quarter 8, locate to quarter 13.25", 90.0, 8.0, 120.0, { 4, 4 }, { { 2.0, 6.0 }, { 13.25, 3.0 } } },
    { "120 to 100 BPM at quarter 8, playing from bar 5 only", 120.0, 8.0, 100.0, { 4, 4 }, { { 20.0, 4.0 } } },
    { "120 to 100 BPM at quarter 16, playing from the middle of bar 5 only", 120.0, 16.0, 100.0, { 4, 4 }, { { 21.5, 5.0, 24.0 } } },
    { "6/8 at 60 quarters, from the middle of the third bar", 60.0, -1.0, 0.0, { 6, 8 }, { { 7.5, 6.0 } } },
};

// Each dip against the host's grid through tempo changes, locates and a compound meter: LV2 with
// what JUCE's LV2 client passes on of a host that sends no beat position, VST3 with quarters.
void checkPumpingThroughSong (juce::AudioPluginInstance& instance, Format format)
{
    const auto report = format == Format::lv2 ? HostPlayHead::Report::lv2ClientPosition : HostPlayHead::Report::musicalPosition;
    for (const auto& song : songCases)
    {
        HostPlayHead playHead (hostSampleRate, song.bpm, song.stretches.front().fromQuarters, report, song.signature);
        if (song.changeAtQuarters >= 0.0)
            playHead.changeTempoAt (song.changeAtQuarters, song.changedBpm);
        instance.setPlayHead (&playHead);
        instance.prepareToPlay (hostSampleRate, hostBlockSize);

        juce::int64 probePosition = 0;
        for (size_t s = 0; s < song.stretches.size(); ++s)
        {
            const auto& stretch = song.stretches[s];
            const auto label = juce::String (formatName (format)) + ", " + song.name + ", from quarter " + juce::String (stretch.fromQuarters);
            playHead.locate (stretch.fromQuarters);
            const auto left = renderProbe (instance, playHead, stretch.seconds, probePosition, label);

            // Checked from a settling time before the first checked beat on.
            const auto firstChecked = std::max (stretch.fromQuarters, stretch.checkedFromQuarters);
            const double skipped = std::max (0.0, (playHead.sampleAt (firstChecked) - playHead.sampleAt (stretch.fromQuarters)) / hostSampleRate - settleSeconds);
            const double startSample = playHead.sampleAt (stretch.fromQuarters) + skipped * hostSampleRate;
            const std::vector<float> checked (left.begin() + (std::ptrdiff_t) std::llround (skipped * hostSampleRate), left.end());
            std::vector<double> beats;
            const double shortestBeat = 60.0 / std::max (song.bpm, song.changedBpm);
            for (double q = std::ceil (firstChecked); ; q += 1.0)
            {
                const double t = (playHead.sampleAt (q) - startSample) / hostSampleRate;
                if (t > stretch.seconds - skipped)
                    break;
                beats.push_back (t);
            }
            const auto dips = expectDipsOnBeats (checked, beats, shortestBeat, label);
            std::cout << label << ": " << dips.seconds.size() << " troughs on the host's beats" << std::endl;
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);
    }
}

// The plug-in's own copy of JUCE runs its message thread apart from this host's (no editor is
// attached), where it finishes link work; and LV2 carries parameter changes both ways only with a
// rendered block. So the host renders short silent blocks and handles its own messages until the
// condition holds or the time is up.
bool renderUntil (juce::AudioPluginInstance& instance, const std::function<bool()>& condition, int timeoutMs = 3000)
{
    constexpr int settleBlockSize = 64;
    juce::AudioBuffer<float> buffer (numChannels, settleBlockSize);
    juce::MidiBuffer midi;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        buffer.clear();
        midi.clear();
        instance.processBlock (buffer, midi);
        TestSupport::runPendingMessages (5);
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
}

float hostValue (juce::AudioPluginInstance& instance, Format format, const juce::String& id)
{
    auto* p = findParameter (instance, hostedId (format, id));
    return p != nullptr ? p->getValue() : -1.0f;
}

bool holds (juce::AudioPluginInstance& instance, Format format, const PlainValue& v)
{
    return std::abs (hostValue (instance, format, v.id) - normalised (format, v)) < 1.0e-4f;
}

template <size_t N>
bool allHold (juce::AudioPluginInstance& instance, Format format, const PlainValue (&values)[N])
{
    return std::all_of (std::begin (values), std::end (values), [&] (const auto& v) { return holds (instance, format, v); });
}

template <size_t N>
void expectAllHold (juce::AudioPluginInstance& instance, Format format, const PlainValue (&values)[N], const juce::String& when)
{
    for (const auto& v : values)
        expect (holds (instance, format, v), juce::String (formatName (format)) + " " + when + ": " + v.id + " is "
                                                 + juce::String (hostValue (instance, format, v.id), 6) + " normalised, expected "
                                                 + juce::String (normalised (format, v), 6));
}

std::vector<float> allHostValues (juce::AudioPluginInstance& instance, Format format)
{
    std::vector<float> values;
    for (const auto& e : expectedParameters())
        values.push_back (hostValue (instance, format, e.id));
    return values;
}

bool sameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (float x, float y) { return std::abs (x - y) < 1.0e-4f; });
}

void expectSameValues (const std::vector<float>& actual, const std::vector<float>& wanted, const juce::String& when)
{
    const auto expected = expectedParameters();
    for (size_t i = 0; i < expected.size() && i < actual.size() && i < wanted.size(); ++i)
        expect (std::abs (actual[i] - wanted[i]) < 1.0e-4f,
                when + ": " + expected[i].id + " is " + juce::String (actual[i], 6) + " normalised, expected "
                    + juce::String (wanted[i], 6));
}

// The mid band's own values, set before the low/mid link goes on, so they must come back when it goes off.
const PlainValue midOwnValues[] = {
    { "band_mid_depth", 80.0f, 0.0f, 100.0f, 0.0f },
    { "band_mid_shape", 3.0f, 0.0f, 5.0f, 0.0f },
    { "band_mid_curve", 20.0f, -100.0f, 100.0f, 0.0f },
};

const PlainValue projectValues[] = {
    { "xover_low_mid", 300.0f, 40.0f, 2500.0f, 200.0f },
    { "xover_mid_high", 4000.0f, 500.0f, 12000.0f, 2500.0f },
    { "output_gain", -3.0f, -12.0f, 12.0f, 0.0f },
    { "mix", 75.0f, 0.0f, 100.0f, 0.0f },
    { "band_low_shape", 2.0f, 0.0f, 5.0f, 0.0f },
    { "band_low_rate_hz", 5.0f, 0.1f, 20.0f, 2.0f },
    { "band_low_reverse", 1.0f, 0.0f, 1.0f, 0.0f },
    { "band_high_depth", 65.0f, 0.0f, 100.0f, 0.0f },
    { "band_high_rate", 2.0f, 0.0f, 5.0f, 0.0f },
};

const PlainValue linkLowMidOn[] = { { "link_low_mid", 1.0f, 0.0f, 1.0f, 0.0f } };
const PlainValue linkLowMidOff[] = { { "link_low_mid", 0.0f, 0.0f, 1.0f, 0.0f } };

// A leader change while linked: the saved follower must carry it too.
const PlainValue leaderChange[] = { { "band_low_depth", 30.0f, 0.0f, 100.0f, 0.0f } };

std::unique_ptr<juce::AudioPluginInstance> createStereoInstance (juce::AudioPluginFormatManager& formats,
                                                                 const juce::PluginDescription& description, Format format)
{
    const juce::String label = formatName (format);
    juce::String error;
    auto instance = formats.createPluginInstance (description, hostSampleRate, hostBlockSize, error);
    if (! expect (instance != nullptr, label + ": cannot create an instance: " + error))
        return nullptr;

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    expect (instance->setBusesLayout (stereo), label + ": stereo in and out refused");
    expect (instance->getTotalNumInputChannels() == numChannels && instance->getTotalNumOutputChannels() == numChannels,
            label + ": " + juce::String (instance->getTotalNumInputChannels()) + " in, "
                + juce::String (instance->getTotalNumOutputChannels()) + " out, expected stereo");
    return instance;
}

const char* const linkedBandParameters[] = { "depth", "rate", "rate_mod", "sync_mode", "rate_hz", "phase_offset",
                                             "shape", "curve", "hold", "reverse", "bypass", "solo" };

// What the plug-in holds after the edits of the round trip, in the order of expectedParameters().
std::vector<float> valuesAfterEdits (juce::AudioPluginInstance& instance, Format format)
{
    std::map<juce::String, float> values;
    for (const auto& e : expectedParameters())
        if (auto* p = findParameter (instance, hostedId (format, e.id)))
            values[e.id] = p->getDefaultValue();

    const auto apply = [&] (const PlainValue* list, size_t count) {
        for (size_t i = 0; i < count; ++i)
            values[list[i].id] = normalised (format, list[i]);
    };
    apply (fullDepth, std::size (fullDepth));
    apply (midOwnValues, std::size (midOwnValues));
    apply (projectValues, std::size (projectValues));
    apply (linkLowMidOn, std::size (linkLowMidOn));
    apply (leaderChange, std::size (leaderChange));
    for (const auto* name : linkedBandParameters)
        values["band_mid_" + juce::String (name)] = values["band_low_" + juce::String (name)];

    std::vector<float> ordered;
    for (const auto& e : expectedParameters())
        ordered.push_back (values.count (e.id) > 0 ? values[e.id] : -1.0f);
    return ordered;
}

// Save, change, restore, as a host does with its project; then the saved state in a fresh instance.
// Runs after the pumping check, which left every band at full depth.
void checkStateRoundTrip (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                          juce::AudioPluginInstance& instance, Format format)
{
    const juce::String label = formatName (format);
    instance.prepareToPlay (hostSampleRate, hostBlockSize);

    // Link work that a host change starts is finished on the plug-in's message thread, and nothing
    // a host sees tells when; a host acting a moment later must find it done.
    const auto letLinkWorkFinish = [] (juce::AudioPluginInstance& i) { renderUntil (i, [] { return false; }, 500); };

    setPlainValues (instance, format, midOwnValues, std::size (midOwnValues));
    setPlainValues (instance, format, projectValues, std::size (projectValues));
    renderUntil (instance, [&] { return allHold (instance, format, midOwnValues) && allHold (instance, format, projectValues); });
    expectAllHold (instance, format, midOwnValues, "before saving");
    expectAllHold (instance, format, projectValues, "before saving");

    setPlainValues (instance, format, linkLowMidOn, std::size (linkLowMidOn));
    renderUntil (instance, [&] { return allHold (instance, format, linkLowMidOn); });
    setPlainValues (instance, format, leaderChange, std::size (leaderChange));
    renderUntil (instance, [&] { return allHold (instance, format, leaderChange); });
    expectAllHold (instance, format, linkLowMidOn, "before saving");
    expectAllHold (instance, format, leaderChange, "before saving");
    letLinkWorkFinish (instance);

    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    if (! expect (saved.getSize() > 0, label + ": the saved state is empty"))
        return;
    const auto savedValues = valuesAfterEdits (instance, format);

    // The link off first, so that its restore of the mid band is done before the reset.
    setPlainValues (instance, format, linkLowMidOff, std::size (linkLowMidOff));
    renderUntil (instance, [&] { return allHold (instance, format, linkLowMidOff); });
    letLinkWorkFinish (instance);

    std::vector<float> defaults;
    for (const auto& e : expectedParameters())
    {
        auto* p = findParameter (instance, hostedId (format, e.id));
        defaults.push_back (p != nullptr ? p->getDefaultValue() : -1.0f);
        setNormalised (instance, format, e.id, defaults.back());
    }
    renderUntil (instance, [&] { return sameValues (allHostValues (instance, format), defaults); });
    expectSameValues (allHostValues (instance, format), defaults, label + " after resetting every parameter");

    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    renderUntil (instance, [&] { return sameValues (allHostValues (instance, format), savedValues); });
    expectSameValues (allHostValues (instance, format), savedValues, label + " after restoring the saved state");

    auto fresh = createStereoInstance (formats, description, format);
    if (fresh == nullptr)
        return;
    fresh->prepareToPlay (hostSampleRate, hostBlockSize);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    renderUntil (*fresh, [&] { return sameValues (allHostValues (*fresh, format), allHostValues (instance, format)); });
    expectSameValues (allHostValues (*fresh, format), allHostValues (instance, format), label + " in a fresh instance");
    letLinkWorkFinish (*fresh);

    // The mid band's own values travelled in the saved state as the link's snapshot.
    setPlainValues (*fresh, format, linkLowMidOff, std::size (linkLowMidOff));
    renderUntil (*fresh, [&] { return allHold (*fresh, format, midOwnValues); });
    expectAllHold (*fresh, format, midOwnValues, "in a fresh instance after the link went off");

    fresh->releaseResources();
    instance.releaseResources();
}

// A fresh stereo instance, prepared as a host prepares one before it plays.
std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance (juce::AudioPluginFormatManager& formats,
                                                                   const juce::PluginDescription& description, Format format)
{
    auto instance = createStereoInstance (formats, description, format);
    if (instance != nullptr)
        instance->prepareToPlay (hostSampleRate, hostBlockSize);
    return instance;
}

// Renders until the host's values have stopped moving for a while: every value the plug-in
// tells the host of has arrived.
void renderUntilSteady (juce::AudioPluginInstance& instance, Format format)
{
    constexpr juce::uint32 quietMs = 200;
    auto last = allHostValues (instance, format);
    auto lastChange = juce::Time::getMillisecondCounter();
    renderUntil (instance, [&] {
        const auto now = allHostValues (instance, format);
        if (now != last)
        {
            last = now;
            lastChange = juce::Time::getMillisecondCounter();
        }
        return juce::Time::getMillisecondCounter() - lastChange > quietMs;
    });
}

// A host step and what the host's own parameter objects must show after it.
struct OwnValueStep
{
    const char* what;
    std::vector<PlainValue> hostSets;
    std::vector<PlainValue> hostShows;
    // JUCE's LV2 host sends a switch or choice as a whole number, so no value between two steps
    // reaches the plug-in there.
    bool betweenSteps = false;
};

// Values the plug-in sets itself while it applies one of the host's changes, in the order a
// musician might cause them; each step starts where the one before left off.
const OwnValueStep ownValueSteps[] = {
    { "a crossover pushed up", { { "xover_low_mid", 2000.0f, 40.0f, 2500.0f, 200.0f } },
      { { "xover_mid_high", 2000.0f * 1.259921f, 500.0f, 12000.0f, 2500.0f } } },
    { "a crossover pushed down", { { "xover_mid_high", 600.0f, 500.0f, 12000.0f, 2500.0f } },
      { { "xover_low_mid", 600.0f / 1.259921f, 40.0f, 2500.0f, 200.0f } } },
    { "link on", { { "link_low_mid", 1.0f, 0.0f, 1.0f, 0.0f } },
      { { "band_mid_depth", 40.0f, 0.0f, 100.0f, 0.0f }, { "band_mid_shape", 2.0f, 0.0f, 5.0f, 0.0f },
        { "band_mid_reverse", 1.0f, 0.0f, 1.0f, 0.0f } } },
    { "leader change", { { "band_low_depth", 30.0f, 0.0f, 100.0f, 0.0f } },
      { { "band_mid_depth", 30.0f, 0.0f, 100.0f, 0.0f } } },
    { "unlink", { { "link_low_mid", 0.0f, 0.0f, 1.0f, 0.0f } },
      { { "band_mid_depth", 80.0f, 0.0f, 100.0f, 0.0f }, { "band_mid_shape", 3.0f, 0.0f, 5.0f, 0.0f },
        { "band_mid_reverse", 0.0f, 0.0f, 1.0f, 0.0f } } },
    { "switches and a choice sent values between their steps",
      { { "band_high_bypass", 0.37f, 0.0f, 1.0f, 0.0f }, { "band_mid_solo", 0.63f, 0.0f, 1.0f, 0.0f },
        { "band_high_rate_mod", 0.6f, 0.0f, 2.0f, 0.0f } },
      { { "band_high_bypass", 0.0f, 0.0f, 1.0f, 0.0f }, { "band_mid_solo", 1.0f, 0.0f, 1.0f, 0.0f },
        { "band_high_rate_mod", 1.0f, 0.0f, 2.0f, 0.0f } },
      true },
};

// Where the steps start: the crossovers at their defaults, the links off, low and mid apart.
const PlainValue ownValueStart[] = {
    { "link_low_mid", 0.0f, 0.0f, 1.0f, 0.0f },      { "link_mid_high", 0.0f, 0.0f, 1.0f, 0.0f },
    { "xover_low_mid", 150.0f, 40.0f, 2500.0f, 200.0f }, { "xover_mid_high", 2500.0f, 500.0f, 12000.0f, 2500.0f },
    { "band_low_depth", 40.0f, 0.0f, 100.0f, 0.0f }, { "band_mid_depth", 80.0f, 0.0f, 100.0f, 0.0f },
    { "band_low_shape", 2.0f, 0.0f, 5.0f, 0.0f },    { "band_mid_shape", 3.0f, 0.0f, 5.0f, 0.0f },
    { "band_low_reverse", 1.0f, 0.0f, 1.0f, 0.0f },  { "band_mid_reverse", 0.0f, 0.0f, 1.0f, 0.0f },
};

// The formats drop what the plug-in reports while it applies a host change; the plug-in tells
// the host again a moment later, so the host's own parameter objects catch up.
void checkOwnValuesReachTheHost (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                                 Format format)
{
    const juce::String label = formatName (format);
    auto instance = createPreparedInstance (formats, description, format);
    if (instance == nullptr)
        return;

    setPlainValues (*instance, format, ownValueStart, std::size (ownValueStart));
    renderUntil (*instance, [&] { return allHold (*instance, format, ownValueStart); });
    expectAllHold (*instance, format, ownValueStart, "before the plug-in sets values itself");

    for (const auto& step : ownValueSteps)
    {
        if (step.betweenSteps && format == Format::lv2)
            continue;
        setPlainValues (*instance, format, step.hostSets.data(), step.hostSets.size());
        const auto shown = [&] {
            return std::all_of (step.hostShows.begin(), step.hostShows.end(), [&] (const auto& v) { return holds (*instance, format, v); });
        };
        renderUntil (*instance, shown);
        for (const auto& v : step.hostShows)
            expect (holds (*instance, format, v), label + " after " + step.what + ": the host's " + v.id + " is "
                                                      + juce::String (hostValue (*instance, format, v.id), 6) + " normalised, expected "
                                                      + juce::String (normalised (format, v), 6));

        // This host's VST3 side hands what the plug-in reports from its own message thread to the
        // plug-in's controller a moment later; that must be done before the next step.
        renderUntilSteady (*instance, format);
    }

    instance->releaseResources();
}

// Sends every parameter but the links a random normalised value, as a validator does, with the
// links off, then, once the host's changes are all in, the links the values given, so that a
// linked band follows its leader (a restore cannot bring back a follower set apart from its leader). JUCE's LV2 host sends only so many changes with one block, so a block follows each; it
// sends a switch or choice as a whole number and keeps the value it was given for itself, so LV2
// gets values on their steps there.
void setRandomValues (juce::AudioPluginInstance& instance, Format format, juce::Random& random, float lowMid, float midHigh)
{
    const auto send = [&] (const juce::String& id, float value) {
        auto* p = findParameter (instance, hostedId (format, id));
        if (format == Format::lv2 && p != nullptr && p->isDiscrete())
            value = (float) juce::roundToInt (value * (float) (p->getNumSteps() - 1)) / (float) (p->getNumSteps() - 1);
        setNormalised (instance, format, id, value);
        renderUntil (instance, [] { return true; });
    };
    send ("link_low_mid", 0.0f);
    send ("link_mid_high", 0.0f);
    renderUntilSteady (instance, format);
    for (const auto& e : expectedParameters())
        if (! e.id.startsWith ("link_"))
            send (e.id, random.nextFloat());
    renderUntilSteady (instance, format);
    send ("link_low_mid", lowMid);
    send ("link_mid_high", midHigh);
}

// Switches and choices must read back exactly; a float parameter holds the nearest value its step
// or single precision allows (a rate near 0.1 Hz, where the skew is steepest, the least), which
// reads the same.
float roundTripTolerance (juce::AudioPluginInstance& instance, Format format, const juce::String& id)
{
    auto* p = findParameter (instance, hostedId (format, id));
    return p != nullptr && p->isDiscrete() ? 1.0e-6f : 2.0e-3f;
}

// A validator's state test: random values, save, other random values, restore; the host must
// read back exactly what it read before the save.
void checkRandomStateRoundTrip (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                                Format format)
{
    const juce::String label = formatName (format);
    auto instance = createPreparedInstance (formats, description, format);
    if (instance == nullptr)
        return;

    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round)
    {
        // The links keep their state across the restore: one that a restore switches off while its
        // follower is restored is another matter.
        juce::Random random (0x5eed + round);
        const auto lowMid = random.nextFloat(), midHigh = random.nextFloat();
        setRandomValues (*instance, format, random, lowMid, midHigh);
        renderUntilSteady (*instance, format);
        const auto before = allHostValues (*instance, format);

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);

        setRandomValues (*instance, format, random, lowMid, midHigh);
        renderUntilSteady (*instance, format);

        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        renderUntilSteady (*instance, format);
        const auto after = allHostValues (*instance, format);

        const auto expected = expectedParameters();
        for (size_t i = 0; i < expected.size(); ++i)
            expect (std::abs (after[i] - before[i]) <= roundTripTolerance (*instance, format, expected[i].id),
                    label + " random round " + juce::String (round) + ": " + expected[i].id + " reads "
                        + juce::String (after[i], 6) + " normalised after the restore, " + juce::String (before[i], 6)
                        + " before the save");
    }

    instance->releaseResources();
}

// JUCE's LV2 host deletes the plug-in instance and makes a new one on every prepareToPlay, on the
// calling thread, carrying the state across, while the old instance's link work may still be
// running on the plug-in's message thread. So: switch links, play, prepare again, many times.
void checkRepeatedPreparation (juce::AudioPluginInstance& instance, Format format)
{
    const juce::String label = formatName (format);
    constexpr int rounds = 40;
    constexpr int blocksPerRound = 3;
    juce::AudioBuffer<float> buffer (numChannels, hostBlockSize);
    juce::MidiBuffer midi;
    bool finite = true;
    juce::int64 position = 0;

    for (int round = 0; round < rounds; ++round)
    {
        instance.prepareToPlay (hostSampleRate, hostBlockSize);
        setNormalised (instance, format, "link_low_mid", round % 2 == 0 ? 1.0f : 0.0f);
        setNormalised (instance, format, "link_mid_high", round % 4 < 2 ? 1.0f : 0.0f);
        for (int block = 0; block < blocksPerRound; ++block, position += hostBlockSize)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < hostBlockSize; ++i)
                    buffer.setSample (ch, i, probeSample (position + i));
            midi.clear();
            instance.processBlock (buffer, midi);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < hostBlockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
        }
    }
    expect (finite, label + ": output is not finite while the instance is prepared again and again");

    // The last switches came through: both links off.
    const PlainValue lastLinks[] = { { "link_low_mid", 0.0f, 0.0f, 1.0f, 0.0f }, { "link_mid_high", 0.0f, 0.0f, 1.0f, 0.0f } };
    renderUntil (instance, [&] { return allHold (instance, format, lastLinks); });
    expectAllHold (instance, format, lastLinks, "after being prepared " + juce::String (rounds) + " times");
    instance.releaseResources();
    std::cout << label << ": prepared " << rounds << " times while switching links and playing" << std::endl;
}

// A host shows the plug-in's window inside one of its own, sized to what the plug-in's view reports,
// and closes it again; the instance must keep working afterwards.
void checkEditor (juce::AudioPluginInstance& instance, Format format)
{
    const juce::String label = formatName (format);
    if (! expect (instance.hasEditor(), label + ": the plug-in has no editor"))
        return;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (! expect (editor != nullptr, label + ": the editor could not be created"))
        return;

    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    const auto shown = [&] { return editor->isShowing() && editor->getWidth() == 900 && editor->getHeight() == 560; };
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! shown() && juce::Time::getMillisecondCounter() < deadline)
    {
        TestSupport::runPendingMessages (20);
        juce::Thread::sleep (5);
    }
    expect (shown(), label + ": the editor window is " + juce::String (editor->getWidth()) + " x "
                         + juce::String (editor->getHeight()) + (editor->isShowing() ? "" : ", not showing")
                         + ", expected 900 x 560");

    if (shown())
        std::cout << label << ": editor shown at " << editor->getWidth() << " x " << editor->getHeight() << std::endl;

    // Let the plug-in paint into its window before it goes.
    TestSupport::runPendingMessages (300);
    editor.reset();
    TestSupport::runPendingMessages (100);
    expect (instance.getActiveEditor() == nullptr, label + ": the editor is still registered after closing");
}

void checkInstance (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description, Format format)
{
    const juce::String label = formatName (format);
    expect (description.name == "Ravquin", label + ": plug-in is named \"" + description.name + "\"");
    expect (description.manufacturerName == "Varnholt Audio", label + ": maker is \"" + description.manufacturerName + "\"");
    expect (! description.isInstrument, label + ": the effect is listed as an instrument");

    auto instance = createStereoInstance (formats, description, format);
    if (instance == nullptr)
        return;

    checkParameters (*instance, format);
    if (format == Format::vst3)
        checkEditor (*instance, format);

    if (! setPlainValues (*instance, format, fullDepth, std::size (fullDepth)))
        return;

    for (const auto& tempo : tempoCases)
        checkPumping (*instance, format, tempo);
    checkPumpingOnHostTime (*instance, format);
    checkPumpingThroughSong (*instance, format);

    checkStateRoundTrip (formats, description, *instance, format);
    checkOwnValuesReachTheHost (formats, description, format);
    checkRandomStateRoundTrip (formats, description, format);
    if (format == Format::lv2)
        checkRepeatedPreparation (*instance, format);
}

std::unique_ptr<juce::PluginDescription> findOne (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    juce::KnownPluginList known;
    juce::OwnedArray<juce::PluginDescription> found;
    known.scanAndAddFile (fileOrIdentifier, false, found, format);
    if (! expect (found.size() == 1, juce::String (format.getName()) + ": " + juce::String (found.size())
                                         + " plug-ins found in " + fileOrIdentifier + ", expected 1"))
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*found[0]);
}

bool isAbsoluteIri (const juce::String& iri)
{
    // An absolute IRI starts with a scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    const int colon = iri.indexOfChar (':');
    if (colon < 1 || ! juce::CharacterFunctions::isLetter (iri[0]))
        return false;
    return iri.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}

// Hosts reject a bundle whose plug-in or prefix IRIs are relative; JUCE 7.0.5 writes them from
// the bare plug-in name unless the build supplies its own URI.
void checkLv2Manifest (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! expect (manifest.existsAsFile(), "LV2: no manifest.ttl in " + bundle.getFullPathName()))
        return;

    bool declaresPlugin = false;
    for (const auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        juce::StringArray lines;
        file.readLines (lines);
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];
            juce::String iri;
            if (line.startsWith ("@prefix"))
                iri = line.fromFirstOccurrenceOf ("<", false, false).upToFirstOccurrenceOf (">", false, false);
            else if (line.startsWith ("<"))
                iri = line.substring (1).upToFirstOccurrenceOf (">", false, false);
            else
                continue;

            expect (isAbsoluteIri (iri), "LV2: " + file.getFileName() + " line " + juce::String (i + 1) + " names the relative IRI <" + iri + ">");

            if (file == manifest && line.trim() == "<" + pluginUri + ">" && i + 1 < lines.size())
                declaresPlugin = declaresPlugin || lines[i + 1].trim().startsWith ("a lv2:Plugin");
        }
    }

    expect (declaresPlugin, "LV2: manifest.ttl does not declare <" + pluginUri + "> as an lv2:Plugin");
}

struct DescribedParameter
{
    double minimum = 0.0;
    double maximum = 0.0;
    juce::StringArray labels;
    juce::Array<double> values;
};

// The parameters of dsp.ttl by identifier, with their range and scale points in order.
std::map<juce::String, DescribedParameter> readDescribedParameters (const juce::StringArray& lines)
{
    std::map<juce::String, DescribedParameter> parameters;
    DescribedParameter* current = nullptr;
    const auto quoted = [] (const juce::String& line) { return line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false); };
    const auto number = [] (const juce::String& line, const char* key) { return line.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (";", false, false).trim().getDoubleValue(); };
    for (const auto& line : lines)
    {
        if (line.startsWith ("plug:") && ! line.containsChar (' '))
        {
            current = &parameters[line.fromFirstOccurrenceOf ("plug:", false, false).trim()];
            continue;
        }
        if (current == nullptr)
            continue;
        if (line.startsWith ("\tlv2:minimum "))
            current->minimum = number (line, "lv2:minimum ");
        else if (line.startsWith ("\tlv2:maximum "))
            current->maximum = number (line, "lv2:maximum ");
        else if (line.startsWith ("\t\trdfs:label "))
            current->labels.add (quoted (line));
        else if (line.startsWith ("\t\trdf:value "))
            current->values.add (number (line, "rdf:value "));
        if (line.endsWith (" ."))
            current = nullptr;
    }
    return parameters;
}

// A host builds a parameter's menu from its scale points and sends the value of the one chosen,
// in the range the description declares: scale point i of a choice is the value i.
void checkLv2Description (const juce::File& bundle, const juce::String& version)
{
    juce::StringArray lines;
    bundle.getChildFile ("dsp.ttl").readLines (lines);
    const auto described = readDescribedParameters (lines);

    const juce::StringArray onOff { "Off", "On" };
    std::map<juce::String, juce::StringArray> choices {
        { "global_bypass", onOff }, { "link_low_mid", onOff }, { "link_mid_high", onOff }
    };
    for (const auto* band : { "low", "mid", "high" })
    {
        const auto prefix = "band_" + juce::String (band) + "_";
        choices[prefix + "rate"] = { "2/1", "1/1", "1/2", "1/4", "1/8", "1/16" };
        choices[prefix + "rate_mod"] = { "Straight", "Dotted", "Triplet" };
        choices[prefix + "sync_mode"] = { "Sync", "Free" };
        choices[prefix + "shape"] = { "Pump", "Double Pump", "Sine", "Triangle", "Square", "Hold Pump" };
        for (const auto* name : { "reverse", "bypass", "solo" })
            choices[prefix + name] = onOff;
    }

    for (const auto& e : expectedParameters())
    {
        const auto found = described.find (e.id);
        if (! expect (found != described.end(), "LV2: dsp.ttl does not describe " + e.id))
            continue;
        const auto& p = found->second;
        const auto choice = choices.find (e.id);
        if (choice == choices.end())
        {
            expect (p.labels.isEmpty() && p.values.isEmpty(), "LV2: dsp.ttl gives the continuous " + e.id + " scale points");
            continue;
        }

        const auto& labels = choice->second;
        expect (p.minimum == 0.0 && p.maximum == labels.size() - 1,
                "LV2: " + e.id + " ranges " + juce::String (p.minimum) + " .. " + juce::String (p.maximum) + ", expected 0 .. " + juce::String (labels.size() - 1));
        expect (p.labels == labels, "LV2: " + e.id + " has the scale points \"" + p.labels.joinIntoString ("\", \"")
                                        + "\", expected \"" + labels.joinIntoString ("\", \"") + "\"");
        for (int i = 0; i < p.values.size(); ++i)
            expect (p.values[i] == i, "LV2: " + e.id + " scale point \"" + p.labels[i] + "\" has the value "
                                          + juce::String (p.values[i]) + ", expected " + juce::String (i));
        expect (p.values.size() == labels.size(), "LV2: " + e.id + " has " + juce::String (p.values.size()) + " scale point values");
    }

    // LV2 gives a version as minor and micro numbers (the major one is the plug-in's URI) and in
    // the release's revision.
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    for (const auto& wanted : { "\tlv2:minorVersion " + parts[1] + " ;", "\tlv2:microVersion " + parts[2] + " ;",
                                "\t\tdoap:revision \"" + version + "\" ;" })
        expect (lines.contains (wanted), "LV2: dsp.ttl lacks the line \"" + wanted.trim() + "\" of version " + version);

    // A preset without a name shows as an empty entry in a host's preset list.
    juce::StringArray manifest;
    bundle.getChildFile ("manifest.ttl").readLines (manifest);
    expect (! manifest.contains ("\trdfs:label \"\" ;"), "LV2: manifest.ttl lists a preset without a name");
}

// JUCE's LV2 host searches only ~/.lv2 and the system folders, so the bundle is linked into the
// test home's ~/.lv2 before the format is created.
bool linkIntoTestHome (const juce::File& bundle, const juce::File& home)
{
    const auto resolvedHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! expect (resolvedHome == home, "HOME is " + resolvedHome.getFullPathName() + ", expected the test home "
                                            + home.getFullPathName() + "; refusing to touch a real home"))
        return false;

    const auto lv2Folder = home.getChildFile (".lv2");
    const auto link = lv2Folder.getChildFile (bundle.getFileName());
    if (! expect (lv2Folder.createDirectory().wasOk(), "cannot create " + lv2Folder.getFullPathName()))
        return false;
    if (link.isSymbolicLink())
        link.deleteFile();
    else if (link.exists())
        link.deleteRecursively();
    return expect (bundle.createSymbolicLink (link, true), "cannot link " + link.getFullPathName() + " to " + bundle.getFullPathName());
}

int finish()
{
    if (failureCount > 0)
    {
        std::cerr << "test host: " << failureCount << " of " << failureCount + passCount << " checks failed" << std::endl;
        return 1;
    }
    std::cout << "test host: all " << passCount << " checks held" << std::endl;
    return 0;
}

int usage()
{
    std::cerr << "usage: ravquin_test_host <Ravquin.vst3> <Ravquin.lv2> <test home>\n"
                 "       ravquin_test_host --lv2-manifest <Ravquin.lv2> <version>" << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    if (argc == 4 && juce::String (argv[1]) == "--lv2-manifest")
    {
        checkLv2Manifest (juce::File { juce::String (argv[2]) });
        checkLv2Description (juce::File { juce::String (argv[2]) }, juce::String (argv[3]));
        return finish();
    }

    if (argc != 4)
        return usage();

    const juce::File vst3Bundle { juce::String (argv[1]) };
    const juce::File lv2Bundle { juce::String (argv[2]) };
    const juce::File home { juce::String (argv[3]) };

    expect (vst3Bundle.isDirectory(), "no VST3 bundle at " + vst3Bundle.getFullPathName());
    expect (lv2Bundle.isDirectory(), "no LV2 bundle at " + lv2Bundle.getFullPathName());
    if (failureCount > 0 || ! linkIntoTestHome (lv2Bundle, home))
        return finish();

    juce::AudioPluginFormatManager formats;
    auto* vst3 = new juce::VST3PluginFormat();
    auto* lv2 = new juce::LV2PluginFormat();
    formats.addFormat (vst3);
    formats.addFormat (lv2);

    if (auto description = findOne (*vst3, vst3Bundle.getFullPathName()))
        checkInstance (formats, *description, Format::vst3);

    const auto uris = lv2->searchPathsForPlugins (lv2->getDefaultLocationsToSearch(), true, false);
    if (expect (uris.contains (pluginUri), "LV2: <" + pluginUri + "> not found in ~/.lv2 of the test home; found: " + uris.joinIntoString (", ")))
        if (auto description = findOne (*lv2, pluginUri))
            checkInstance (formats, *description, Format::lv2);

    return finish();
}
