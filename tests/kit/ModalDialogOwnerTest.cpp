/*
 * Tests the owner that shows one modal card at a time over a plug-in editor. It covers where the
 * card is placed and sized, where keyboard focus goes, and the order of hiding, callback and
 * deletion when a result arrives. It also covers refusal of a second card, a callback that opens
 * the next card, and teardown with a card still open. The fixture owns a processor, an editor with
 * one button, the owner and a result list, and the message queue is drained after each step so
 * deferred deletions run. Two tests exercise the ready-made confirm and message cards through the
 * same owner.
 */
#include "kit/DialogCards.h"
#include "kit/ModalDialogOwner.h"
#include "engine/PluginProcessor.h"

#include "support/MessageLoop.h"
#include "support/WindowPeer.h"

#include <gtest/gtest.h>

#include <vector>

using Ashmere::ModalDialogOwner;
using Ashmere::ModalPanel;
using CardPointer = juce::Component::SafePointer<ModalPanel>;
using TestSupport::FocusedWindowPeer;

namespace
{
// A plug-in window with one control, as the cards see it.
struct HostEditor : juce::AudioProcessorEditor
{
    // Sized 900×560 so the cover bounds can be checked, with the button at (10, 10) so a hit test
    // at (20, 20) lands on it unless a card covers it.
    explicit HostEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        addAndMakeVisible (control);
        control.setBounds (10, 10, 100, 30);
        setSize (900, 560);
        setVisible (true);
    }

    // Used only by the tests that put the window on the desktop.
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new FocusedWindowPeer (*this, styleFlags); }

    juce::TextButton control { "control" };
};

struct OwnerFixture
{
    // The owner is reset before draining, so any deletion it queued runs while the processor and
    // editor, destroyed after this body, still exist.
    ~OwnerFixture()
    {
        owner.reset();
        TestSupport::runPendingMessages();
    }

    // Button i reports 10 + i; the first button takes one key flag and the last takes the other,
    // so a one-button card gives 10 for both Return and Escape.
    std::unique_ptr<ModalPanel> card (const juce::String& title, int buttons)
    {
        auto panel = std::make_unique<ModalPanel>();
        panel->title = title;

        for (int i = 0; i < buttons; ++i)
            panel->addButton ("B" + juce::String (i), 10 + i, i == 0, i == buttons - 1);

        return panel;
    }

    OndrelAudioProcessor processor;
    HostEditor editor { processor };
    std::unique_ptr<ModalDialogOwner> owner = std::make_unique<ModalDialogOwner>();
    std::vector<int> results;
};
} // namespace

TEST (ModalDialogOwner, ShownCardCoversTheEditorAndTakesItsClicks)
{
    OwnerFixture f;
    auto panel = f.card ("One", 1);
    // The SafePointer keeps watching the card after ownership moves into the owner, and becomes
    // null when the card is deleted.
    const CardPointer shown (panel.get());
    f.owner->show (f.editor.control, std::move (panel), {});

    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getParentComponent(), &f.editor) << "the card goes over the editor, not the anchor";
    // The card fills the editor and follows its later resize, checked below at 800×500.
    EXPECT_EQ (shown->getBounds(), f.editor.getLocalBounds());
    // The card is hit at the point of the editor's button, so clicks cannot reach controls under
    // the dim area.
    EXPECT_EQ (f.editor.getComponentAt (20, 20), shown.getComponent()) << "the dimmed area hides the editor's control";

    f.editor.setSize (800, 500);
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
}

TEST (ModalDialogOwner, ShownCardFocusesItsFirstTextFieldWithTheTextSelected)
{
    struct Case
    {
        const char* name;
        bool extraRowFirst;           // a row with a component of its own and no text field
        juce::StringArray fieldTexts; // one text field per entry, in order
        int focusedField;             // index into the card's fields; -1: the card itself
    };
    const Case cases[] = {
        { "no text field: the card itself", false, {}, -1 },
        { "one text field", false, { "Kick" }, 0 },
        { "two text fields: the first", false, { "Kick", "Drums" }, 0 },
        { "after a row without a text field", true, { "Kick" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OwnerFixture f;
        // Keyboard focus goes only to a component inside a focused window.
        f.editor.addToDesktop (0);
        ASSERT_TRUE (f.editor.isShowing());

        auto panel = f.card ("Card", 2);
        if (c.extraRowFirst)
        {
            ModalPanel::Field row;
            row.key = "choice";
            row.label = std::make_unique<juce::Label>();
            // A row whose only control is a ComboBox, so with this row first the first text field
            // is fields[1], not fields[0].
            row.extra = std::make_unique<juce::ComboBox>();
            panel->addAndMakeVisible (*row.extra);
            panel->fields.push_back (std::move (row));
        }
        for (int i = 0; i < c.fieldTexts.size(); ++i)
            panel->addTextEditor ("field" + juce::String (i), c.fieldTexts[i], "Field:", 30);
        const CardPointer shown (panel.get());
        f.owner->show (f.editor, std::move (panel), {});
        ASSERT_NE (shown, nullptr);

        if (c.focusedField < 0)
        {
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), shown.getComponent());
            continue;
        }

        auto* field = shown->fields[(size_t) c.focusedField].editor.get();
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
        // The whole text is selected, from 0 to the character count.
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()));

        // Typing replaces the selected text.
        field->keyPressed (juce::KeyPress ('x', {}, 'x'));
        EXPECT_EQ (field->getText(), "x");
    }
}

TEST (ModalDialogOwner, ResultStepDetachesHidesCallsBackThenDeletesLater)
{
    OwnerFixture f;
    auto panel = f.card ("One", 2);
    const CardPointer shown (panel.get());
    auto* raw = panel.get();
    bool sawCardAlive = false, sawOwnerFree = false, sawHidden = false;

    // The callback records at call time whether the card still exists, whether the owner has
    // already let go of it, and whether it is already hidden.
    f.owner->show (f.editor, std::move (panel), [&] (int r)
    {
        f.results.push_back (r);
        sawCardAlive = shown != nullptr;
        sawOwnerFree = f.owner->current == nullptr;
        sawHidden = ! raw->isVisible();
    });

    // A double click: both clicks are queued before the card goes.
    shown->buttons[1]->triggerClick();
    shown->buttons[1]->triggerClick();
    TestSupport::runPendingMessages();

    // Button 1 reports 11, and the second click adds nothing, so only the first result is
    // delivered.
    EXPECT_EQ (f.results, std::vector<int> { 11 });
    EXPECT_TRUE (sawCardAlive);
    EXPECT_TRUE (sawOwnerFree);
    EXPECT_TRUE (sawHidden);
    EXPECT_EQ (shown, nullptr) << "deleted once the event is over";
}

TEST (ModalDialogOwner, SecondCardWhileOneIsOpenIsRefused)
{
    OwnerFixture f;
    auto first = f.card ("First", 1);
    auto second = f.card ("Second", 1);
    const CardPointer firstShown (first.get()), secondOffered (second.get());
    bool secondCalled = false;

    f.owner->show (f.editor, std::move (first), [&] (int r) { f.results.push_back (r); });
    // The owner already has a card, so the offered one is destroyed at once and its callback is
    // not called, even after the first card closes.
    f.owner->show (f.editor, std::move (second), [&] (int) { secondCalled = true; });

    EXPECT_EQ (secondOffered, nullptr) << "the refused card is dropped";
    ASSERT_NE (firstShown, nullptr);
    EXPECT_EQ (f.owner->current.get(), firstShown.getComponent());
    EXPECT_TRUE (firstShown->isVisible());

    // Return on the one-button first card gives that button's 10.
    firstShown->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    TestSupport::runPendingMessages();
    EXPECT_EQ (f.results, std::vector<int> { 10 });
    EXPECT_FALSE (secondCalled);
}

TEST (ModalDialogOwner, CallbackMayShowTheNextCard)
{
    OwnerFixture f;
    auto first = f.card ("First", 1);
    auto next = f.card ("Next", 1);
    const CardPointer firstShown (first.get()), nextShown (next.get());

    f.owner->show (f.editor, std::move (first), [&] (int r)
    {
        f.results.push_back (r);
        // The owner's current card is already null inside the callback, so this show is accepted
        // rather than refused as a second card.
        f.owner->show (f.editor, std::move (next), [&] (int r2) { f.results.push_back (r2); });
    });

    // Escape also gives 10, because the single button carries both key flags.
    firstShown->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    TestSupport::runPendingMessages();

    EXPECT_EQ (firstShown, nullptr);
    ASSERT_NE (nextShown, nullptr);
    EXPECT_EQ (f.owner->current.get(), nextShown.getComponent());
    EXPECT_TRUE (nextShown->isVisible());

    nextShown->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    TestSupport::runPendingMessages();
    EXPECT_EQ (f.results, (std::vector<int> { 10, 10 }));
}

TEST (ModalDialogOwner, OwnerDestroyedWithACardOpenCallsNothing)
{
    OwnerFixture f;
    auto panel = f.card ("One", 1);
    const CardPointer shown (panel.get());
    f.owner->show (f.editor, std::move (panel), [&] (int r) { f.results.push_back (r); });

    // Destroying the owner removes and deletes the card without calling back, leaving the editor
    // with its own button only.
    f.owner.reset();
    TestSupport::runPendingMessages();

    EXPECT_EQ (shown, nullptr);
    EXPECT_EQ (f.editor.getNumChildComponents(), 1) << "only the editor's own control is left";
    EXPECT_TRUE (f.results.empty());
}

TEST (ModalDialogOwner, HostIsTheEnclosingEditorOrElseTheTopLevelComponent)
{
    OwnerFixture f;
    juce::Component top, middle, anchor;
    top.setSize (300, 200);
    top.addAndMakeVisible (middle);
    middle.addAndMakeVisible (anchor);

    auto panel = f.card ("One", 1);
    const CardPointer shown (panel.get());
    // No enclosing editor exists on the anchor's parent chain, so the card goes onto the top-level
    // component.
    f.owner->show (anchor, std::move (panel), {});

    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getParentComponent(), &top);
    EXPECT_EQ (shown->getBounds(), top.getLocalBounds());
    // The locals top, middle and anchor are declared after f and would be destroyed first, so the
    // owner and its card, a child of top, are released before them.
    f.owner.reset();
}

TEST (DialogCards, ConfirmRunsOnlyForTheConfirmResult)
{
    struct Case
    {
        const char* name;
        int button; // index clicked
        int confirms;
    };

    // Button 0 is the confirm button and button 1 is Cancel.
    const Case cases[] = { { "confirm button", 0, 1 }, { "Cancel", 1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OwnerFixture f;
        int confirms = 0;
        // The confirm callback takes no result; it runs only when the card's confirm result comes
        // back.
        Ashmere::DialogCards::showConfirm (*f.owner, f.editor.control, "Delete?", "It goes.", "Delete",
                                           [&confirms] { ++confirms; });
        ASSERT_NE (f.owner->current, nullptr);
        f.owner->current->buttons[(size_t) c.button]->triggerClick();
        TestSupport::runPendingMessages();
        EXPECT_EQ (confirms, c.confirms);
        EXPECT_EQ (f.owner->current, nullptr);
    }
}

TEST (DialogCards, MessageCardClosesOnItsKeysWithoutACallback)
{
    OwnerFixture f;
    // A message card has no callback; Escape closes it, and the editor is left with only its own
    // button.
    Ashmere::DialogCards::showMessage (*f.owner, f.editor, "Saved", "All good.");
    ASSERT_NE (f.owner->current, nullptr);
    f.owner->current->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    TestSupport::runPendingMessages();
    EXPECT_EQ (f.owner->current, nullptr);
    EXPECT_EQ (f.editor.getNumChildComponents(), 1);
}
