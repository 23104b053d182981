/*
 * Pins the kit's colour palette. A macro-built table pairs each kit colour with its name and the
 * ARGB word it must hold. The first test checks every row and the table size. The second compares
 * selected kit colours with the editor's Theme palette and records which ones are meant to differ.
 */
#include "kit/Colours.h"
#include "editor/Theme.h"

#include <gtest/gtest.h>

namespace
{
// One table row: the name printed when a check fails, the kit colour read from its namespace, and
// the 32-bit ARGB word it must equal.
struct ColourCase
{
    const char* name;
    juce::Colour kit;
    juce::uint32 expected;
};

// Stringising the argument makes the failure label and the colour looked up always the same member
// name, so a row cannot name one colour and read another.
#define KIT_ENTRY(name, argb) ColourCase { #name, Ashmere::Colours::name, argb }

// Every kit entry with its ARGB value, in declaration order.
const ColourCase kitPalette[] = {
    KIT_ENTRY (panelGradientTop, 0xFF332C24), KIT_ENTRY (panelGradientMid, 0xFF241F19),
    KIT_ENTRY (panelGradientBottom, 0xFF1C1813), KIT_ENTRY (panelEdge, 0xFF120F0B),
    KIT_ENTRY (panelTopHighlight, 0x38D6AA6E), KIT_ENTRY (brushedSheen, 0x08FFDCAA),
    KIT_ENTRY (brushedSheenDark, 0x08000000), KIT_ENTRY (bandCardTop, 0xFF211C15),
    KIT_ENTRY (bandCardBottom, 0xFF1B1610), KIT_ENTRY (bandCardShadow, 0x8C000000),
    KIT_ENTRY (bandCardInnerRing, 0x66000000), KIT_ENTRY (cardEdgeLight, 0x1AD6AA6E),
    KIT_ENTRY (engravedLight, 0x14D6AA6E), KIT_ENTRY (panelBottomShade, 0x99000000),
    KIT_ENTRY (lcdEdgeLight, 0x1FFFDCAA), KIT_ENTRY (screwLight, 0xFFA99A80),
    KIT_ENTRY (screwDark, 0xFF2A2620), KIT_ENTRY (screwSlot, 0xFF151109),
    KIT_ENTRY (screwTopHighlight, 0x4CFFFFFF), KIT_ENTRY (knobBodyTop, 0xFF3A342C),
    KIT_ENTRY (knobBodyBottom, 0xFF100D0A), KIT_ENTRY (knobRimHighlight, 0x1FFFFFFF),
    KIT_ENTRY (lcdBgTop, 0xFF0F0C08), KIT_ENTRY (lcdBgBottom, 0xFF1E180F),
    KIT_ENTRY (lcdShadow, 0xE6000000), KIT_ENTRY (lcdAmber, 0xFFFFB347),
    KIT_ENTRY (lcdAmberGlow, 0xB2FF9628), KIT_ENTRY (accent, 0xFFE0A24F),
    KIT_ENTRY (ringAmber, 0xFFF0A83A), KIT_ENTRY (indicatorTop, 0xFFFFC873),
    KIT_ENTRY (indicatorBottom, 0xFFE08A1F), KIT_ENTRY (lcdUnit, 0xFFB06F24),
    KIT_ENTRY (valueText, 0xFFB78A4A), KIT_ENTRY (ink, 0xFFECE2D0),
    KIT_ENTRY (label, 0xFF8A7758), KIT_ENTRY (dim, 0xFF6A5C46),
    KIT_ENTRY (faint, 0xFF5C5040), KIT_ENTRY (btnOffTop, 0xFF332C23),
    KIT_ENTRY (btnOffBottom, 0xFF241F18), KIT_ENTRY (btnOffText, 0xFF8A7758),
    KIT_ENTRY (btnOffBorder, 0xFF15110C), KIT_ENTRY (btnOffTopHighlight, 0x14FFDCAA),
    KIT_ENTRY (btnOnAmberTop, 0xFF4A3A20), KIT_ENTRY (btnOnAmberBottom, 0xFF38290F),
    KIT_ENTRY (btnOnAmberText, 0xFFFFC873), KIT_ENTRY (btnOnAmberBorder, 0xFF5A4526),
    KIT_ENTRY (btnOnAmberGlow, 0x59F09628), KIT_ENTRY (btnOnRedTop, 0xFF4A2517),
    KIT_ENTRY (btnOnRedBottom, 0xFF381C10), KIT_ENTRY (btnOnRedText, 0xFFFF9A76),
    KIT_ENTRY (btnOnRedBorder, 0xFF5C3220), KIT_ENTRY (btnOnRedGlow, 0x66C84A2F),
    KIT_ENTRY (envGrid, 0x0DFFC878), KIT_ENTRY (meterTrack, 0xFF0A0806),
    KIT_ENTRY (meterTop, 0xFF8A5A20), KIT_ENTRY (meterBottom, 0xFFF0A83A),
    KIT_ENTRY (playhead, 0xD9FFD28C),
};
#undef KIT_ENTRY
} // namespace

TEST (KitPalette, EveryEntryHoldsItsArgbValue)
{
    // Ties the table to 57 rows, so a dropped or duplicated row fails here even though the loop
    // below would still pass.
    EXPECT_EQ (std::size (kitPalette), 57u);
    // getARGB compares all four channels at once, so a change in alpha alone also fails; the row's
    // name labels the failure.
    for (const auto& c : kitPalette)
        EXPECT_EQ (c.kit.getARGB(), c.expected) << c.name;

    // The scrim colour sits outside the Colours namespace, so it is not in the table and is
    // checked on its own.
    EXPECT_EQ (Ashmere::scrimColour.getARGB(), 0xA8000000u);
}

TEST (KitPalette, AgreesWithTheProductPaletteExceptTheNamedEntries)
{
    // equal states whether the kit colour must match the Theme colour (true) or must differ from
    // it (false).
    struct Case
    {
        const char* name;
        juce::Colour kit;
        juce::Colour product;
        bool equal;
    };
    const Case cases[] = {
        { "envGrid", Ashmere::Colours::envGrid, Theme::Colours::envGrid, false },
        { "meterTrack", Ashmere::Colours::meterTrack, Theme::Colours::grMeterTrack, true },
        { "meterTop", Ashmere::Colours::meterTop, Theme::Colours::grMeterTop, true },
        { "meterBottom", Ashmere::Colours::meterBottom, Theme::Colours::grMeterBottom, true },
        { "panelGradientTop", Ashmere::Colours::panelGradientTop, Theme::Colours::panelGradientTop, true },
        { "knobRimHighlight", Ashmere::Colours::knobRimHighlight, Theme::Colours::knobRimHighlight, true },
        { "lcdShadow", Ashmere::Colours::lcdShadow, Theme::Colours::lcdShadow, true },
        { "accent", Ashmere::Colours::accent, Theme::Colours::accent, true },
        { "btnOnRedGlow", Ashmere::Colours::btnOnRedGlow, Theme::Colours::btnOnRedGlow, true },
        { "playhead", Ashmere::Colours::playhead, Theme::Colours::playhead, true },
    };
    // A false row fails if the two colours become equal, so any agreement or divergence between
    // the palettes is deliberate.
    for (const auto& c : cases)
        EXPECT_EQ (c.kit == c.product, c.equal) << c.name;

    // Pins Theme's own envGrid value, so the expected difference is this one value and not an
    // arbitrary drift.
    EXPECT_EQ (Theme::Colours::envGrid.getARGB(), 0x0AFFC878u);
    // Separate objects even where the values agree.
    EXPECT_NE (&Ashmere::Colours::ink, &Theme::Colours::ink);
}
