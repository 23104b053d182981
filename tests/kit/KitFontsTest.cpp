/*
 * Checks that each kit and product typeface carries its expected family and style. Requests for
 * one face share a single typeface object and differ only in height. The kit's typefaces are
 * separate objects from the product's, yet report the same face name. The kit's binary assets
 * match the product table byte for byte while living at different addresses.
 */
#include "kit/Fonts.h"
#include "editor/Theme.h"

#include <AshmereAssets.h>
#include <gtest/gtest.h>

TEST (KitFonts, KitAndProductTypefacesCarryTheirFamilyAndStyle)
{
    struct Case
    {
        const char* name;
        juce::Typeface::Ptr typeface;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        { "barlow", Ashmere::Fonts::barlowSemiCondensedSemiBoldTypeface(), "Barlow Semi Condensed", "SemiBold" },
        { "mono", Ashmere::Fonts::spaceMonoRegularTypeface(), "Space Mono", "Regular" },
        { "mono bold", Ashmere::Fonts::spaceMonoBoldTypeface(), "Space Mono", "Bold" },
        { "product barlow", Theme::Fonts::barlowSemiCondensedSemiBoldTypeface(), "Barlow Semi Condensed", "SemiBold" },
        { "product mono", Theme::Fonts::spaceMonoRegularTypeface(), "Space Mono", "Regular" },
        { "product mono bold", Theme::Fonts::spaceMonoBoldTypeface(), "Space Mono", "Bold" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A null typeface would stop the case here, before the name and style are read through it.
        ASSERT_NE (c.typeface, nullptr);
        EXPECT_EQ (c.typeface->getName(), c.family);
        EXPECT_EQ (c.typeface->getStyle(), c.style);
    }
}

TEST (KitFonts, RequestsShareOneTypefaceAndDifferOnlyInHeight)
{
    const auto small = Ashmere::Fonts::spaceMonoRegular (11.0f);
    const auto large = Ashmere::Fonts::spaceMonoRegular (13.0f);

    // The same pointer: both requests reuse one typeface rather than creating one each.
    EXPECT_EQ (small.getTypefacePtr(), large.getTypefacePtr());
    EXPECT_EQ (small.getTypefacePtr(), Ashmere::Fonts::spaceMonoRegularTypeface());
    EXPECT_EQ (small.getTypefaceName(), large.getTypefaceName());
    EXPECT_EQ (small.getTypefaceStyle(), large.getTypefaceStyle());
    EXPECT_FLOAT_EQ (small.getExtraKerningFactor(), large.getExtraKerningFactor());
    // Heights scale in proportion, 13 over 11, about 1.1818.
    EXPECT_NEAR (large.getHeight() / small.getHeight(), 13.0f / 11.0f, 1.0e-4f);
    // Point height is the em size: the height in pixels of ascent plus descent times the factor.
    EXPECT_NEAR (small.getHeight() * small.getTypefacePtr()->getHeightToPointsFactor(), 11.0f, 1.0e-3f);

    // Kerning may be changed on a copy without losing the embedded face.
    EXPECT_EQ (small.withExtraKerningFactor (0.14f).getTypefacePtr(), small.getTypefacePtr());
}

TEST (KitFonts, KitTypefacesAreNotTheProducts)
{
    // Pointer inequality: kit and product each load their own typeface, yet the last check shows
    // they report the same face name.
    EXPECT_NE (Ashmere::Fonts::barlowSemiCondensedSemiBoldTypeface(), Theme::Fonts::barlowSemiCondensedSemiBoldTypeface());
    EXPECT_NE (Ashmere::Fonts::spaceMonoRegularTypeface(), Theme::Fonts::spaceMonoRegularTypeface());
    EXPECT_NE (Ashmere::Fonts::spaceMonoBoldTypeface(), Theme::Fonts::spaceMonoBoldTypeface());
    EXPECT_EQ (Ashmere::Fonts::spaceMonoBold (10.0f).getTypefacePtr()->getName(),
               Theme::Fonts::spaceMonoBold (10.0f).getTypefacePtr()->getName());
}

TEST (KitAssets, HoldTheSameBytesAsTheProductTable)
{
    struct Case
    {
        const char* name;
        const char* kitData;
        int kitSize;
        const char* productData;
        int productSize;
    };
    const Case cases[] = {
        { "barlow", AshmereAssets::BarlowSemiCondensedSemiBold_ttf, AshmereAssets::BarlowSemiCondensedSemiBold_ttfSize,
          BinaryData::BarlowSemiCondensedSemiBold_ttf, BinaryData::BarlowSemiCondensedSemiBold_ttfSize },
        { "mono", AshmereAssets::SpaceMonoRegular_ttf, AshmereAssets::SpaceMonoRegular_ttfSize,
          BinaryData::SpaceMonoRegular_ttf, BinaryData::SpaceMonoRegular_ttfSize },
        { "mono bold", AshmereAssets::SpaceMonoBold_ttf, AshmereAssets::SpaceMonoBold_ttfSize,
          BinaryData::SpaceMonoBold_ttf, BinaryData::SpaceMonoBold_ttfSize },
        { "texture", AshmereAssets::KnobFaceTexture_png, AshmereAssets::KnobFaceTexture_pngSize,
          BinaryData::KnobFaceTexture_png, BinaryData::KnobFaceTexture_pngSize },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.kitSize, 0);
        // Equal sizes are checked first so the byte comparison below reads within both buffers.
        ASSERT_EQ (c.kitSize, c.productSize);
        // Different addresses: the kit embeds its own copy of each asset rather than pointing at
        // the product's table.
        EXPECT_NE (c.kitData, c.productData);
        EXPECT_EQ (std::memcmp (c.kitData, c.productData, (size_t) c.kitSize), 0);
    }
}
