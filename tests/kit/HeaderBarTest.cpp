/*
 * Exercises the header bar through the shared fixture. It covers the geometry its layout gives
 * each part at several sizes, and the preset name's uppercase text with its modified marker and
 * truncation. It also covers previous/next wrapping over the store's flat list, the menu's result
 * codes, the bypass button and LED, the brand hook and the dialog cards. Changes made off the
 * message thread are checked both before and after pending messages are drained, so the tests show
 * which updates are deferred. A recorder installed as the header's cached image captures repaint
 * areas, so the LED's repaint can be asserted without a real window.
 */
#include "HeaderTestFixture.h"

#include "kit/Colours.h"
#include "kit/Fonts.h"
#include "kit/JuceCompat.h"
#include "support/MessageLoop.h"
#include "support/MousePress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using HeaderTest::Fixture;
using TestSupport::pressAt;

namespace
{
// The character that stands in for cut text, built from its code point so it compares equal to
// what the header produces.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// Measures text in the header's own preset-name font, so width checks use the same font as the
// label.
float nameWidth (const juce::String& text)
{
    return Ashmere::JuceCompat::stringBounds (Ashmere::HeaderBar::presetNameFont(), text).getWidth();
}

// Stands in for the window's cached image: records every area a repaint asks for.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    void paint (juce::Graphics&) override {}
    // A full invalidation is recorded as the component's whole local bounds, so asked() accepts it
    // for any area inside.
    bool invalidateAll() override { areas.add (component.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    // True only when some recorded area fully contains the given one; a partial overlap does not
    // count.
    bool asked (juce::Rectangle<int> area) const
    {
        return std::any_of (areas.begin(), areas.end(), [area] (const auto& a) { return a.contains (area); });
    }

    juce::Component& component;
    juce::Array<juce::Rectangle<int>> areas;
};
} // namespace

TEST (HeaderBar, LayoutPlacesEveryPartForItsSize)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        const char* brandAndProduct; // empty: no brand and no product name
        int width, height;
        R a, b, bypass, prev, next, label;
        juce::Rectangle<float> presetArea;
    };
    // At 900 wide the preset area runs from 355 to 545, centred on 450. The label sits 4 in from
    // the area's left, at 359. Prev sits 32 left of the area, at 323, and next 2 past its right,
    // at 547. A, B and bypass follow one another at 678, 716 and 762 and move with the right edge:
    // at 600 wide each sits exactly 300 further left.
    const Case cases[] = {
        // The product's size: the preset block is centred at its widest.
        { "Brand", 900, 48, { 678, 5, 38, 38 }, { 716, 5, 38, 38 }, { 762, 5, 84, 38 },
          { 323, 7, 30, 34 }, { 547, 7, 30, 34 }, { 359, 11, 182, 26 }, { 355.0f, 11.0f, 190.0f, 26.0f } },
        // Too little room either side of the centre: centred between the limits instead.
        { "", 600, 48, { 378, 5, 38, 38 }, { 416, 5, 38, 38 }, { 462, 5, 84, 38 },
          { 88, 7, 30, 34 }, { 312, 7, 30, 34 }, { 124, 11, 182, 26 }, { 120.0f, 11.0f, 190.0f, 26.0f } },
        // Less than the narrowest block between the limits: the block keeps its minimum width.
        { "", 400, 40, { 178, 5, 38, 30 }, { 216, 5, 38, 30 }, { 262, 5, 84, 30 },
          { 38, 3, 30, 34 }, { 162, 3, 30, 34 }, { 74, 7, 82, 26 }, { 70.0f, 7.0f, 90.0f, 26.0f } },
        // The right strip runs out: every slot left gets nothing, buttons keep only their outset.
        { "", 100, 48, { 38, 5, 8, 38 }, { 38, 5, 8, 38 }, { 38, 5, 8, 38 },
          { -32, 7, 30, 34 }, { 92, 7, 30, 34 }, { 4, 11, 82, 26 }, { 0.0f, 11.0f, 90.0f, 26.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " brand '" + c.brandAndProduct + "'");
        // The same string serves as brand lead and product name; when it is empty, the fixture
        // drops the brand tail as well.
        Fixture f (HeaderTest::factoryPresets(), c.brandAndProduct, c.brandAndProduct);
        f.header->setBounds (0, 0, c.width, c.height);

        EXPECT_EQ (f.header->aButton.getBounds(), c.a);
        EXPECT_EQ (f.header->bButton.getBounds(), c.b);
        EXPECT_EQ (f.header->bypassButton.getBounds(), c.bypass);
        EXPECT_EQ (f.header->prevButton->getBounds(), c.prev);
        EXPECT_EQ (f.header->nextButton->getBounds(), c.next);
        EXPECT_EQ (f.header->presetLabel.getBounds(), c.label);
        EXPECT_EQ (f.header->presetArea, c.presetArea);
    }
}

TEST (HeaderBar, BrandAreaCoversTheMeasuredBrandText)
{
    Fixture f;
    // Measured in the header's brand font by JUCE itself, not through the header's own helper.
    const auto font = Ashmere::Fonts::barlowSemiCondensedSemiBold (26.0f);
    // The lead and the tail that the fixture passes, measured separately and summed.
    const auto expected = font.getStringWidthFloat ("Brand") + font.getStringWidthFloat ("Tail");

    // Ensures the text really measured something, so the near-equality below cannot pass on two
    // tiny widths.
    EXPECT_GT (expected, 40.0f);
    // The brand text starts 42 from the left edge, and its area spans the header's full height of
    // 48.
    EXPECT_EQ (f.header->brandArea.getPosition(), juce::Point<float> (42.0f, 0.0f));
    EXPECT_NEAR (f.header->brandArea.getWidth(), expected, 0.01f);
    EXPECT_EQ (f.header->brandArea.getHeight(), 48.0f);
}

TEST (HeaderBar, PresetNameTextKeepsTheMarkerAndFitsTheBox)
{
    struct Case
    {
        const char* name;
        bool modified;
        float available;
        const char* exact; // nullptr: truncated, checked by its properties
    };
    const Case cases[] = {
        { "Classic", false, 182.0f, "CLASSIC" },
        { "Classic", true, 182.0f, "CLASSIC*" },
        { HeaderTest::longPresetName, false, 182.0f, nullptr },
        { HeaderTest::longPresetName, true, 182.0f, nullptr },
        { HeaderTest::longPresetName, true, 82.0f, nullptr },
        // No room for even one character: the ellipsis and the marker remain.
        { "Classic", true, 10.0f, "\xe2\x80\xa6*" },
        { "Classic", false, 3.0f, "\xe2\x80\xa6" },
        // A box of no width measures nothing and cuts nothing.
        { "Classic", true, 0.0f, "CLASSIC*" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.modified ? " modified" : "") + " in " + juce::String (c.available));
        // The name comes back uppercased and, when modified, followed by an asterisk.
        const auto text = Ashmere::HeaderBar::presetNameText (juce::String::fromUTF8 (c.name), c.modified, c.available);

        if (c.exact != nullptr)
        {
            EXPECT_EQ (text, juce::String::fromUTF8 (c.exact));
            continue;
        }

        const auto marker = juce::String (c.modified ? "*" : "");
        const auto upper = juce::String (c.name).toUpperCase();
        // Truncated text must end with the ellipsis and then the marker, so the marker is never
        // the part that is cut.
        ASSERT_TRUE (text.endsWith (ellipsis + marker)) << text;
        // Stripping that suffix leaves the kept prefix, which must start the uppercased name.
        const auto kept = text.dropLastCharacters (ellipsis.length() + marker.length());
        EXPECT_TRUE (kept.isNotEmpty());
        EXPECT_TRUE (upper.startsWith (kept)) << text;
        EXPECT_LE (nameWidth (text), c.available) << text;
        // As many characters as fit: one more would not.
        EXPECT_GT (nameWidth (upper.substring (0, kept.length() + 1) + ellipsis + marker), c.available) << text;
    }
}

TEST (HeaderBar, LabelShowsTheCurrentPresetAsTheStoreSeesIt)
{
    Fixture f;
    // A fresh store is on its default preset, shown as DEFAULT.
    EXPECT_EQ (f.shownName(), "DEFAULT");

    f.store->loadPreset ("factory:Cat/Hard");
    EXPECT_EQ (f.shownName(), "HARD");

    f.editInGesture ("band_low_depth", 33.0f);
    EXPECT_EQ (f.shownName(), "HARD*");

    f.store->loadPreset (juce::String ("factory:Other/") + HeaderTest::longPresetName);
    f.editInGesture ("band_low_depth", 11.0f);
    // An edited long name shows what presetNameText gives for 182, the label's width in the 900
    // wide layout.
    EXPECT_EQ (f.shownName(), Ashmere::HeaderBar::presetNameText (HeaderTest::longPresetName, true, 182.0f));
    EXPECT_TRUE (f.shownName().endsWith (ellipsis + "*"));
}

TEST (HeaderBar, PreviousAndNextWrapAroundTheFlatList)
{
    const juce::String longId = juce::String ("factory:Other/") + HeaderTest::longPresetName;
    struct Case
    {
        juce::String start;
        bool next;
        int expectedIndex;
        juce::String expectedId;
    };
    // The flat list is Default, Hard, Soft and the long name, at indices 0 to 3, and the empty id
    // is Default. From Default, previous wraps to 3; from the long name, next wraps to 0.
    const Case cases[] = {
        { "", true, 1, "factory:Cat/Hard" },
        { "", false, 3, longId },
        { longId, true, 0, "" },
        { longId, false, 2, "factory:Cat/Soft" },
        { "factory:Cat/Hard", false, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from '" + c.start + (c.next ? "' next" : "' previous"));
        Fixture f;
        ASSERT_EQ (f.store->flatList.size(), 4u);
        f.store->loadPreset (c.start);

        auto& button = c.next ? *f.header->nextButton : *f.header->prevButton;
        // onClick is invoked directly, so the store can be checked at once without a drain.
        button.onClick();

        EXPECT_EQ (f.store->currentIndex, c.expectedIndex);
        EXPECT_EQ (f.store->currentId, c.expectedId);
        // Stepping to a preset leaves the marker cleared.
        EXPECT_FALSE (f.store->modified);
        EXPECT_EQ (f.shownName(), Ashmere::HeaderBar::presetNameText (f.store->flatList[(size_t) c.expectedIndex]->name,
                                                                      false, 182.0f));
    }
}

TEST (HeaderBar, PreviousAndNextWithDefaultAloneReloadDefault)
{
    for (const bool next : { true, false })
    {
        SCOPED_TRACE (next ? "next" : "previous");
        // With no factory presets the flat list holds only Default, so both directions land back
        // on index 0.
        Fixture f (std::vector<Ashmere::FactoryPreset> {});
        ASSERT_EQ (f.store->flatList.size(), 1u);
        // Both parameters move away from their defaults of 50 and 0, so the reload must rewrite
        // the state and not merely the index.
        f.setWithoutGesture ("band_low_depth", 80.0f);
        f.setWithoutGesture ("band_low_shape", 1.0f);

        (next ? *f.header->nextButton : *f.header->prevButton).onClick();

        EXPECT_EQ (f.store->currentIndex, 0);
        EXPECT_EQ (f.plainValue ("band_low_depth"), 50.0f);
        EXPECT_EQ (f.plainValue ("band_low_shape"), 0.0f);
        EXPECT_EQ (f.shownName(), "DEFAULT");
    }
}

TEST (HeaderBar, ChangesFromOtherThreadsFinishOnTheMessageThread)
{
    Fixture f;
    f.store->loadPreset ("factory:Cat/Soft");
    ASSERT_EQ (f.shownName(), "SOFT");

    // A marker flip or a replaced state reported on another thread.
    f.store->modified = true;
    // Two reports arrive from another thread; the label keeps its old text until the posted work
    // runs on the message thread.
    std::thread ([&] { f.store->onChange(); f.store->onChange(); }).join();
    EXPECT_EQ (f.shownName(), "SOFT");
    TestSupport::runPendingMessages();
    EXPECT_EQ (f.shownName(), "SOFT*");

    // Host automation of bypass on another thread: the button follows through the attachment.
    std::thread ([&]
    {
        // Writes 1, 0, 1, 0, 1 in turn, so the last value leaves bypass on.
        for (int i = 0; i < 5; ++i)
            f.setWithoutGesture ("global_bypass", (float) ((i + 1) % 2));
    }).join();
    TestSupport::runPendingMessages();
    EXPECT_TRUE (f.header->bypassButton.getToggleState());

    // And a click on BYPASS writes the parameter.
    f.header->bypassButton.triggerClick();
    TestSupport::runPendingMessages();
    EXPECT_EQ (f.plainValue ("global_bypass"), 0.0f);
}

TEST (HeaderBar, LedRepaintsAfterHostAutomationOfBypass)
{
    struct Case
    {
        const char* name;
        float bypass;
        bool fromAnotherThread;
        juce::Colour expectedLed;
    };
    const Case cases[] = {
        { "bypass on, from the audio thread", 1.0f, true, Ashmere::Colours::faint },
        { "bypass off, from the message thread", 0.0f, false, Ashmere::Colours::lcdAmber },
    };

    // The LED's box at the fixture's 900 x 48 bounds, just right of the bypass button, which ends
    // at 846.
    const juce::Rectangle<int> led (848, 20, 8, 8);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        // Starts from the opposite value and lets it settle, so the automation below is a real
        // change.
        f.setWithoutGesture ("global_bypass", 1.0f - c.bypass);
        TestSupport::runPendingMessages();
        f.header->setVisible (true);
        // The header takes ownership of the recorder once it is installed, so it is not deleted
        // here.
        auto* recorder = new RepaintRecorder (*f.header);
        f.header->setCachedComponentImage (recorder);
        // Installing it repaints once; only what the automation sets off counts.
        recorder->areas.clear();

        if (c.fromAnotherThread)
            std::thread ([&] { f.setWithoutGesture ("global_bypass", c.bypass); }).join();
        else
            f.setWithoutGesture ("global_bypass", c.bypass);
        TestSupport::runPendingMessages();

        EXPECT_TRUE (recorder->asked (led)) << "no repaint covers the LED";
        EXPECT_EQ (f.header->bypassButton.getToggleState(), c.bypass > 0.5f);
        // Paints the header to an image and samples the LED's centre pixel: the faint colour when
        // bypassed, amber when active.
        const auto picture = f.header->createComponentSnapshot (f.header->getLocalBounds());
        EXPECT_EQ (picture.getPixelAt (led.getCentreX(), led.getCentreY()), c.expectedLed);
    }
}

TEST (HeaderBar, MouseOpensAndClosesTheMenuAndRunsTheBrandHook)
{
    Fixture f;
    // The menu opens inside the header's parent, as it does in the plug-in window.
    juce::Component window;
    window.setSize (900, 560);
    window.addAndMakeVisible (*f.header);
    const auto brand = f.header->brandArea.getCentre();
    const auto box = f.header->presetArea.getCentre();

    // With no hook the brand text is inert.
    f.header->mouseMove (pressAt (*f.header, brand));
    EXPECT_EQ (f.header->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    f.header->mouseDown (pressAt (*f.header, brand));
    EXPECT_FALSE (f.header->menuOpen);

    int brandClicks = 0;
    f.header->onBrandClicked = [&] { ++brandClicks; };
    f.header->mouseMove (pressAt (*f.header, brand));
    EXPECT_EQ (f.header->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    f.header->mouseMove (pressAt (*f.header, box));
    EXPECT_EQ (f.header->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    f.header->mouseDown (pressAt (*f.header, brand));
    EXPECT_EQ (brandClicks, 1);
    EXPECT_FALSE (f.header->menuOpen);

    // A point outside both the brand text and the preset box opens nothing.
    f.header->mouseDown (pressAt (*f.header, { 5.0f, 2.0f }));
    EXPECT_FALSE (f.header->menuOpen);

    f.header->mouseDown (pressAt (*f.header, box));
    EXPECT_TRUE (f.header->menuOpen);
    // The window's two children are the header and the open menu.
    EXPECT_EQ (window.getNumChildComponents(), 2);

    // A second click closes the menu without opening another; the dismissed menu loads nothing.
    f.header->mouseDown (pressAt (*f.header, box));
    TestSupport::runPendingMessages();
    EXPECT_FALSE (f.header->menuOpen);
    EXPECT_EQ (window.getNumChildComponents(), 1);
    EXPECT_EQ (f.store->currentId, "");
    // Detached while the window still exists, because the fixture owns the header and destroys it
    // later.
    window.removeChildComponent (f.header.get());
}

TEST (HeaderBar, MenuResultLoadsTheChosenPreset)
{
    struct Case
    {
        int result;
        juce::String expectedId;
    };
    // Result 100 loads flat-list entry 0 (Default) and 101 loads entry 1 (Hard). 104 lies past the
    // four entries, and 0 and 9 are below 100, so those results leave Soft loaded.
    const Case cases[] = { { 0, "factory:Cat/Soft" }, { 9, "factory:Cat/Soft" }, { 100, "" },
                           { 101, "factory:Cat/Hard" }, { 104, "factory:Cat/Soft" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        Fixture f;
        f.store->loadPreset ("factory:Cat/Soft");
        f.header->handleMenuResult (c.result);
        EXPECT_EQ (f.store->currentId, c.expectedId);
    }
}

TEST (HeaderBar, CardsShowOverTheWindowAndConfirmOnlyOnTheirConfirmButton)
{
    struct Case
    {
        bool confirm;
        int buttonIndex;
        juce::StringArray captions;
        int expectedConfirms;
    };
    const Case cases[] = {
        { false, 0, { "OK" }, 0 },
        { true, 0, { "Delete", "Cancel" }, 1 },
        { true, 1, { "Delete", "Cancel" }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.confirm ? "confirm card, button " : "message card, button ") + juce::String (c.buttonIndex));
        Fixture f;
        juce::Component window;
        window.setSize (900, 560);
        window.addAndMakeVisible (*f.header);

        int confirms = 0;
        if (c.confirm)
            f.header->showConfirmDialog ("Delete Preset", "Delete it?", "Delete", [&] { ++confirms; });
        else
            f.header->showMessageDialog ("Paste Preset", "The clipboard is empty.");

        // The dialog owner holds the card being shown; it is parented to the window and covers all
        // of it, not just the header.
        auto* card = f.header->dialogOwner.current.get();
        ASSERT_NE (card, nullptr);
        EXPECT_EQ (card->getParentComponent(), &window);
        EXPECT_EQ (card->getBounds(), window.getLocalBounds());
        ASSERT_EQ ((int) card->buttons.size(), c.captions.size());
        for (int i = 0; i < c.captions.size(); ++i)
            EXPECT_EQ (card->buttons[(size_t) i]->getButtonText(), c.captions[i]);

        // Any button dismisses the card, but only the confirm card's first button runs the
        // callback.
        card->buttons[(size_t) c.buttonIndex]->triggerClick();
        TestSupport::runPendingMessages();
        EXPECT_EQ (f.header->dialogOwner.current, nullptr);
        EXPECT_EQ (confirms, c.expectedConfirms);
        window.removeChildComponent (f.header.get());
    }
}
