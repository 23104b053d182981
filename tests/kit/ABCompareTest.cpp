/*
 * Drives the A/B compare buttons of a header fixture through scripted steps. After each step it
 * checks the low band's depth, the shown preset name, the live side and both buttons' toggle
 * states. Each action is applied and queued messages are drained before all five expectations are
 * checked, under a trace naming the step. The last test inspects the saved slots directly: the
 * first switch to B snapshots A as its own deep copy.
 */
#include "HeaderTestFixture.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using HeaderTest::Fixture;

namespace
{
// The order here must match the names table in describe, which is indexed by the enum's integer
// value.
enum class Action { load, pressA, pressB, edit };

struct Step
{
    Action action;
    juce::String preset; // load
    float depth;         // edit: the new value; every step: the value expected after it
    // The label text expected after the step; a trailing asterisk is the modified marker.
    const char* shown;
    bool showingB;
};

juce::String describe (const Step& step, int index)
{
    static const char* names[] = { "load", "A", "B", "edit" };
    return "step " + juce::String (index) + " (" + names[(int) step.action] + " " + step.preset + ")";
}

// Reads a saved slot's depth by finding the child tree whose id property is band_low_depth.
float depthInSlot (const juce::ValueTree& slot)
{
    return (float) slot.getChildWithProperty ("id", "band_low_depth").getProperty ("value");
}

void runSteps (Fixture& f, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        SCOPED_TRACE (describe (step, (int) i));
        switch (step.action)
        {
            case Action::load:   f.store->loadPreset (step.preset); break;
            case Action::pressA: f.header->aButton.onClick(); break;
            case Action::pressB: f.header->bButton.onClick(); break;
            case Action::edit:   f.editInGesture ("band_low_depth", step.depth); break;
        }
        // The store may finish a replaced state after the replacing call has returned.
        TestSupport::runPendingMessages();

        EXPECT_FLOAT_EQ (f.plainValue ("band_low_depth"), step.depth);
        EXPECT_EQ (f.shownName(), step.shown);
        EXPECT_EQ (f.ab->showingB, step.showingB);
        // Exactly one of the two buttons is toggled on: the one for the live side.
        EXPECT_EQ (f.header->aButton.getToggleState(), ! step.showingB);
        EXPECT_EQ (f.header->bButton.getToggleState(), step.showingB);
    }
}
} // namespace

TEST (ABCompare, TheChangedMarkerFollowsTheSideThatWasEdited)
{
    Fixture f;
    runSteps (f, {
        { Action::load, "factory:Cat/Soft", 20.0f, "SOFT", false },
        { Action::pressB, {}, 20.0f, "SOFT", true },
        { Action::edit, {}, 70.0f, "SOFT*", true },
        { Action::pressA, {}, 20.0f, "SOFT", false },
        { Action::pressB, {}, 70.0f, "SOFT*", true },
        { Action::pressA, {}, 20.0f, "SOFT", false },
    });
    // The only edit was made on B, and A is live again with its unedited state, so the store
    // reports no change.
    EXPECT_FALSE (f.store->modified);
}

TEST (ABCompare, EachSideComesBackAsItWasLeft)
{
    Fixture f;
    runSteps (f, {
        { Action::load, "factory:Cat/Soft", 20.0f, "SOFT", false },
        // Pressing the live side changes nothing.
        { Action::pressA, {}, 20.0f, "SOFT", false },
        { Action::pressB, {}, 20.0f, "SOFT", true },
        { Action::pressB, {}, 20.0f, "SOFT", true },
        // A preset loaded on B stays on B; A keeps what it had.
        { Action::load, "factory:Cat/Hard", 90.0f, "HARD", true },
        { Action::pressA, {}, 20.0f, "SOFT", false },
        { Action::edit, {}, 35.0f, "SOFT*", false },
        { Action::pressB, {}, 90.0f, "HARD", true },
        { Action::pressA, {}, 35.0f, "SOFT*", false },
    });
    // Shape 0 shows that A's whole state came back: Hard's shape of 2, loaded while B was live,
    // did not leak into A.
    EXPECT_EQ (f.plainValue ("band_low_shape"), 0.0f);
}

TEST (ABCompare, FirstSwitchToBCopiesADeeply)
{
    Fixture f;
    f.store->loadPreset ("factory:Cat/Hard");
    // Before any switch, neither slot has been captured.
    EXPECT_FALSE (f.ab->slotA.isValid());
    EXPECT_FALSE (f.ab->slotB.isValid());
    EXPECT_FALSE (f.ab->bInitialised);

    f.header->bButton.onClick();
    TestSupport::runPendingMessages();
    ASSERT_TRUE (f.ab->slotA.isValid());
    EXPECT_TRUE (f.ab->bInitialised);
    // Equal contents but a different object, since ValueTree equality compares identity: B holds
    // its own tree rather than sharing A's.
    EXPECT_TRUE (f.ab->slotB.isEquivalentTo (f.ab->slotA));
    EXPECT_NE (f.ab->slotB, f.ab->slotA);
    EXPECT_EQ (f.ab->slotA.getProperty (Ashmere::presetIdProperty).toString(), "factory:Cat/Hard");

    // Editing side B, down to the state tree, leaves A's saved tree alone.
    f.editInGesture ("band_low_depth", 44.0f);
    f.apvts.state.setProperty ("extra", 1, nullptr);
    // Still Hard's 90, although B's depth is now 44 and its state tree has gained a property.
    EXPECT_EQ (depthInSlot (f.ab->slotA), 90.0f);
    EXPECT_FALSE (f.ab->slotA.hasProperty ("extra"));
}
