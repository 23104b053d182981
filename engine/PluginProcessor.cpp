#include "PluginProcessor.h"

#include "ShapeKernel.h"
#include "SyncClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Samples per chunk of the block loop: a chunk's positions and gains sit on the stack.
constexpr int chunkSize = 256;

// While a crossover glides, its filters follow it this often: once per block left spikes at low
// rates and large blocks, where one step of the glide spans an octave and more.
constexpr int crossoverGlideStep = 32;
static_assert (chunkSize % crossoverGlideStep == 0, "glide steps start at whole multiples within the block");

// The upper crossover can reach 12 kHz, above Nyquist at low sample rates. The filters take at
// most 0.45 of the rate: their coefficients grow without bound towards Nyquist, and a glide out
// of a cutoff just below it spiked to several times the signal's level.
void setCutoffs (CrossoverEngine& crossover, float low, float high, double sampleRate) noexcept
{
    const auto maxCutoff = static_cast<float> (sampleRate * 0.45);
    crossover.lowSplit.setCutoffFrequency (std::min (low, maxCutoff));
    crossover.highSplit.setCutoffFrequency (std::min (high, maxCutoff));
    crossover.lowAllpass.setCutoffFrequency (std::min (high, maxCutoff));
}

double fractionalPart (double x) noexcept
{
    return x - std::floor (x);
}

bool inUnitRange (double x) noexcept
{
    return x >= 0.0 && x < 1.0;
}

// The cycle position of each sample (phase plus offset, wrapped), the phase moving on by one step
// after each. With phase, offset and step in 0..1 every sum lies below 2, where one subtraction
// gives exactly what fractionalPart gives.
double wrappedBelowTwo (double sum) noexcept
{
    return sum >= 1.0 ? sum - 1.0 : sum;
}

void cyclePositions (double& phase, double offset, double increment, bool sumsBelowTwo, double* positions, int count) noexcept
{
    if (sumsBelowTwo)
    {
        for (int i = 0; i < count; ++i)
        {
            positions[i] = wrappedBelowTwo (phase + offset);
            phase = wrappedBelowTwo (phase + increment);
        }
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        positions[i] = fractionalPart (phase + offset);
        phase = fractionalPart (phase + increment);
    }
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

// An infinity or a NaN has every exponent bit set, so adding one to its exponent carries into the
// top bit. Integer steps only, so the compiler vectorises the scan.
bool allSamplesFinite (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    std::uint32_t carries = 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, data + i, sizeof bits);
            carries |= (bits & 0x7fffffffu) + 0x00800000u;
        }
    }
    return (carries & 0x80000000u) == 0;
}

void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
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
    // Hosts delete an instance on whatever thread they like. First nothing more of the message
    // thread's may start on it: a job, a flush or an announcement under way is waited for (none
    // waits for anything itself), a host call on another thread too, and a job or a tick
    // delivered later finds its gate closed. The gate goes to the message thread, behind them.
    pendingStateWork->close();
    hostAnnouncer.close();

    // No parameter change may reach a half-destroyed processor.
    for (const auto& id : listenedIds)
        apvts.removeParameterListener (id, this);
    apvts.state.removeListener (&stateCopyKeeper);
    releaseOnMessageThread (pendingStateWork);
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

    setCutoffs (crossover, xoverLowMidSmoothed.getCurrentValue(), xoverMidHighSmoothed.getCurrentValue(), rate);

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

    silenceNonFiniteSamples (buffer, processedChannels (buffer), numSamples);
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
        // An LV2 host sends no position while nothing changes: the song position follows its
        // time through a bypass too.
        if (auto* playHead = getPlayHead(); playHead != nullptr && wrapperType == wrapperType_LV2)
        {
            auto position = playHead->getPosition();
            lv2HostPosition.complete (position, numSamples, currentSampleRate());
        }
        return;
    }

    outputGainSmoothed.setTargetValue (outputGainFactor (loadRaw (outputGainRaw)));
    mixSmoothed.setTargetValue (mixFraction (loadRaw (mixRaw)));
    xoverLowMidSmoothed.setTargetValue (loadRaw (xoverLowMidRaw));
    xoverMidHighSmoothed.setTargetValue (loadRaw (xoverMidHighRaw));

    const auto sampleRate = currentSampleRate();
    // A steady crossover is set once per block; a gliding one moves inside the block, as the
    // samples run (processSamples).
    if (! xoverLowMidSmoothed.isSmoothing() && ! xoverMidHighSmoothed.isSmoothing())
        setCutoffs (crossover, xoverLowMidSmoothed.skip (numSamples), xoverMidHighSmoothed.skip (numSamples), bands[0].sampleRate);

    double tempo = lastBpm;
    bool playing = false;
    bool hasHostPosition = false;
    double hostQuarters = 0.0;
    if (auto* playHead = getPlayHead())
    {
        auto position = playHead->getPosition();
        if (wrapperType == wrapperType_LV2)
            lv2HostPosition.complete (position, numSamples, sampleRate);
        if (position.hasValue())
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
    // block; checked once per block, so finite audio pays for nothing but the check. Finite input
    // can still overflow in the output gain, which leaves the filters as they are: only the
    // samples that overflowed go silent.
    if (! runningStateIsFinite (buffer, numSamples))
        recoverFromNonFiniteState (buffer, numSamples);
    else if (! allSamplesFinite (buffer, processedChannels (buffer), numSamples))
        silenceNonFiniteSamples (buffer, processedChannels (buffer), numSamples);

    lastBlockTimeMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
}

void OndrelAudioProcessor::processSamples (juce::AudioBuffer<float>& buffer, int numSamples,
                                           const std::array<BandBlockValues, numBands>& values)
{
    // Only channels the filters were prepared for are processed; more never arrive with the
    // supported layouts, but a misbehaving host must not make us write out of bounds.
    const int channelsToProcess = processedChannels (buffer);
    float* channelData[2] = { channelsToProcess > 0 ? buffer.getWritePointer (0) : nullptr,
                              channelsToProcess > 1 ? buffer.getWritePointer (1) : nullptr };

    // A band without modulation (bypassed, or at depth 0 while the mix is finite) has the target
    // exactly 1 on every sample, so its shape need not be evaluated; that needs finite positions
    // and a finite shape, which the range check and the curve and hold checks give.
    const bool mixFinite = std::isfinite (mixSmoothed.getCurrentValue()) && std::isfinite (mixSmoothed.getTargetValue());
    std::array<double, numBands> phase {};
    std::array<bool, numBands> sumsBelowTwo {};
    std::array<bool, numBands> modulated {};
    std::array<PreparedShape, numBands> shapes {};
    const auto shapeGains = ShapeKernel::activeGains();
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[(size_t) b];
        const auto& v = values[(size_t) b];
        phase[(size_t) b] = band.phase;
        sumsBelowTwo[(size_t) b] = inUnitRange (band.phase) && inUnitRange (band.phaseOffset) && inUnitRange (band.phaseIncrement);
        const bool finiteShape = sumsBelowTwo[(size_t) b] && std::isfinite (v.curve) && std::isfinite (v.hold);
        modulated[(size_t) b] = ! (finiteShape && (v.bypass || (v.depth == 0.0f && mixFinite)));
        shapes[(size_t) b] = ShapeKernel::prepare (v.shape, v.curve, v.hold, v.reverse);
    }

    const bool allSumsBelowTwo = sumsBelowTwo[0] && sumsBelowTwo[1] && sumsBelowTwo[2];

    // Working copies of the running values, written back after the block: no call can reach a
    // local, so the compiler keeps them in registers.
    auto outputGainRamp = outputGainSmoothed;
    auto mixRamp = mixSmoothed;
    std::array<juce::SmoothedValue<float>, numBands> soloRamp { bands[0].soloGain, bands[1].soloGain, bands[2].soloGain };
    std::array<float, numBands> envValue { bands[0].envValue, bands[1].envValue, bands[2].envValue };
    const std::array<float, numBands> envCoeff { bands[0].envCoeff, bands[1].envCoeff, bands[2].envCoeff };

    // Two sets of positions: while one chunk's envelopes step, the next chunk's phases advance in
    // the same loop. Both are chains of dependent steps, so side by side they wait at once.
    double positionSets[2][numBands][chunkSize];
    bool positionsAhead = false;
    auto positionStep = [&] (double (&positions)[numBands][chunkSize], int i) {
        for (int b = 0; b < numBands; ++b)
        {
            positions[b][i] = wrappedBelowTwo (phase[(size_t) b] + bands[(size_t) b].phaseOffset);
            phase[(size_t) b] = wrappedBelowTwo (phase[(size_t) b] + bands[(size_t) b].phaseIncrement);
        }
    };

    for (int start = 0, set = 0; start < numSamples; start += chunkSize, set = 1 - set)
    {
        const int count = std::min (chunkSize, numSamples - start);
        auto& positions = positionSets[set];
        auto& nextPositions = positionSets[1 - set];

        // The three bands' phases advance side by side, so their additions overlap.
        if (! positionsAhead)
        {
            if (allSumsBelowTwo)
            {
                for (int i = 0; i < count; ++i)
                    positionStep (positions, i);
            }
            else
            {
                for (int b = 0; b < numBands; ++b)
                    cyclePositions (phase[(size_t) b], bands[(size_t) b].phaseOffset, bands[(size_t) b].phaseIncrement,
                                    sumsBelowTwo[(size_t) b], positions[b], count);
            }
        }

        // A band without modulation gets gains of exactly 1: its target is then 1 - amount * 0.
        // Once its envelope no longer moves towards that target (the step rounds away), it stays.
        float shapeGain[numBands][chunkSize];
        bool allSettled = true;
        const bool rampsSteady = ! outputGainRamp.isSmoothing() && ! mixRamp.isSmoothing() && ! soloRamp[0].isSmoothing()
                                 && ! soloRamp[1].isSmoothing() && ! soloRamp[2].isSmoothing();
        for (int b = 0; b < numBands; ++b)
        {
            const auto e = envValue[(size_t) b];
            allSettled = allSettled && ! modulated[(size_t) b] && e + envCoeff[(size_t) b] * (1.0f - e) == e;
            if (modulated[(size_t) b])
                shapeGains (shapes[(size_t) b], positions[b], shapeGain[b], count);
            else
                std::fill (shapeGain[b], shapeGain[b] + count, 1.0f);
        }

        // Each band's envelope and solo fade, the three bands side by side so that their one-pole
        // steps overlap; the next chunk's positions alongside where the phases allow it.
        const int nextCount = std::min (chunkSize, numSamples - start - count);
        positionsAhead = allSumsBelowTwo && nextCount > 0;
        const int together = positionsAhead ? std::min (count, nextCount) : 0;
        float outputGain[chunkSize];
        float bandGain[numBands][chunkSize];
        auto stepEnvelopes = [&] (auto envelopeStep) {
            int i = 0;
            for (; i < together; ++i)
            {
                envelopeStep (i);
                positionStep (nextPositions, i);
            }
            for (int j = i; j < count; ++j)
                envelopeStep (j);
            if (positionsAhead)
                for (; i < nextCount; ++i)
                    positionStep (nextPositions, i);
        };
        if (allSettled)
        {
            stepEnvelopes ([&] (int i) {
                outputGain[i] = outputGainRamp.getNextValue();
                mixRamp.getNextValue();
                for (int b = 0; b < numBands; ++b)
                    bandGain[b][i] = soloRamp[(size_t) b].getNextValue() * envValue[(size_t) b];
            });
        }
        else if (rampsSteady)
        {
            // No ramp moves: each would return its target on every sample, so the amounts and
            // the solo gains are the same products for the whole chunk.
            std::fill (outputGain, outputGain + count, outputGainRamp.getTargetValue());
            const float mix = mixRamp.getTargetValue();
            std::array<float, numBands> amount {}, solo {};
            for (int b = 0; b < numBands; ++b)
            {
                amount[(size_t) b] = values[(size_t) b].bypass ? 0.0f : values[(size_t) b].depth * mix;
                solo[(size_t) b] = soloRamp[(size_t) b].getTargetValue();
            }
            stepEnvelopes ([&] (int i) {
                for (int b = 0; b < numBands; ++b)
                {
                    const float target = 1.0f - amount[(size_t) b] * (1.0f - shapeGain[b][i]);
                    envValue[(size_t) b] = envValue[(size_t) b] + envCoeff[(size_t) b] * (target - envValue[(size_t) b]);
                    bandGain[b][i] = solo[(size_t) b] * envValue[(size_t) b];
                }
            });
        }
        else
        {
            stepEnvelopes ([&] (int i) {
                outputGain[i] = outputGainRamp.getNextValue();
                const float mix = mixRamp.getNextValue();
                for (int b = 0; b < numBands; ++b)
                {
                    const auto& v = values[(size_t) b];
                    const float amount = v.bypass ? 0.0f : v.depth * mix;
                    const float target = 1.0f - amount * (1.0f - shapeGain[b][i]);
                    envValue[(size_t) b] = envValue[(size_t) b] + envCoeff[(size_t) b] * (target - envValue[(size_t) b]);
                    bandGain[b][i] = soloRamp[(size_t) b].getNextValue() * envValue[(size_t) b];
                }
            });
        }

        // Then the crossover and the sum of the bands, sample by sample, channel 0 before 1.
        auto splitAndSum = [&] (int ch, int i) {
            float& sample = channelData[ch][start + i];
            // Left unset: the filters write both outputs, and zeroing them first cost four stores.
            float lowBand, rest, midBand, highBand;
            crossover.lowSplit.processSample (ch, sample, lowBand, rest);
            crossover.highSplit.processSample (ch, rest, midBand, highBand);
            lowBand = crossover.lowAllpass.processSample (ch, lowBand);
            sample = (highBand * bandGain[2][i] + (lowBand * bandGain[0][i] + midBand * bandGain[1][i])) * outputGain[i];
        };
        // A gliding crossover takes, for each step, the value its glide reaches at the step's end.
        const bool crossoverGlides = xoverLowMidSmoothed.isSmoothing() || xoverMidHighSmoothed.isSmoothing();
        const int run = crossoverGlides ? crossoverGlideStep : count;
        for (int runStart = 0; runStart < count; runStart += run)
        {
            const int runEnd = std::min (count, runStart + run);
            if (xoverLowMidSmoothed.isSmoothing() || xoverMidHighSmoothed.isSmoothing())
                setCutoffs (crossover, xoverLowMidSmoothed.skip (runEnd - runStart), xoverMidHighSmoothed.skip (runEnd - runStart),
                            bands[0].sampleRate);

            if (channelsToProcess == 2)
            {
                for (int i = runStart; i < runEnd; ++i)
                {
                    splitAndSum (0, i);
                    splitAndSum (1, i);
                }
            }
            else if (channelsToProcess == 1)
            {
                for (int i = runStart; i < runEnd; ++i)
                    splitAndSum (0, i);
            }
        }

        if (start + count == numSamples)
            for (int b = 0; b < numBands; ++b)
            {
                envGain[(size_t) b].store (envValue[(size_t) b], std::memory_order_relaxed);
                envPhase[(size_t) b].store (static_cast<float> (positions[b][count - 1]), std::memory_order_relaxed);
            }
    }

    outputGainSmoothed = outputGainRamp;
    mixSmoothed = mixRamp;
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        band.phase = phase[(size_t) b];
        band.envValue = envValue[(size_t) b];
        band.soloGain = soloRamp[(size_t) b];
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OndrelAudioProcessor();
}
