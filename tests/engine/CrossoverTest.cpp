#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int fftOrder = 13;
constexpr int fftSize = 1 << fftOrder;

// Impulse response of one prepared processor, channel by channel.
juce::AudioBuffer<float> impulseResponse (OndrelAudioProcessor& processor, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, fftSize);
    buffer.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, 0, 1.0f);
    processBuffer (processor, buffer);
    return buffer;
}

// Largest distance of any DFT bin's magnitude from 1.
float worstMagnitudeError (const float* response)
{
    juce::dsp::FFT fft (fftOrder);
    std::vector<float> data (2 * fftSize, 0.0f);
    std::copy (response, response + fftSize, data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());
    float worst = 0.0f;
    for (int bin = 0; bin <= fftSize / 2; ++bin)
        worst = std::max (worst, std::abs (data[(size_t) bin] - 1.0f));
    return worst;
}
} // namespace

TEST (Crossover, UnmodulatedBandsSumToAFlatMagnitude)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int numChannels;
        std::function<void (OndrelAudioProcessor&)> setUp;
    };
    const Case cases[] = {
        { "depth 0", 48000.0, 2, [] (OndrelAudioProcessor& p) { setAllDepths (p, 0.0f); } },
        { "mix 0", 48000.0, 2, [] (OndrelAudioProcessor& p) { setPlain (p, "mix", 0.0f); } },
        { "every band bypassed at full depth", 48000.0, 2, [] (OndrelAudioProcessor& p) {
              setAllDepths (p, 100.0f);
              for (int b = 0; b < numBands; ++b)
                  setPlain (p, bandParamID (static_cast<BandId> (b), "bypass"), 1.0f);
          } },
        { "depth 0, mono, 44.1 kHz", 44100.0, 1, [] (OndrelAudioProcessor& p) { setAllDepths (p, 0.0f); } },
        { "depth 0, crossovers at 40 Hz and 12 kHz", 48000.0, 2, [] (OndrelAudioProcessor& p) {
              setAllDepths (p, 0.0f);
              setPlain (p, "xover_low_mid", 40.0f);
              setPlain (p, "xover_mid_high", 12000.0f);
          } },
        { "depth 0, crossovers at 2500 Hz and 12 kHz, 96 kHz", 96000.0, 2, [] (OndrelAudioProcessor& p) {
              setAllDepths (p, 0.0f);
              setPlain (p, "xover_mid_high", 12000.0f);
              setPlain (p, "xover_low_mid", 2500.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        c.setUp (processor);
        ASSERT_TRUE (prepareProcessor (processor, c.sampleRate, fftSize, c.numChannels));
        const auto response = impulseResponse (processor, c.numChannels);
        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_LT (worstMagnitudeError (response.getReadPointer (ch)), 0.01f) << "channel " << ch;
    }
}

namespace
{
// Magnitude of the response at one frequency, by the DFT sum over the whole impulse response.
double magnitudeAt (const std::vector<float>& response, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    const double step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (size_t n = 0; n < response.size(); ++n)
    {
        re += response[n] * std::cos (step * (double) n);
        im -= response[n] * std::sin (step * (double) n);
    }
    return std::hypot (re, im);
}

// One band alone: every band unmodulated, only this one soloed, the others faded out by a block of
// silence before the impulse.
std::vector<float> bandImpulseResponse (double sampleRate, float lowMid, float midHigh, int band)
{
    OndrelAudioProcessor processor;
    setAllDepths (processor, 0.0f);
    setPlain (processor, "xover_mid_high", midHigh);
    setPlain (processor, "xover_low_mid", lowMid);
    setPlain (processor, bandParamID (static_cast<BandId> (band), "solo"), 1.0f);
    EXPECT_TRUE (prepareProcessor (processor, sampleRate, 4096));
    processConstant (processor, 2, 4096);

    juce::AudioBuffer<float> buffer (2, 32768);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    processBuffer (processor, buffer);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}
} // namespace

// Linkwitz-Riley splits of the fourth order: at each crossover both neighbouring bands are 6 dB
// down, an octave beyond it the band is down by more than 23 dB, an octave inside it is nearly whole.
TEST (Crossover, EachBandIsHalfAtItsCrossoversAndFallsAwayBeyond)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float lowMid;
        float midHigh;
    };
    const Case cases[] = {
        { "default crossovers at 48 kHz", 48000.0, 150.0f, 2500.0f },
        { "40 Hz and 12 kHz at 48 kHz", 48000.0, 40.0f, 12000.0f },
        { "300 Hz and 5 kHz at 22.05 kHz", 22050.0, 300.0f, 5000.0f },
    };

    for (const auto& c : cases)
    {
        std::vector<float> responses[numBands];
        for (int b = 0; b < numBands; ++b)
            responses[b] = bandImpulseResponse (c.sampleRate, c.lowMid, c.midHigh, b);

        const float crossovers[] = { c.lowMid, c.midHigh };
        for (int x = 0; x < 2; ++x)
        {
            const double f = crossovers[x];
            const auto& below = responses[x];
            const auto& above = responses[x + 1];
            const auto name = juce::String (c.name) + ", " + bandNames[x] + " / " + bandNames[x + 1] + " at " + juce::String (f) + " Hz";
            SCOPED_TRACE (name);

            EXPECT_NEAR (magnitudeAt (below, f, c.sampleRate), 0.5, 0.01) << bandNames[x] << " at the crossover";
            EXPECT_NEAR (magnitudeAt (above, f, c.sampleRate), 0.5, 0.01) << bandNames[x + 1] << " at the crossover";
            EXPECT_LT (magnitudeAt (above, f / 2.0, c.sampleRate), 0.07) << bandNames[x + 1] << " an octave below";
            EXPECT_GT (magnitudeAt (below, f / 2.0, c.sampleRate), 0.9) << bandNames[x] << " an octave below";
            if (2.0 * f <= c.sampleRate / 2.0)
            {
                EXPECT_LT (magnitudeAt (below, 2.0 * f, c.sampleRate), 0.07) << bandNames[x] << " an octave above";
                EXPECT_GT (magnitudeAt (above, 2.0 * f, c.sampleRate), 0.9) << bandNames[x + 1] << " an octave above";
            }
        }
    }
}

// The crossover ramp is 2205 samples at 44.1 kHz, and the filters use the value the ramp reaches
// at the end of each block (of each 32 samples, inside a longer block). After k silent samples, a
// probe in one-sample blocks matches a processor that started at the new crossover exactly when
// the ramp ends with the first probe.
TEST (Crossover, ACrossoverChangeGlidesOver50msInBlockSteps)
{
    struct Case
    {
        int silentSamples;
        bool settled;
    };
    const Case cases[] = { { 1000, false }, { 2203, false }, { 2204, true }, { 2205, true }, { 4000, true } };

    constexpr double sampleRate = 44100.0;
    constexpr int probeLength = 256;

    auto probe = [] (OndrelAudioProcessor& processor) {
        juce::AudioBuffer<float> sample (2, 1);
        std::vector<float> out;
        for (int i = 0; i < probeLength; ++i)
        {
            sample.clear();
            if (i == 0)
                sample.setSample (0, 0, 1.0f);
            processBuffer (processor, sample);
            out.push_back (sample.getSample (0, 0));
        }
        return out;
    };

    OndrelAudioProcessor reference;
    setAllDepths (reference, 0.0f);
    setPlain (reference, "xover_low_mid", 300.0f);
    ASSERT_TRUE (prepareProcessor (reference, sampleRate, 4096));
    const auto expected = probe (reference);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.silentSamples) + " silent samples");
        OndrelAudioProcessor processor;
        setAllDepths (processor, 0.0f);
        ASSERT_TRUE (prepareProcessor (processor, sampleRate, 4096));
        setPlain (processor, "xover_low_mid", 300.0f);
        processConstant (processor, 2, c.silentSamples);

        const auto actual = probe (processor);
        EXPECT_EQ (actual == expected, c.settled);
    }
}

TEST (Crossover, StereoChannelsKeepSeparateFilterStates)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 1024;

    auto makeSignal = [] (int which, int i) {
        return which == 0 ? (i == 0 ? 1.0f : 0.0f) : (float) std::sin (0.05 * i) * 0.5f;
    };

    // What each signal becomes alone, through a mono processor.
    std::vector<float> alone[2];
    for (int which = 0; which < 2; ++which)
    {
        OndrelAudioProcessor mono;
        ASSERT_TRUE (prepareProcessor (mono, sampleRate, blockSize, 1));
        juce::AudioBuffer<float> buffer (1, blockSize);
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, makeSignal (which, i));
        processBuffer (mono, buffer);
        alone[which].assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    OndrelAudioProcessor stereo;
    ASSERT_TRUE (prepareProcessor (stereo, sampleRate, blockSize, 2));
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, makeSignal (ch, i));
    processBuffer (stereo, buffer);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::vector<float> (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize), alone[ch])
            << "channel " << ch;
}

TEST (Crossover, AnUpperCrossoverAboveNyquistKeepsTheOutputFinite)
{
    struct Case
    {
        double sampleRate;
        float lowMid;
        float midHigh;
    };
    const Case cases[] = {
        { 22050.0, 150.0f, 12000.0f },
        { 22050.0, 2500.0f, 11025.0f },
        { 16000.0, 2500.0f, 12000.0f },
        { 8000.0, 2500.0f, 12000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz with crossovers " + juce::String (c.lowMid) + " / " + juce::String (c.midHigh));
        for (bool setBeforePrepare : { true, false })
        {
            OndrelAudioProcessor processor;
            if (setBeforePrepare)
            {
                setPlain (processor, "xover_mid_high", c.midHigh);
                setPlain (processor, "xover_low_mid", c.lowMid);
            }
            ASSERT_TRUE (prepareProcessor (processor, c.sampleRate, 512));
            if (! setBeforePrepare)
            {
                setPlain (processor, "xover_mid_high", c.midHigh);
                setPlain (processor, "xover_low_mid", c.lowMid);
            }

            juce::Random random (3);
            juce::AudioBuffer<float> buffer (2, 512);
            float peak = 0.0f;
            bool finite = true;
            for (int block = 0; block < 40; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
                processBuffer (processor, buffer);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        finite = finite && std::isfinite (buffer.getSample (ch, i));
                        peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                    }
            }
            EXPECT_TRUE (finite) << (setBeforePrepare ? "set before prepare" : "set while running");
            EXPECT_LT (peak, 8.0f) << (setBeforePrepare ? "set before prepare" : "set while running");
        }
    }
}

// A jump of the upper crossover from 12 kHz to 500 Hz glides over 50 ms. If the filters took the
// glide only at block starts, one step would span octaves at low rates and large blocks, and white
// noise would come out with spikes of 10 to 30 times its level; it stays within 10 % of the peak
// the same noise has with the crossover held at either end.
TEST (Crossover, AJumpOfTheUpperCrossoverGlidesWithoutASpike)
{
    const double sampleRates[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 32, 512, 4096 };

    for (double sampleRate : sampleRates)
        for (int blockSize : blockSizes)
        {
            // Half a second at the start value, rounded up to whole blocks so the jump comes at a
            // block start, then a second after it.
            const int before = ((int) (0.5 * sampleRate) + blockSize - 1) / blockSize * blockSize;
            const int after = (int) sampleRate;

            // Peak of the output after the first `before` samples; the jump, if any, comes there.
            auto peakAfter = [&] (float startHz, float endHz) {
                OndrelAudioProcessor processor;
                setAllDepths (processor, 0.0f);
                setPlain (processor, "xover_mid_high", startHz);
                EXPECT_TRUE (prepareProcessor (processor, sampleRate, blockSize));
                juce::Random random (11);
                juce::AudioBuffer<float> buffer (2, blockSize);
                float peak = 0.0f;
                for (int done = 0; done < before + after; done += blockSize)
                {
                    if (done == before)
                        setPlain (processor, "xover_mid_high", endHz);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
                    processBuffer (processor, buffer);
                    if (done >= before)
                        for (int ch = 0; ch < 2; ++ch)
                            peak = std::max (peak, buffer.getMagnitude (ch, 0, blockSize));
                }
                return peak;
            };

            const float steady = std::max (peakAfter (12000.0f, 12000.0f), peakAfter (500.0f, 500.0f));
            const float jump = peakAfter (12000.0f, 500.0f);
            EXPECT_LE (jump, 1.1f * steady) << sampleRate << " Hz, block " << blockSize << ": peak " << jump
                                            << " after the jump, " << steady << " steady";
        }
}
