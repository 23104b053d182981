/*
 * Tests the modal card directly: layout arithmetic, key handling, single delivery of a result,
 * field lookup by key, text length limits, the link address filter and the two ready-made cards.
 * makeCard builds cards from counts of links, text inputs and buttons, so each layout case reduces
 * to numbers. The card covers the window it is sized to and centres its body in it, so every
 * layout check calls setSize first.
 */
#include "kit/DialogCards.h"
#include "kit/ModalPanel.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using Ashmere::ModalPanel;

namespace
{
// Counts left out stay zero, so { "T", {} } is a card with a title and nothing else.
struct Contents
{
    juce::String title, message;
    int links = 0, inputs = 0, buttons = 0;
};

// Buttons report results 0, 1, ... and carry neither key flag, so no key chooses them.
std::unique_ptr<ModalPanel> makeCard (const Contents& contents)
{
    auto card = std::make_unique<ModalPanel>();
    card->title = contents.title;
    card->message = contents.message;

    for (int i = 0; i < contents.links; ++i)
        card->addLink ("link " + juce::String (i), "https://example.com");

    for (int i = 0; i < contents.inputs; ++i)
        card->addTextEditor ("field" + juce::String (i), "text", "Name", 0);

    for (int i = 0; i < contents.buttons; ++i)
        card->addButton ("Button" + juce::String (i), i, false, false);

    return card;
}
} // namespace

TEST (ModalPanel, CardHeightAndBodyFollowTheContents)
{
    struct Case
    {
        const char* name;
        Contents contents;
        int windowWidth, windowHeight;
        int cardHeight;
        juce::Rectangle<int> body;
    };

    // Height is 40 of margins, plus 36 for a title, plus 34 for the first message line and 20 for
    // each further line (so "a\n" gives 54), plus 34 per link or input row, plus 26 for buttons.
    // The first case is 40+36+34+34+26 = 170, at x (900−440)/2 = 230 and y (560−170)/2 = 195.
    const Case cases[] = {
        { "title, one-line message, one input, two buttons", { "Save", "Name it", 0, 1, 2 }, 900, 560, 170, { 230, 195, 440, 170 } },
        { "empty card: the two margins", {}, 900, 560, 40, { 230, 260, 440, 40 } },
        { "title only", { "Title", {} }, 900, 560, 76, { 230, 242, 440, 76 } },
        { "trailing line break counts a line", { {}, "a\n" }, 900, 560, 94, { 230, 233, 440, 94 } },
        { "three-line message adds 74", { "T", "one\ntwo\nthree", 0, 0, 1 }, 900, 560, 176, { 230, 192, 440, 176 } },
        { "two link rows", { "T", {}, 2, 0, 1 }, 900, 560, 170, { 230, 195, 440, 170 } },
        { "tall card clamps to the window less 24", { "T", {}, 0, 20, 1 }, 900, 560, 782, { 230, 12, 440, 536 } },
        { "narrow window narrows the body", { "Save", "Name it", 0, 1, 2 }, 400, 300, 170, { 40, 65, 320, 170 } },
    };

    // The tall case needs 40+36+20×34+26 = 782, which is more than 560−24 = 536. cardHeight still
    // reports 782, but the body is clamped to 536 at y 12. In the narrow case the body is 400−80 =
    // 320 wide at x 40 and y (300−170)/2 = 65.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto card = makeCard (c.contents);
        card->setSize (c.windowWidth, c.windowHeight);
        EXPECT_EQ (card->cardHeight(), c.cardHeight);
        EXPECT_EQ (card->bodyBounds(), c.body);
    }
}

TEST (ModalPanel, RowsAndButtonsOfAFittingCard)
{
    // The card is 170 high at y 195, so the content starts at 195+20 = 215 and at x 230+24 = 254,
    // and is 440−48 wide.
    auto card = makeCard ({ "Save", "Name it", 0, 1, 0 });
    card->addButton ("OK", 1, true, false);
    card->addButton ("Cancel", 0, false, true);
    card->setSize (900, 560);

    // Content area starts at (254, 215) and is 392 wide; title 36, message 34, then the row.
    EXPECT_EQ (card->fields[0].label->getBounds(), juce::Rectangle<int> (254, 285, 70, 26));
    // The label takes 70 px and an 8 px gap, so the editor starts at 332 and runs to the content's
    // right edge at 646.
    EXPECT_EQ (card->fields[0].editor->getBounds(), juce::Rectangle<int> (332, 285, 314, 26));

    // Two 78 px slots 10 apart, centred, grown by 4 px; the row sits 20 px above the body's bottom.
    EXPECT_EQ (card->buttons[0]->getBounds(), juce::Rectangle<int> (363, 315, 86, 34));
    EXPECT_EQ (card->buttons[1]->getBounds(), juce::Rectangle<int> (451, 315, 86, 34));
}

TEST (ModalPanel, KeysGiveTheirResultOrNone)
{
    // An empty optional marks a key that must deliver nothing.
    constexpr auto none = std::optional<int>();
    using Mods = juce::ModifierKeys;

    struct Case
    {
        const char* name;
        bool inTextField;
        int keyCode;
        int modifiers;
        std::optional<int> expected;
    };

    // Any modifier on Return or Escape cancels its result. Inside the text field both keys still
    // reach the card. The confirm card maps Return to 1 and Escape to 0.
    const Case cases[] = {
        { "Return on the card", false, juce::KeyPress::returnKey, 0, 1 },
        { "Escape on the card", false, juce::KeyPress::escapeKey, 0, 0 },
        { "Command-Return", false, juce::KeyPress::returnKey, Mods::commandModifier, none },
        { "Shift-Escape", false, juce::KeyPress::escapeKey, Mods::shiftModifier, none },
        { "Alt-Return", false, juce::KeyPress::returnKey, Mods::altModifier, none },
        { "Control-Escape", false, juce::KeyPress::escapeKey, Mods::ctrlModifier, none },
        { "another key", false, 'a', 0, none },
        { "Return in the text field", true, juce::KeyPress::returnKey, 0, 1 },
        { "Escape in the text field", true, juce::KeyPress::escapeKey, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto card = Ashmere::DialogCards::makeConfirmCard ("Delete?", "It goes for good.", "Delete");
        // A text field is added so the same keys can also be sent from inside it.
        card->addTextEditor ("name", "x", "Name", 0);
        std::vector<int> results;
        card->onResult = [&results] (int r) { results.push_back (r); };

        const juce::KeyPress key (c.keyCode, juce::ModifierKeys (c.modifiers), 0);

        if (c.inTextField)
            card->fields[0].editor->keyPressed (key);
        else
            EXPECT_TRUE (card->keyPressed (key)) << "the card swallows every key";

        // Results are checked only after the queue is drained.
        TestSupport::runPendingMessages();

        if (c.expected.has_value())
            EXPECT_EQ (results, std::vector<int> { *c.expected });
        else
            EXPECT_TRUE (results.empty());
    }
}

TEST (ModalPanel, KeyWithoutAResultSendsNothing)
{
    auto card = makeCard ({ "T", {}, 0, 0, 1 }); // a button without key flags
    int calls = 0;
    card->onResult = [&calls] (int) { ++calls; };

    // Both keys are swallowed even though no button answers them.
    EXPECT_TRUE (card->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (card->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (calls, 0);
}

TEST (ModalPanel, FinishDeliversOnlyOnce)
{
    // Buttons report 0 and 1; the first delivery, from button 1, wins, and the later click and
    // finish (7) are ignored.
    auto card = makeCard ({ "T", {}, 0, 0, 2 });
    std::vector<int> results;
    card->onResult = [&results] (int r) { results.push_back (r); };

    card->buttons[1]->onClick();
    card->buttons[0]->onClick();
    card->finish (7);

    EXPECT_EQ (results, std::vector<int> { 1 });
    // onResult is cleared after its one call.
    EXPECT_FALSE (card->onResult);
}

TEST (ModalPanel, GetTextReadsTheFirstRowWithThatKeyAndAField)
{
    ModalPanel card;
    // This row has the key "name" but only a ComboBox, so getText skips it and falls through to
    // the first row that has a text editor.
    ModalPanel::Field folderRow;
    folderRow.key = "name";
    folderRow.label = std::make_unique<juce::Label> (juce::String(), "Folder");
    folderRow.extra = std::make_unique<juce::ComboBox>();
    card.addAndMakeVisible (*folderRow.label);
    card.addAndMakeVisible (*folderRow.extra);
    card.fields.push_back (std::move (folderRow));
    card.resized();

    card.addTextEditor ("name", "Bright Pump", "Name", 0);
    card.addTextEditor ("name", "second", "Again", 0);

    struct Case
    {
        const char* key;
        const char* expected;
    };

    // Keys match exactly and case-sensitively, only the first "name" editor is read, and an
    // unknown or empty key gives "".
    const Case cases[] = { { "name", "Bright Pump" }, { "Name", "" }, { "missing", "" }, { "", "" } };

    for (const auto& c : cases)
        EXPECT_EQ (card.getText (c.key), c.expected) << "key '" << c.key << "'";
}

TEST (ModalPanel, MaximumLengthLimitsTyping)
{
    struct Case
    {
        int maximumLength;
        int typed;
        int kept;
    };

    // A maximum of 30 cuts 31 typed characters to 30; a maximum of 0 sets no limit, so all 200 are
    // kept.
    const Case cases[] = { { 30, 31, 30 }, { 30, 30, 30 }, { 0, 200, 200 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maximumLength);
        ModalPanel card;
        card.addTextEditor ("name", {}, "Name", c.maximumLength);
        card.fields[0].editor->insertTextAtCaret (juce::String::repeatedString ("x", c.typed));
        EXPECT_EQ (card.getText ("name").length(), c.kept);
    }
}

TEST (ModalPanel, LinksOpenOnlyWebAndMailAddresses)
{
    struct Case
    {
        const char* address;
        bool openable;
    };

    // Only http or https with a host (the scheme in any case), or a mail address with both a local
    // part and a domain, with or without mailto:, pass. Empty input, a bare scheme, other schemes,
    // paths, and text containing spaces, quotes, backticks or $( are rejected.
    const Case cases[] = {
        { "https://varnholt-audio.example/manual", true },
        { "HTTP://example.com/a?b=c#d", true },
        { "support@example.com", true },
        { "mailto:support@example.com", true },
        { "", false },
        { "https://", false },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "ftp://example.com", false },
        { "https://example.com/$(touch /tmp/x)", false },
        { "https://example.com/\"; rm -rf ~", false },
        { "https://example.com/`id`", false },
        { "https://exa mple.com", false },
        { "@example.com", false },
        { "someone@", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ModalPanel::LinkLabel::isOpenableAddress (c.address), c.openable) << c.address;
}

TEST (DialogCards, ReadyMadeCardContents)
{
    // The message card's single OK button answers both Return and Escape with 0.
    auto message = Ashmere::DialogCards::makeMessageCard ("Saved", "All good.");
    ASSERT_EQ (message->buttons.size(), 1u);
    EXPECT_EQ (message->buttons[0]->getButtonText(), "OK");
    EXPECT_EQ (message->title, "Saved");
    EXPECT_EQ (message->message, "All good.");
    EXPECT_EQ (message->returnResult, 0);
    EXPECT_EQ (message->escapeResult, 0);

    // The confirm card puts its confirm label first (result 1, on Return) and Cancel second
    // (result 0, on Escape).
    auto confirm = Ashmere::DialogCards::makeConfirmCard ("Delete preset?", "It goes for good.", "Delete");
    ASSERT_EQ (confirm->buttons.size(), 2u);
    EXPECT_EQ (confirm->buttons[0]->getButtonText(), "Delete");
    EXPECT_EQ (confirm->buttons[1]->getButtonText(), "Cancel");
    EXPECT_EQ (confirm->buttonResults, (std::vector<int> { 1, 0 }));
    EXPECT_EQ (confirm->returnResult, 1);
    EXPECT_EQ (confirm->escapeResult, 0);
}
