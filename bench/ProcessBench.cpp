// The cost of the audio callback against its floor: the same three Linkwitz-Riley filters on
// the same buffer, without envelopes, smoothers or solo fades.

#include "RatioReporter.h"
#include "engine/PluginProcessor.h"
#include "tests/host/HostPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr float lowCrossover = 150.0f;
constexpr float highCrossover = 2500.0f;

// Every band modulating, each with its own rate, shape and curve, so every shape path costs.
struct Setting
{
    const char* id;
    float plain;
};
const Setting modulatingBands[] = {
    { "band_low_depth", 100.0f },  { "band_low_rate", 3.0f },     { "band_low_shape", 0.0f },
    { "band_low_curve", 40.0f },   { "band_mid_depth", 80.0f },   { "band_mid_rate", 4.0f },
    { "band_mid_rate_mod", 1.0f }, { "band_mid_shape", 2.0f },    { "band_mid_curve", -30.0f },
    { "band_high_depth", 60.0f },  { "band_high_rate", 5.0f },    { "band_high_rate_mod", 2.0f },
    { "band_high_shape", 1.0f },   { "band_high_curve", 70.0f },  { "band_high_hold", 20.0f },
    { "xover_low_mid", lowCrossover }, { "xover_mid_high", highCrossover },
};

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::Random random (20240611);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, random.nextFloat() - 0.5f);
    return block;
}

using Clock = std::chrono::steady_clock;

// Plain numbers, measured over the timed loop: the library's rate counters would print these
// with a unit of seconds.
void addCounters (benchmark::State& state, Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double> (elapsed).count();
    const double samples = static_cast<double> (state.iterations()) * blockSize;
    if (seconds <= 0.0 || samples <= 0.0)
        return;

    state.counters["ns_per_stereo_sample"] = seconds * 1.0e9 / samples;
    state.counters["realtime_factor"] = samples / sampleRate / seconds;
}

void fullProcessBlock (benchmark::State& state)
{
    OndrelAudioProcessor processor;
    for (const auto& s : modulatingBands)
    {
        auto* parameter = processor.apvts.getParameter (s.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.plain));
    }

    HostPlayHead playHead (sampleRate, 120.0, 0.0);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = noiseBlock();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    // Both benchmarks copy the same noise into the buffer before each block, so the signal never
    // decays towards zero and both pay the same copy.
    const auto start = Clock::now();
    for (auto _ : state)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);
        processor.processBlock (buffer, midi);
        playHead.advance (blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const auto elapsed = Clock::now() - start;

    processor.setPlayHead (nullptr);
    addCounters (state, elapsed);
}

void bareThreeBandSplit (benchmark::State& state)
{
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAllpass;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
    for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
        filter->prepare (spec);
    lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);

    const auto source = noiseBlock();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    const auto start = Clock::now();
    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);

        // The processor sets the cutoffs once per block too.
        lowSplit.setCutoffFrequency (lowCrossover);
        highSplit.setCutoffFrequency (highCrossover);
        lowAllpass.setCutoffFrequency (highCrossover);

        float* channels[numChannels] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        for (int i = 0; i < blockSize; ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float low = 0.0f, rest = 0.0f, mid = 0.0f, high = 0.0f;
                lowSplit.processSample (ch, channels[ch][i], low, rest);
                highSplit.processSample (ch, rest, mid, high);
                low = lowAllpass.processSample (ch, low);
                channels[ch][i] = high + (low + mid);
            }
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    addCounters (state, Clock::now() - start);
}
} // namespace

BENCHMARK (fullProcessBlock);
BENCHMARK (bareThreeBandSplit);

int main (int argc, char** argv)
{
    // The processor's parameter state runs a timer, which needs JUCE's message machinery.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter ("fullProcessBlock", "bareThreeBandSplit");
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
