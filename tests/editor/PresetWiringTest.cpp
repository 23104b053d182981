/*
 * Checks how the editor wires its preset store and header bar to the processor. It covers the
 * names and folders the store is built with, which link snapshot entries a loaded user preset may
 * bring into the parameter state, the migration of an older shape list, and the change hook that
 * refreshes the band link display. The tests load presets through the store, run posted work with
 * pumpMessages, and read panels, seams and the state tree to see the outcome. Local helpers find
 * snapshot children in any letter case, test a panel for its linked look, and list Default plus
 * each factory preset with the links it switches on.
 */
#include "BandTestSupport.h"
#include "EditorTestFixture.h"

#include "editor/FactoryPresets.h"
#include "engine/ParameterLayout.h"

#include <thread>

using namespace bandtest;
using namespace editortest;

namespace
{
// The state's children that are link snapshots in any spelling.
std::vector<juce::ValueTree> linkSnapshotChildren (const juce::ValueTree& state)
{
    // The type is matched without regard to case, so a copy with other capitals is still found and
    // counted.
    std::vector<juce::ValueTree> found;
    for (const auto& child : state)
        if (child.getType().toString().equalsIgnoreCase ("linkSnapshots"))
            found.push_back (child);
    return found;
}

bool showsLinked (BandPanel& panel)
{
    // A linked panel is disabled and drawn at half alpha; the tolerance of one 8-bit alpha step
    // allows for rounding.
    return ! panel.isEnabled() && std::abs (panel.getAlpha() - 0.5f) < 1.0f / 255.0f;
}

struct PresetLinks
{
    juce::String id;
    bool lowMid = false;
    bool midHigh = false;
};

// Default first, then every factory preset with the links its value list leaves on.
std::vector<PresetLinks> defaultAndFactoryPresets()
{
    // Default has an empty id and both links off.
    std::vector<PresetLinks> presets { { {}, false, false } };
    for (const auto& preset : makeFactoryPresets())
    {
        // Ids take the store's factory:Category/Name form.
        PresetLinks entry { "factory:" + preset.category + "/" + preset.name };
        for (const auto& [id, value] : preset.values)
        {
            // A link counts as on only when its value is above 0.5; a preset that never lists a
            // link leaves it off.
            if (id == ParamIDs::linkLowMid)
                entry.lowMid = value > 0.5;
            else if (id == ParamIDs::linkMidHigh)
                entry.midHigh = value > 0.5;
        }
        presets.push_back (entry);
    }
    return presets;
}
} // namespace

TEST (PresetWiring, StoreAndHeaderAreBuiltForTheProduct)
{
    EditorFixture f;
    auto& editor = f.open();
    const auto appData = f.home.folder.getChildFile (".config");

    EXPECT_EQ (editor.presetStore.companyName, "Varnholt Audio");
    EXPECT_EQ (editor.presetStore.pluginName, "Ravquin");
    // Both preset folders resolve under the fixture's home .config.
    EXPECT_EQ (editor.presetStore.getUserPresetDirectory(), appData.getChildFile ("Varnholt Audio/Ravquin/Presets"));
    EXPECT_EQ (editor.presetStore.legacyPresetDir, appData.getChildFile ("Ondrel/Presets"));
    EXPECT_EQ (editor.presetStore.factoryPresets.size(), makeFactoryPresets().size());

    EXPECT_EQ (editor.headerBar.productName, "Ravquin");
    EXPECT_EQ (editor.headerBar.bypassParamId, ParamIDs::globalBypass);
    EXPECT_EQ (editor.headerBar.brandLead, "Varn");
    EXPECT_EQ (editor.headerBar.brandMiddle, "");
    EXPECT_EQ (editor.headerBar.brandTail, "holt");
    // The header and the editor share one abCompare object, which works on the processor's own
    // parameter tree.
    EXPECT_EQ (&editor.headerBar.abCompare, &editor.abCompare);
    EXPECT_EQ (&editor.abCompare.apvts, &f.processor.apvts);
}

TEST (PresetWiring, UserPresetBringsOnlyTheValidPartOfItsLinkSnapshots)
{
    struct Case
    {
        const char* name;
        const char* linkLowMid;
        const char* linkMidHigh;
        const char* extraElements;
        const char* expectedSnapshots; // empty: the state keeps no link snapshots at all
    };
    // mid is kept only while link_low_mid is on, and high only while link_mid_high is on. In the
    // long case, low, MID and bands are dropped as elements. In the first mid element, bogus and
    // band_mid_depth are dropped as names that are not band parameters, and nan and inf as not
    // finite. 1.5 and -0.1 are outside 0..1, abc, the empty string and 0.5x are not numbers, 1e400
    // overflows, and the nested child goes too. The second mid element is ignored.
    const Case cases[] = {
        { "no element, link on", "1", "0", "", "" },
        { "one element", "1", "0", R"(<linkSnapshots><mid depth="0.25" rate="0.6"/></linkSnapshots>)",
          R"(<linkSnapshots><mid depth="0.25" rate="0.6"/></linkSnapshots>)" },
        { "both links on, document order kept", "1", "1",
          R"(<linkSnapshots><high curve="0.5"/><mid depth="0.25"/></linkSnapshots>)",
          R"(<linkSnapshots><high curve="0.5"/><mid depth="0.25"/></linkSnapshots>)" },
        { "two elements: the first wins", "1", "0",
          R"(<linkSnapshots><mid depth="0.25"/></linkSnapshots><linkSnapshots><mid depth="0.75"/></linkSnapshots>)",
          R"(<linkSnapshots><mid depth="0.25"/></linkSnapshots>)" },
        { "other capitals are taken as written", "1", "0", R"(<LinkSnapshots><mid depth="0.25"/></LinkSnapshots>)",
          R"(<LinkSnapshots><mid depth="0.25"/></LinkSnapshots>)" },
        { "a link the preset leaves off is pruned", "1", "0",
          R"(<linkSnapshots><mid depth="0.25"/><high depth="0.5"/></linkSnapshots>)",
          R"(<linkSnapshots><mid depth="0.25"/></linkSnapshots>)" },
        { "both links off: nothing stays", "0", "0", R"(<linkSnapshots><mid depth="0.25"/></linkSnapshots>)", "" },
        { "only mid and high, only band parameters, only finite values in 0..1", "1", "0",
          R"(<linkSnapshots><low depth="0.5"/><MID depth="0.2"/><bands depth="0.2"/>)"
          R"(<mid depth="0.5" solo="1" hold="0" bogus="0.5" band_mid_depth="0.3" curve="nan" shape="inf" rate="1.5")"
          R"( rate_mod="-0.1" sync_mode="abc" phase_offset="" reverse="0.5x" rate_hz="1e400"><extra depth="0.1"/></mid>)"
          R"(<mid depth="0.9"/></linkSnapshots>)",
          R"(<linkSnapshots><mid depth="0.5" solo="1" hold="0"/></linkSnapshots>)" },
        { "nothing valid: no element", "1", "0", R"(<linkSnapshots><mid bogus="1" depth="2"/><low depth="0.5"/></linkSnapshots>)", "" },
    };

    EditorFixture f;
    auto& editor = f.open();
    auto& state = f.processor.apvts.state;

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new name for each case keeps every file separate and every expected current id unique.
        const auto name = "Case " + juce::String (++index);
        f.writeUserPreset (name, juce::String (R"(<PARAM id="link_low_mid" value=")") + c.linkLowMid + R"("/>)"
                                     + R"(<PARAM id="link_mid_high" value=")" + c.linkMidHigh + R"("/>)" + c.extraElements);

        // Leftovers of the previous case, in the spelling the processor looks for.
        state.appendChild (juce::ValueTree::fromXml (R"(<linkSnapshots><high depth="0.1"/></linkSnapshots>)"), nullptr);
        // The appended leftover means that a case expecting no snapshots also shows that loading
        // removes old ones, not only that it adds none.
        editor.presetStore.loadPreset ("user:" + name);
        pumpMessages();
        ASSERT_EQ (editor.presetStore.currentId, "user:" + name);

        const auto found = linkSnapshotChildren (state);
        if (juce::String (c.expectedSnapshots).isEmpty())
        {
            // The streamed message is built only when the expectation fails, that is when found is
            // not empty, so front() is never called on an empty vector.
            EXPECT_TRUE (found.empty()) << found.front().toXmlString();
        }
        else
        {
            ASSERT_EQ (found.size(), 1u);
            EXPECT_TRUE (found.front().isEquivalentTo (juce::ValueTree::fromXml (c.expectedSnapshots))) << found.front().toXmlString();
        }

        // Clears every spelling so that the next case starts from just the one appended leftover.
        for (auto& child : linkSnapshotChildren (state))
            state.removeChild (child, nullptr);
    }
}

// The second row's value is a number to the preset check, but its exponent is too long for
// JUCE's own reader: what the state keeps must be the number, never the text.
TEST (PresetWiring, UnlinkingAfterAUserPresetGivesBackThePresetsSnapshot)
{
    EditorFixture f;
    auto& apvts = f.processor.apvts;
    const auto midDepth = bandParamID (BandId::mid, "depth");
    // Snapshot values are stored normalised to 0..1, so the first row writes the normalised form
    // of 30 and unlinking must give back a plain depth of 30.
    const auto normalised = apvts.getParameter (midDepth)->convertTo0to1 (30.0f);

    struct Case
    {
        juce::String depth;
        float expectedMidDepth;
    };
    const Case cases[] = {
        { juce::String (normalised), 30.0f },
        { "0.5e-9999999999", 0.0f },
    };

    auto& editor = f.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.depth);
        f.writeUserPreset ("Linked", R"(<PARAM id="link_low_mid" value="1"/><linkSnapshots><mid depth=")" + c.depth
                                         + R"("/></linkSnapshots>)");
        editor.presetStore.loadPreset ("user:Linked");
        pumpMessages();
        EXPECT_TRUE (showsLinked (f.panel (BandId::mid)));

        // Switching the link off restores the mid band from the loaded snapshot and ends the
        // linked look; the depth is compared as a plain value within 0.01.
        automate (apvts, ParamIDs::linkLowMid, 0.0f);
        pumpMessages();
        EXPECT_NEAR (plainValue (apvts, midDepth), c.expectedMidDepth, 0.01f);
        EXPECT_FALSE (showsLinked (f.panel (BandId::mid)));
    }
}

TEST (PresetWiring, UserPresetOfTheOldShapeListIsMigratedOnLoad)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& apvts = f.processor.apvts;

    // A low shape of 5 comes from the older list: it loads as shape 0 with hold 25, while mid's 2
    // passes unchanged, and the migration leaves the preset unmodified.
    f.writeUserPreset ("Old", R"(<PARAM id="band_low_shape" value="5"/><PARAM id="band_mid_shape" value="2"/>)");
    editor.presetStore.loadPreset ("user:Old");
    pumpMessages();

    EXPECT_EQ (juce::roundToInt (plainValue (apvts, bandParamID (BandId::low, "shape"))), 0);
    EXPECT_NEAR (plainValue (apvts, bandParamID (BandId::low, "hold")), 25.0f, 0.01f);
    EXPECT_EQ (juce::roundToInt (plainValue (apvts, bandParamID (BandId::mid, "shape"))), 2);
    EXPECT_FALSE (editor.presetStore.modified);
}

TEST (PresetWiring, DefaultAndFactoryPresetsShowTheirLinksAtOnceAndKeepNoSnapshots)
{
    EditorFixture f;
    auto& editor = f.open();
    int linkedPresets = 0;

    for (const auto& preset : defaultAndFactoryPresets())
    {
        SCOPED_TRACE (preset.id.isEmpty() ? juce::String ("Default") : preset.id);
        // The load is not followed by pumping here, so the checks below see only what the change
        // hook did at once.
        editor.presetStore.loadPreset (preset.id);

        // Before any posted job: the change hook alone has refreshed the link display.
        EXPECT_EQ (showsLinked (f.panel (BandId::mid)), preset.lowMid);
        EXPECT_EQ (showsLinked (f.panel (BandId::high)), preset.midHigh);
        // Seam 0 locks with the low/mid link and seam 1 with the mid/high link.
        EXPECT_EQ (f.seam (0).isCrossoverLocked(), preset.lowMid);
        EXPECT_EQ (f.seam (1).isCrossoverLocked(), preset.midHigh);
        EXPECT_TRUE (linkSnapshotChildren (f.processor.apvts.state).empty());

        pumpMessages();
        EXPECT_TRUE (linkSnapshotChildren (f.processor.apvts.state).empty()) << "after the posted work";
        linkedPresets += (preset.lowMid || preset.midHigh) ? 1 : 0;
    }

    // Keeps the loop from passing trivially if no preset switched a link on.
    EXPECT_GT (linkedPresets, 0) << "some factory preset switches a link on";
}

TEST (PresetWiring, ReopeningAfterDefaultOrAFactoryPresetLeavesTheMarkerOff)
{
    EditorFixture f;
    for (const auto& preset : defaultAndFactoryPresets())
    {
        SCOPED_TRACE (preset.id.isEmpty() ? juce::String ("Default") : preset.id);
        // Each preset is loaded in one editor, which is then closed, and a fresh editor must show
        // the same current id without the modified marker.
        f.open().presetStore.loadPreset (preset.id);
        pumpMessages();
        f.close();
        pumpMessages();

        auto& editor = f.open();
        pumpMessages();
        EXPECT_EQ (editor.presetStore.currentId, preset.id);
        EXPECT_FALSE (editor.presetStore.modified);
        EXPECT_FALSE (editor.headerBar.presetLabel.getText().endsWith ("*")) << editor.headerBar.presetLabel.getText();
        f.close();
    }
}

TEST (PresetWiring, ChangeHookRunsThePreviousHookFirstThenTheLinkDisplay)
{
    struct Case
    {
        const char* name;
        bool withPreviousHook;
    };
    const Case cases[] = { { "after the header's refresh", true }, { "with no previous hook", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<bool> midLinkedWhenPreviousRan;
        EditorFixture f;
        auto& editor = f.open();
        auto& store = editor.presetStore;

        // Clearing onChange first lets each case choose whether wrapPresetChangeHook finds an
        // earlier hook to chain.
        store.onChange = nullptr;
        if (c.withPreviousHook)
            store.onChange = [&] { midLinkedWhenPreviousRan.push_back (showsLinked (f.panel (BandId::mid))); };
        editor.wrapPresetChangeHook();

        // The parameter listener's job stays queued: only the change hook can show the link now.
        automate (f.processor.apvts, ParamIDs::linkLowMid, 1.0f);
        // The hook is called directly, with no pumping, so only the wrapped hook can have updated
        // the panel.
        store.onChange();

        EXPECT_TRUE (showsLinked (f.panel (BandId::mid)));
        EXPECT_TRUE (f.seam (0).isCrossoverLocked());
        EXPECT_EQ (midLinkedWhenPreviousRan, c.withPreviousHook ? std::vector<bool> { false } : std::vector<bool> {});

        // Runs the listener job that is still queued before the fixture closes the editor.
        pumpMessages();
        f.close();
    }
}

TEST (PresetWiring, ChangeHookOffTheMessageThreadDefersTheLinkDisplay)
{
    EditorFixture f;
    auto& editor = f.open();
    pumpMessages();

    // The hook is called five times from a thread that is not the message thread, so the display
    // work must be posted instead of done on the spot.
    std::thread other ([&]
    {
        automate (f.processor.apvts, ParamIDs::linkLowMid, 1.0f);
        for (int i = 0; i < 5; ++i)
            editor.presetStore.onChange();
    });
    other.join();

    // Nothing changes until the posted work runs on the message thread.
    EXPECT_FALSE (showsLinked (f.panel (BandId::mid))) << "no component work on the calling thread";
    pumpMessages();
    EXPECT_TRUE (showsLinked (f.panel (BandId::mid)));
    EXPECT_TRUE (f.seam (0).isCrossoverLocked());
}
