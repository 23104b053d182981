/*
 * Tests a row of toggle buttons bound to one choice parameter, and the posted refresh that
 * re-lights the row. Each test builds a row against a parameter ID, clicks or automates, then runs
 * the message queue. The lit state is expected to change only when the posted refresh runs, never
 * inside the click or the parameter callback. GestureSpy records what a host would see, and
 * litButtons and onlyLit turn the toggle states into vectors that compare in one expectation. The
 * last tests delete a row, or a refresh's owner, while a refresh is still queued.
 */
#include "BandTestSupport.h"

#include "editor/ChoiceButtonGroup.h"
#include "editor/PostedRefresh.h"
#include "engine/ChoiceOrders.h"
#include "engine/ParameterLayout.h"
#include "engine/PluginProcessor.h"

#include <thread>

using namespace bandtest;

namespace
{
// Reads each button's toggle state in the order of row.buttons, so entry i lines up with choice i.
std::vector<bool> litButtons (const ChoiceButtonGroup& row)
{
    std::vector<bool> lit;
    for (auto* button : row.buttons)
        lit.push_back (button->getToggleState());
    return lit;
}

// An index outside 0..count-1, such as -1, gives all false; this is how the unknown-parameter test
// says that nothing is lit.
std::vector<bool> onlyLit (int count, int index)
{
    std::vector<bool> lit (static_cast<size_t> (count), false);
    if (index >= 0 && index < count)
        lit[static_cast<size_t> (index)] = true;
    return lit;
}
} // namespace

TEST (ChoiceButtonGroup, ButtonBoundsFollowTheSlotsGrownByFour)
{
    struct Case
    {
        const char* name;
        int count, width, height, gap;
        std::vector<juce::Rectangle<int>> expected;
    };

    // The expected boxes overlap their neighbours. In the first case, 43-px buttons 38 px apart
    // leave 35-px bodies 4 px inside each edge and 3 px apart, which is the gap. In the gap-0 sync
    // rows, 70-px buttons 62 apart put the bodies edge to edge, and one more pixel of row width
    // gives 71 and 63.
    const Case cases[] = {
        { "rate row of a 253 px panel", 6, 237, 26, 3,
          { { 0, 0, 43, 26 }, { 38, 0, 43, 26 }, { 76, 0, 43, 26 }, { 114, 0, 43, 26 }, { 152, 0, 43, 26 }, { 190, 0, 43, 26 } } },
        { "sync row of a 253 px panel", 2, 133, 28, 0, { { 0, 0, 70, 28 }, { 62, 0, 70, 28 } } },
        { "sync row of a 254 px panel", 2, 134, 28, 0, { { 0, 0, 71, 28 }, { 63, 0, 71, 28 } } },
        // Narrower than the insets: the drawn bodies (4 px inside) are empty, never negative.
        { "narrow row without gap", 3, 6, 5, 0, { { 0, 0, 8, 8 }, { 0, 0, 8, 8 }, { 0, 0, 8, 8 } } },
        { "narrow row with gap", 3, 6, 5, 3, { { 0, 0, 6, 8 }, { 1, 0, 6, 8 }, { 2, 0, 6, 8 } } },
    };

    OndrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray texts;
        for (int i = 0; i < c.count; ++i)
            texts.add (juce::String (i));

        // Every case binds the same six-choice low-band rate parameter, yet the size check expects
        // count buttons, so the number of buttons follows the texts, not the parameter.
        ChoiceButtonGroup row (processor.apvts, bandParamID (BandId::low, "rate"), texts);
        row.gap = c.gap;
        // The gap is assigned before the size, so the resize that setSize causes already sees this
        // case's gap.
        row.setSize (c.width, c.height);

        ASSERT_EQ (row.buttons.size(), c.count);
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ (row.buttons[i]->getBounds(), c.expected[static_cast<size_t> (i)]) << "button " << i;
            EXPECT_GE (row.buttons[i]->getWidth(), 0) << "button " << i;
        }
    }
}

TEST (ChoiceButtonGroup, ClickWritesOneGestureAndLightsOnlyFromTheParameter)
{
    OndrelAudioProcessor processor;
    const auto id = bandParamID (BandId::mid, "rate");
    auto* parameter = processor.apvts.getParameter (id);
    ChoiceButtonGroup row (processor.apvts, id, ChoiceOrders::rate);
    // Lets any posted refresh run, so the default choice is lit before the first check.
    pumpMessages();

    EXPECT_EQ (litButtons (row), onlyLit (6, 3)) << "default 1/4";

    // The click's own handler, run synchronously: nothing may light before the posted refresh.
    GestureSpy spy (*parameter);
    // onClick is called directly rather than through triggerClick, which JUCE posts as a message.
    // The handler therefore runs now, and the test can look at the row between the parameter write
    // and the refresh.
    row.buttons[4]->onClick();
    EXPECT_EQ (spy.events, oneGesture);
    ASSERT_EQ (spy.values.size(), 1u);
    // Index 4 of six choices normalises to 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ (spy.values[0], parameter->convertTo0to1 (4.0f));
    EXPECT_FLOAT_EQ (spy.values[0], 0.8f);
    EXPECT_EQ (litButtons (row), onlyLit (6, 3)) << "lit before the refresh";

    pumpMessages();
    EXPECT_EQ (litButtons (row), onlyLit (6, 4));

    struct Case
    {
        int index;
    };
    // Index 5 is clicked twice: pressing the button that is already lit must still report a full
    // begin, value, end gesture.
    for (const auto c : { Case { 0 }, Case { 5 }, Case { 5 }, Case { 2 } })
    {
        SCOPED_TRACE ("click on " + ChoiceOrders::rate[c.index]);
        spy.clear();
        // triggerClick only posts the click, so the pump both delivers it and runs the refresh
        // that it causes.
        row.buttons[c.index]->triggerClick();
        pumpMessages();
        EXPECT_EQ (spy.events, oneGesture);
        EXPECT_EQ (juce::roundToInt (plainValue (processor.apvts, id)), c.index);
        EXPECT_EQ (litButtons (row), onlyLit (6, c.index));
    }
}

TEST (ChoiceButtonGroup, AutomationFromAnotherThreadLightsAfterThePost)
{
    OndrelAudioProcessor processor;
    const auto id = bandParamID (BandId::high, "sync_mode");
    ChoiceButtonGroup row (processor.apvts, id, ChoiceOrders::syncMode);
    pumpMessages();
    ASSERT_EQ (litButtons (row), onlyLit (2, 0));

    // Writes 500 values that alternate between 0 and 1; the last one, at i = 499, writes 1. The
    // thread is joined before any message is pumped, so every refresh it posted is still queued at
    // the next check.
    std::thread automation ([&]
    {
        for (int i = 0; i < 500; ++i)
            automate (processor.apvts, id, static_cast<float> (i % 2));
    });
    automation.join();

    EXPECT_EQ (litButtons (row), onlyLit (2, 0)) << "lit off the message thread";
    pumpMessages();
    EXPECT_EQ (litButtons (row), onlyLit (2, 1)) << "the burst ends on Free";
}

TEST (ChoiceButtonGroup, UnknownParameterShowsButtonsButWritesNothing)
{
    OndrelAudioProcessor processor;
    // An ID the layout lacks. The row still builds six buttons from the texts and lights none, and
    // a click must leave the whole state unchanged, compared as XML text.
    ChoiceButtonGroup row (processor.apvts, "band_none_rate", ChoiceOrders::rate);
    row.setSize (237, 26);

    EXPECT_EQ (row.buttons.size(), 6);
    EXPECT_EQ (litButtons (row), onlyLit (6, -1));

    const auto before = processor.apvts.copyState().createXml()->toString();
    row.buttons[1]->triggerClick();
    pumpMessages();
    EXPECT_EQ (processor.apvts.copyState().createXml()->toString(), before);
    EXPECT_EQ (litButtons (row), onlyLit (6, -1));
}

// A deleted row that is touched reads freed memory, which only AddressSanitizer reports, so this
// test runs in scripts/test-asan.sh too; a live row beside it shows that the posted jobs ran.
TEST (ChoiceButtonGroup, RowDeletedWithARefreshPendingIsNotTouched)
{
    OndrelAudioProcessor processor;
    const auto id = bandParamID (BandId::low, "rate");
    // Both rows watch the same parameter, so one write from another thread queues a refresh for
    // each. The first row is deleted with its refresh still queued, and the neighbour lighting
    // index 1 proves that the queue did run.
    auto row = std::make_unique<ChoiceButtonGroup> (processor.apvts, id, ChoiceOrders::rate);
    ChoiceButtonGroup neighbour (processor.apvts, id, ChoiceOrders::rate);

    std::thread automation ([&] { automate (processor.apvts, id, 1.0f); });
    automation.join();
    row.reset();

    pumpMessages();
    EXPECT_EQ (litButtons (neighbour), onlyLit (6, 1));

    // A later write on the message thread checks that the surviving row still follows the
    // parameter once the other row is gone.
    automate (processor.apvts, id, 2.0f);
    pumpMessages();
    EXPECT_EQ (litButtons (neighbour), onlyLit (6, 2));
}

TEST (PostedRefresh, ABurstFromAnotherThreadRunsOneRefreshAndNoneForADeletedOwner)
{
    juce::Component owner;
    int runs = 0;
    // refresh is declared after owner, so it is destroyed first and never outlives the component
    // it was given.
    PostedRefresh refresh (owner, [&] { ++runs; });

    // A thousand posts made before any pump must collapse into exactly one run.
    std::thread burst ([&]
    {
        for (int i = 0; i < 1000; ++i)
            refresh.post();
    });
    burst.join();
    pumpMessages();
    EXPECT_EQ (runs, 1);

    refresh.post();
    pumpMessages();
    EXPECT_EQ (runs, 2) << "a post after the refresh ran posts again";

    // The refresh is destroyed before its owner, and both go before the pump, so the job already
    // queued must run nothing.
    int orphanRuns = 0;
    {
        auto doomed = std::make_unique<juce::Component>();
        auto orphan = std::make_unique<PostedRefresh> (*doomed, [&] { ++orphanRuns; });
        orphan->post();
        orphan.reset();
        doomed.reset();
    }
    pumpMessages();
    EXPECT_EQ (orphanRuns, 0);
}
