// The cost of the audio callback against its floor: the same three Linkwitz-Riley filters on the
// same buffer, without envelopes, smoothers or solo fades. Each setting times the processor and
// the bare split block by block in turn, so both see the same state of a busy machine and their
// ratio holds even when the absolute figures wander.

#include "RatioReporter.h"
#include "engine/ChoiceOrders.h"
#include "engine/PluginProcessor.h"
#include "engine/ShapeKernel.h"
#include "tests/host/HostPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float lowCrossover = 150.0f;
constexpr float highCrossover = 2500.0f;

struct ParameterValue
{
    std::string id;
    float plain;
};

// Every band modulating, each with its own rate, shape and curve, so every shape path costs.
const std::vector<ParameterValue> modulatingBands = {
    { "band_low_depth", 100.0f },  { "band_low_rate", 3.0f },     { "band_low_shape", 0.0f },
    { "band_low_curve", 40.0f },   { "band_mid_depth", 80.0f },   { "band_mid_rate", 4.0f },
    { "band_mid_rate_mod", 1.0f }, { "band_mid_shape", 2.0f },    { "band_mid_curve", -30.0f },
    { "band_high_depth", 60.0f },  { "band_high_rate", 5.0f },    { "band_high_rate_mod", 2.0f },
    { "band_high_shape", 1.0f },   { "band_high_curve", 70.0f },  { "band_high_hold", 20.0f },
    { "xover_low_mid", lowCrossover }, { "xover_mid_high", highCrossover },
};

struct Setting
{
    std::string name;
    std::vector<ParameterValue> values; // set in order on a processor at its defaults
    int numChannels = 2;
    bool vectorPath = true;
};

std::vector<ParameterValue> modulatingBandsWith (const std::vector<ParameterValue>& changes)
{
    auto values = modulatingBands;
    values.insert (values.end(), changes.begin(), changes.end());
    return values;
}

std::vector<ParameterValue> forEveryBand (const char* name, float plain)
{
    std::vector<ParameterValue> values;
    for (const auto* band : bandNames)
        values.push_back ({ std::string ("band_") + band + "_" + name, plain });
    return values;
}

std::vector<Setting> settings()
{
    std::vector<Setting> list = {
        { "default", {} },
        { "modulating", modulatingBands },
        { "bypassed", modulatingBandsWith (forEveryBand ("bypass", 1.0f)) },
        { "depth0", modulatingBandsWith (forEveryBand ("depth", 0.0f)) },
        { "mono", modulatingBands, 1 },
        { "fallback", modulatingBands, 2, false },
    };
    for (int shape = 0; shape < ChoiceOrders::shape.size(); ++shape)
        list.push_back ({ ChoiceOrders::shape[shape].toStdString(), modulatingBandsWith (forEveryBand ("shape", (float) shape)) });
    return list;
}

juce::AudioBuffer<float> noiseBlock (int numChannels)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::Random random (20240611);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, random.nextFloat() - 0.5f);
    return block;
}

// The floor: the crossover alone, as the processor runs it (cutoffs set once per block).
struct BareSplit
{
    explicit BareSplit (int channels) : numChannels (channels)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
        for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
            filter->prepare (spec);
        lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
        lowSplit.setCutoffFrequency (lowCrossover);
        highSplit.setCutoffFrequency (highCrossover);
        lowAllpass.setCutoffFrequency (highCrossover);

        for (int i = 0; i < blockSize; ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float* data = buffer.getWritePointer (ch);
                float low = 0.0f, rest = 0.0f, mid = 0.0f, high = 0.0f;
                lowSplit.processSample (ch, data[i], low, rest);
                highSplit.processSample (ch, rest, mid, high);
                low = lowAllpass.processSample (ch, low);
                data[i] = high + (low + mid);
            }
        }
    }

    int numChannels;
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAllpass;
};

using Clock = std::chrono::steady_clock;

void processorAgainstBareSplit (benchmark::State& state, const Setting& setting)
{
    ShapeKernel::setVectorPathEnabled (setting.vectorPath);

    OndrelAudioProcessor processor;
    auto apply = [&processor] (const std::vector<ParameterValue>& values) {
        for (const auto& v : values)
        {
            auto* parameter = processor.apvts.getParameter (v.id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v.plain));
        }
    };
    apply (setting.values);

    const auto layout = setting.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });
    HostPlayHead playHead (sampleRate, 120.0, 0.0);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    BareSplit bare (setting.numChannels);
    const auto source = noiseBlock (setting.numChannels);
    juce::AudioBuffer<float> buffer (setting.numChannels, blockSize);
    juce::MidiBuffer midi;

    // Both copy the same noise into the buffer before each block, so the signal never decays
    // towards zero and both pay the same copy.
    auto refill = [&] {
        for (int ch = 0; ch < setting.numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);
    };

    Clock::duration fullTime {}, bareTime {};
    for (auto _ : state)
    {
        auto start = Clock::now();
        refill();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        auto end = Clock::now();
        fullTime += end - start;
        playHead.advance (blockSize);

        start = Clock::now();
        refill();
        bare.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        end = Clock::now();
        bareTime += end - start;
    }

    processor.setPlayHead (nullptr);
    ShapeKernel::setVectorPathEnabled (true);

    // Plain numbers: the library's rate counters would print these with a unit of seconds.
    const double samples = static_cast<double> (state.iterations()) * blockSize;
    const double fullSeconds = std::chrono::duration<double> (fullTime).count();
    const double bareSeconds = std::chrono::duration<double> (bareTime).count();
    if (samples <= 0.0 || fullSeconds <= 0.0 || bareSeconds <= 0.0)
        return;
    state.counters["ns_per_sample"] = fullSeconds * 1.0e9 / samples;
    state.counters["bare_ns_per_sample"] = bareSeconds * 1.0e9 / samples;
    state.counters["ratio"] = fullSeconds / bareSeconds;
    state.counters["channels"] = setting.numChannels;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter state runs a timer, which needs JUCE's message machinery.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    const auto all = settings();
    for (const auto& setting : all)
        benchmark::RegisterBenchmark (setting.name.c_str(), processorAgainstBareSplit, setting);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
