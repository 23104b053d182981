/*
 * Builds each embedded typeface once, from the font data in AshmereAssets, and hands out
 * juce::Font objects sized by point height through JuceCompat. Every font the sizing helpers
 * return shares the one cached typeface pointer from its getter, so the font data is turned into a
 * typeface only once per process.
 */
#include "Fonts.h"

#include "JuceCompat.h"

#include <AshmereAssets.h>

namespace Ashmere::Fonts
{
// Function-local statics: created on first use, thread-safe, shared by every editor instance.
juce::Typeface::Ptr barlowSemiCondensedSemiBoldTypeface()
{
    static juce::Typeface::Ptr tf = juce::Typeface::createSystemTypefaceFor (
        AshmereAssets::BarlowSemiCondensedSemiBold_ttf, (size_t) AshmereAssets::BarlowSemiCondensedSemiBold_ttfSize);
    return tf;
}

juce::Typeface::Ptr spaceMonoRegularTypeface()
{
    static juce::Typeface::Ptr tf = juce::Typeface::createSystemTypefaceFor (
        AshmereAssets::SpaceMonoRegular_ttf, (size_t) AshmereAssets::SpaceMonoRegular_ttfSize);
    return tf;
}

juce::Typeface::Ptr spaceMonoBoldTypeface()
{
    static juce::Typeface::Ptr tf = juce::Typeface::createSystemTypefaceFor (
        AshmereAssets::SpaceMonoBold_ttf, (size_t) AshmereAssets::SpaceMonoBold_ttfSize);
    return tf;
}

// The point height goes unchanged to JuceCompat::fontWithPointHeight; only the typeface differs
// between the three helpers.
juce::Font barlowSemiCondensedSemiBold (float pointHeight)
{
    return JuceCompat::fontWithPointHeight (barlowSemiCondensedSemiBoldTypeface(), pointHeight);
}

juce::Font spaceMonoRegular (float pointHeight)
{
    return JuceCompat::fontWithPointHeight (spaceMonoRegularTypeface(), pointHeight);
}

juce::Font spaceMonoBold (float pointHeight)
{
    return JuceCompat::fontWithPointHeight (spaceMonoBoldTypeface(), pointHeight);
}
} // namespace Ashmere::Fonts
