/*
 * Renders a header bar over a panel backdrop in two states and checks pixels of each. First a
 * factory preset is loaded and one parameter is halved, so the preset name gains a trailing star,
 * and the window is captured. Then the bypass button is clicked and the window is captured again,
 * and both pictures are written as PNGs. The store, the comparison and the header live in an inner
 * scope, so they are destroyed before the look and feel is cleared and the temporary folder
 * deleted.
 */
#include "editor/FactoryPresets.h"
#include "editor/OndrelLookAndFeel.h"
#include "editor/Theme.h"
#include "engine/PluginProcessor.h"
#include "kit/HeaderBar.h"
#include "support/MessageLoop.h"
#include "support/PngOutput.h"

#include <gtest/gtest.h>

namespace
{
// The window's panel, which shows through the header.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient::vertical (Theme::Colours::panelGradientTop, 0.0f,
                                                           Theme::Colours::panelGradientMid, (float) getHeight()));
        g.fillAll();
    }
};

// Red minus green, so a redder pixel scores higher.
int redness (juce::Colour c) { return (int) c.getRed() - (int) c.getGreen(); }

// Sum of the absolute channel differences, from 0 for equal colours up to 765.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
           + std::abs ((int) a.getBlue() - (int) b.getBlue());
}
} // namespace

TEST (HeaderBarPicture, RendersBypassedAndModified)
{
    // A fresh folder named by a uuid keeps runs from reading each other's saved presets.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("header-picture-" + juce::Uuid().toDashedString());
    OndrelAudioProcessor processor;
    OndrelLookAndFeel look;
    Backdrop window;
    window.setLookAndFeel (&look);
    window.setSize (900, 48);

    juce::Image running, bypassed;
    {
        Ashmere::PresetStore store (processor.apvts, "Maker", "Plugin", folder.getChildFile ("legacy"),
                                    makeFactoryPresets(), folder.getChildFile ("appdata"));
        Ashmere::ABCompare ab (processor.apvts);
        Ashmere::HeaderBar header (processor.apvts, store, ab, "Ravquin", "global_bypass", "Varn", "", "holt");
        window.addAndMakeVisible (header);
        header.setBounds (window.getLocalBounds());

        store.loadPreset ("factory:Pumping/Classic Pump");
        auto* depth = processor.apvts.getParameter ("band_low_depth");
        depth->beginChangeGesture();
        // Halving moves the value away from what the preset set; the star asserted below depends
        // on that change.
        depth->setValueNotifyingHost (depth->getValue() * 0.5f);
        depth->endChangeGesture();
        processor.apvts.copyState();
        // Runs queued messages so the header's label update is applied before the label is read.
        TestSupport::runPendingMessages();
        ASSERT_TRUE (header.presetLabel.getText().endsWith ("*")) << header.presetLabel.getText();

        running = TestSupport::render (window);
        EXPECT_TRUE (TestSupport::writePng (running, "header-modified.png"));

        header.bypassButton.triggerClick();
        TestSupport::runPendingMessages();
        // A raw value above 0.5 shows the click reached the bypass parameter.
        ASSERT_GT (processor.apvts.getRawParameterValue ("global_bypass")->load(), 0.5f);
        bypassed = TestSupport::render (window);
        EXPECT_TRUE (TestSupport::writePng (bypassed, "header-bypassed.png"));

        // Detaches the header from the window before the inner scope destroys it.
        window.removeChildComponent (&header);
    }
    // Drops the window's look and feel before the objects are destroyed.
    window.setLookAndFeel (nullptr);
    folder.deleteRecursively();

    // The light's centre: lit amber while running, dark while bypassed.
    EXPECT_LT (distance (running.getPixelAt (852, 24), Theme::Colours::lcdAmber), 30);
    EXPECT_LT (distance (bypassed.getPixelAt (852, 24), Theme::Colours::faint), 30);
    // The glow reaches past the light only while running.
    EXPECT_GT (distance (running.getPixelAt (852, 17), bypassed.getPixelAt (852, 17)), 10);
    // BYPASS lights in the red set; its body left of the caption.
    EXPECT_GT (redness (bypassed.getPixelAt (769, 24)), redness (running.getPixelAt (769, 24)) + 10);
    // The preset box is drawn, darker than the panel.
    EXPECT_LT (bypassed.getPixelAt (358, 24).getBrightness(), bypassed.getPixelAt (300, 24).getBrightness());
}
