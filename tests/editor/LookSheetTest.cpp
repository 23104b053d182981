/*
 * Builds one component that shows OndrelLookAndFeel's buttons, knobs, LCD box and level meter,
 * then snapshots it. The test checks the button body colours and the knob caches, then writes the
 * picture to a PNG and reads it back. The sheet sets its look and feel before adding any child, so
 * every child draws through it, and it clears the look and feel again in its destructor.
 */
#include "editor/OndrelLookAndFeel.h"
#include "editor/Theme.h"

#include <gtest/gtest.h>

namespace
{
// A sheet of the look: buttons off and lit, knobs at the editor's sizes, an LCD box and a meter.
struct LookSheet : juce::Component
{
    LookSheet()
    {
        // Set before any child is added; the lookAndFeel member is already constructed by this
        // point.
        setLookAndFeel (&lookAndFeel);

        const char* captions[] = { "SYNC", "1/4", "BYPASS", "BYP", "FREE" };
        for (int i = 0; i < 5; ++i)
        {
            auto& b = buttons.emplace_back (std::make_unique<juce::TextButton> (captions[i]));
            addAndMakeVisible (*b);
            // Left edges fall at 16, 100, 184, 268 and 352, each button 80 x 28 from y 12.
            b->setBounds (16 + i * 84, 12, 80, 28); // 20 px bodies
        }
        // Index 1 is lit amber, 2 is lit with the red accent, 3 is off with the red accent, and 4
        // is lit but disabled; 0 stays off.
        buttons[1]->setToggleState (true, juce::dontSendNotification);
        buttons[2]->setToggleState (true, juce::dontSendNotification);
        buttons[2]->getProperties().set ("accent", "red");
        buttons[3]->getProperties().set ("accent", "red");
        buttons[4]->setToggleState (true, juce::dontSendNotification);
        buttons[4]->setEnabled (false);

        const int sizes[] = { 74, 58, 46, 46 };
        int x = 16;
        for (int i = 0; i < 4; ++i)
        {
            auto& k = knobs.emplace_back (std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox));
            // The sweep runs from 1.25π to 2.75π with stopAtEnd true.
            k->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
            k->setValue (0.2 + 0.2 * i, juce::dontSendNotification);
            addAndMakeVisible (*k);
            // Bottom-aligned: y = 56 + (74 - size), so every knob ends at y 130. The x positions
            // run 16, 114, 196, 266 with 24 px gaps.
            k->setBounds (x, 56 + (74 - sizes[i]), sizes[i], sizes[i]);
            x += sizes[i] + 24;
        }
        knobs[3]->setEnabled (false);
        setSize (440, 200);
    }

    // Members are destroyed after this body runs, so clearing here keeps the component from
    // pointing at a destroyed look and feel.
    ~LookSheet() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Theme::Colours::bandCardTop);
        OndrelLookAndFeel::drawLcdBackground (g, lcdArea, 5.0f);
        // Save and restore so the origin shifted for the meter does not affect any later drawing.
        g.saveState();
        g.setOrigin (meterArea.getTopLeft());
        // The meter is drawn at level 0.65.
        lookAndFeel.drawLevelMeter (g, meterArea.getWidth(), meterArea.getHeight(), 0.65f);
        g.restoreState();
    }

    const juce::Rectangle<float> lcdArea { 16.0f, 144.0f, 200.0f, 40.0f };
    const juce::Rectangle<int> meterArea { 240, 158, 104, 12 };
    OndrelLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::vector<std::unique_ptr<juce::Slider>> knobs;
};
} // namespace

TEST (LookSheet, RendersComponentsThroughTheLookAndFeelAndSavesAPicture)
{
    LookSheet sheet;
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 1.0f);

    struct Case
    {
        const char* name;
        juce::Point<int> at;
        juce::Colour top, bottom;
    };
    namespace C = Theme::Colours;
    // Button bodies 20 px high from y 16; probed at their vertical centre.
    const Case cases[] = {
        { "off", { 56, 26 }, C::btnOffTop, C::btnOffBottom },
        { "lit amber", { 140, 26 }, C::btnOnAmberTop, C::btnOnAmberBottom },
        { "lit red", { 224, 26 }, C::btnOnRedTop, C::btnOnRedBottom },
        { "off with red accent", { 308, 26 }, C::btnOffTop, C::btnOffBottom },
    };
    for (const auto& c : cases)
    {
        // Row 26 has its centre at 26.5, which is 10.5 px into a body starting at y 16, so the
        // expected colour lies 10.5/20 of the way down the gradient.
        const auto expected = c.top.interpolatedWith (c.bottom, 10.5f / 20.0f);
        const auto actual = image.getPixelAt (c.at.x, c.at.y);
        // Away from the caption: probe a column left of the text.
        const auto side = image.getPixelAt (c.at.x - 30, c.at.y);
        EXPECT_NEAR (side.getRed(), expected.getRed(), 3) << c.name;
        EXPECT_NEAR (side.getGreen(), expected.getGreen(), 3) << c.name;
        EXPECT_NEAR (side.getBlue(), expected.getBlue(), 3) << c.name;
        EXPECT_TRUE (actual.isOpaque()) << c.name;
    }

    // The knobs drew their cached parts: three sizes, the two 46 px knobs share one entry.
    EXPECT_EQ (sheet.lookAndFeel.getKnobBodyCache().size(), 3u);
    EXPECT_EQ (sheet.lookAndFeel.getKnobFaceCache().size(), 3u);

    const juce::File dir (RAVQUIN_TEST_OUTPUT_DIR);
    // createDirectory also succeeds when the folder already exists.
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("look-sheet.png");
    // Removed first, so the reread below can only see this run's file.
    file.deleteFile();
    {
        // The stream sits in its own scope, so it is flushed and closed before the file is read
        // back.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (reread.getWidth(), 440);
    EXPECT_EQ (reread.getHeight(), 200);
}
