/*
 * Pins the theme's palette and fonts and the embedded binary resources to fixed values. The
 * palette table pairs each Theme::Colours entry, named through THEME_ENTRY, with the ARGB value it
 * must hold, and one test walks it. The font test compares typeface pointers to show that requests
 * of different heights share one typeface per face. The resource tests go through BinaryData's
 * name lookup, including names it must reject, and check the fonts' first bytes and the texture's
 * PNG header and pixels.
 */
#include "editor/Theme.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct ColourCase
{
    const char* name;
    juce::Colour colour;
    juce::uint32 expected;
};

// #name turns the member name into the failure label, and the same token selects the
// Theme::Colours member, so label and colour always match.
#define THEME_ENTRY(name, argb) ColourCase { #name, Theme::Colours::name, argb }

const ColourCase themePalette[] = {
    THEME_ENTRY (panelGradientTop, 0xFF332C24), THEME_ENTRY (panelGradientMid, 0xFF241F19),
    THEME_ENTRY (panelGradientBottom, 0xFF1C1813), THEME_ENTRY (panelEdge, 0xFF120F0B),
    THEME_ENTRY (panelTopHighlight, 0x38D6AA6E), THEME_ENTRY (brushedSheen, 0x08FFDCAA),
    THEME_ENTRY (brushedSheenDark, 0x08000000), THEME_ENTRY (bandCardTop, 0xFF211C15),
    THEME_ENTRY (bandCardBottom, 0xFF1B1610), THEME_ENTRY (bandCardShadow, 0x8C000000),
    THEME_ENTRY (bandCardInnerRing, 0x66000000), THEME_ENTRY (cardEdgeLight, 0x1AD6AA6E),
    THEME_ENTRY (engravedLight, 0x14D6AA6E), THEME_ENTRY (panelBottomShade, 0x99000000),
    THEME_ENTRY (lcdEdgeLight, 0x1FFFDCAA), THEME_ENTRY (screwLight, 0xFFA99A80),
    THEME_ENTRY (screwDark, 0xFF2A2620), THEME_ENTRY (screwSlot, 0xFF151109),
    THEME_ENTRY (screwTopHighlight, 0x4CFFFFFF), THEME_ENTRY (knobRimHighlight, 0x1FFFFFFF),
    THEME_ENTRY (lcdBgTop, 0xFF0F0C08), THEME_ENTRY (lcdBgBottom, 0xFF1E180F),
    THEME_ENTRY (lcdShadow, 0xE6000000), THEME_ENTRY (lcdAmber, 0xFFFFB347),
    THEME_ENTRY (lcdAmberGlow, 0xB2FF9628), THEME_ENTRY (accent, 0xFFE0A24F),
    THEME_ENTRY (ringAmber, 0xFFF0A83A), THEME_ENTRY (indicatorTop, 0xFFFFC873),
    THEME_ENTRY (indicatorBottom, 0xFFE08A1F), THEME_ENTRY (lcdUnit, 0xFFB06F24),
    THEME_ENTRY (valueText, 0xFFB78A4A), THEME_ENTRY (ink, 0xFFECE2D0),
    THEME_ENTRY (label, 0xFF8A7758), THEME_ENTRY (dim, 0xFF6A5C46),
    THEME_ENTRY (faint, 0xFF5C5040), THEME_ENTRY (btnOffTop, 0xFF332C23),
    THEME_ENTRY (btnOffBottom, 0xFF241F18), THEME_ENTRY (btnOffText, 0xFF8A7758),
    THEME_ENTRY (btnOffBorder, 0xFF15110C), THEME_ENTRY (btnOffTopHighlight, 0x14FFDCAA),
    THEME_ENTRY (btnOnAmberTop, 0xFF4A3A20), THEME_ENTRY (btnOnAmberBottom, 0xFF38290F),
    THEME_ENTRY (btnOnAmberText, 0xFFFFC873), THEME_ENTRY (btnOnAmberBorder, 0xFF5A4526),
    THEME_ENTRY (btnOnAmberGlow, 0x59F09628), THEME_ENTRY (btnOnRedTop, 0xFF4A2517),
    THEME_ENTRY (btnOnRedBottom, 0xFF381C10), THEME_ENTRY (btnOnRedText, 0xFFFF9A76),
    THEME_ENTRY (btnOnRedBorder, 0xFF5C3220), THEME_ENTRY (btnOnRedGlow, 0x66C84A2F),
    THEME_ENTRY (grMeterTrack, 0xFF0A0806), THEME_ENTRY (grMeterTop, 0xFF8A5A20),
    THEME_ENTRY (grMeterBottom, 0xFFF0A83A), THEME_ENTRY (envGrid, 0x0AFFC878),
    THEME_ENTRY (playhead, 0xD9FFD28C),
};
#undef THEME_ENTRY
} // namespace

TEST (ThemePalette, EveryEntryHoldsItsArgbValue)
{
    // Counts the table itself, so an entry dropped from or added to the table without changing
    // this number fails.
    EXPECT_EQ (std::size (themePalette), 55u);
    for (const auto& c : themePalette)
        EXPECT_EQ (c.colour.getARGB(), c.expected) << c.name;
}

TEST (ThemeFonts, RequestsShareTheHolderTypefaceAndDifferOnlyInHeight)
{
    // Created once: every font request hands back the holder's object.
    EXPECT_EQ (Theme::Fonts::barlowSemiCondensedSemiBold (20.0f).getTypefacePtr(), Theme::Fonts::barlowSemiCondensedSemiBoldTypeface());
    EXPECT_EQ (Theme::Fonts::spaceMonoBold (10.0f).getTypefacePtr(), Theme::Fonts::spaceMonoBoldTypeface());

    const auto ten = Theme::Fonts::spaceMonoRegular (10.0f);
    const auto thirteen = Theme::Fonts::spaceMonoRegular (13.0f);
    EXPECT_EQ (ten.getTypefacePtr(), thirteen.getTypefacePtr());
    // 13 over 10 gives 1.3, so heights scale linearly with the size requested.
    EXPECT_NEAR (thirteen.getHeight() / ten.getHeight(), 1.3f, 1.0e-4f);
    // The font's height times the typeface's height-to-points factor gives back the 10 requested,
    // so the size passed in is a point size.
    EXPECT_NEAR (ten.getHeight() * ten.getTypefacePtr()->getHeightToPointsFactor(), 10.0f, 1.0e-3f);
}

TEST (ProductResources, LookupByNameGivesEachResourceAndItsOriginalFileName)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
        const char* originalFile;
    };
    const Case cases[] = {
        { "BarlowSemiCondensedSemiBold_ttf", BinaryData::BarlowSemiCondensedSemiBold_ttf,
          BinaryData::BarlowSemiCondensedSemiBold_ttfSize, "BarlowSemiCondensed-SemiBold.ttf" },
        { "BarlowCondensedRegular_ttf", BinaryData::BarlowCondensedRegular_ttf,
          BinaryData::BarlowCondensedRegular_ttfSize, "BarlowCondensed-Regular.ttf" },
        { "SpaceMonoRegular_ttf", BinaryData::SpaceMonoRegular_ttf, BinaryData::SpaceMonoRegular_ttfSize, "SpaceMono-Regular.ttf" },
        { "SpaceMonoBold_ttf", BinaryData::SpaceMonoBold_ttf, BinaryData::SpaceMonoBold_ttfSize, "SpaceMono-Bold.ttf" },
        { "KnobFaceTexture_png", BinaryData::KnobFaceTexture_png, BinaryData::KnobFaceTexture_pngSize, "KnobFaceTexture.png" },
    };

    // Five resources, listed in the same order as the cases, because index i is checked against
    // cases[i].
    ASSERT_EQ (BinaryData::namedResourceListSize, 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], c.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], c.originalFile);

        int size = -1;
        // The lookup hands back the same pointer as the named array and writes its size.
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.data);
        EXPECT_EQ (size, c.size);
        // Over 1000 bytes rules out an empty or truncated resource.
        EXPECT_GT (size, 1000);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (c.name), c.originalFile);
    }

    // Rejected names: an original file name in place of a resource name, an empty string, null,
    // and a lower-case spelling, which makes the lookup case-sensitive.
    const char* unknown[] = { "KnobFaceTexture.png", "", nullptr, "spacemonobold_ttf" };
    for (auto* name : unknown)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        // A failed lookup sets size to 0, which overwrites the -1 it started with.
        EXPECT_EQ (size, 0);
        // The original-filename lookup is only tried with non-null names.
        if (name != nullptr)
        {
            EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}

TEST (ProductResources, FontsAreTrueTypeAndTheTextureIsOpaque512Square)
{
    const char* fonts[] = { BinaryData::BarlowSemiCondensedSemiBold_ttf, BinaryData::BarlowCondensedRegular_ttf,
                            BinaryData::SpaceMonoRegular_ttf, BinaryData::SpaceMonoBold_ttf };
    // Each of the four fonts must begin with the same four bytes.
    for (auto* font : fonts)
        EXPECT_EQ (std::memcmp (font, "\x00\x01\x00\x00", 4), 0);

    // Loads the font from memory; its family and style names come from inside the font data, not
    // from the resource name.
    auto unused = juce::Typeface::createSystemTypefaceFor (BinaryData::BarlowCondensedRegular_ttf,
                                                           (size_t) BinaryData::BarlowCondensedRegular_ttfSize);
    ASSERT_NE (unused, nullptr);
    EXPECT_EQ (unused->getName(), "Barlow Condensed");
    EXPECT_EQ (unused->getStyle(), "Regular");

    // The PNG header: 8-bit truecolour (type 2, so no alpha channel), not interlaced.
    const auto* png = reinterpret_cast<const unsigned char*> (BinaryData::KnobFaceTexture_png);
    // In the PNG header, offset 24 holds the bit depth, 25 the colour type and 28 the interlace
    // method.
    EXPECT_EQ (png[24], 8);
    EXPECT_EQ (png[25], 2);
    EXPECT_EQ (png[28], 0);

    const auto image = juce::ImageFileFormat::loadFrom (BinaryData::KnobFaceTexture_png,
                                                        (size_t) BinaryData::KnobFaceTexture_pngSize);
    ASSERT_TRUE (image.isValid());
    // The decoded image must be 512 by 512 with no alpha channel, which agrees with the header
    // bytes above.
    EXPECT_EQ (image.getWidth(), 512);
    EXPECT_EQ (image.getHeight(), 512);
    EXPECT_FALSE (image.hasAlphaChannel());
    // Dark brown ground in the corner, a lighter metal disc in the middle.
    const auto corner = image.getPixelAt (2, 2);
    // (300, 200) lies inside the central disc, away from the corner sampled at (2, 2).
    const auto centre = image.getPixelAt (300, 200);
    EXPECT_GT (corner.getRed(), corner.getBlue());
    EXPECT_LT (corner.getBrightness(), 0.15f);
    EXPECT_GT (centre.getBrightness(), corner.getBrightness());
}
