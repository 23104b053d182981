/*
 * Checks that replacing an OndrelAudioProcessor's whole state brings back every parameter value
 * and the link snapshots, for link scenarios built by makeCases. Each Case pairs a `saved` step
 * list, which builds the state that gets saved, with a `before` list, which edits the instance
 * before that state comes back. Every case runs three ways: setStateInformation on the calling
 * thread, the same call from a separate std::thread, and the editor header's A/B buttons. Each run
 * compares both the outcome text and the saved-state blob, so a change the replace makes shows up
 * in at least one of them.
 */
#include "EditorTestFixture.h"

#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using Steps = std::function<void (OndrelAudioProcessor&)>;

// Writes one band's three plain values; the int shape is cast because setPlain takes a float.
void setBand (OndrelAudioProcessor& p, BandId band, float depth, float curve, int shape)
{
    setPlain (p, bandParamID (band, "depth"), depth);
    setPlain (p, bandParamID (band, "curve"), curve);
    setPlain (p, bandParamID (band, "shape"), (float) shape);
}

void setLink (OndrelAudioProcessor& p, const char* linkId, bool on)
{
    // A link is a toggle, so on is normalised 1 and off is 0, sent through setValueNotifyingHost
    // so listeners see it as an edit.
    param (p, linkId).setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// Every parameter value and the link snapshots: what a replaced state has to bring back.
juce::String outcome (OndrelAudioProcessor& p)
{
    return parameterValues (p) + snapshotsText (p);
}

// The three ways a state is put back; every case runs under each one.
enum class Replace { hostOnMessageThread, hostFromAnotherThread, abSwitch };

const char* describe (Replace replace)
{
    switch (replace)
    {
        case Replace::hostOnMessageThread: return "host restore on the message thread";
        case Replace::hostFromAnotherThread: return "host restore from another thread";
        case Replace::abSwitch: return "A/B switch";
    }
    return "";
}

// Names the two bands one link parameter ties together; the cases edit the leader after switching
// the link on.
struct Link
{
    const char* name;
    const char* id;
    BandId leader, follower;
};

// The per-link cases in makeCases loop over these two links, three cases each.
const Link lowMid { "low/mid", ParamIDs::linkLowMid, BandId::low, BandId::mid };
const Link midHigh { "mid/high", ParamIDs::linkMidHigh, BandId::mid, BandId::high };

struct Case
{
    juce::String name;
    Steps saved;  // the state that is saved (side A)
    Steps before; // what the instance holds when the state comes back (side B's edits)
};

// Builds eight cases: three for each link, then two with both links, so with three replacements
// the test makes 24 runs.
std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    for (const auto* link : { &lowMid, &midHigh })
    {
        // A copy, so each lambda captures its own Link by value.
        const auto l = *link;
        // The state holds the link off with distinct values on both bands, while the instance has
        // the link on and a moved leader, so the restore has to switch the link off with the saved
        // follower values intact.
        cases.push_back ({ juce::String (l.name) + ": on before, off in the state",
                           [l] (OndrelAudioProcessor& p) { setBand (p, l.leader, 80.0f, 30.0f, 2);
                                                           setBand (p, l.follower, 20.0f, -40.0f, 3); },
                           [l] (OndrelAudioProcessor& p) { setLink (p, l.id, true);
                                                           setBand (p, l.leader, 50.0f, 10.0f, 1); } });
        // The leader is moved after the link is switched on, so the saved state carries a link
        // snapshot; the instance holds the link off with other values on both bands.
        cases.push_back ({ juce::String (l.name) + ": off before, on in the state with its snapshot",
                           [l] (OndrelAudioProcessor& p) { setBand (p, l.leader, 80.0f, 30.0f, 2);
                                                           setBand (p, l.follower, 20.0f, -40.0f, 3);
                                                           setLink (p, l.id, true);
                                                           setBand (p, l.leader, 65.0f, 5.0f, 4); },
                           [l] (OndrelAudioProcessor& p) { setLink (p, l.id, false);
                                                           setBand (p, l.leader, 10.0f, 0.0f, 0);
                                                           setBand (p, l.follower, 90.0f, 60.0f, 1); } });
        // The link is on in both, but leader and follower values differ on each side (leader
        // 80/30/2 saved against 45/-10/1 before).
        cases.push_back ({ juce::String (l.name) + ": on before and in the state, other leader values",
                           [l] (OndrelAudioProcessor& p) { setBand (p, l.follower, 20.0f, -40.0f, 3);
                                                           setLink (p, l.id, true);
                                                           setBand (p, l.leader, 80.0f, 30.0f, 2); },
                           [l] (OndrelAudioProcessor& p) { setBand (p, l.follower, 70.0f, 15.0f, 4);
                                                           setLink (p, l.id, true);
                                                           setBand (p, l.leader, 45.0f, -10.0f, 1); } });
    }

    const auto ownValues = [] (OndrelAudioProcessor& p)
    {
        setBand (p, BandId::low, 80.0f, 30.0f, 2);
        setBand (p, BandId::mid, 35.0f, -20.0f, 4);
        setBand (p, BandId::high, 20.0f, -40.0f, 3);
    };
    // Switches both links on, then moves low, the leader of the low/mid link.
    const auto bothOn = [] (OndrelAudioProcessor& p)
    {
        setLink (p, ParamIDs::linkLowMid, true);
        setLink (p, ParamIDs::linkMidHigh, true);
        setBand (p, BandId::low, 55.0f, 0.0f, 1);
    };
    cases.push_back ({ "both links on before, off in the state", ownValues, bothOn });
    // The saved side is ownValues followed by bothOn; the instance has both links off and mid and
    // high far from the saved values.
    cases.push_back ({ "both links off before, on in the state", [=] (OndrelAudioProcessor& p) { ownValues (p); bothOn (p); },
                       [] (OndrelAudioProcessor& p) { setLink (p, ParamIDs::linkLowMid, false);
                                                      setLink (p, ParamIDs::linkMidHigh, false);
                                                      setBand (p, BandId::mid, 95.0f, 70.0f, 0);
                                                      setBand (p, BandId::high, 5.0f, -90.0f, 1); } });
    return cases;
}
} // namespace

// Whatever the instance holds, a state it saved comes back value for value, with its snapshots,
// whether a host restores it (on either thread) or the A/B compare switches back to it; links
// the state switches are no edits, so nothing is mirrored or given back meanwhile.
TEST (RestoredLinks, EveryReplaceBringsBackWhatWasSaved)
{
    for (const auto& c : makeCases())
    {
        for (const auto replace : { Replace::hostOnMessageThread, Replace::hostFromAnotherThread, Replace::abSwitch })
        {
            SCOPED_TRACE (c.name + ", " + describe (replace));
            // A fresh fixture per run, so nothing carries over between cases or replacements.
            editortest::EditorFixture fixture;
            auto& p = fixture.processor;

            if (replace == Replace::abSwitch)
            {
                // Side A is built before the editor opens; sideA and blobA record what switching
                // back to A has to reproduce.
                c.saved (p);
                auto& header = fixture.open().headerBar;
                const auto sideA = outcome (p);
                const auto blobA = savedState (p);

                // Switching to B first means c.before lands on side B; pumping messages lets
                // queued updates settle before B is recorded.
                header.bButton.onClick();
                c.before (p);
                TestSupport::runPendingMessages();
                const auto sideB = outcome (p);
                const auto blobB = savedState (p);

                // Each switch must give back both the outcome and the exact blob of that side,
                // first A and then B again.
                header.aButton.onClick();
                TestSupport::runPendingMessages();
                EXPECT_EQ (outcome (p), sideA) << "side A";
                EXPECT_EQ (savedState (p), blobA) << "side A";

                header.bButton.onClick();
                TestSupport::runPendingMessages();
                EXPECT_EQ (outcome (p), sideB) << "side B";
                EXPECT_EQ (savedState (p), blobB) << "side B";
                continue;
            }

            // The blob comes from a separate processor, so p never held the saved state itself.
            OndrelAudioProcessor source;
            c.saved (source);
            const auto blob = savedState (source);

            c.before (p);
            // The editor is opened and messages pumped before the restore, so the restore meets an
            // editor that is already settled.
            fixture.open();
            TestSupport::runPendingMessages();
            const auto restore = [&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); };
            // join waits for the thread, so the restore has finished before messages are pumped
            // and the results checked.
            if (replace == Replace::hostFromAnotherThread)
                std::thread (restore).join();
            else
                restore();
            TestSupport::runPendingMessages();

            // The source processor that saved the blob is the reference for every value and
            // snapshot.
            EXPECT_EQ (outcome (p), outcome (source));
            EXPECT_EQ (savedState (p), blob);
        }
    }
}
