#include "PluginProcessor.h"

#include "PumpEnvelope.h"
#include "SyncClock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fallbackSampleRate = 44100.0;
constexpr double gainRampSeconds = 0.02;
constexpr double crossoverRampSeconds = 0.05;

// A tempo or position no song has (not finite, or beyond these) counts as not given: it would turn
// every synced envelope phase into NaN. Below this size a position still has a usable fraction.
constexpr double maxHostBpm = 1000.0;
constexpr double maxHostQuarters = 1.0e12;

bool isUsableTempo (double bpm) noexcept
{
    return bpm > 0.0 && bpm <= maxHostBpm;
}

bool isUsablePosition (double quarters) noexcept
{
    return std::abs (quarters) <= maxHostQuarters;
}

double fractionalPart (double x) noexcept
{
    return x - std::floor (x);
}

float outputGainFactor (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB);
}

float mixFraction (float percent) noexcept
{
    return juce::jlimit (0.0f, 1.0f, percent * 0.01f);
}

bool isOn (const std::atomic<float>* raw) noexcept
{
    return raw->load (std::memory_order_relaxed) > 0.5f;
}

int nearestIndex (const std::atomic<float>* raw) noexcept
{
    return juce::roundToInt (raw->load (std::memory_order_relaxed));
}

float loadRaw (const std::atomic<float>* raw) noexcept
{
    return raw->load (std::memory_order_relaxed);
}

void fillLinkRelation (OndrelAudioProcessor::LinkRelation& relation, juce::AudioProcessorValueTreeState& state,
                       const char* linkParamId, BandId leader, BandId follower)
{
    relation.linkParamId = linkParamId;
    relation.linkValue = state.getRawParameterValue (linkParamId);
    relation.followerBand = juce::Identifier (bandNames[static_cast<int> (follower)]);
    for (int i = 0; i < numBandParams; ++i)
    {
        relation.leaderIds[(size_t) i] = bandParamID (leader, bandParamNames[i]);
        relation.followerIds[(size_t) i] = bandParamID (follower, bandParamNames[i]);
    }
}
} // namespace

OndrelAudioProcessor::OndrelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    xoverLowMidRaw = apvts.getRawParameterValue (ParamIDs::xoverLowMid);
    xoverMidHighRaw = apvts.getRawParameterValue (ParamIDs::xoverMidHigh);
    outputGainRaw = apvts.getRawParameterValue (ParamIDs::outputGain);
    mixRaw = apvts.getRawParameterValue (ParamIDs::mix);
    globalBypassRaw = apvts.getRawParameterValue (ParamIDs::globalBypass);
    globalBypassParam = apvts.getParameter (ParamIDs::globalBypass);
    xoverLowMidParam = apvts.getParameter (ParamIDs::xoverLowMid);
    xoverMidHighParam = apvts.getParameter (ParamIDs::xoverMidHigh);

    for (int b = 0; b < numBands; ++b)
        for (int i = 0; i < numBandParams; ++i)
            bands[(size_t) b].params[(size_t) i] = apvts.getRawParameterValue (bandParamID (static_cast<BandId> (b), bandParamNames[i]));

    listenedIds.add (ParamIDs::xoverLowMid);
    listenedIds.add (ParamIDs::xoverMidHigh);
    for (const auto& id : listenedIds)
        apvts.addParameterListener (id, this);

    for (int i = 0; i < numBandParams; ++i)
        snapshotPropertyIds[(size_t) i] = juce::Identifier (bandParamNames[i]);

    fillLinkRelation (lowMidLink, apvts, ParamIDs::linkLowMid, BandId::low, BandId::mid);
    fillLinkRelation (midHighLink, apvts, ParamIDs::linkMidHigh, BandId::mid, BandId::high);

    const auto firstLinkListener = listenedIds.size();
    listenedIds.add (lowMidLink.linkParamId);
    listenedIds.add (midHighLink.linkParamId);
    for (const auto& id : lowMidLink.leaderIds)
        listenedIds.add (id);
    for (const auto& id : midHighLink.leaderIds)
        listenedIds.add (id);
    for (int i = firstLinkListener; i < listenedIds.size(); ++i)
        apvts.addParameterListener (listenedIds[i], this);

    stateTypeName = apvts.state.getType().toString();
    apvts.state.addListener (&stateCopyKeeper);
    refreshStateCopy();
}

OndrelAudioProcessor::~OndrelAudioProcessor()
{
    // Hosts delete an instance on whatever thread they like: wait for a job or a host call that
    // is running, and leave a job still queued with nothing to run.
    pendingStateWork->close();

    // No parameter change may reach a half-destroyed processor.
    for (const auto& id : listenedIds)
        apvts.removeParameterListener (id, this);
    apvts.state.removeListener (&stateCopyKeeper);
}

const juce::String OndrelAudioProcessor::getName() const { return "Ondrel"; }
void OndrelAudioProcessor::releaseResources() {}
double OndrelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool OndrelAudioProcessor::acceptsMidi() const { return false; }
bool OndrelAudioProcessor::producesMidi() const { return false; }
bool OndrelAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorParameter* OndrelAudioProcessor::getBypassParameter() const { return globalBypassParam; }
bool OndrelAudioProcessor::hasEditor() const { return true; }
int OndrelAudioProcessor::getNumPrograms() { return 1; }
int OndrelAudioProcessor::getCurrentProgram() { return 0; }
void OndrelAudioProcessor::setCurrentProgram (int) {}
const juce::String OndrelAudioProcessor::getProgramName (int) { return {}; }
void OndrelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool OndrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

double OndrelAudioProcessor::currentSampleRate() const noexcept
{
    // A host that prepares without announcing its rate still gets a usable clock.
    const auto rate = getSampleRate();
    return rate > 0.0 ? rate : bands[0].sampleRate;
}

void OndrelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::ignoreUnused (samplesPerBlock);
    const auto rate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    preparedChannels = std::max (1, getTotalNumOutputChannels());

    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) std::max (1, samplesPerBlock), (juce::uint32) preparedChannels };
    crossover.lowSplit.prepare (spec);
    crossover.highSplit.prepare (spec);
    crossover.lowAllpass.prepare (spec);
    crossover.lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    crossover.highSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    crossover.lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    crossover.lowSplit.reset();
    crossover.highSplit.reset();
    crossover.lowAllpass.reset();

    for (auto& band : bands)
    {
        band.sampleRate = rate;
        band.phase = 0.0;
        band.phaseIncrement = 0.0;
        band.envCoeff = static_cast<float> (1.0 - std::exp (-1.0 / (0.001 * rate)));
        band.envValue = 1.0f;
        band.soloGain.reset (rate, gainRampSeconds);
        band.soloGain.setCurrentAndTargetValue (1.0f);
    }

    outputGainSmoothed.reset (rate, gainRampSeconds);
    outputGainSmoothed.setCurrentAndTargetValue (outputGainFactor (loadRaw (outputGainRaw)));
    mixSmoothed.reset (rate, gainRampSeconds);
    mixSmoothed.setCurrentAndTargetValue (mixFraction (loadRaw (mixRaw)));
    xoverLowMidSmoothed.reset (rate, crossoverRampSeconds);
    xoverLowMidSmoothed.setCurrentAndTargetValue (loadRaw (xoverLowMidRaw));
    xoverMidHighSmoothed.reset (rate, crossoverRampSeconds);
    xoverMidHighSmoothed.setCurrentAndTargetValue (loadRaw (xoverMidHighRaw));

    // The upper crossover can reach 12 kHz, above Nyquist at low sample rates; keep the filters stable.
    const auto maxCutoff = static_cast<float> (rate * 0.499);
    crossover.lowSplit.setCutoffFrequency (std::min (xoverLowMidSmoothed.getCurrentValue(), maxCutoff));
    crossover.highSplit.setCutoffFrequency (std::min (xoverMidHighSmoothed.getCurrentValue(), maxCutoff));
    crossover.lowAllpass.setCutoffFrequency (std::min (xoverMidHighSmoothed.getCurrentValue(), maxCutoff));

    songPositionQuarters = 0.0;
}

void OndrelAudioProcessor::reset()
{
    clearFiltersAndEnvelopes();
    songPositionQuarters = 0.0;
}

void OndrelAudioProcessor::clearFiltersAndEnvelopes() noexcept
{
    crossover.lowSplit.reset();
    crossover.highSplit.reset();
    crossover.lowAllpass.reset();
    for (auto& band : bands)
    {
        band.phase = 0.0;
        band.phaseIncrement = 0.0;
        band.envValue = 1.0f;
    }
}

int OndrelAudioProcessor::processedChannels (const juce::AudioBuffer<float>& buffer) const noexcept
{
    return std::min ({ buffer.getNumChannels(), preparedChannels, 2 });
}

bool OndrelAudioProcessor::runningStateIsFinite (const juce::AudioBuffer<float>& buffer, int numSamples) const noexcept
{
    // Every filter state, envelope and gain enters each output sample, so the block's last outputs
    // show a fault in any of them; the running values themselves cover a block without channels.
    // A sum of finite floats cannot overflow a double, so it is finite exactly when all parts are.
    double sum = (double) outputGainSmoothed.getCurrentValue() + mixSmoothed.getCurrentValue()
                 + xoverLowMidSmoothed.getCurrentValue() + xoverMidHighSmoothed.getCurrentValue();
    for (const auto& band : bands)
        sum += band.phase + band.envValue + band.soloGain.getCurrentValue();
    if (numSamples > 0)
        for (int ch = 0; ch < processedChannels (buffer); ++ch)
            sum += buffer.getReadPointer (ch)[numSamples - 1];
    return std::isfinite (sum);
}

void OndrelAudioProcessor::recoverFromNonFiniteState (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    clearFiltersAndEnvelopes();
    for (auto* smoother : { &outputGainSmoothed, &mixSmoothed, &xoverLowMidSmoothed, &xoverMidHighSmoothed })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    for (auto& band : bands)
        band.soloGain.setCurrentAndTargetValue (band.soloGain.getTargetValue());

    for (int ch = 0; ch < processedChannels (buffer); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

void OndrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    for (int ch = getTotalNumInputChannels(); ch < std::min (getTotalNumOutputChannels(), numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (isOn (globalBypassRaw))
    {
        for (auto& gain : envGain)
            gain.store (1.0f, std::memory_order_relaxed);
        return;
    }

    outputGainSmoothed.setTargetValue (outputGainFactor (loadRaw (outputGainRaw)));
    mixSmoothed.setTargetValue (mixFraction (loadRaw (mixRaw)));
    xoverLowMidSmoothed.setTargetValue (loadRaw (xoverLowMidRaw));
    xoverMidHighSmoothed.setTargetValue (loadRaw (xoverMidHighRaw));

    const auto sampleRate = currentSampleRate();
    const auto maxCutoff = static_cast<float> (bands[0].sampleRate * 0.499);
    const auto lowCutoff = xoverLowMidSmoothed.skip (numSamples);
    const auto highCutoff = xoverMidHighSmoothed.skip (numSamples);
    crossover.lowSplit.setCutoffFrequency (std::min (lowCutoff, maxCutoff));
    crossover.highSplit.setCutoffFrequency (std::min (highCutoff, maxCutoff));
    crossover.lowAllpass.setCutoffFrequency (std::min (highCutoff, maxCutoff));

    double tempo = lastBpm;
    bool playing = false;
    bool hasHostPosition = false;
    double hostQuarters = 0.0;
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            const auto bpm = position->getBpm();
            const bool hostTempo = bpm.hasValue() && isUsableTempo (*bpm);
            if (hostTempo)
            {
                tempo = *bpm;
                lastBpm = *bpm;
            }
            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && isUsablePosition (*ppq))
            {
                hasHostPosition = true;
                hostQuarters = *ppq;
            }
            else if (const auto samples = position->getTimeInSamples(); samples.hasValue() && hostTempo)
            {
                // Some hosts place the block only in samples; at a constant tempo that gives the
                // same quarter as a musical position would.
                hostQuarters = static_cast<double> (*samples) * *bpm / 60.0 / sampleRate;
                hasHostPosition = isUsablePosition (hostQuarters);
            }
            playing = position->getIsPlaying();
        }
    }

    const double blockStartQuarters = playing && hasHostPosition ? hostQuarters : songPositionQuarters;
    songPositionQuarters = blockStartQuarters + numSamples * (tempo / 60.0) / sampleRate;

    // Each solo is read once: a solo released between two reads would silence every band.
    std::array<bool, numBands> solo {};
    bool anySolo = false;
    for (int b = 0; b < numBands; ++b)
    {
        solo[(size_t) b] = isOn (bands[(size_t) b].params[bpSolo]);
        anySolo = anySolo || solo[(size_t) b];
    }

    std::array<BandBlockValues, numBands> values;
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        const auto& p = band.params;

        band.cycleQuarters = SyncClock::cycleQuartersFromDivision (nearestIndex (p[bpRate]), nearestIndex (p[bpRateMod]));
        band.phaseOffset = fractionalPart (static_cast<double> (loadRaw (p[bpPhaseOffset])) * 0.01);

        if (nearestIndex (p[bpSyncMode]) == 1)
        {
            band.phaseIncrement = static_cast<double> (loadRaw (p[bpRateHz])) / band.sampleRate;
        }
        else
        {
            // Locked to the song position: a cycle starts at every multiple of its length.
            band.phase = fractionalPart (blockStartQuarters / band.cycleQuarters);
            band.phaseIncrement = (tempo / 60.0) / band.cycleQuarters / band.sampleRate;
        }

        envRateHz[(size_t) b].store (static_cast<float> (band.phaseIncrement * sampleRate), std::memory_order_relaxed);

        auto& v = values[(size_t) b];
        v.depth = juce::jlimit (0.0f, 1.0f, loadRaw (p[bpDepth]) * 0.01f);
        v.shape = static_cast<Shape> (juce::jlimit (0, 5, nearestIndex (p[bpShape])));
        v.curve = juce::jlimit (-1.0f, 1.0f, loadRaw (p[bpCurve]) * 0.01f);
        v.hold = juce::jlimit (0.0f, 0.9f, loadRaw (p[bpHold]) * 0.01f);
        v.reverse = isOn (p[bpReverse]);
        v.bypass = isOn (p[bpBypass]);

        const bool soloTarget = ! anySolo || solo[(size_t) b];
        band.soloGain.setTargetValue (soloTarget ? 1.0f : 0.0f);
    }

    processSamples (buffer, numSamples, values);

    // A NaN or an infinity in the input would stay in the filters' feedback, and so in every later
    // block; checked once per block, so finite audio pays for nothing but the check.
    if (! runningStateIsFinite (buffer, numSamples))
        recoverFromNonFiniteState (buffer, numSamples);

    lastBlockTimeMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
}

void OndrelAudioProcessor::processSamples (juce::AudioBuffer<float>& buffer, int numSamples,
                                           const std::array<BandBlockValues, numBands>& values)
{
    // Only channels the filters were prepared for are processed; more never arrive with the
    // supported layouts, but a misbehaving host must not make us write out of bounds.
    const int channelsToProcess = std::min ({ buffer.getNumChannels(), preparedChannels, 2 });
    float* channelData[2] = { channelsToProcess > 0 ? buffer.getWritePointer (0) : nullptr,
                              channelsToProcess > 1 ? buffer.getWritePointer (1) : nullptr };

    std::array<double, numBands> phase {};
    for (int b = 0; b < numBands; ++b)
        phase[(size_t) b] = bands[(size_t) b].phase;

    for (int i = 0; i < numSamples; ++i)
    {
        const float outputGain = outputGainSmoothed.getNextValue();
        const float mix = mixSmoothed.getNextValue();

        float bandGain[numBands];
        for (int b = 0; b < numBands; ++b)
        {
            auto& band = bands[(size_t) b];
            const auto& v = values[(size_t) b];

            const double p = fractionalPart (phase[(size_t) b] + band.phaseOffset);
            phase[(size_t) b] = fractionalPart (phase[(size_t) b] + band.phaseIncrement);

            const double directed = v.reverse ? 1.0 - p : p;
            const double h = static_cast<double> (v.hold);
            const double q = directed <= h ? 0.0 : (directed - h) / (1.0 - h);

            const float g = PumpEnvelope::evaluateShape (v.shape, q, v.curve);
            const float amount = v.bypass ? 0.0f : v.depth * mix;
            const float target = 1.0f - amount * (1.0f - g);
            band.envValue = band.envValue + band.envCoeff * (target - band.envValue);
            bandGain[b] = band.soloGain.getNextValue() * band.envValue;

            if (i == numSamples - 1)
            {
                envGain[(size_t) b].store (band.envValue, std::memory_order_relaxed);
                envPhase[(size_t) b].store (static_cast<float> (p), std::memory_order_relaxed);
            }
        }

        for (int ch = 0; ch < channelsToProcess; ++ch)
        {
            const float x = channelData[ch][i];
            float low = 0.0f, rest = 0.0f, mid = 0.0f, high = 0.0f;
            crossover.lowSplit.processSample (ch, x, low, rest);
            crossover.highSplit.processSample (ch, rest, mid, high);
            low = crossover.lowAllpass.processSample (ch, low);
            channelData[ch][i] = (high * bandGain[2] + (low * bandGain[0] + mid * bandGain[1])) * outputGain;
        }
    }

    for (int b = 0; b < numBands; ++b)
        bands[(size_t) b].phase = phase[(size_t) b];
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OndrelAudioProcessor();
}
