/*
 * Builds the plugin window: a header with preset and A/B controls, then three band panels split by
 * two crossover seams, then a footer. It all sits over a painted panel with a brushed texture and
 * corner screws. The constructor connects the preset store and A/B compare to the processor
 * through hooks, listens to the bypass and both link parameters, and wraps the store's change
 * callback so link state is refreshed after a preset changes. Parameter callbacks only post a
 * refresh, and the posted callbacks run the dimming and link updates. The destructor restores the
 * store's callback, removes the listeners and clears the look-and-feel.
 */
#include "editor/PluginEditor.h"

#include "editor/FactoryPresets.h"
#include "editor/Theme.h"
#include "engine/ParamMigration.h"
#include "engine/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
// The window cannot be resized, and the brushed texture is rendered once at exactly these
// dimensions.
constexpr int windowWidth = 900;
constexpr int windowHeight = 560;
constexpr int headerHeight = 48;
constexpr int footerHeight = 72;
constexpr int seamWidth = 56;
// Alpha applied to the whole band area while global bypass is on.
constexpr float bypassedAlpha = 0.45f;

// Tag of the state child that holds link snapshots. Preset children are matched against it without
// regard to case.
const juce::Identifier linkSnapshotsType { "linkSnapshots" };

// A missing parameter counts as off. Values above 0.5 count as on, so a 0/1 boolean maps directly.
bool isOn (juce::AudioProcessorValueTreeState& apvts, const char* parameterId)
{
    if (auto* raw = apvts.getRawParameterValue (parameterId))
        return raw->load() > 0.5f;
    return false;
}

// A snapshot value as a preset file carries it: text of a plain number. Anything else (empty,
// trailing words, binary, "nan", "inf") is no value.
std::optional<double> snapshotNumber (const juce::var& value)
{
    // Numeric vars are returned as they are. The 0..1 and finite checks happen in the caller.
    if (value.isDouble() || value.isInt() || value.isInt64())
        return static_cast<double> (value);

    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString().trim();
    // The character filter rejects words such as nan and inf before strtod, which would accept
    // them. Text like "1e" or "--1" passes the filter but fails the end-pointer check below.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
        return std::nullopt;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const auto number = std::strtod (utf8.c_str(), &end);
    // The number counts only if strtod consumed every byte. Trailing spaces were already trimmed
    // away.
    if (end != utf8.c_str() + utf8.size())
        return std::nullopt;
    return number;
}

// The part of a preset's link snapshots that the processor may take in: the first "mid" and
// the first "high" child, each with only the band parameters whose value is a finite number in
// 0 .. 1 (snapshots hold normalised values). Returns an invalid tree when nothing is left.
juce::ValueTree validatedLinkSnapshots (const juce::XmlElement& element)
{
    // Only mid and high snapshots are kept, so a low snapshot or any other child type is dropped.
    const juce::Identifier followers[] = { bandNames[static_cast<int> (BandId::mid)], bandNames[static_cast<int> (BandId::high)] };
    const auto fromPreset = juce::ValueTree::fromXml (element);
    // result takes its type from the preset element's own tag.
    juce::ValueTree result (fromPreset.getType());

    for (const auto& snapshot : fromPreset)
    {
        const auto type = snapshot.getType();
        // The first mid and the first high win. Later duplicates and other types are skipped.
        if (std::find (std::begin (followers), std::end (followers), type) == std::end (followers)
            || result.getChildWithName (type).isValid())
            continue;

        juce::ValueTree kept (type);
        // Only names in bandParamNames are copied, so no other property in the preset reaches the
        // state.
        for (const auto* parameterName : bandParamNames)
        {
            const juce::Identifier property (parameterName);
            if (! snapshot.hasProperty (property))
                continue;

            const auto& value = snapshot.getProperty (property);
            // The number is kept, not the text: JUCE reads the text again where the snapshot is
            // restored, and some texts strtod reads overflow its reader.
            if (const auto number = snapshotNumber (value); number && std::isfinite (*number) && *number >= 0.0 && *number <= 1.0)
                kept.setProperty (property, *number, nullptr);
        }

        // Even an emptied one is kept, so a later duplicate cannot take its place.
        result.appendChild (kept, nullptr);
    }

    // Walks backwards, so removing a child does not shift the ones still to be checked. An emptied
    // snapshot is removed only here, after it has already blocked any later duplicate.
    for (int i = result.getNumChildren(); --i >= 0;)
        if (result.getChild (i).getNumProperties() == 0)
            result.removeChild (i, nullptr);

    return result.getNumChildren() > 0 ? result : juce::ValueTree();
}

// Replaces the state's link snapshots with the ones a preset brings (none for Default and
// factory presets), then drops those of links the preset leaves off.
void takeLinkSnapshotsFromPreset (OndrelAudioProcessor& processor, const juce::XmlElement* preset)
{
    // Old snapshots are removed first, so a preset without any leaves none behind rather than
    // keeping the previous preset's.
    auto& state = processor.apvts.state;
    const auto existing = state.getChildWithName (linkSnapshotsType);
    if (existing.isValid())
        state.removeChild (existing, nullptr);

    if (preset != nullptr)
    {
        for (const auto* child : preset->getChildIterator())
        {
            // Only the first matching child is read, even when it validates to nothing; break
            // ignores the rest.
            if (child->getTagName().equalsIgnoreCase (linkSnapshotsType.toString()))
            {
                if (auto snapshots = validatedLinkSnapshots (*child); snapshots.isValid())
                    state.appendChild (snapshots, nullptr);
                break;
            }
        }
    }

    processor.pruneOrphanedLinkSnapshots();
}

// Draws a screw head: a shadowed disc with a radial gradient lit from the upper left, a 140° rim
// highlight across the top, and a slot rotated by slotAngle about the centre.
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const juce::Rectangle<float> body (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    juce::Path outline;
    outline.addEllipse (body);
    juce::DropShadow (Theme::Colours::bandCardShadow, 2, { 0, 1 }).drawForPath (g, outline);

    g.setGradientFill (juce::ColourGradient (Theme::Colours::screwLight, centre.x - 0.3f * radius, centre.y - 0.4f * radius,
                                             Theme::Colours::screwDark, centre.x + radius, centre.y + radius, true));
    g.fillEllipse (body);

    const auto highlightReach = juce::degreesToRadians (70.0f);
    juce::Path highlight;
    highlight.addCentredArc (centre.x, centre.y, radius - 0.5f, radius - 0.5f, 0.0f, -highlightReach, highlightReach, true);
    g.setColour (Theme::Colours::screwTopHighlight);
    g.strokePath (highlight, juce::PathStrokeType (1.0f));

    juce::Path slot;
    // The slot reaches two thirds of the radius on each side of the centre and is laid flat before
    // it is rotated.
    slot.startNewSubPath (centre.x - 0.667f * radius, centre.y);
    slot.lineTo (centre.x + 0.667f * radius, centre.y);
    slot.applyTransform (juce::AffineTransform::rotation (slotAngle, centre.x, centre.y));
    g.setColour (Theme::Colours::screwSlot);
    g.strokePath (slot, juce::PathStrokeType (1.4f));
}
} // namespace

// displayRefresh reruns both the dimming and the link updates. linkRefresh reruns only the link
// update and serves preset changes that arrive off the message thread.
OndrelAudioProcessorEditor::OndrelAudioProcessorEditor (OndrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      presetStore (p.apvts, "Varnholt Audio", "Ravquin",
                   juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Ondrel").getChildFile ("Presets"),
                   makeFactoryPresets()),
      abCompare (p.apvts),
      headerBar (p.apvts, presetStore, abCompare, "Ravquin", ParamIDs::globalBypass, "Varn", "", "holt"),
      footerBar (p.apvts),
      displayRefresh (*this, [this] { updateBypassDimming(); updateLinkState(); }),
      linkRefresh (*this, [this] { updateLinkState(); })
{
    // In the standalone app this also becomes the default look-and-feel, so windows outside this
    // editor's hierarchy use it too. In a plugin the host's default is left alone.
    setLookAndFeel (&lookAndFeel);
    if (isStandalone())
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    installPresetHooks();

    addAndMakeVisible (headerBar);
    addAndMakeVisible (bandArea);
    addAndMakeVisible (footerBar);

    static constexpr const char* titles[numBands] = { "LOW", "MID", "HIGH" };
    for (size_t b = 0; b < bandPanels.size(); ++b)
    {
        // Panel b reads the processor's envelope data at index b, so the panel order must match
        // both BandId and titles.
        bandPanels[b] = std::make_unique<BandPanel> (p.apvts, static_cast<BandId> (b), titles[b], p.envGain[b],
                                                     p.envPhase[b], p.envRateHz[b], p.lastBlockTimeMs);
        bandArea.addAndMakeVisible (*bandPanels[b]);
    }

    // Seam 0 sits between low and mid, and seam 1 between mid and high. updateLinkState depends on
    // this order.
    seams[0] = std::make_unique<CrossoverSeam> (p.apvts, ParamIDs::xoverLowMid, ParamIDs::linkLowMid);
    seams[1] = std::make_unique<CrossoverSeam> (p.apvts, ParamIDs::xoverMidHigh, ParamIDs::linkMidHigh);
    for (auto& seam : seams)
        bandArea.addAndMakeVisible (*seam);

    setSize (windowWidth, windowHeight);
    setResizable (false, false);

    // Alternating 2 px vertical stripes in two sheen colours, drawn once and copied onto the
    // window in paint.
    brushedTexture = juce::Image (juce::Image::ARGB, windowWidth, windowHeight, true);
    {
        juce::Graphics tg (brushedTexture);
        for (int x = 0; x < windowWidth; x += 2)
        {
            tg.setColour ((x / 2) % 2 == 0 ? Theme::Colours::brushedSheen : Theme::Colours::brushedSheenDark);
            tg.fillRect (x, 0, 2, windowHeight);
        }
    }

    for (const auto* id : { ParamIDs::globalBypass, ParamIDs::linkLowMid, ParamIDs::linkMidHigh })
        p.apvts.addParameterListener (id, this);

    // Must run after headerBar is built. It captures whatever onChange the store holds at this
    // point and calls that first.
    wrapPresetChangeHook();

    // Syncs once now, because the listeners only fire on later changes.
    updateBypassDimming();
    updateLinkState();
}

OndrelAudioProcessorEditor::~OndrelAudioProcessorEditor()
{
    // The wrapper refreshes panels and seams, which go before the header that would empty it.
    presetStore.onChange = headerChangeHook;

    // The listeners are removed before the refreshers they post to are destroyed.
    for (const auto* id : { ParamIDs::globalBypass, ParamIDs::linkLowMid, ParamIDs::linkMidHigh })
        processorRef.apvts.removeParameterListener (id, this);

    // The default is cleared before the member look-and-feel is destroyed, so no other window is
    // left using it.
    if (isStandalone())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

bool OndrelAudioProcessorEditor::isStandalone() const noexcept
{
    return processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void OndrelAudioProcessorEditor::installPresetHooks()
{
    presetStore.onMigrateXml = [] (juce::XmlElement& preset) { migrateLegacyHoldPump (preset); };

    auto& processor = processorRef;
    // The hooks capture the processor by reference and call into it for every preset load and A/B
    // switch.
    presetStore.onPresetLoaded = [&processor] (const juce::XmlElement* preset) { takeLinkSnapshotsFromPreset (processor, preset); };
    abCompare.replaceState = [&processor] (const juce::ValueTree& side) { processor.replaceStateAsItStands (side); };
}

void OndrelAudioProcessorEditor::wrapPresetChangeHook()
{
    headerChangeHook = presetStore.onChange;
    // previous is a copy, so putting headerChangeHook back in the destructor drops this wrapper
    // along with its captured this.
    presetStore.onChange = [this, previous = presetStore.onChange]
    {
        if (previous)
            previous();

        // On the message thread the link state updates at once. From any other thread the update
        // is posted through linkRefresh.
        if (juce::MessageManager::existsAndIsCurrentThread())
            updateLinkState();
        else
            linkRefresh.post();
    };
}

//==============================================================================
void OndrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A diagonal gradient from the top-left corner to 30% across the bottom, with the mid colour
    // at 55%.
    juce::ColourGradient background (Theme::Colours::panelGradientTop, 0.0f, 0.0f,
                                     Theme::Colours::panelGradientBottom, 0.3f * w, h, false);
    background.addColour (0.55, Theme::Colours::panelGradientMid);
    g.setGradientFill (background);
    g.fillAll();

    if (brushedTexture.isValid())
        g.drawImageAt (brushedTexture, 0, 0);

    // A 10 px shade that fades in toward the bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, h - 10.0f,
                                             Theme::Colours::panelBottomShade, 0.0f, h, false));
    g.fillRect (0.0f, h - 10.0f, w, 10.0f);

    g.setColour (Theme::Colours::panelEdge);
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    g.setColour (Theme::Colours::panelTopHighlight);
    g.drawLine (0.0f, 1.5f, w, 1.5f, 1.0f);

    struct Screw
    {
        juce::Point<float> centre;
        float slotAngle;
    };
    // Each screw is centred 22 px in from the sides and 20 px from the top or bottom, with its own
    // fixed slot angle.
    const Screw screws[] = {
        { { 22.0f, 20.0f }, juce::degreesToRadians (30.0f) },
        { { w - 22.0f, 20.0f }, juce::degreesToRadians (-38.0f) },
        { { 22.0f, h - 20.0f }, juce::degreesToRadians (48.0f) },
        { { w - 22.0f, h - 20.0f }, juce::degreesToRadians (-12.0f) },
    };
    for (const auto& screw : screws)
        drawScrew (g, screw.centre, 6.0f, screw.slotAngle);
}

// The header and footer take their fixed heights, clamped to what is available, and the band area
// gets the rest. At 900 wide, innerWidth is 872 and panelWidth is (872 - 112) / 3 = 253. Low and
// mid get 253, the two seams get 56, and high takes the leftover 254.
void OndrelAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto top = std::min (headerHeight, h);
    headerBar.setBounds (0, 0, w, top);
    auto rest = h - top;

    const auto fh = std::min (footerHeight, rest);
    footerBar.setBounds (0, h - fh, w, fh);
    rest -= fh;

    bandArea.setBounds (0, top, w, rest);

    const auto innerWidth = std::max (bandArea.getWidth() - 28, 0);
    const auto innerHeight = std::max (bandArea.getHeight() - 24, 0);
    const auto panelWidth = (innerWidth - 2 * seamWidth) / 3;

    auto x = 14;
    auto remaining = innerWidth;
    const auto place = [&] (juce::Component& child, int wanted)
    {
        // Clamped to the width left, so on a narrow area the later children shrink instead of
        // overflowing.
        const auto width = std::min (wanted, remaining);
        child.setBounds (x, 12, width, innerHeight);
        x += width;
        remaining -= width;
    };

    place (*bandPanels[0], panelWidth);
    place (*seams[0], seamWidth);
    place (*bandPanels[1], panelWidth);
    place (*seams[1], seamWidth);
    place (*bandPanels[2], remaining);

    const auto& high = *bandPanels[2];
    // high's x is in bandArea's coordinates. bandArea and the footer both start at x 0, so the
    // same value works in the footer. At 900 wide: 632 + 127 = 759.
    footerBar.setAnchorX (high.getWidth() / 2 + high.getX());
}

//==============================================================================
void OndrelAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // Parameter callbacks can arrive on any thread, so this only posts a refresh.
    displayRefresh.post();
}

void OndrelAudioProcessorEditor::updateBypassDimming()
{
    // Dims the whole band area as one, seams included, rather than each panel on its own.
    bandArea.setAlpha (isOn (processorRef.apvts, ParamIDs::globalBypass) ? bypassedAlpha : 1.0f);
    for (auto& panel : bandPanels)
        panel->surroundingAlphaChanged();
}

void OndrelAudioProcessorEditor::updateLinkState()
{
    const bool lowMid = isOn (processorRef.apvts, ParamIDs::linkLowMid);
    const bool midHigh = isOn (processorRef.apvts, ParamIDs::linkMidHigh);

    // The low band has no link of its own. The low-mid link drives the mid panel and the mid-high
    // link drives the high panel, each paired with the seam between those two bands.
    bandPanels[static_cast<size_t> (BandId::mid)]->setLinked (lowMid);
    bandPanels[static_cast<size_t> (BandId::high)]->setLinked (midHigh);
    seams[0]->setCrossoverLocked (lowMid);
    seams[1]->setCrossoverLocked (midHigh);
}
