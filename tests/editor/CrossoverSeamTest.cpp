/*
 * Tests the vertical seam between two bands, which drags a crossover parameter, holds a link
 * button and shows the frequency in an LCD box. Each test builds a processor and a 56 x 400 seam
 * through SeamFixture, drives them with hand-made mouse events or parameter writes, and checks the
 * resulting value and the gestures that the file-local GestureSpy counts. Each drag is expected to
 * be one balanced begin/end pair, with every value change inside it. Parameter writes, from any
 * thread, are expected to reach the seam only through a posted job, so tests run the message queue
 * before checking repaints or pictures. The picture tests render with OndrelLookAndFeel and write
 * PNGs.
 */
#include "BandTestSupport.h"

#include "editor/CrossoverSeam.h"
#include "editor/OndrelLookAndFeel.h"
#include "editor/Theme.h"
#include "engine/PluginProcessor.h"

#include "support/MessageLoop.h"
#include "support/PngOutput.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Counts the host gestures on one parameter and checks that they never nest or go unmatched.
struct GestureSpy : juce::AudioProcessorParameter::Listener
{
    explicit GestureSpy (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureSpy() override { parameter.removeListener (this); }

    // Counts a value change only when no gesture is open; whether one is open is tracked in
    // parameterGestureChanged below.
    void parameterValueChanged (int, float) override { valueChangesOutsideGesture += open ? 0 : 1; }

    void parameterGestureChanged (int, bool starting) override
    {
        // A begin while one is already open, or an end with none open, counts as nesting or
        // unmatched: for example, begin followed by begin gives unbalanced = 1.
        if (starting == open)
            ++unbalanced;

        open = starting;
        // Chooses the counter to bump from the direction, so that the tests can require begins ==
        // ends.
        ++(starting ? begins : ends);
    }

    juce::AudioProcessorParameter& parameter;
    bool open = false;
    int begins = 0, ends = 0, unbalanced = 0, valueChangesOutsideGesture = 0;
};

// Builds an event at x = 20 with no buttons held, pressed at downY. It counts as dragged exactly
// when y differs from downY, so a press made with y = downY = 200 is not a drag.
juce::MouseEvent mouseEvent (juce::Component& target, float y, float downY)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, y }, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
             { 20.0f, downY }, now, 1, y != downY };
}

struct SeamFixture
{
    SeamFixture()
    {
        // At 400 px tall, the press point used by the tests, y = 200, sits in the middle of the
        // seam.
        seam->setBounds (0, 0, 56, 400);
    }

    juce::RangedAudioParameter& crossover() { return *processor.apvts.getParameter (ParamIDs::xoverLowMid); }
    juce::RangedAudioParameter& link() { return *processor.apvts.getParameter (ParamIDs::linkLowMid); }

    // Declared before seam, so the processor is built first and destroyed last, and the seam never
    // outlives the apvts it was given.
    OndrelAudioProcessor processor;
    std::unique_ptr<CrossoverSeam> seam = std::make_unique<CrossoverSeam> (processor.apvts, ParamIDs::xoverLowMid,
                                                                            ParamIDs::linkLowMid);
};
} // namespace

TEST (CrossoverSeam, DragSetsValueFromPressValueAndDistanceInOneGesture)
{
    struct Case
    {
        const char* name;
        float startValue;
        std::vector<float> dragYs; // mouse y at each drag step, pressed at y = 200
        float expected;
    };

    // The values fit a scale of 300 px per full range, measured from the value at the press. 150
    // px up from 0.2 gives 0.2 + 150 / 300 = 0.7, and 30 px down from 0.5 gives 0.4. The sub-pixel
    // cases round the distance first, so 0.4 px moves nothing and 0.6 px moves one
    // three-hundredth. The last case goes up 150, to 60 below the press, then back to 200. It must
    // land on 0.3 again, which holds only if each step is measured from the press rather than
    // added to the last one.
    const Case cases[] = {
        { "150 px up from 0.2", 0.2f, { 50.0f }, 0.7f },
        { "1 px up (no integer division)", 0.5f, { 199.0f }, 0.5f + 1.0f / 300.0f },
        { "30 px down", 0.5f, { 230.0f }, 0.4f },
        { "up past the top saturates", 0.2f, { 100.0f, -200.0f }, 1.0f },
        { "down past the bottom saturates", 0.2f, { 300.0f }, 0.0f },
        { "less than half a pixel rounds to no move", 0.5f, { 200.4f }, 0.5f },
        { "0.6 px rounds to one pixel down", 0.5f, { 200.6f }, 0.5f - 1.0f / 300.0f },
        { "back to the start height restores the value", 0.3f, { 50.0f, 260.0f, 200.0f }, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SeamFixture f;
        // Written before the spy attaches, so this set-up write is not counted as a change outside
        // a gesture.
        f.crossover().setValueNotifyingHost (c.startValue);
        GestureSpy spy (f.crossover());

        f.seam->mouseDown (mouseEvent (*f.seam, 200.0f, 200.0f));
        for (auto y : c.dragYs)
            f.seam->mouseDrag (mouseEvent (*f.seam, y, 200.0f));
        // Released where the last drag ended, so the release adds no movement of its own.
        f.seam->mouseUp (mouseEvent (*f.seam, c.dragYs.back(), 200.0f));

        EXPECT_NEAR (f.crossover().getValue(), c.expected, 1.0e-4f);
        EXPECT_EQ (spy.begins, 1);
        EXPECT_EQ (spy.ends, 1);
        EXPECT_EQ (spy.unbalanced, 0);
        EXPECT_EQ (spy.valueChangesOutsideGesture, 0);
    }
}

TEST (CrossoverSeam, EventSequencesNeverLeaveAGestureOpen)
{
    // From 0.2 with the press at y = 200, dragUp60 moves to 140 (+60 / 300 = +0.2, giving 0.4) and
    // dragUp90 moves to 110 (+0.3, giving 0.5). Both distances are measured from the press.
    enum Step { down, dragUp60, dragUp90, up, lock, unlock, destroy };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        float expected; // normalised value after the steps, from 0.2
        int gestures;   // begin/end pairs
    };

    // The 0.4 cases show the value frozen at the last drag before the lock. The second-press case
    // still reaches 0.5, which shows that the extra press neither moved the press reference (that
    // would give 0.7) nor opened another gesture.
    const Case cases[] = {
        { "locked seam ignores a whole drag", { lock, down, dragUp60, up }, 0.2f, 0 },
        { "lock mid-drag ends the gesture, later drags do nothing", { down, dragUp60, lock, dragUp90, up }, 0.4f, 1 },
        { "lock mid-drag then unlock: the old drag stays over", { down, dragUp60, lock, unlock, dragUp90, up }, 0.4f, 1 },
        { "second press while dragging is ignored", { down, dragUp60, down, dragUp90, up }, 0.5f, 1 },
        { "destroyed mid-drag ends the gesture", { down, dragUp60, destroy }, 0.4f, 1 },
        { "unlocked again drags normally", { lock, unlock, down, dragUp90, up }, 0.5f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SeamFixture f;
        f.crossover().setValueNotifyingHost (0.2f);
        GestureSpy spy (f.crossover());

        for (auto step : c.steps)
        {
            switch (step)
            {
                case down:     f.seam->mouseDown (mouseEvent (*f.seam, 200.0f, 200.0f)); break;
                case dragUp60: f.seam->mouseDrag (mouseEvent (*f.seam, 140.0f, 200.0f)); break;
                case dragUp90: f.seam->mouseDrag (mouseEvent (*f.seam, 110.0f, 200.0f)); break;
                case up:       f.seam->mouseUp (mouseEvent (*f.seam, 110.0f, 200.0f)); break;
                case lock:     f.seam->setCrossoverLocked (true); break;
                case unlock:   f.seam->setCrossoverLocked (false); break;
                // Deleting the seam mid-drag must close its open gesture; the check for this is
                // spy.open after the loop.
                case destroy:  f.seam.reset(); break;
            }

            // Checked right after the lock, not only at the end, so a gesture that stays open
            // until mouseUp still fails the test.
            if (step == lock)
            {
                EXPECT_FALSE (spy.open) << "a lock leaves no gesture open";
            }
        }

        EXPECT_NEAR (f.crossover().getValue(), c.expected, 1.0e-4f);
        EXPECT_EQ (spy.begins, c.gestures);
        EXPECT_EQ (spy.ends, c.gestures);
        EXPECT_EQ (spy.unbalanced, 0);
        EXPECT_FALSE (spy.open);
    }
}

TEST (CrossoverSeam, LockedSeamShowsArrowAndKeepsLinkButtonWorking)
{
    SeamFixture f;
    EXPECT_TRUE (f.seam->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    f.seam->setCrossoverLocked (true);
    EXPECT_TRUE (f.seam->getMouseCursor() == juce::MouseCursor());

    // The test takes child 0 to be the link button; the assertion stops the test if that child is
    // not a Button.
    auto* linkButton = dynamic_cast<juce::Button*> (f.seam->getChildComponent (0));
    ASSERT_NE (linkButton, nullptr);
    GestureSpy spy (f.link());
    linkButton->triggerClick();
    // triggerClick posts the click as a message, so the queue must run before the link value and
    // the toggle are read.
    TestSupport::runPendingMessages();

    // A locked crossover must not block the link: one click gives one gesture that turns the link
    // on.
    EXPECT_GT (f.link().getValue(), 0.5f);
    EXPECT_TRUE (linkButton->getToggleState());
    EXPECT_EQ (spy.begins, 1);
    EXPECT_EQ (spy.ends, 1);

    f.seam->setCrossoverLocked (false);
    EXPECT_TRUE (f.seam->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST (CrossoverSeam, ReadoutText)
{
    struct Case
    {
        float hz;
        const char* expected;
    };

    // Below 1 kHz the readout is the rounded whole number, so 999.6 shows 1000 rather than 1.0k.
    // From 1000 Hz up it shows kilohertz with one decimal, so 2533.82 shows 2.5k.
    const Case cases[] = {
        { 150.0f, "150" }, { 999.4f, "999" }, { 999.6f, "1000" },
        { 1000.0f, "1.0k" }, { 2533.82f, "2.5k" }, { 12000.0f, "12.0k" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CrossoverSeam::readoutText (c.hz), c.expected) << c.hz << " Hz";
}

TEST (CrossoverSeam, ReadoutFollowsTheCrossoverThroughAPostedRepaint)
{
    struct Case
    {
        const char* name;
        bool fromAnotherThread;
        float value;
    };
    const Case cases[] = {
        { "host automation on another thread", true, 0.7f },
        { "a write on the message thread", false, 0.3f },
    };

    // One fixture and one counter serve both cases, so each case compares against the count it
    // started with.
    SeamFixture f;
    bandtest::RepaintCounter repaints (*f.seam);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = repaints.count;
        if (c.fromAnotherThread)
        {
            std::thread automation ([&] { f.crossover().setValueNotifyingHost (c.value); });
            automation.join();
        }
        else
        {
            f.crossover().setValueNotifyingHost (c.value);
        }
        // Even the message-thread write must not repaint at once; the repaint is expected only
        // from the posted job.
        EXPECT_EQ (repaints.count, before) << "repainted before the posted job ran";

        TestSupport::runPendingMessages();
        EXPECT_GT (repaints.count, before) << "the readout still shows the old frequency";
    }
}

TEST (CrossoverSeam, LinkIconShowsApartWhenOffAndOverlappingAmberWhenOn)
{
    // Points of the 36-px button (4 pixels per point): where the two links' outlines cross when
    // they overlap, and the outer tip of a link when they stand apart.
    const juce::Point<int> overlap { 63, 80 }, apartTip { 104, 104 };

    struct Case
    {
        bool on;
        juce::Colour atOverlap, atApartTip; // transparent: the button's body, no icon stroke
    };
    // When the link is off, the stroke is dim at the tip and absent where overlapping links would
    // cross. When it is on, the stroke is amber at the crossing and absent at the tip.
    const Case cases[] = {
        { false, {}, Theme::Colours::dim },
        { true, Theme::Colours::btnOnAmberText, {} },
    };

    // Each of red, green and blue may differ by up to 0x18 (24); alpha is ignored.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 0x18 && std::abs (a.getGreen() - b.getGreen()) <= 0x18
               && std::abs (a.getBlue() - b.getBlue()) <= 0x18;
    };

    OndrelLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on ? "on" : "off");
        SeamFixture f;
        f.seam->setLookAndFeel (&lookAndFeel);
        // The link is switched through its parameter, and the pump lets the button take the new
        // state before the snapshot.
        f.link().setValueNotifyingHost (c.on ? 1.0f : 0.0f);
        TestSupport::runPendingMessages();

        auto& linkButton = *f.seam->getChildComponent (0);
        // A 36-px button at scale 4 gives a 144-px picture, which is the pixel space that overlap
        // and apartTip are given in.
        const auto picture = linkButton.createComponentSnapshot (linkButton.getLocalBounds(), true, 4.0f);
        EXPECT_TRUE (TestSupport::writePng (picture, c.on ? "seams/link-on.png" : "seams/link-off.png"));

        for (const auto& [point, expected] : { std::pair { overlap, c.atOverlap }, std::pair { apartTip, c.atApartTip } })
        {
            const auto pixel = picture.getPixelAt (point.x, point.y);
            // A transparent entry in the table means no icon stroke: the pixel must be near
            // neither icon colour.
            if (expected.isTransparent())
            {
                EXPECT_FALSE (near (pixel, Theme::Colours::dim)) << "icon at " << point.toString() << ": " << pixel.toString();
                EXPECT_FALSE (near (pixel, Theme::Colours::btnOnAmberText)) << "icon at " << point.toString() << ": " << pixel.toString();
            }
            else
            {
                EXPECT_TRUE (near (pixel, expected)) << "at " << point.toString() << ": " << pixel.toString();
            }
        }
        f.seam->setLookAndFeel (nullptr);
    }
}

TEST (CrossoverSeam, LcdAndLinkButtonBoxes)
{
    struct Case
    {
        int width;
        juce::Rectangle<float> lcd;
        juce::Rectangle<int> linkButton;
    };

    // The expectations fit centring. For the box, (56 - 48) / 2 = 4 and (57 - 48) / 2 = 4.5. For
    // the integer button box, (56 - 36) / 2 = 10 and (57 - 36) / 2 = 10, and at width 21, -15 / 2
    // truncates toward zero to -7.
    const Case cases[] = {
        { 56, { 4.0f, 60.0f, 48.0f, 28.0f }, { 10, 179, 36, 36 } },
        { 57, { 4.5f, 60.0f, 48.0f, 28.0f }, { 10, 179, 36, 36 } },
        { 21, { -13.5f, 60.0f, 48.0f, 28.0f }, { -7, 179, 36, 36 } }, // (21 - 28) / 2 truncates to -3
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        SeamFixture f;
        f.seam->setBounds (0, 0, c.width, 400);
        EXPECT_EQ (f.seam->getLcdArea(), c.lcd);
        EXPECT_EQ (f.seam->getChildComponent (0)->getBounds(), c.linkButton);
    }
}

TEST (CrossoverSeam, LockedSeamDimsItsReadoutButNotItsLine)
{
    // An opaque, uniform 0xFF806040 behind the seam, so a faded LCD pixel can be checked as a
    // blend with a known colour.
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF806040)); }
    };

    OndrelLookAndFeel lookAndFeel;
    juce::Image pictures[2];

    for (const auto locked : { false, true })
    {
        SCOPED_TRACE (locked ? "locked" : "unlocked");
        SeamFixture f;
        // The link is on only for the locked picture, matching that picture's file name.
        f.link().setValueNotifyingHost (locked ? 1.0f : 0.0f);
        Backdrop backdrop;
        backdrop.setLookAndFeel (&lookAndFeel);
        backdrop.setBounds (0, 0, 56, 400);
        backdrop.addAndMakeVisible (*f.seam);
        f.seam->setCrossoverLocked (locked);
        // Runs the posted jobs so that both the link state and the lock show in the render.
        TestSupport::runPendingMessages();

        auto& picture = pictures[locked ? 1 : 0];
        picture = TestSupport::render (backdrop);
        EXPECT_TRUE (TestSupport::writePng (picture, locked ? "seams/seam-locked-linked.png" : "seams/seam-unlocked.png"));
        backdrop.removeChildComponent (f.seam.get());
        backdrop.setLookAndFeel (nullptr);
    }

    // The centre line stays at full strength; the LCD box (left of its text) fades to half.
    EXPECT_EQ (pictures[0].getPixelAt (27, 150), pictures[1].getPixelAt (27, 150));
    // The exact ARGB pins the line's colour as well as its equality across the two pictures.
    EXPECT_EQ (pictures[0].getPixelAt (27, 150).getARGB(), 0xFF120F0Bu);

    const auto backdrop = juce::Colour (0xFF806040);
    // At width 56, (6, 74) lies inside the LCD box, which spans x 4 to 52 and y 60 to 88, and left
    // of its text.
    const auto lcd = pictures[0].getPixelAt (6, 74);
    const auto faded = pictures[1].getPixelAt (6, 74);
    // The unlocked box must be dark, with red below 0x30, so that going halfway toward the
    // backdrop's 0x80 red is a clear change.
    EXPECT_LT (lcd.getRed(), 0x30) << lcd.toString();
    // Half opacity over the backdrop puts each channel at the mean of box and backdrop. For
    // example, a box red of 0x10 gives (0x10 + 0x80) / 2 = 0x48, within 3.
    EXPECT_NEAR (faded.getRed(), (lcd.getRed() + backdrop.getRed()) / 2, 3) << faded.toString();
    EXPECT_NEAR (faded.getGreen(), (lcd.getGreen() + backdrop.getGreen()) / 2, 3) << faded.toString();
}
