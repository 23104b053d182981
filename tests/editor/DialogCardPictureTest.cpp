/*
 * Renders a confirm card and a text-input card from the Ashmere kit over a painted window, writes
 * each as a PNG, and checks the pixels. Each card covers the whole backdrop. A render with the
 * card hidden gives the colours underneath. Points outside the card's body must equal those
 * colours under a black scrim, and a point inside the body must show the card's own dark fill
 * instead of the window.
 */
#include "editor/OndrelLookAndFeel.h"
#include "kit/DialogCards.h"

#include "support/PngOutput.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A stand-in window: a vertical gradient with a few light blocks, so the dimming shows.
struct Backdrop : juce::Component
{
    Backdrop()
    {
        setSize (900, 560);
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5A5048), 0.0f, 0.0f,
                                                 juce::Colour (0xFF2A241E), 0.0f, 560.0f, false));
        g.fillAll();
        g.setColour (juce::Colour (0xFFB0A080));

        // Blocks start at x = 40, 330 and 620 (the next, 910, is past the edge), each 240 x 400
        // from y = 80, so the sample point (60, 100) lands on a light block.
        for (int x = 40; x < 900; x += 290)
            g.fillRect (x, 80, 240, 400);
    }
};

// Compares red, green and blue only; alpha is ignored.
bool channelsNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The expected colour outside the body: the uncovered pixel with black at alpha 0xA8 laid over it.
juce::Colour scrimOver (juce::Colour background)
{
    return background.overlaidWith (juce::Colour (0xA8000000));
}
} // namespace

TEST (DialogCardPicture, ConfirmAndInputCardsOverTheWindow)
{
    struct Case
    {
        const char* file;
        std::function<std::unique_ptr<Ashmere::ModalPanel>()> make;
    };

    const Case cases[] = {
        { "confirm-card.png",
          [] { return Ashmere::DialogCards::makeConfirmCard ("Delete preset?", "\"Bright Pump\" will be deleted.\nThis cannot be undone.", "Delete"); } },
        { "input-card.png",
          []
          {
              auto card = std::make_unique<Ashmere::ModalPanel>();
              card->title = "Save preset";
              card->message = "Name the preset and its folder.";
              card->addTextEditor ("name", "Bright Pump", "Name", 30);
              card->addTextEditor ("folder", "Drums", "Folder", 30);
              card->addButton ("Save", 1, true, false);
              card->addButton ("Cancel", 0, false, true);
              return card;
          } },
    };

    OndrelLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        Backdrop backdrop;
        backdrop.setLookAndFeel (&lookAndFeel);
        auto card = c.make();
        backdrop.addAndMakeVisible (*card);
        // Sized to the whole window, so every sampled point outside bodyBounds falls under the
        // scrim.
        card->setBounds (backdrop.getLocalBounds());

        const auto body = card->bodyBounds();

        // Hiding the card for one render gives the exact pixels beneath each sampled point, so the
        // scrim check does not depend on the backdrop's gradient maths.
        card->setVisible (false);
        const auto underneath = TestSupport::render (backdrop);
        card->setVisible (true);
        const auto picture = TestSupport::render (backdrop);
        EXPECT_TRUE (TestSupport::writePng (picture, juce::String ("cards/") + c.file));

        // Outside the body the window shows through the scrim.
        for (const auto point : { juce::Point<int> (60, 100), juce::Point<int> (10, 10), juce::Point<int> (880, 540) })
            EXPECT_TRUE (channelsNear (picture.getPixelAt (point.x, point.y), scrimOver (underneath.getPixelAt (point.x, point.y)), 2))
                << point.toString();

        // Inside the body, left of the content, the card's gradient hides the window.
        const auto inside = picture.getPixelAt (body.getX() + 10, body.getCentreY());
        // 10 px in from the body's left edge, at its vertical centre, the fill is expected to be
        // within 4 per channel of 0xFF1E1912.
        EXPECT_TRUE (channelsNear (inside, juce::Colour (0xFF1E1912), 4)) << inside.toString();

        backdrop.setLookAndFeel (nullptr);
    }
}
