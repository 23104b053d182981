#pragma once

#include <juce_graphics/juce_graphics.h>

// The kit's typefaces, made once per process from the kit's own embedded font files.
namespace Ashmere::Fonts
{
juce::Typeface::Ptr barlowSemiCondensedSemiBoldTypeface();
juce::Typeface::Ptr spaceMonoRegularTypeface();
juce::Typeface::Ptr spaceMonoBoldTypeface();

// Heights are point heights (the em size), not ascent plus descent.
juce::Font barlowSemiCondensedSemiBold (float pointHeight);
juce::Font spaceMonoRegular (float pointHeight);
juce::Font spaceMonoBold (float pointHeight);
} // namespace Ashmere::Fonts
