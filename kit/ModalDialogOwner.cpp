#include "kit/ModalDialogOwner.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Ashmere
{
namespace
{
juce::Component& hostFor (juce::Component& anchor)
{
    if (auto* editor = anchor.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return *editor;

    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&anchor))
        return *editor;

    return *anchor.getTopLevelComponent();
}
} // namespace

ModalDialogOwner::ModalDialogOwner() = default;

ModalDialogOwner::~ModalDialogOwner()
{
    // The card's result step dies with it, uncalled.
    current.reset();
}

void ModalDialogOwner::show (juce::Component& anchor, std::unique_ptr<ModalPanel> panel,
                             std::function<void (int)> onResult)
{
    if (panel == nullptr || current != nullptr)
        return;

    auto& host = hostFor (anchor);
    current = std::move (panel);
    auto& card = *current;

    card.onResult = [this, &card, callback = std::move (onResult)] (int result) { takeDown (card, result, callback); };

    card.setVisible (true);
    host.addAndMakeVisible (card);
    card.setBounds (host.getLocalBounds());

    for (auto& field : card.fields)
    {
        if (field.editor != nullptr)
        {
            field.editor->grabKeyboardFocus();
            return;
        }
    }

    card.grabKeyboardFocus();
}

void ModalDialogOwner::takeDown (ModalPanel& card, int result, const std::function<void (int)>& onResult)
{
    jassert (current.get() == &card);
    auto finished = std::move (current);
    finished->setVisible (false);

    // The callback runs while the card still exists, so it can read the card's fields, and may
    // already show the next card through this owner.
    if (onResult)
        onResult (result);

    // We are inside the card's own click or key handler, so it is deleted after this event.
    // When the message cannot be posted (shutdown), the hidden card is left alone rather than
    // deleted under the handler that is still running.
    auto* toDelete = finished.release();
    juce::MessageManager::callAsync ([toDelete] { delete toDelete; });
}
} // namespace Ashmere
