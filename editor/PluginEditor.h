#pragma once

#include "editor/BandPanel.h"
#include "editor/CrossoverSeam.h"
#include "editor/FooterBar.h"
#include "editor/OndrelLookAndFeel.h"
#include "editor/PostedRefresh.h"
#include "engine/PluginProcessor.h"
#include "kit/ABCompare.h"
#include "kit/HeaderBar.h"
#include "kit/PresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The plug-in window: header, the three band panels with the two crossover seams between them,
// and the footer, on a brushed panel. It owns the preset store, A/B compare and header for its
// own lifetime and shows the global bypass (dimmed band area) and the band links (follower
// panel disabled, its seam locked).
//
// Threads: everything runs on the message thread except parameterChanged and the store's change
// hook, which may arrive on any thread and then only post a coalesced refresh.
class OndrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit OndrelAudioProcessorEditor (OndrelAudioProcessor& p);
    ~OndrelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread only.
    void updateBypassDimming();
    void updateLinkState();

    // Chains the link refresh after the store's current change hook (the header's name refresh).
    void wrapPresetChangeHook();

    // The window's parts stay reachable, as the kit's are, so the wiring can be checked from outside.
    OndrelAudioProcessor& processorRef;
    OndrelLookAndFeel lookAndFeel;
    juce::Image brushedTexture;
    Ashmere::PresetStore presetStore;
    Ashmere::ABCompare abCompare;
    Ashmere::HeaderBar headerBar;
    juce::Component bandArea;
    std::array<std::unique_ptr<BandPanel>, numBands> bandPanels;
    std::array<std::unique_ptr<CrossoverSeam>, 2> seams;
    FooterBar footerBar;

private:
    bool isStandalone() const noexcept;
    void installPresetHooks();

    // The hook that the wrapper chains to, kept so the destructor can put it back before the
    // panels and seams that the wrapper refreshes are gone.
    std::function<void()> headerChangeHook;

    // Made on the message thread here; parameter listeners and the change hook only post these.
    PostedRefresh displayRefresh;
    PostedRefresh linkRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OndrelAudioProcessorEditor)
};
