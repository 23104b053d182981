/*
 * Test helpers that drive the processor the way a host does. A play head lets the test set the
 * transport, and prepareProcessor sets the bus layout and the rate before any processing. setPlain
 * and rawValue write and read parameters through the processor's apvts. processBuffer and
 * processConstant run one block with an empty MIDI buffer.
 */
#include "ProcessorHarness.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // When reportsPosition is false the play head reports no position at all, not a stopped
    // transport.
    if (! reportsPosition)
        return {};
    return info;
}

void TestPlayHead::setPlaying (double bpm, double quarters)
{
    info.setBpm (bpm);
    info.setPpqPosition (quarters);
    info.setIsPlaying (true);
}

void TestPlayHead::setStopped (double bpm, double quarters)
{
    info.setBpm (bpm);
    info.setPpqPosition (quarters);
    info.setIsPlaying (false);
}

bool prepareProcessor (OndrelAudioProcessor& processor, double sampleRate, int blockSize, int numChannels)
{
    // Any channel count other than 1 gets stereo, so 4 channels is laid out as 2.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A refused layout returns before prepareToPlay, leaving the processor unprepared.
    if (! processor.setBusesLayout (layout))
        return false;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return true;
}

void setPlain (OndrelAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    jassert (parameter != nullptr);
    // setValueNotifyingHost takes a normalised value, so the plain value is mapped into 0 to 1
    // first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float rawValue (OndrelAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

void setAllDepths (OndrelAudioProcessor& processor, float depth)
{
    for (int b = 0; b < numBands; ++b)
        setPlain (processor, bandParamID (static_cast<BandId> (b), "depth"), depth);
}

void processBuffer (OndrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

std::vector<float> processConstant (OndrelAudioProcessor& processor, int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
    processBuffer (processor, buffer);
    // With zero channels the buffer has no channel 0 to copy from.
    if (numChannels == 0)
        return {};
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
}
