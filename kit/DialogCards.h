#pragma once

#include "kit/ModalDialogOwner.h"
#include "kit/ModalPanel.h"

#include <functional>
#include <memory>

namespace Ashmere
{
// The ready-made cards: a message with "OK", and a question with a confirm button and "Cancel".
namespace DialogCards
{
inline constexpr int okResult = 0;
inline constexpr int confirmResult = 1;
inline constexpr int cancelResult = 0;

std::unique_ptr<ModalPanel> makeMessageCard (const juce::String& title, const juce::String& message);
std::unique_ptr<ModalPanel> makeConfirmCard (const juce::String& title, const juce::String& message,
                                             const juce::String& confirmText);

// Shows a message card through `owner` over the editor that contains `anchor`.
void showMessage (ModalDialogOwner& owner, juce::Component& anchor,
                  const juce::String& title, const juce::String& message);

// Shows a confirm card; `onConfirm` runs only for the confirm result.
void showConfirm (ModalDialogOwner& owner, juce::Component& anchor, const juce::String& title,
                  const juce::String& message, const juce::String& confirmText, std::function<void()> onConfirm);
} // namespace DialogCards
} // namespace Ashmere
