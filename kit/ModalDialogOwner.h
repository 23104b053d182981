#pragma once

#include "kit/ModalPanel.h"

#include <functional>
#include <memory>

namespace Ashmere
{
// Shows at most one dialog card at a time over the plug-in editor and takes it down after its
// result. A plain member of the component that shows cards.
class ModalDialogOwner
{
public:
    ModalDialogOwner();
    ~ModalDialogOwner();

    // Shows `panel` over the editor that contains `anchor`; `onResult` receives its one result.
    // Ignored (the card is dropped, its callback never runs) while another card is open.
    void show (juce::Component& anchor, std::unique_ptr<ModalPanel> panel, std::function<void (int)> onResult);

    std::unique_ptr<ModalPanel> current;

private:
    void takeDown (ModalPanel& card, int result, const std::function<void (int)>& onResult);

    JUCE_DECLARE_NON_COPYABLE (ModalDialogOwner)
};
} // namespace Ashmere
