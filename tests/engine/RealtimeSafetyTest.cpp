/*
 * Checks that the processor's audio callback never allocates, frees or locks, counted by
 * ScopedAllocationCount over its scope. A self-test first proves the counter registers each kind
 * of call: the malloc family, operator new, mutexes, read-write locks, and condition and semaphore
 * waits. A sweep over sample rates, block sizes and channel counts then runs many blocks, with
 * every band modulating and parameters, transport and input changing between blocks. The sweep
 * runs once as built and once with the vector path switched off. The fixture skips all three tests
 * where the counter cannot see every call.
 */
#include "engine/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/VectorPathSwitch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>

namespace
{
// Every band modulating, each differently: synced and free, all shapes, hold, reverse, offsets.
void setUpModulation (OndrelAudioProcessor& processor)
{
    // Ten plain parameter values per band, declared in the same order as names below.
    struct BandSetting
    {
        float depth, rate, rateMod, syncMode, rateHz, phaseOffset, shape, curve, hold, reverse;
    };
    const BandSetting settings[] = {
        { 100.0f, 3.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 40.0f, 20.0f, 0.0f },
        { 80.0f, 4.0f, 2.0f, 1.0f, 7.5f, 25.0f, 2.0f, -30.0f, 0.0f, 1.0f },
        { 60.0f, 5.0f, 1.0f, 0.0f, 2.0f, 60.0f, 1.0f, 70.0f, 50.0f, 0.0f },
    };
    const char* names[] = { "depth", "rate", "rate_mod", "sync_mode", "rate_hz", "phase_offset", "shape", "curve", "hold", "reverse" };
    for (int b = 0; b < numBands; ++b)
    {
        // values[i] steps through the ten float fields in declaration order, so names must list
        // them in exactly that order.
        const float* values = &settings[b].depth;
        for (int i = 0; i < 10; ++i)
            setPlain (processor, bandParamID (static_cast<BandId> (b), names[i]), values[i]);
    }
}

// Between blocks, as automation would: every kind of parameter moves now and then.
void changeParameters (OndrelAudioProcessor& processor, TestPlayHead& playHead, int block)
{
    // Each parameter cycles with its own period of 7, 5, 2, 3, 6, 9, 4, 5, 6 or 11 blocks, so the
    // combinations keep shifting. Output gain runs -3..+3 dB, mix 50..90, and the high curve
    // -80..80 in steps of 20.
    setPlain (processor, "output_gain", (float) (block % 7) - 3.0f);
    setPlain (processor, "mix", 50.0f + (float) (block % 5) * 10.0f);
    setPlain (processor, "xover_low_mid", block % 2 == 0 ? 150.0f : 320.0f);
    setPlain (processor, "xover_mid_high", block % 3 == 0 ? 2500.0f : 6000.0f);
    setPlain (processor, "band_low_shape", (float) (block % 6));
    setPlain (processor, "band_high_curve", (float) (block % 9) * 20.0f - 80.0f);
    setPlain (processor, "band_mid_solo", block % 4 == 1 ? 1.0f : 0.0f);
    setPlain (processor, "band_high_bypass", block % 5 == 2 ? 1.0f : 0.0f);
    setPlain (processor, "band_low_sync_mode", block % 6 == 3 ? 1.0f : 0.0f);
    setPlain (processor, "global_bypass", block % 11 == 7 ? 1.0f : 0.0f);
    // Every third block the play head plays at 100 + block BPM, its second value moving by 0.37
    // per block; the other blocks report it stopped.
    if (block % 3 == 0)
        playHead.setPlaying (100.0 + block, block * 0.37);
    else
        playHead.setStopped (block % 2 == 0 ? 0.0 : 133.0, 0.0);
}

// Every rate, block size and layout, with parameters moving between blocks.
void expectNoAllocationOrLockInBlocks()
{
    // 4 rates × 4 block sizes × 2 channel counts make 32 configurations, each with a freshly built
    // and prepared processor.
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blockSizes[] = { 1, 64, 512, 4096 };
    const int channelCounts[] = { 1, 2 };

    for (double sampleRate : sampleRates)
        for (int blockSize : blockSizes)
            for (int numChannels : channelCounts)
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + juce::String (blockSize) + ", "
                              + juce::String (numChannels) + " channels");
                OndrelAudioProcessor processor;
                TestPlayHead playHead;
                playHead.setPlaying (120.0, 0.0);
                processor.setPlayHead (&playHead);
                setUpModulation (processor);
                ASSERT_TRUE (prepareProcessor (processor, sampleRate, blockSize, numChannels));

                // Both buffers are made before counting starts; the loop only writes into them.
                juce::AudioBuffer<float> buffer (numChannels, blockSize);
                juce::AudioBuffer<float> empty (numChannels, 0);
                juce::MidiBuffer midi;
                // A fixed seed gives the same noise on every run.
                juce::Random random (1);
                long allocations = 0, frees = 0, locks = 0;
                // At least 16384 samples per configuration and never fewer than 24 blocks: block
                // size 1 runs 16384 blocks, 64 runs 256, 512 runs 32, and 4096 would give 4, so it
                // runs 24.
                const int numBlocks = std::max (24, 16384 / blockSize);

                for (int block = 0; block < numBlocks; ++block)
                {
                    changeParameters (processor, playHead, block);
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                    // Now and then a NaN, so the recovery from a non-finite filter state runs too.
                    if (block % 10 == 4)
                        buffer.setSample (0, blockSize / 2, std::numeric_limits<float>::quiet_NaN());

                    // Counting starts only here, after the parameter changes and the buffer
                    // filling above, so only the processBlock calls are measured.
                    ScopedAllocationCount count;
                    processor.processBlock (buffer, midi);
                    // A zero-sample block follows at blocks 5, 13, 21 and so on, so that an empty
                    // callback is measured too.
                    if (block % 8 == 5)
                        processor.processBlock (empty, midi);
                    allocations += count.allocations();
                    frees += count.frees();
                    locks += count.locks();
                }

                // These are totals over all blocks, so a single call in any one block fails the
                // configuration.
                EXPECT_EQ (allocations, 0);
                EXPECT_EQ (frees, 0);
                EXPECT_EQ (locks, 0);
            }
}

// Reached through volatile pointers, so that the compiler can neither see nor drop the calls.
void* (*volatile const callMalloc) (std::size_t) = std::malloc;
void* (*volatile const callCalloc) (std::size_t, std::size_t) = std::calloc;
void* (*volatile const callRealloc) (void*, std::size_t) = std::realloc;
int (*volatile const callPosixMemalign) (void**, std::size_t, std::size_t) = posix_memalign;
void* (*volatile const callAlignedAlloc) (std::size_t, std::size_t) = std::aligned_alloc;
void (*volatile const callFree) (void*) = std::free;
} // namespace

// SetUp skips every test of this fixture, the self-test included, when the counter cannot see
// every call.
class RealtimeSafety : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! ScopedAllocationCount::seesEveryCall())
            GTEST_SKIP() << "ThreadSanitizer replaces the allocation and lock functions these tests count";
    }
};

// The counter must see every kind of call it claims to, or the tests below would pass for nothing.
TEST_F (RealtimeSafety, TheCounterSeesEveryCallItLooksFor)
{
    // Locked before counting starts: the waits below need their mutex held, or something to take.
    std::mutex stdMutex;
    juce::CriticalSection criticalSection;
    pthread_rwlock_t rwlock = PTHREAD_RWLOCK_INITIALIZER;
    pthread_mutex_t conditionMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
    // Held so that the timed wait below may be called. The wait returns with the mutex held again,
    // and it is released after all rows.
    pthread_mutex_lock (&conditionMutex);
    sem_t semaphore;
    // Starting at 1, the single sem_wait below takes it at once instead of blocking.
    ASSERT_EQ (sem_init (&semaphore, 0, 1), 0);
    // An absolute time one second after the epoch, long past, so the timed wait returns ETIMEDOUT
    // without waiting.
    const timespec longAgo { 1, 0 };

    struct Case
    {
        const char* name;
        std::function<void()> call;
        long allocations, frees, locks;
    };
    // Each row gives the least number of allocations, frees and locks its call must register.
    const Case cases[] = {
        // A string built in JUCE's own code: an allocation through operator new.
        { "a juce::String", []
          {
              const juce::String text = juce::String (juce::Random::getSystemRandom().nextInt()) + " and more text than fits inline";
              ASSERT_FALSE (text.isEmpty());
          }, 1, 1, 0 },
        { "malloc and free", [] { callFree (callMalloc (24)); }, 1, 1, 0 },
        { "calloc", [] { callFree (callCalloc (3, 8)); }, 1, 1, 0 },
        { "realloc", [] { callFree (callRealloc (nullptr, 24)); }, 1, 1, 0 },
        { "posix_memalign", []
          {
              void* memory = nullptr;
              ASSERT_EQ (callPosixMemalign (&memory, 64, 24), 0);
              callFree (memory);
          }, 1, 1, 0 },
        { "aligned_alloc", [] { callFree (callAlignedAlloc (64, 64)); }, 1, 1, 0 },
        { "a std::mutex", [&] { const std::lock_guard<std::mutex> lock (stdMutex); }, 0, 0, 1 },
        { "a juce::CriticalSection", [&] { const juce::ScopedLock lock (criticalSection); }, 0, 0, 1 },
        { "a read lock", [&] { pthread_rwlock_rdlock (&rwlock); pthread_rwlock_unlock (&rwlock); }, 0, 0, 1 },
        { "a write lock", [&] { pthread_rwlock_wrlock (&rwlock); pthread_rwlock_unlock (&rwlock); }, 0, 0, 1 },
        { "a condition variable's wait", [&] { EXPECT_EQ (pthread_cond_timedwait (&condition, &conditionMutex, &longAgo), ETIMEDOUT); }, 0, 0, 1 },
        { "a semaphore's wait", [&] { EXPECT_EQ (sem_wait (&semaphore), 0); }, 0, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        long allocations = 0, frees = 0, locks = 0;
        {
            // The count covers only the row's call, and its totals are read before the scope ends.
            const ScopedAllocationCount count;
            c.call();
            allocations = count.allocations();
            frees = count.frees();
            locks = count.locks();
        }
        // At least, not exactly: the call may make further counted calls of its own besides the
        // one it is named for.
        EXPECT_GE (allocations, c.allocations);
        EXPECT_GE (frees, c.frees);
        EXPECT_GE (locks, c.locks);
    }

    // Released only now, since the condition wait left the mutex held again; the semaphore is
    // destroyed after its single use.
    pthread_mutex_unlock (&conditionMutex);
    sem_destroy (&semaphore);
}

TEST_F (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    expectNoAllocationOrLockInBlocks();
}

TEST_F (RealtimeSafety, TheScalarShapePathNeitherAllocatesNorLocks)
{
    // For the lifetime of scalarOnly the vector path is off, so the same sweep measures the scalar
    // shape path.
    const ScopedVectorPath scalarOnly (false);
    expectNoAllocationOrLockInBlocks();
}
