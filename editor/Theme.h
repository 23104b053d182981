/*
 * Holds fixed colours and three embedded fonts for the editor. Colours are constants with the
 * alpha in the top byte of each 0xAARRGGBB value. Each typeface is built from the font data
 * compiled into BinaryData the first time its function is called, and is kept alive by a
 * function-local static. The sized-font helpers turn that shared typeface into a font of a given
 * point height through the kit's compatibility call.
 */
#pragma once

#include "kit/JuceCompat.h"

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

// The product's palette and fonts. Separate from the kit's on purpose: the kit never reads these,
// and the two palettes differ in a few entries (envGrid, the meter names).
namespace Theme
{
// Inline variables: one instance each for the whole program.
namespace Colours
{
    // Top, middle and bottom stops of the panel's vertical gradient; changing one alone changes
    // the blend between the others.
    inline const juce::Colour panelGradientTop    { 0xFF332C24u };
    inline const juce::Colour panelGradientMid    { 0xFF241F19u };
    inline const juce::Colour panelGradientBottom { 0xFF1C1813u };
    inline const juce::Colour panelEdge           { 0xFF120F0Bu };
    // Entries with an alpha byte below FF are partly transparent, so the colour they show depends
    // on what is painted under them.
    inline const juce::Colour panelTopHighlight   { 0x38D6AA6Eu };
    inline const juce::Colour brushedSheen        { 0x08FFDCAAu };
    inline const juce::Colour brushedSheenDark    { 0x08000000u };
    inline const juce::Colour bandCardTop         { 0xFF211C15u };
    inline const juce::Colour bandCardBottom      { 0xFF1B1610u };
    inline const juce::Colour bandCardShadow      { 0x8C000000u };
    inline const juce::Colour bandCardInnerRing   { 0x66000000u };
    inline const juce::Colour cardEdgeLight       { 0x1AD6AA6Eu };
    inline const juce::Colour engravedLight       { 0x14D6AA6Eu };
    inline const juce::Colour panelBottomShade    { 0x99000000u };
    inline const juce::Colour lcdEdgeLight        { 0x1FFFDCAAu };
    inline const juce::Colour screwLight          { 0xFFA99A80u };
    inline const juce::Colour screwDark           { 0xFF2A2620u };
    inline const juce::Colour screwSlot           { 0xFF151109u };
    inline const juce::Colour screwTopHighlight   { 0x4CFFFFFFu };
    inline const juce::Colour knobRimHighlight    { 0x1FFFFFFFu };
    inline const juce::Colour lcdBgTop            { 0xFF0F0C08u };
    inline const juce::Colour lcdBgBottom         { 0xFF1E180Fu };
    inline const juce::Colour lcdShadow           { 0xE6000000u };
    inline const juce::Colour lcdAmber            { 0xFFFFB347u };
    inline const juce::Colour lcdAmberGlow        { 0xB2FF9628u };
    inline const juce::Colour accent              { 0xFFE0A24Fu };
    inline const juce::Colour ringAmber           { 0xFFF0A83Au };
    inline const juce::Colour indicatorTop        { 0xFFFFC873u };
    inline const juce::Colour indicatorBottom     { 0xFFE08A1Fu };
    inline const juce::Colour lcdUnit             { 0xFFB06F24u };
    inline const juce::Colour valueText           { 0xFFB78A4Au };
    inline const juce::Colour ink                 { 0xFFECE2D0u };
    inline const juce::Colour label               { 0xFF8A7758u };
    inline const juce::Colour dim                 { 0xFF6A5C46u };
    inline const juce::Colour faint               { 0xFF5C5040u };
    inline const juce::Colour btnOffTop           { 0xFF332C23u };
    inline const juce::Colour btnOffBottom        { 0xFF241F18u };
    // Same value as label but a separate constant, so editing one leaves the other unchanged.
    // ShapeSelector strokes the icon of every unlit button with it.
    inline const juce::Colour btnOffText          { 0xFF8A7758u };
    inline const juce::Colour btnOffBorder        { 0xFF15110Cu };
    inline const juce::Colour btnOffTopHighlight  { 0x14FFDCAAu };
    inline const juce::Colour btnOnAmberTop       { 0xFF4A3A20u };
    inline const juce::Colour btnOnAmberBottom    { 0xFF38290Fu };
    // Same value as indicatorTop but independent of it. ShapeSelector strokes the lit icon with
    // it, whatever the panel's dimming.
    inline const juce::Colour btnOnAmberText      { 0xFFFFC873u };
    inline const juce::Colour btnOnAmberBorder    { 0xFF5A4526u };
    inline const juce::Colour btnOnAmberGlow      { 0x59F09628u };
    // The red on-state mirrors the amber one, field for field (top, bottom, text, border, glow),
    // so a button can switch between them by choosing the set.
    inline const juce::Colour btnOnRedTop         { 0xFF4A2517u };
    inline const juce::Colour btnOnRedBottom      { 0xFF381C10u };
    inline const juce::Colour btnOnRedText        { 0xFFFF9A76u };
    inline const juce::Colour btnOnRedBorder      { 0xFF5C3220u };
    inline const juce::Colour btnOnRedGlow        { 0x66C84A2Fu };
    inline const juce::Colour grMeterTrack        { 0xFF0A0806u };
    inline const juce::Colour grMeterTop          { 0xFF8A5A20u };
    // Same value as ringAmber; the meter's bottom stop and the knob ring stay matched only while
    // both are edited together.
    inline const juce::Colour grMeterBottom       { 0xFFF0A83Au };
    inline const juce::Colour envGrid             { 0x0AFFC878u };
    inline const juce::Colour playhead            { 0xD9FFD28Cu };
} // namespace Colours

// Typefaces are made once per process (function-local statics) from the product's own copies of
// the font files; heights are point heights.
namespace Fonts
{
    inline juce::Typeface::Ptr barlowSemiCondensedSemiBoldTypeface()
    {
        // A function-local static is initialised once even if first called from several threads,
        // and the reference-counted pointer keeps the typeface alive until the program exits.
        static juce::Typeface::Ptr tf = juce::Typeface::createSystemTypefaceFor (
            BinaryData::BarlowSemiCondensedSemiBold_ttf, (size_t) BinaryData::BarlowSemiCondensedSemiBold_ttfSize);
        return tf;
    }

    inline juce::Typeface::Ptr spaceMonoRegularTypeface()
    {
        static juce::Typeface::Ptr tf = juce::Typeface::createSystemTypefaceFor (
            BinaryData::SpaceMonoRegular_ttf, (size_t) BinaryData::SpaceMonoRegular_ttfSize);
        return tf;
    }

    inline juce::Typeface::Ptr spaceMonoBoldTypeface()
    {
        static juce::Typeface::Ptr tf = juce::Typeface::createSystemTypefaceFor (
            BinaryData::SpaceMonoBold_ttf, (size_t) BinaryData::SpaceMonoBold_ttfSize);
        return tf;
    }

    // Builds a new Font on every call; only the typeface underneath is shared, so callers can keep
    // or change the returned font freely.
    inline juce::Font barlowSemiCondensedSemiBold (float pointHeight)
    {
        return Ashmere::JuceCompat::fontWithPointHeight (barlowSemiCondensedSemiBoldTypeface(), pointHeight);
    }

    inline juce::Font spaceMonoRegular (float pointHeight)
    {
        return Ashmere::JuceCompat::fontWithPointHeight (spaceMonoRegularTypeface(), pointHeight);
    }

    inline juce::Font spaceMonoBold (float pointHeight)
    {
        return Ashmere::JuceCompat::fontWithPointHeight (spaceMonoBoldTypeface(), pointHeight);
    }
} // namespace Fonts
} // namespace Theme
