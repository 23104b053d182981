/*
 * Checks that the processor tells a host about parameter values it changes while applying one of
 * the host's own changes. WrapperLikeHost keeps one copy of every normalised value and counts the
 * reports it hears. It ignores reports made while its own set is running. Each test attaches the
 * host after any earlier settings, has it set one value, and then runs message-thread turns until
 * differences finds nothing left or time runs out. The later tests check that reports stop once
 * the copies agree, that refused non-finite values bring no report, that deleting the processor on
 * another thread with reports pending does not crash or hang, and that switches hold exactly 0 or
 * 1 through a save and restore.
 */
#include "engine/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Stands in for a host behind JUCE 7.0.5's plug-in wrappers: it keeps its own copy of every
// value and hears nothing the plug-in reports while it applies one of its own changes.
class WrapperLikeHost : private juce::AudioProcessorListener
{
public:
    // The copy and the report counts are both indexed by position in getParameters(). The listener
    // is added only after both vectors are sized, so no report can arrive before there is a slot
    // for it.
    explicit WrapperLikeHost (OndrelAudioProcessor& processorToHost) : processor (processorToHost)
    {
        for (auto* parameter : processor.getParameters())
            seen.push_back (parameter->getValue());
        heard.resize (seen.size(), 0);
        processor.addListener (this);
    }

    // In every test here the host goes out of scope before its processor, so the listener is
    // always removed while the processor still exists.
    ~WrapperLikeHost() override { processor.removeListener (this); }

    // The value goes into the host's copy before it is applied, so the copy already holds what the
    // host sent. Any report the processor makes during setValueNotifyingHost is then dropped, and
    // the values it changes must reach the host later, from the message thread.
    void set (const juce::String& id, float normalised)
    {
        auto& parameter = param (processor, id);
        seen[(size_t) parameter.getParameterIndex()] = normalised;
        // The flag's previous value comes back when set returns. An echo, which calls set from
        // inside the listener, therefore leaves the flag false again afterwards.
        const juce::ScopedValueSetter<bool> applying (applyingOwnChange, true);
        // A value the parameter already holds is not sent again, so an echoed report stops here
        // instead of coming back through the listener.
        if (parameter.getValue() != normalised)
            parameter.setValueNotifyingHost (normalised);
    }

    // A host that sends every reported value straight back, as the formats' hosts do.
    bool echoes = false;
    // This is the host's copy of each normalised value, which differences compares against the
    // processor.
    std::vector<float> seen;
    // This counts the reports per parameter heard outside the host's own changes.
    std::vector<int> heard;

private:
    // Outside its own set, the listener updates the copy, counts the report and, if echoes is on,
    // sends the value straight back.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (applyingOwnChange)
            return;
        seen[(size_t) index] = value;
        ++heard[(size_t) index];
        if (echoes)
            set (ranged (index).getParameterID(), value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::RangedAudioParameter& ranged (int index) const
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    OndrelAudioProcessor& processor;
    // This is true only while set applies a value, and it is what makes the listener deaf to the
    // processor's reports during that call.
    bool applyingOwnChange = false;
};

// The comparison is exact, so the processor must report the very value each parameter holds. A
// rounded or stale report leaves that parameter listed.
std::vector<juce::String> differences (OndrelAudioProcessor& processor, const WrapperLikeHost& host)
{
    std::vector<juce::String> ids;
    for (auto* parameter : processor.getParameters())
        if (host.seen[(size_t) parameter->getParameterIndex()] != parameter->getValue())
            ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
    return ids;
}

// The message thread's turns for a while, until the host's copy agrees or the time is up.
bool hostCatchesUp (OndrelAudioProcessor& processor, const WrapperLikeHost& host)
{
    // The wait is two seconds at most, in 10 ms turns. The last check after the loop decides the
    // result, so agreement reached on the final turn still passes.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (! differences (processor, host).empty() && juce::Time::getMillisecondCounter() < deadline)
        TestSupport::runPendingMessages (10);
    return differences (processor, host).empty();
}

struct PlainSetting
{
    const char* id;
    float plain;
};

struct HostChangeCase
{
    const char* name;
    std::vector<PlainSetting> before; // set by the plug-in's own window, which the host hears
    const char* hostSets;
    float normalised;
};
} // namespace

TEST (HostAnnouncer, TheHostSeesWhatThePluginSetWhileApplyingItsChange)
{
    // The cases cover a crossover pushed near its neighbour, a link switched on or off with
    // differing depths, a change to a linked leader, and switches, links and a choice sent values
    // between their steps, where the value held may differ from the value sent.
    const HostChangeCase cases[] = {
        { "spacing push", {}, "xover_low_mid", 0.95f },
        { "link on", { { "band_low_depth", 40.0f }, { "band_mid_depth", 80.0f } }, "link_low_mid", 1.0f },
        { "leader change", { { "link_low_mid", 1.0f }, { "link_mid_high", 1.0f } }, "band_low_depth", 0.3f },
        { "unlink", { { "band_mid_depth", 80.0f }, { "band_mid_shape", 3.0f }, { "link_low_mid", 1.0f } }, "link_low_mid", 0.0f },
        { "switch sent a value between off and on", {}, "band_high_bypass", 0.37f },
        { "switch sent a value just at on", {}, "global_bypass", 0.5f },
        { "link sent a value between off and on", {}, "link_mid_high", 0.63f },
        { "choice sent a value between two choices", {}, "band_high_rate_mod", 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        for (const auto& s : c.before)
            setPlain (processor, s.id, s.plain);
        // The host is made after the earlier settings, so its copy starts equal to the processor
        // and those settings are never counted.
        WrapperLikeHost host (processor);

        host.set (c.hostSets, c.normalised);
        EXPECT_TRUE (hostCatchesUp (processor, host)) << "the host's copy differs in " << differences (processor, host).size()
                                                      << " parameters, the first " << differences (processor, host).front();
    }
}

// In the first case the host sets the follower itself before any report arrives, so the announcer
// must not overwrite that newer value: the follower is heard 0 times and holds 0.9. In the echo
// case it is heard exactly once and holds 0.4, the value these checks expect once linking follows
// the low depth of 40.
TEST (HostAnnouncer, LeavesWhatTheHostSetSinceAndDoesNotLoop)
{
    struct Case
    {
        const char* name;
        bool echoes;
        bool hostSetsFollowerSince;
    };
    const Case cases[] = {
        { "the host sets the follower itself before the announcement", false, true },
        { "the host echoes every value back", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        setPlain (processor, "band_low_depth", 40.0f);
        setPlain (processor, "band_mid_depth", 80.0f);
        WrapperLikeHost host (processor);
        host.echoes = c.echoes;
        const auto midDepth = param (processor, "band_mid_depth").getParameterIndex();

        host.set ("link_low_mid", 1.0f);
        if (c.hostSetsFollowerSince)
            host.set ("band_mid_depth", 0.9f);
        ASSERT_TRUE (hostCatchesUp (processor, host));

        // Some turns more: nothing further reaches the host once its copy agrees.
        const auto heardBefore = host.heard;
        // There are 200 ms more of turns after agreement, so any report still queued or looping
        // through echoes would show up as a change in heard.
        TestSupport::runPendingMessages (200);
        EXPECT_EQ (host.heard, heardBefore);
        EXPECT_EQ (host.heard[(size_t) midDepth], c.hostSetsFollowerSince ? 0 : 1);
        EXPECT_FLOAT_EQ (param (processor, "band_mid_depth").getValue(), c.hostSetsFollowerSince ? 0.9f : 0.4f);
    }
}

// A value the parameter refused leaves it as it was, so the plug-in owes the host nothing.
TEST (HostAnnouncer, AnnouncesNothingForARefusedNonFiniteValue)
{
    struct Case
    {
        const char* id;
        float sent;
    };
    const auto infValue = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "band_high_rate_mod", std::numeric_limits<float>::quiet_NaN() },
        { "band_low_shape", infValue },
        { "global_bypass", -infValue },
        { "link_mid_high", std::numeric_limits<float>::quiet_NaN() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " sent " + juce::String (c.sent));
        OndrelAudioProcessor processor;
        WrapperLikeHost host (processor);
        // The copy now holds the non-finite value, and a NaN or infinity never compares equal to
        // what the parameter keeps. For that reason this test only counts reports instead of
        // waiting for the copies to agree.
        host.set (c.id, c.sent);
        // Long enough for several of the announcer's polls.
        const auto until = juce::Time::getMillisecondCounter() + 200;
        while (juce::Time::getMillisecondCounter() < until)
            TestSupport::runPendingMessages (10);
        // Every count must still be zero after the wait.
        EXPECT_EQ (host.heard, std::vector<int> (host.heard.size(), 0));
    }
}

TEST (HostAnnouncer, AProcessorDeletedOnAnotherThreadWithAnnouncementsPending)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        auto processor = std::make_unique<OndrelAudioProcessor>();
        {
            // The host is destroyed here, before the processor, while the processor's own link and
            // crossover changes, made while the host was deaf, may still be waiting to be
            // reported.
            WrapperLikeHost host (*processor);
            host.set ("link_low_mid", 1.0f);
            host.set ("xover_low_mid", 0.95f);
        }
        // Rounds 0, 3, 6 and so on run 40 ms of turns first, and the other rounds pass 0, which
        // varies what is still pending when the deletion starts.
        TestSupport::runPendingMessages (round % 3 == 0 ? 40 : 0);

        // The message thread keeps taking its turns meanwhile, so an announcement may be under way.
        std::atomic<bool> deleted { false };
        // The flag is set only after reset returns, so the main thread keeps running turns for the
        // whole deletion.
        std::thread deleter ([&] { processor.reset(); deleted = true; });
        while (! deleted)
            TestSupport::runPendingMessages (1);
        deleter.join();
        // Turns run once more after the join, so anything queued for the deleted processor is
        // delivered too.
        TestSupport::runPendingMessages (40);
    }
}

TEST (Switches, HoldExactlyOnOrOffAndComeBackSoFromAState)
{
    const char* const switches[] = { "global_bypass", "link_low_mid", "link_mid_high",
                                     "band_low_reverse", "band_low_bypass", "band_low_solo",
                                     "band_mid_reverse", "band_mid_bypass", "band_mid_solo",
                                     "band_high_reverse", "band_high_bypass", "band_high_solo" };
    struct Case
    {
        float sent;
        float held;
    };
    // The values rise to 1 and then fall again. Each switch keeps one processor across the cases,
    // so 0.63 after 1.0 must stay 1 and 0.2 after that must fall to 0. Anything below 0.5 holds 0,
    // and 0.5 or more holds 1.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.37f, 0.0f }, { 0.4999f, 0.0f }, { 0.5f, 1.0f },
                           { 0.63f, 1.0f }, { 1.0f, 1.0f }, { 0.63f, 1.0f }, { 0.2f, 0.0f } };

    for (const auto* id : switches)
    {
        OndrelAudioProcessor processor;
        auto& parameter = param (processor, id);
        auto* asBool = dynamic_cast<juce::AudioParameterBool*> (&parameter);
        ASSERT_NE (asBool, nullptr) << id;
        EXPECT_TRUE (parameter.isBoolean()) << id;
        EXPECT_EQ (parameter.getNumSteps(), 2) << id;
        EXPECT_EQ (parameter.getText (1.0f, 10), juce::String ("On")) << id;
        EXPECT_EQ (parameter.getText (0.0f, 10), juce::String ("Off")) << id;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " sent " + juce::String (c.sent));
            parameter.setValueNotifyingHost (c.sent);
            EXPECT_EQ (parameter.getValue(), c.held);
            EXPECT_EQ (plain (processor, id), c.held);

            // The save is restored into a fresh processor, whose normalised value must equal the
            // one held here.
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            OndrelAudioProcessor restored;
            restored.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (param (restored, id).getValue(), parameter.getValue());
        }
    }
}
