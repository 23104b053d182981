#pragma once

#include "kit/ABCompare.h"
#include "kit/HeldValueAttachments.h"
#include "kit/ModalDialogOwner.h"
#include "kit/PresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Ashmere
{
// The strip across the top of the plug-in window: brand and product name, the preset box with
// previous and next, the A/B compare and BYPASS with its light. It fills no area of its own.
// Every product text and the bypass parameter's identifier come from the constructor.
//
// Threads: everything runs on the message thread except parameterChanged and the store's
// onChange hook, which may arrive on any thread and only post one job each.
class HeaderBar : public juce::Component,
                  public juce::AudioProcessorValueTreeState::Listener
{
public:
    // The previous and next buttons: a triangle on a button body.
    class TriangleButton : public juce::Button
    {
    public:
        explicit TriangleButton (bool pointsRight);
        ~TriangleButton() override;

        void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

        bool pointsRight;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriangleButton)
    };

    HeaderBar (juce::AudioProcessorValueTreeState& apvts, PresetStore& store, ABCompare& ab,
               juce::String productName, juce::String bypassParamId,
               juce::String brandLead, juce::String brandMiddle, juce::String brandTail);
    ~HeaderBar() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread only.
    void refreshPresetName();
    void showPresetMenu();
    void handleMenuResult (int result);
    void showMessageDialog (const juce::String& title, const juce::String& message);
    void showConfirmDialog (const juce::String& title, const juce::String& message,
                            const juce::String& confirmText, std::function<void()> onConfirm);
    void promptRename();
    void promptSaveName();
    void promptNewFolder (const juce::String& name);
    // `folder` is a path below the presets folder as it stands: a listed folder as scanned, or
    // typed text already cleaned with PresetStore::sanitiseFolderPath.
    void saveWithOverwriteCheck (const juce::String& name, const juce::String& folder);

    // The preset name text for a box `available` pixels wide: upper-cased, with "*" while
    // changed; a name too wide loses trailing characters to "…", the "*" always stays.
    static juce::String presetNameText (const juce::String& name, bool modified, float available);
    static juce::Font presetNameFont();

    std::function<void()> onBrandClicked;

    juce::AudioProcessorValueTreeState& apvts;
    PresetStore& presetStore;
    ABCompare& abCompare;
    juce::String productName;
    juce::String bypassParamId;
    juce::String brandLead;
    juce::String brandMiddle;
    juce::String brandTail;

    juce::Label presetLabel;
    std::unique_ptr<TriangleButton> prevButton;
    std::unique_ptr<TriangleButton> nextButton;
    juce::TextButton aButton;
    juce::TextButton bButton;
    juce::TextButton bypassButton;

    juce::Rectangle<float> brandArea;
    juce::Rectangle<float> presetArea;
    bool menuOpen = false;

    std::unique_ptr<HeldValueButtonAttachment> bypassAttachment;
    ModalDialogOwner dialogOwner;

private:
    void loadNeighbour (int step);
    void showSideA();
    void showSideB();
    void updateCompareToggles();
    void presetChanged();
    // Sets the flag and posts one job that clears it and does the work, unless one is waiting.
    void postOnce (std::atomic<bool> HeaderBar::* posted, void (*work) (HeaderBar&));
    bool isBypassed() const;

    // Made on the message thread in the constructor; jobs posted from other threads carry copies.
    juce::Component::SafePointer<HeaderBar> self { this };
    std::atomic<bool> nameRefreshPosted { false };
    std::atomic<bool> repaintPosted { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};

// Adds the children of a preset tree to a menu: folders as sub-menus, presets as the items
// 100 + their index in the store's flat list.
void addNodes (juce::PopupMenu& menu, const PresetStore& store, const PresetNode& node);
} // namespace Ashmere
