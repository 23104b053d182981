/*
 * Lays out and paints the plug-in's top bar: a three-part brand name with the product name, a
 * preset box between previous and next triangle buttons, A/B compare buttons, and a bypass button
 * with an LED. resized places the right strip first, then centres the preset block in the room
 * left between the product text and the A button, and finally refits the preset name to the new
 * width. Preset and bypass changes can arrive off the message thread, so they go through postOnce,
 * which folds bursts into one async call guarded by the `self` pointer. A/B switching saves the
 * live state into one ABCompare slot and makes the other live.
 */
#include "kit/HeaderBar.h"

#include "kit/Colours.h"
#include "kit/DialogCards.h"
#include "kit/Fonts.h"
#include "kit/JuceCompat.h"

#include <algorithm>

namespace Ashmere
{
namespace
{
// Pixel layout: the brand starts 42 from the left, and the 190-wide right strip holds, from the
// right, a 16 margin, the 76 bypass slot, a 16 gap, B's 30 slot, an 8 gap and A's 30 slot, 176 in
// all.
constexpr int sideInset = 42;
constexpr int rightStripWidth = 190;
constexpr int rightMargin = 16;
constexpr int bypassSlotWidth = 76;
constexpr int bypassGap = 16;
constexpr int compareSlotWidth = 30;
constexpr int compareGap = 8;
constexpr int buttonOutset = 4;
constexpr int buttonTop = 5;
constexpr int productGap = 14;
// The preset block stays 60 past the product text and 22 left of the A button, and is 146 to 246
// wide, with a 22-wide triangle slot and a 6 gap at each end.
constexpr int presetLeftGap = 60;
constexpr int presetRightGap = 22;
constexpr int presetBlockMinimum = 146;
constexpr int presetBlockMaximum = 246;
constexpr int triangleSlotWidth = 22;
constexpr int triangleGap = 6;
constexpr int presetBoxHeight = 26;
constexpr int triangleButtonHeight = 34;
constexpr int labelInset = 4;
constexpr int ledSize = 8;
constexpr float presetBoxCorner = 5.0f;

// U+2026, the single-character ellipsis placed where a preset name is cut.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
const juce::String modifiedMarker = "*";

juce::Font brandFont() { return Fonts::barlowSemiCondensedSemiBold (26.0f); }
juce::Font productFont() { return Fonts::spaceMonoRegular (11.0f).withExtraKerningFactor (0.25f); }

float textWidth (const juce::Font& font, const juce::String& text)
{
    return JuceCompat::stringBounds (font, text).getWidth();
}

// A button's bounds are its layout slot widened by 4 on each side; the look draws the body inside.
juce::Rectangle<int> widenedSlot (juce::Rectangle<int> slot, int y, int height)
{
    // For example, a 30-wide slot at x 100 gives bounds at x 96, 38 wide.
    return { slot.getX() - buttonOutset, y, slot.getWidth() + 2 * buttonOutset, height };
}

bool containsPoint (juce::Rectangle<float> area, juce::Point<float> p)
{
    // Half-open test: a point exactly on the right or bottom edge counts as outside.
    return area.getX() <= p.x && p.x < area.getRight() && area.getY() <= p.y && p.y < area.getBottom();
}
} // namespace

//==============================================================================
HeaderBar::TriangleButton::TriangleButton (bool pointsRightToUse)
    : juce::Button ({}), pointsRight (pointsRightToUse)
{
}

HeaderBar::TriangleButton::~TriangleButton() = default;

void HeaderBar::TriangleButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // The look's usual button body is drawn first, so the triangle lies on top of it.
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), isHighlighted, isDown);

    // The triangle keeps 11 from the left and right and 10 from the top and bottom; a 30 by 34
    // button gives x 11 to 19, y 10 to 24 and the tip at y 17. Below 22 by 20 it collapses onto
    // the inset instead of turning inside out.
    const auto left = 11.0f;
    const auto right = 11.0f + (float) std::max (getWidth() - 22, 0);
    const auto top = 10.0f;
    const auto bottom = 10.0f + (float) std::max (getHeight() - 20, 0);
    const auto middle = 10.0f + (float) std::max (getHeight() - 20, 0) / 2.0f;

    juce::Path triangle;
    // Pointing right puts the tip on the right edge with the flat side on the left, otherwise the
    // reverse.
    if (pointsRight)
        triangle.addTriangle (left, top, left, bottom, right, middle);
    else
        triangle.addTriangle (right, top, right, bottom, left, middle);

    g.setColour (Colours::btnOffText);
    g.fillPath (triangle);
}

//==============================================================================
HeaderBar::HeaderBar (juce::AudioProcessorValueTreeState& state, PresetStore& store, ABCompare& ab,
                      juce::String product, juce::String bypassId,
                      juce::String lead, juce::String middle, juce::String tail)
    : apvts (state),
      presetStore (store),
      abCompare (ab),
      productName (std::move (product)),
      bypassParamId (std::move (bypassId)),
      brandLead (std::move (lead)),
      brandMiddle (std::move (middle)),
      brandTail (std::move (tail)),
      aButton ("A"),
      bButton ("B"),
      bypassButton ("BYPASS")
{
    presetLabel.setJustificationType (juce::Justification::centred);
    presetLabel.setColour (juce::Label::textColourId, Colours::lcdAmber);
    presetLabel.setFont (presetNameFont());
    // A scale of 1 forbids squashing the text, so presetNameText must shorten the name itself.
    presetLabel.setMinimumHorizontalScale (1.0f);
    // The name is fitted to the label's full width; JUCE's default border would shrink the text
    // area and let JUCE cut the text itself, "*" included.
    presetLabel.setBorderSize (juce::BorderSize<int> (0));
    // Clicks pass through to the header, whose mouseDown opens the preset menu when the box is
    // hit.
    presetLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (presetLabel);

    // Replaces any earlier onChange handler; the destructor clears it, so the store cannot call
    // into a destroyed header.
    presetStore.onChange = [this] { presetChanged(); };

    prevButton = std::make_unique<TriangleButton> (false);
    nextButton = std::make_unique<TriangleButton> (true);
    addAndMakeVisible (*prevButton);
    addAndMakeVisible (*nextButton);
    addAndMakeVisible (aButton);
    addAndMakeVisible (bButton);
    addAndMakeVisible (bypassButton);

    prevButton->onClick = [this] { loadNeighbour (-1); };
    nextButton->onClick = [this] { loadNeighbour (+1); };
    aButton.onClick = [this] { showSideA(); };
    bButton.onClick = [this] { showSideB(); };

    // A and B behave as a pair set only by updateCompareToggles; a click runs showSideA or
    // showSideB and never flips them directly.
    aButton.setClickingTogglesState (false);
    bButton.setClickingTogglesState (false);
    bypassButton.setClickingTogglesState (true);

    bypassButton.getProperties().set ("accent", "red");
    bypassAttachment = std::make_unique<HeldValueButtonAttachment> (apvts, bypassParamId, bypassButton);

    // The label and the A/B toggles are filled before the first layout, so they are correct as
    // soon as the bar shows.
    refreshPresetName();
    updateCompareToggles();

    // Registered last, so a bypass change can only post its repaint once the header is fully
    // built.
    apvts.addParameterListener (bypassParamId, this);
}

HeaderBar::~HeaderBar()
{
    // Both callbacks are detached here, so neither the store nor the parameter reaches this header
    // once it is gone.
    presetStore.onChange = nullptr;
    apvts.removeParameterListener (bypassParamId, this);
}

//==============================================================================
void HeaderBar::presetChanged()
{
    // On the message thread the label updates at once; from any other thread the refresh is
    // posted, and further changes before it runs fold into that one call.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshPresetName();
    else
        postOnce (&HeaderBar::nameRefreshPosted, [] (HeaderBar& header) { header.refreshPresetName(); });
}

void HeaderBar::parameterChanged (const juce::String&, float)
{
    // Host automation can flip bypass on the audio thread: at most one repaint waits at a time.
    postOnce (&HeaderBar::repaintPosted, [] (HeaderBar& header) { header.repaint(); });
}

void HeaderBar::postOnce (std::atomic<bool> HeaderBar::* posted, void (*work) (HeaderBar&))
{
    // exchange returns the previous flag, so a call already queued makes this one a no-op. The
    // flag is cleared on the message thread just before the work runs, so a change that arrives
    // during the work posts again.
    if ((this->*posted).exchange (true))
        return;

    juce::MessageManager::callAsync ([safe = self, posted, work]
    {
        // If the header was deleted before the call ran, getComponent returns null and the work is
        // skipped.
        if (auto* header = safe.getComponent())
        {
            (header->*posted) = false;
            work (*header);
        }
    });
}

bool HeaderBar::isBypassed() const
{
    if (auto* parameter = apvts.getParameter (bypassParamId))
        return parameter->convertFrom0to1 (parameter->getValue()) > 0.5f;
    return false;
}

//==============================================================================
void HeaderBar::loadNeighbour (int step)
{
    // Steps through flatList with wrap-around: with 5 presets, index 4 plus 1 gives 0, and index 0
    // minus 1 gives (0 + 5 - 1) % 5 = 4. Adding n keeps the left operand non-negative when step is
    // -1.
    const auto n = (int) presetStore.flatList.size();
    if (n > 0)
    {
        const auto index = (presetStore.currentIndex + n + step) % n;
        presetStore.loadPreset (presetStore.flatList[(size_t) index]->id);
    }
    // The name is refreshed even when the list is empty and nothing loads.
    refreshPresetName();
}

void HeaderBar::showSideA()
{
    // Switches only while B is showing: the live state is kept as B and A's saved state is made
    // live. A click on A while A already shows just resyncs the toggles.
    if (abCompare.showingB)
    {
        abCompare.slotB = apvts.copyState();
        abCompare.makeLive (abCompare.slotA);
        abCompare.showingB = false;
    }
    updateCompareToggles();
}

void HeaderBar::showSideB()
{
    if (! abCompare.showingB)
    {
        // The live state is saved as A; on the first switch B starts as a copy of A, so both sides
        // begin equal.
        abCompare.slotA = apvts.copyState();
        if (! abCompare.bInitialised)
        {
            // A deep copy: editing B must never reach A's saved tree.
            abCompare.slotB = abCompare.slotA.createCopy();
            abCompare.bInitialised = true;
        }
        abCompare.makeLive (abCompare.slotB);
        abCompare.showingB = true;
    }
    updateCompareToggles();
}

void HeaderBar::updateCompareToggles()
{
    // The two toggles are always exact complements of showingB.
    aButton.setToggleState (! abCompare.showingB, juce::dontSendNotification);
    bButton.setToggleState (abCompare.showingB, juce::dontSendNotification);
}

//==============================================================================
juce::Font HeaderBar::presetNameFont()
{
    // The label and presetNameText share this font, so the measured width matches what the label
    // draws.
    return Fonts::spaceMonoBold (10.0f).withExtraKerningFactor (0.14f);
}

juce::String HeaderBar::presetNameText (const juce::String& name, bool modified, float available)
{
    // The marker is never cut: only the name is shortened, and the ellipsis goes before the
    // marker. A width of zero or less returns the full text unchanged.
    const auto marker = modified ? modifiedMarker : juce::String();
    auto shown = name.toUpperCase();
    const auto font = presetNameFont();

    if (available <= 0.0f || textWidth (font, shown + marker) <= available)
        return shown + marker;

    // Drops one character per turn until name, ellipsis and marker fit, so "WARM PAD*" in a narrow
    // box can become "WARM P…*". If even an empty name does not fit, the ellipsis and marker alone
    // are returned and may overflow the box.
    for (;;)
    {
        const auto candidate = shown + ellipsis + marker;
        if (textWidth (font, candidate) <= available || shown.isEmpty())
            return candidate;
        shown = shown.dropLastCharacters (1);
    }
}

void HeaderBar::refreshPresetName()
{
    // Falls back to defaultPresetName when currentId matches no entry in flatList.
    juce::String name (defaultPresetName);
    for (const auto* node : presetStore.flatList)
    {
        if (node->id == presetStore.currentId)
        {
            name = node->name;
            break;
        }
    }

    // The fitting width is the box less 4 on each side, the same width resized gives the label.
    presetLabel.setText (presetNameText (name, presetStore.modified, presetArea.getWidth() - 2.0f * labelInset),
                         juce::dontSendNotification);
}

//==============================================================================
void HeaderBar::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    const auto brand = brandFont();
    const auto brandWidth = textWidth (brand, brandLead) + textWidth (brand, brandMiddle) + textWidth (brand, brandTail);
    // brandArea spans all three brand parts at full bar height; mouseMove and mouseDown hit-test
    // against it.
    brandArea = { (float) sideInset, 0.0f, brandWidth, (float) height };

    // Slots are cut from the right: at width 1000 the inner area runs 42 to 958, the strip 768 to
    // 958, bypass 866 to 942, B 820 to 850 and A 782 to 812.
    juce::Rectangle<int> inner (sideInset, 0, std::max (0, width - 2 * sideInset), height);
    auto strip = inner.removeFromRight (std::min (rightStripWidth, inner.getWidth()));
    strip.removeFromRight (rightMargin);
    const auto bypassSlot = strip.removeFromRight (bypassSlotWidth);
    strip.removeFromRight (bypassGap);
    const auto bSlot = strip.removeFromRight (compareSlotWidth);
    strip.removeFromRight (compareGap);
    const auto aSlot = strip.removeFromRight (compareSlotWidth);

    // Buttons start at y 5 and are 10 shorter than the bar, never under 8.
    const auto buttonHeight = std::max (height - 10, 8);
    aButton.setBounds (widenedSlot (aSlot, buttonTop, buttonHeight));
    bButton.setBounds (widenedSlot (bSlot, buttonTop, buttonHeight));
    bypassButton.setBounds (widenedSlot (bypassSlot, buttonTop, buttonHeight));

    // leftLimit keeps the block 60 past the end of the product name; rightLimit keeps it 22 left
    // of the A button's widened bounds.
    const auto textRight = (int) (brandWidth + (float) productGap + textWidth (productFont(), productName));
    const auto leftLimit = textRight + presetLeftGap;
    const auto rightLimit = aButton.getX() - presetRightGap;

    const auto centre0 = width / 2;
    // room is the half-width the block could have centred on the bar. If it holds at least half
    // the 146 minimum, the block is centred on the bar, up to 246 wide; otherwise it is centred
    // between the limits and still at least 146 wide, even if that overruns them. With leftLimit
    // 300, rightLimit 756 and width 1000: room is min(200, 256) = 200, width min(400, 246) = 246,
    // so blockX is 377.
    const auto room = std::min (centre0 - leftLimit, rightLimit - centre0);
    int blockWidth = 0;
    int centre = 0;
    if (room >= presetBlockMinimum / 2)
    {
        blockWidth = std::min (2 * room, presetBlockMaximum);
        centre = centre0;
    }
    else
    {
        const auto available = rightLimit - leftLimit;
        blockWidth = available < presetBlockMinimum ? presetBlockMinimum : std::min (available, presetBlockMaximum);
        centre = (leftLimit + rightLimit) / 2;
    }
    const auto blockX = centre - blockWidth / 2;

    // The box fills the block between the two triangle slots and their gaps: a 246 block gives a
    // 190 box.
    const auto boxOffset = triangleSlotWidth + triangleGap;
    const auto boxWidth = blockWidth - 2 * boxOffset;
    const auto boxY = height / 2 - presetBoxHeight / 2;
    const auto triangleY = height / 2 - triangleButtonHeight / 2;
    // The triangle buttons are 34 high and centred on the bar, taller than the 26 box; widenedSlot
    // ignores the slot's y and height, so 0 is passed for both.
    prevButton->setBounds (widenedSlot ({ blockX, 0, triangleSlotWidth, 0 }, triangleY, triangleButtonHeight));
    nextButton->setBounds (widenedSlot ({ blockX + blockWidth - triangleSlotWidth, 0, triangleSlotWidth, 0 },
                                        triangleY, triangleButtonHeight));

    presetArea = { (float) (blockX + boxOffset), (float) boxY, (float) boxWidth, (float) presetBoxHeight };
    // The label sits 4 inside the box on each side and is never given a negative width.
    presetLabel.setBounds (blockX + boxOffset + labelInset, boxY, std::max (boxWidth - 2 * labelInset, 0), presetBoxHeight);

    // Refitted here because the available width has just changed.
    refreshPresetName();
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (Colours::panelEdge);
    // Two 1-pixel lines, dark above light, make an engraved edge along the bottom.
    g.drawLine (0.0f, h - 2.0f, w, h - 2.0f, 1.0f);
    g.setColour (Colours::engravedLight);
    g.drawLine (0.0f, h - 1.0f, w, h - 1.0f, 1.0f);

    const auto brand = brandFont();
    const auto leadWidth = textWidth (brand, brandLead);
    const auto middleWidth = textWidth (brand, brandMiddle);
    const auto tailWidth = textWidth (brand, brandTail);
    // Brand and product text share one baseline 8 below the vertical centre; each part starts
    // where the measured width of the previous one ends, as in resized.
    const auto baseline = (int) (h * 0.5f + 8.0f);
    const auto x0 = (float) sideInset;

    g.setFont (brand);
    g.setColour (Colours::ink);
    g.drawSingleLineText (brandLead, sideInset, baseline);
    g.drawSingleLineText (brandMiddle, (int) (x0 + leadWidth), baseline);
    g.setColour (Colours::accent);
    g.drawSingleLineText (brandTail, (int) (x0 + leadWidth + middleWidth), baseline);

    g.setFont (productFont());
    g.setColour (Colours::dim);
    g.drawSingleLineText (productName, (int) (x0 + leadWidth + middleWidth + tailWidth + (float) productGap), baseline);

    // The box background is painted by the header beneath the label, which draws only the text.
    g.setGradientFill (juce::ColourGradient::vertical (Colours::lcdBgTop, presetArea.getY(),
                                                       Colours::lcdBgBottom, presetArea.getBottom()));
    g.fillRoundedRectangle (presetArea, presetBoxCorner);
    g.setColour (Colours::lcdShadow.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (presetArea.reduced (0.5f), presetBoxCorner, 1.5f);
    g.setColour (Colours::lcdEdgeLight);
    const auto edgeY = presetArea.getBottom() + 0.5f;
    g.drawLine (presetArea.getX() + 5.0f, edgeY, presetArea.getRight() - 5.0f, edgeY, 1.0f);

    const auto bypass = bypassButton.getBounds();
    // The LED sits 2 right of the bypass button's widened bounds, centred on it vertically.
    const juce::Rectangle<float> led ((float) (bypass.getRight() + 2), (float) (bypass.getY() + bypass.getHeight() / 2 - ledSize / 2),
                                      (float) ledSize, (float) ledSize);
    // Bypassed shows a dim dot; active shows an amber dot over two glows, 10 and 5 wide.
    if (isBypassed())
    {
        g.setColour (Colours::faint);
        g.fillEllipse (led);
    }
    else
    {
        juce::Path circle;
        circle.addEllipse (led);
        juce::DropShadow (Colours::lcdAmberGlow, 10, {}).drawForPath (g, circle);
        juce::DropShadow (Colours::lcdAmberGlow, 5, {}).drawForPath (g, circle);
        g.setColour (Colours::lcdAmber);
        g.fillPath (circle);
    }
}

//==============================================================================
void HeaderBar::mouseMove (const juce::MouseEvent& e)
{
    // The pointer becomes a hand over the brand only when a brand callback is set.
    const auto overBrand = onBrandClicked != nullptr && containsPoint (brandArea, e.position);
    setMouseCursor (overBrand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void HeaderBar::mouseDown (const juce::MouseEvent& e)
{
    // Brand clicks come first; clicks outside both the brand and the preset box are ignored.
    if (onBrandClicked != nullptr && containsPoint (brandArea, e.position))
    {
        onBrandClicked();
        return;
    }

    if (! containsPoint (presetArea, e.position))
        return;

    // A second click on the box closes the open menu instead of opening another.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    else
        showPresetMenu();
}

//==============================================================================
void HeaderBar::showMessageDialog (const juce::String& title, const juce::String& message)
{
    DialogCards::showMessage (dialogOwner, *this, title, message);
}

void HeaderBar::showConfirmDialog (const juce::String& title, const juce::String& message,
                                   const juce::String& confirmText, std::function<void()> onConfirm)
{
    DialogCards::showConfirm (dialogOwner, *this, title, message, confirmText, std::move (onConfirm));
}
} // namespace Ashmere
