/*
 * Lays out, paints and drives a dialog card that fills its parent, dims it, and draws a centred
 * body whose height is summed from the title, message lines, link rows, input rows and a button
 * row. The add methods create child components, store them in the public vectors and call resized.
 * resized places links and fields top-down in contentArea and centres the buttons at the bottom,
 * while paint draws only the scrim, body, title and message. Buttons, Return and Escape all end in
 * finish, which hands a result to onResult at most once. LinkLabel is a text row, underlined on
 * hover, that opens its address only when isOpenableAddress accepts it.
 */
#include "kit/ModalPanel.h"

#include "kit/Colours.h"
#include "kit/Fonts.h"

#include <cmath>

namespace Ashmere
{
namespace
{
// Sizes in pixels. cardHeight, paint and resized must count the same rows and gaps in the same
// order, or the painted body and the placed children drift apart.
constexpr int maximumCardWidth = 520;
constexpr int bodySideInset = 40;
constexpr int contentSideInset = 24;
constexpr int margin = 20;
constexpr int titleRowHeight = 28;
constexpr int titleGap = 8;
constexpr int messageLineHeight = 20;
constexpr int messageGap = 14;
constexpr int linkRowHeight = 20;
constexpr int linkGap = 14;
constexpr int inputRowHeight = 26;
constexpr int inputGap = 8;
constexpr int captionWidth = 78;
constexpr int captionGap = 8;
constexpr int buttonRowHeight = 26;
constexpr int buttonGap = 10;
constexpr int minimumButtonCaptionWidth = 50;
constexpr int buttonPadding = 28;
constexpr int buttonOutset = 4;

// Rounds up so text is never cut by a fractional pixel; a width of 50.2 gives 51.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}

juce::Font messageFont() { return Fonts::spaceMonoRegular (13.0f); }

// True when any of Shift, Ctrl, Alt or Command is held, because testFlags reports any overlap with
// the given bits.
bool holdsCardModifier (const juce::KeyPress& key)
{
    return key.getModifiers().testFlags (juce::ModifierKeys::shiftModifier
                                         | juce::ModifierKeys::ctrlModifier
                                         | juce::ModifierKeys::altModifier
                                         | juce::ModifierKeys::commandModifier);
}
} // namespace

ModalPanel::LinkLabel::LinkLabel (const juce::String& textToShow, const juce::String& address)
    : text (textToShow), url (address)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The link never takes focus, so Return and Escape keep reaching the card or its text field.
    setWantsKeyboardFocus (false);
}

ModalPanel::LinkLabel::~LinkLabel() = default;

void ModalPanel::LinkLabel::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ModalPanel::LinkLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ModalPanel::LinkLabel::mouseUp (const juce::MouseEvent& e)
{
    const auto released = e.getPosition();

    // A release outside the label opens nothing, so dragging off the link cancels the click.
    if (released.x < 0 || released.y < 0 || released.x >= getWidth() || released.y >= getHeight())
        return;

    // The system opens whatever it is given (even runs programs), so anything else is dropped.
    if (isOpenableAddress (url))
        juce::URL (url).launchInDefaultBrowser();
}

bool ModalPanel::LinkLabel::isOpenableAddress (const juce::String& address)
{
    // The character set leaves out spaces, double quotes, backslashes, angle brackets, dollar
    // signs and backticks, so any text holding one of them is refused.
    if (address.isEmpty()
        || ! address.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                   "-._~:/?#[]@!&'()*+,;=%"))
        return false;

    const auto hasHost = [] (const juce::String& rest) { return rest.isNotEmpty() && ! rest.startsWithChar ('/'); };

    if (address.startsWithIgnoreCase ("https://"))
        return hasHost (address.substring (8));

    if (address.startsWithIgnoreCase ("http://"))
        return hasHost (address.substring (7));

    const auto mailbox = address.startsWithIgnoreCase ("mailto:") ? address.substring (7) : address;
    const auto at = mailbox.indexOfChar ('@');
    return at > 0 && at < mailbox.length() - 1 && ! mailbox.containsChar (':') && ! mailbox.containsChar ('/');
}

void ModalPanel::LinkLabel::paint (juce::Graphics& g)
{
    const auto font = messageFont();
    g.setFont (font);
    g.setColour (Colours::accent);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);

    if (hovered)
    {
        // The underline is one pixel tall, as wide as the text but no wider than the label, and
        // centred three pixels above the bottom edge.
        const auto underlineWidth = juce::jmin (textWidth (font, text), getWidth());
        g.fillRect ((getWidth() - underlineWidth) / 2, getHeight() - 3, underlineWidth, 1);
    }
}

ModalPanel::ModalPanel()
{
    // Clicks outside the body must reach neither the editor beneath nor anything else.
    setInterceptsMouseClicks (true, true);
    // The card takes focus so that keyPressed sees Return and Escape when no text field holds
    // focus.
    setWantsKeyboardFocus (true);
}

ModalPanel::~ModalPanel() = default;

int ModalPanel::messageLineCount() const
{
    // An empty message has no lines. Otherwise addLines splits at line breaks, so a message with
    // one break counts as 2 lines.
    if (message.isEmpty())
        return 0;

    juce::StringArray lines;
    lines.addLines (message);
    return lines.size();
}

int ModalPanel::cardHeight() const
{
    // For example, a title, two message lines, one field and buttons give 20+28+8, then +2*20+14,
    // +26+8, +26 and finally +20, for 190 in all. With no title, only the top margin is counted.
    auto height = title.isNotEmpty() ? margin + titleRowHeight + titleGap : margin;

    if (const auto lines = messageLineCount(); lines >= 1)
        height += lines * messageLineHeight + messageGap;

    height += static_cast<int> (links.size()) * (linkRowHeight + linkGap);
    height += static_cast<int> (fields.size()) * (inputRowHeight + inputGap);

    if (! buttons.empty())
        height += buttonRowHeight;

    return height + margin;
}

juce::Rectangle<int> ModalPanel::bodyBounds() const
{
    // The body is at most 440 px wide (520 less 40 on each side), no taller than the panel less
    // 24, and centred. On a panel under 80 px wide the width goes negative; paint and contentArea
    // clamp it.
    const auto bodyWidth = juce::jmin (getWidth(), maximumCardWidth) - 2 * bodySideInset;
    const auto bodyHeight = juce::jmin (getHeight() - 24, cardHeight());
    return { getWidth() / 2 - bodyWidth / 2, getHeight() / 2 - bodyHeight / 2, bodyWidth, bodyHeight };
}

juce::Rectangle<int> ModalPanel::contentArea() const
{
    const auto body = bodyBounds();
    // The content is the body narrowed by 24 px on each side, so at most 392 px wide, and never
    // below zero.
    const auto width = juce::jmax (0, juce::jmin (getWidth(), maximumCardWidth) - 2 * (bodySideInset + contentSideInset));
    const auto height = juce::jmax (0, body.getHeight());
    // The top margin shrinks to the body's height when the body is under 20 px tall, so the
    // remaining height never drops below zero.
    const auto topMargin = juce::jmin (margin, height);
    return { body.getX() + contentSideInset, body.getY() + topMargin, width, height - topMargin };
}

void ModalPanel::paint (juce::Graphics& g)
{
    g.fillAll (scrimColour);

    const auto body = bodyBounds();
    // Width and height are clamped at zero before the fills and outlines.
    const auto bodyArea = body.toFloat().withSize (static_cast<float> (juce::jmax (0, body.getWidth())),
                                                   static_cast<float> (juce::jmax (0, body.getHeight())));

    g.setGradientFill (juce::ColourGradient (Colours::bandCardTop, bodyArea.getX(), bodyArea.getY(),
                                             Colours::bandCardBottom, bodyArea.getX(),
                                             static_cast<float> (body.getY() + body.getHeight()), false));
    g.fillRoundedRectangle (bodyArea, 8.0f);

    g.setColour (Colours::panelEdge);
    g.drawRoundedRectangle (bodyArea, 8.0f, 1.0f);

    g.setColour (Colours::cardEdgeLight);
    // A second, lighter outline one pixel inside, with its radius reduced by the same pixel.
    g.drawRoundedRectangle ({ bodyArea.getX() + 1.0f, bodyArea.getY() + 1.0f,
                              juce::jmax (0.0f, bodyArea.getWidth() - 2.0f),
                              juce::jmax (0.0f, bodyArea.getHeight() - 2.0f) },
                            7.0f, 1.0f);

    auto area = contentArea();

    if (title.isNotEmpty())
    {
        g.setFont (Fonts::barlowSemiCondensedSemiBold (20.0f));
        g.setColour (Colours::accent);
        g.drawText (title, area.removeFromTop (titleRowHeight), juce::Justification::centred, true);
        area.removeFromTop (titleGap);
    }

    if (const auto lines = messageLineCount(); lines >= 1)
    {
        g.setFont (messageFont());
        g.setColour (Colours::ink);
        // The message gets exactly its line count of 20 px rows, capped by what space is left.
        // Links, fields and buttons are child components and paint themselves.
        g.drawFittedText (message,
                          area.withHeight (juce::jmin (area.getHeight(), lines * messageLineHeight)),
                          juce::Justification::centred, lines, 0.0f);
    }
}

void ModalPanel::resized()
{
    // Skips the title and message rows just as paint and cardHeight count them, then stacks links
    // and fields top-down.
    auto area = contentArea();

    if (title.isNotEmpty())
        area.removeFromTop (titleRowHeight + titleGap);

    if (const auto lines = messageLineCount(); lines >= 1)
        area.removeFromTop (lines * messageLineHeight + messageGap);

    for (auto& link : links)
    {
        const auto row = area.removeFromTop (linkRowHeight);
        area.removeFromTop (linkGap);
        // Each link is only as wide as its text (at most the row) and centred in the row, so hover
        // and clicks cover just the words.
        const auto width = juce::jmin (textWidth (messageFont(), link->text), row.getWidth());
        link->setBounds (juce::Rectangle<int> (width, linkRowHeight).withCentre (row.getCentre()));
    }

    for (auto& field : fields)
    {
        auto row = area.removeFromTop (inputRowHeight);
        area.removeFromTop (inputGap);
        // The caption takes up to 78 px, less an 8 px gap before the field. The editor, or the
        // builder's extra component when there is no editor, gets the rest of the row.
        const auto captionPart = row.removeFromLeft (juce::jmin (row.getWidth(), captionWidth));
        field.label->setBounds (captionPart.withWidth (juce::jmax (0, captionPart.getWidth() - captionGap)));

        if (field.editor != nullptr)
            field.editor->setBounds (row);
        else if (field.extra != nullptr)
            field.extra->setBounds (row);
    }

    if (buttons.empty())
        return;

    // Buttons are anchored to the bottom, above the bottom margin, not placed after the rows above
    // them.
    area.removeFromBottom (margin);
    const auto row = area.removeFromBottom (buttonRowHeight);
    const auto captionFont = Fonts::spaceMonoRegular (12.0f);

    std::vector<int> widths;
    // For example, two buttons whose captions are under 50 px wide each get 50 + 28 = 78 px, so
    // total is 10 + 78 + 78 = 166, centred in the row.
    auto total = buttonGap * (static_cast<int> (buttons.size()) - 1);

    for (auto& button : buttons)
    {
        widths.push_back (juce::jmax (minimumButtonCaptionWidth, textWidth (captionFont, button->getButtonText()))
                          + buttonPadding);
        total += widths.back();
    }

    auto x = row.getX() + (row.getWidth() - total) / 2;

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // The look-and-feel draws button bodies 4 px inside their bounds.
        buttons[i]->setBounds (juce::Rectangle<int> (x, row.getY(), widths[i], buttonRowHeight).expanded (buttonOutset));
        x += widths[i] + buttonGap;
    }
}

void ModalPanel::parentSizeChanged()
{
    // Keeps the card covering the whole parent each time the parent changes size.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

bool ModalPanel::keyPressed (const juce::KeyPress& key)
{
    // Return or Escape held with any modifier does nothing. Every key is consumed, whether or not
    // it maps to a result.
    if (! holdsCardModifier (key))
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
            finishWithKeyResult (escapeResult);
        else if (key.getKeyCode() == juce::KeyPress::returnKey)
            finishWithKeyResult (returnResult);
    }

    // No key that reaches the card may go on to the editor or the host.
    return true;
}

void ModalPanel::finishWithKeyResult (int keyResult)
{
    // A key with no button assigned to it sends no result.
    if (keyResult != noResult)
        finish (keyResult);
}

void ModalPanel::finish (int result)
{
    if (! onResult)
        return;

    // The callback is moved out and cleared before it runs, because a moved-from std::function is
    // not guaranteed empty. A result arriving during or after the call then finds onResult empty
    // and is dropped.
    auto callback = std::move (onResult);
    onResult = nullptr;
    callback (result);
}

void ModalPanel::addButton (const juce::String& text, int result, bool isReturnKey, bool isEscapeKey)
{
    auto button = std::make_unique<juce::TextButton> (text);
    // The button is owned by the card, so its captured `this` lives as long as the button.
    button->onClick = [this, result] { finish (result); };
    addAndMakeVisible (*button);
    buttons.push_back (std::move (button));
    buttonResults.push_back (result);

    // A later button flagged for Return or Escape replaces the earlier button's key result.
    if (isReturnKey)
        returnResult = result;

    if (isEscapeKey)
        escapeResult = result;

    // Lays out again so that a card already on screen places the new row; the other add methods do
    // the same.
    resized();
}

void ModalPanel::addTextEditor (const juce::String& key, const juce::String& initialText,
                                const juce::String& labelText, int maximumLength)
{
    auto label = std::make_unique<juce::Label> (juce::String(), labelText);
    label->setFont (Fonts::spaceMonoRegular (11.0f));
    label->setJustificationType (juce::Justification::centredRight);
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);

    auto editor = std::make_unique<juce::TextEditor> (juce::String());

    // A maximumLength of 0 leaves the length unlimited.
    if (maximumLength != 0)
        editor->setInputRestrictions (maximumLength);

    editor->setFont (messageFont());
    editor->setSelectAllWhenFocused (true);
    editor->setColour (juce::TextEditor::backgroundColourId, Colours::lcdBgTop);
    editor->setColour (juce::TextEditor::textColourId, Colours::lcdAmber);
    editor->setColour (juce::TextEditor::outlineColourId, Colours::btnOffBorder);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, Colours::accent);
    editor->setColour (juce::TextEditor::highlightColourId, Colours::lcdAmber.withAlpha (static_cast<juce::uint8> (0x4C)));
    editor->setColour (juce::TextEditor::highlightedTextColourId, Colours::lcdAmber);
    editor->setColour (juce::CaretComponent::caretColourId, Colours::lcdAmber);

    // A text field consumes Return and Escape itself, so they get the card's meaning here too.
    editor->onReturnKey = [this] { finishWithKeyResult (returnResult); };
    editor->onEscapeKey = [this] { finishWithKeyResult (escapeResult); };

    // Passing false means setting the starting text sends no change message.
    editor->setText (initialText, false);
    addAndMakeVisible (*editor);

    // Text rows leave `extra` empty, and resized lays out the editor in preference to `extra`.
    fields.push_back ({ key, std::move (label), std::move (editor), nullptr });
    resized();
}

void ModalPanel::addLink (const juce::String& text, const juce::String& url)
{
    auto link = std::make_unique<LinkLabel> (text, url);
    addAndMakeVisible (*link);
    links.push_back (std::move (link));
    resized();
}

juce::String ModalPanel::getText (const juce::String& key) const
{
    // Returns the first text field with this key. An unknown key, or a row without an editor,
    // gives an empty string.
    for (auto& field : fields)
        if (field.editor != nullptr && field.key == key)
            return field.editor->getText();

    return {};
}
} // namespace Ashmere
