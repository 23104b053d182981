#pragma once

#include "BandId.h"
#include "CrossoverEngine.h"
#include "HostAnnouncer.h"
#include "Lv2HostPosition.h"
#include "ParameterLayout.h"
#include "Shape.h"
#include "TimerLifetime.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class OndrelAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener
{
public:
    // One band link: while the switch is on, the follower band copies the leader band.
    struct LinkRelation
    {
        juce::String linkParamId;
        std::atomic<float>* linkValue = nullptr;
        std::array<juce::String, numBandParams> leaderIds;
        std::array<juce::String, numBandParams> followerIds;
        juce::Identifier followerBand;

        // A snapshot taken off the message thread waits here until the message thread writes it
        // into the state tree; the first one taken wins until it is written.
        std::array<std::atomic<float>, numBandParams> capturedValues {};
        std::atomic<int> capturedMask { 0 };
        std::atomic<int> captureSlot { 0 };
        std::atomic<bool> needsSettle { false };
    };

    // Running state of one band's envelope.
    struct BandState
    {
        double sampleRate = 44100.0;
        double cycleQuarters = 1.0;
        double phase = 0.0;
        double phaseIncrement = 0.0;
        double phaseOffset = 0.0;
        float envCoeff = 0.02f;
        float envValue = 1.0f;
        juce::SmoothedValue<float> soloGain;
        std::array<const std::atomic<float>*, numBandParams> params {};
    };

    OndrelAudioProcessor();
    ~OndrelAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void mirrorLinkedParam (const juce::String& leaderId, const juce::String& followerId);
    void pruneOrphanedLinkSnapshots();

    // Makes `newState` the live state as it stands (message thread): the link rule keeps still
    // while the parameter state takes in its values, so every parameter, link and snapshot comes
    // back as the state holds it. The A/B compare switches its sides with this.
    void replaceStateAsItStands (const juce::ValueTree& newState);

    juce::AudioProcessorValueTreeState apvts;

    // Display values published by the audio thread at the end of every block.
    std::array<std::atomic<float>, numBands> envGain { 1.0f, 1.0f, 1.0f };
    std::array<std::atomic<float>, numBands> envPhase { 0.0f, 0.0f, 0.0f };
    std::array<std::atomic<float>, numBands> envRateHz { 0.0f, 0.0f, 0.0f };
    std::atomic<double> lastBlockTimeMs { 0.0 };

    LinkRelation lowMidLink;
    LinkRelation midHighLink;
    std::array<juce::Identifier, numBandParams> snapshotPropertyIds;

private:
    // Per-block values of one band, read once from its parameters.
    struct BandBlockValues
    {
        float depth = 0.0f;
        Shape shape = Shape::pump;
        float curve = 0.0f;
        float hold = 0.0f;
        bool reverse = false;
        bool bypass = false;
    };

    // State-tree work runs only on the message thread: the band links' work, and the parameter
    // state's flush of its values into the tree, which runs from this timer rather than from the
    // parameter state's own (TimerLifetime.h). Calls from other threads leave link work here and
    // post one job. A host may delete the processor on any thread, so the queued message and the
    // timer hold this gate rather than the processor: a job or a flush runs under `jobLock`, a
    // host's save or restore from another thread under `hostCallLock` (never holding up a job),
    // and the destructor takes both, clears `owner` and stops the timer, so that a job delivered
    // or a tick dispatched later runs nothing.
    struct PendingStateWork : juce::CallbackMessage, private juce::Timer
    {
        explicit PendingStateWork (OndrelAudioProcessor& ownerToUse) : owner (&ownerToUse)
        {
            if (const auto interval = ParameterStateTimer::takeOver (ownerToUse.apvts); interval > 0)
                startTimer (interval);
        }

        ~PendingStateWork() override { stopTimer(); }

        void postOnce()
        {
            if (! queued.exchange (true) && ! post())
                queued.store (false);
        }

        void messageCallback() override
        {
            queued.store (false);
            const juce::ScopedLock lock (jobLock);
            if (owner != nullptr)
                owner->runPostedStateWork();
        }

        void timerCallback() override
        {
            TimerEntryProbe::call (TimerEntryProbe::InstanceTimer::stateWork);
            const juce::ScopedLock lock (jobLock);
            if (owner != nullptr)
                startTimer (ParameterStateTimer::tick (owner->apvts, getTimerInterval()));
        }

        void close()
        {
            const juce::ScopedLock hostLock (hostCallLock);
            const juce::ScopedLock lock (jobLock);
            owner = nullptr;
            stopTimer();
        }

        juce::CriticalSection& lockForCallingThread() { return onMessageThread() ? jobLock : hostCallLock; }

        juce::CriticalSection jobLock, hostCallLock;
        OndrelAudioProcessor* owner;
        std::atomic<bool> queued { false };
    };

    // Keeps a copy of the state tree, taken on the message thread, for saving from other threads.
    // A copy costs as much as the whole tree, so a call that edits the tree many times (a restore)
    // holds a StateCopyBatch: its edits are copied once, when the outermost batch ends.
    struct StateCopyKeeper : juce::ValueTree::Listener
    {
        explicit StateCopyKeeper (OndrelAudioProcessor& ownerToUse) : owner (ownerToUse) {}
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { stateChanged(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { stateChanged(); }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { stateChanged(); }
        void valueTreeRedirected (juce::ValueTree&) override
        {
            owner.holdStateWorkForReplace();
            stateChanged();
        }
        void stateChanged();
        void endBatch();
        OndrelAudioProcessor& owner;
        std::atomic<int> batchDepth { 0 };
        std::atomic<bool> changedInBatch { false };
    };

    struct StateCopyBatch
    {
        explicit StateCopyBatch (StateCopyKeeper& keeperToHold) : keeper (keeperToHold) { ++keeper.batchDepth; }
        ~StateCopyBatch() { keeper.endBatch(); }
        StateCopyKeeper& keeper;
        JUCE_DECLARE_NON_COPYABLE (StateCopyBatch)
    };

    // While one exists, the link rule does nothing for changes made on the thread that made it:
    // they are a replaced state's values coming in, not edits. Other threads keep the rule.
    struct LinkRuleHold
    {
        explicit LinkRuleHold (OndrelAudioProcessor& owner);
        ~LinkRuleHold();
        std::atomic<juce::Thread::ThreadID>* slot = nullptr;
        JUCE_DECLARE_NON_COPYABLE (LinkRuleHold)
    };
    bool linkRuleHeldOnThisThread() const noexcept;

    void restoreOffMessageThread (std::unique_ptr<juce::XmlElement> xml);
    void applyPendingRestore();
    void discardPendingLinkWork();
    std::unique_ptr<juce::XmlElement> readRestoredState (const juce::XmlElement& xml) const;
    std::unique_ptr<juce::XmlElement> readRestoredSnapshots (const juce::XmlElement& snapshots) const;
    bool everySaveFits (const juce::XmlElement& state) const;
    void applyParameterValues (const juce::XmlElement& xml);
    void writeCurrentParameterValues (juce::XmlElement& xml) const;
    void refreshStateCopy();

    void applyCrossoverSpacing (const juce::String& changedId);
    void switchLink (LinkRelation& link);
    void mirrorFromLeader (const LinkRelation& link, const juce::String& changedId);
    void captureFollowerValues (LinkRelation& link);
    void settleLink (LinkRelation& link);
    void restoreAndDropSnapshot (const LinkRelation& link);
    void pruneNow();
    void runPendingStateWork();
    void runPostedStateWork();
    void holdStateWorkForReplace();
    void postStateWork();
    static bool onMessageThread() noexcept;

    double currentSampleRate() const noexcept;
    void clearFiltersAndEnvelopes() noexcept;
    int processedChannels (const juce::AudioBuffer<float>& buffer) const noexcept;
    bool runningStateIsFinite (const juce::AudioBuffer<float>& buffer, int numSamples) const noexcept;
    // Puts filters, envelopes and smoothers back where a reset or preparation leaves them and
    // silences the samples of this block that are not finite, so the next block is clean again.
    void recoverFromNonFiniteState (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void processSamples (juce::AudioBuffer<float>& buffer, int numSamples,
                         const std::array<BandBlockValues, numBands>& values);

    std::array<BandState, numBands> bands;
    double songPositionQuarters = 0.0;
    double lastBpm = 120.0;
    Lv2HostPosition lv2HostPosition;
    CrossoverEngine crossover;
    juce::SmoothedValue<float> outputGainSmoothed;
    juce::SmoothedValue<float> mixSmoothed;
    juce::SmoothedValue<float> xoverLowMidSmoothed;
    juce::SmoothedValue<float> xoverMidHighSmoothed;

    std::atomic<float>* xoverLowMidRaw = nullptr;
    std::atomic<float>* xoverMidHighRaw = nullptr;
    std::atomic<float>* outputGainRaw = nullptr;
    std::atomic<float>* mixRaw = nullptr;
    std::atomic<float>* globalBypassRaw = nullptr;
    juce::RangedAudioParameter* globalBypassParam = nullptr;
    juce::RangedAudioParameter* xoverLowMidParam = nullptr;
    juce::RangedAudioParameter* xoverMidHighParam = nullptr;
    std::atomic<bool> crossoverGuard { false };
    // The threads that hold the link rule, one slot per LinkRuleHold alive (a host restore on
    // its thread and an A/B switch on the message thread may overlap); null slots are free.
    std::array<std::atomic<juce::Thread::ThreadID>, 4> linkRuleHolders {};

    int preparedChannels = 0;

    // The state tree's type, kept apart so that a restore on another thread need not read the tree.
    juce::String stateTypeName;

    // The 28 identifiers this processor listens to, in registration order.
    juce::StringArray listenedIds;

    std::atomic<bool> pruneRequested { false };

    // A restore that arrived off the message thread: its values are already on the parameters,
    // its tree waits for the message thread. Both pointers are guarded by stateCopyLock.
    juce::CriticalSection stateCopyLock;
    std::shared_ptr<const juce::XmlElement> pendingRestore;
    std::shared_ptr<const juce::XmlElement> stateCopy;
    std::atomic<bool> restoreInProgress { false };
    StateCopyKeeper stateCopyKeeper { *this };

    // Set while the parameter state replaces its tree and walks the new one's children: an edit
    // of the tree then would pull the children out from under the walk.
    std::atomic<bool> stateBeingReplaced { false };

    juce::ReferenceCountedObjectPtr<PendingStateWork> pendingStateWork { new PendingStateWork (*this) };

    // Tells the host the values the plug-in sets itself; last, so it goes first.
    HostAnnouncer hostAnnouncer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OndrelAudioProcessor)
};
