/*
 * Builds the ready-made modal cards as ModalPanels carrying a title, message and buttons, then
 * hands each card with a result callback to a ModalDialogOwner to show.
 */
#include "kit/DialogCards.h"

namespace Ashmere::DialogCards
{
namespace
{
std::unique_ptr<ModalPanel> makeCard (const juce::String& title, const juce::String& message)
{
    auto card = std::make_unique<ModalPanel>();
    card->title = title;
    card->message = message;
    return card;
}
} // namespace

std::unique_ptr<ModalPanel> makeMessageCard (const juce::String& title, const juce::String& message)
{
    auto card = makeCard (title, message);
    card->addButton ("OK", okResult, true, true);
    return card;
}

std::unique_ptr<ModalPanel> makeConfirmCard (const juce::String& title, const juce::String& message,
                                             const juce::String& confirmText)
{
    auto card = makeCard (title, message);
    card->addButton (confirmText, confirmResult, true, false);
    // Cancel returns 0, the same value as okResult, so only confirmResult (1) counts as
    // confirming.
    card->addButton ("Cancel", cancelResult, false, true);
    return card;
}

void showMessage (ModalDialogOwner& owner, juce::Component& anchor,
                  const juce::String& title, const juce::String& message)
{
    // An empty callback: a message card's result is ignored.
    owner.show (anchor, makeMessageCard (title, message), {});
}

void showConfirm (ModalDialogOwner& owner, juce::Component& anchor, const juce::String& title,
                  const juce::String& message, const juce::String& confirmText, std::function<void()> onConfirm)
{
    // The callback takes ownership of onConfirm; any result other than confirmResult, including
    // Cancel, runs nothing.
    owner.show (anchor, makeConfirmCard (title, message, confirmText),
                [onConfirm = std::move (onConfirm)] (int result)
                {
                    if (result == confirmResult && onConfirm)
                        onConfirm();
                });
}
} // namespace Ashmere::DialogCards
