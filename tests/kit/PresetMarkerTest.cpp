/*
 * Tests for the preset store's changed marker and for the threads its hooks run on. Each test
 * builds a StoreFixture and makes a store over its processor. It then drives edits inside or
 * outside gestures, preset loads, saves and state restores, and checks `modified`, `currentId`,
 * the touched parameters and the onChange count. Edits are followed by `flushToState`, and
 * restores by `settleMessages`, so the store has seen the change before anything is asserted. Host
 * restores are replayed both on the message thread and from a separate `std::thread`, to show the
 * store reaches the same result either way.
 */
#include "PresetTestSupport.h"

#include "support/ProcessorAccess.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace PresetTestSupport;

// Runs a table of steps on one store. After each step it flushes and checks the marker, plus the
// onChange count totalled over all steps so far, so each row's count includes every earlier
// change.
TEST (ChangedMarker, FollowsGesturesNotAutomation)
{
    StoreFixture fixture;
    auto store = fixture.makeStore();
    int changes = 0;
    // Captures by reference, so the counter keeps growing across every row of the table below.
    store->onChange = [&changes] { ++changes; };

    const auto load = [&store] { store->loadPreset ("factory:Pumping/Classic"); };
    // `marker` is the expected `modified` after the step, and `changes` the expected running total
    // of onChange calls, not a per-step count.
    struct Step { const char* name; std::function<void()> action; bool marker; int changes; };
    // Worked trace: automation moves mix to 40 with no change reported (3 stays 3). A gesture
    // writing 40 again reports nothing, because 40 is now the reference. Moving to 60 turns the
    // marker on (4), and going back to 40 turns it off (5).
    const Step steps[] = {
        { "load", load, false, 1 },
        { "edit inside a gesture", [&] { fixture.setInGesture ("band_low_depth", 20.0f); }, true, 2 },
        { "edit back", [&] { fixture.setInGesture ("band_low_depth", 75.0f); }, false, 3 },
        { "automation without a gesture", [&] { fixture.setWithoutGesture ("mix", 40.0f); }, false, 3 },
        { "gesture leaving the absorbed value", [&] { fixture.setInGesture ("mix", 40.0f); }, false, 3 },
        { "gesture moving the absorbed value", [&] { fixture.setInGesture ("mix", 60.0f); }, true, 4 },
        { "back to the absorbed value", [&] { fixture.setInGesture ("mix", 40.0f); }, false, 5 },
        { "spacing move: the other crossover written in a gesture", [&] { fixture.setInGesture ("xover_mid_high", 600.0f); }, true, 6 },
        { "load", load, false, 7 },
        { "rate in Hz away from and back to its default", [&] { fixture.setInGesture ("band_mid_rate_hz", 7.0f);
                                                                  // The flush between the two writes lets the store
                                                                  // see 7 Hz on its own, so this row counts two
                                                                  // changes (7 to 9). The marker ends off, because the
                                                                  // final value matches the value the row names as the
                                                                  // default.
                                                                  fixture.flushToState();
                                                                  fixture.setInGesture ("band_mid_rate_hz", 2.0f); }, false, 9 },
        { "edit", [&] { fixture.setInGesture ("band_high_hold", 30.0f); }, true, 10 },
        { "save", [&] { store->saveCurrentAs ("Kept", ""); }, false, 11 },
        { "edit after saving", [&] { fixture.setInGesture ("band_high_hold", 10.0f); }, true, 12 },
    };

    // SCOPED_TRACE tags any failure with the step name, since the table rows share one loop body.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.action();
        // Flushing after every action makes the store compare the state the step produced, not a
        // pending write.
        fixture.flushToState();
        EXPECT_EQ (store->modified, step.marker);
        EXPECT_EQ (changes, step.changes);
    }
}

// For the empty identifier and each test factory preset, the state saved after a load must come
// back with the same identity and the marker off. This holds in a fresh instance, in the same
// instance, and after the store is recreated.
TEST (ChangedMarker, OffAfterHostRestoreAndReopening)
{
    // Starts with an empty identifier, so the case where no preset is loaded is covered alongside
    // every factory preset.
    juce::StringArray ids { "" };
    for (const auto& preset : testFactoryPresets())
        ids.add (Ashmere::factoryPrefix + Ashmere::joinPath (preset.category, preset.name));

    for (const auto& id : ids)
    {
        SCOPED_TRACE ("preset \"" + id + "\"");
        StoreFixture fixture;
        auto store = fixture.makeStore();
        store->loadPreset (id);
        juce::MemoryBlock blob;
        fixture.processor.getStateInformation (blob);

        // A project reopened in a new instance whose window is open.
        OndrelAudioProcessor restored;
        // The store is built before `setStateInformation`, matching a project reopened while the
        // window is already open.
        Ashmere::PresetStore restoredStore (restored.apvts, "Test Maker", "Test Plugin", {}, testFactoryPresets(),
                                            fixture.applicationData);
        restored.setStateInformation (blob.getData(), (int) blob.getSize());
        // Drains posted messages so any store update deferred by the restore has run before the
        // identity is checked.
        settleMessages();
        EXPECT_EQ (restoredStore.currentId, id);
        EXPECT_FALSE (restoredStore.modified);

        // The same state restored while the window is open, then the window reopened.
        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        settleMessages();
        EXPECT_FALSE (store->modified);
        // The old store is destroyed before a new one is made, so the new store must read the
        // identity from the processor state alone.
        store.reset();
        store = fixture.makeStore();
        EXPECT_EQ (store->currentId, id);
        EXPECT_FALSE (store->modified);
    }
}

// `replaceState` with an edited tree must refresh the store and mark the parameters that differ
// from the preset the tree names.
TEST (ChangedMarker, ReplacedStateMarksWhatDiffersFromTheIdentifiedPreset)
{
    StoreFixture fixture;
    auto store = fixture.makeStore();
    int changes = 0;
    store->onChange = [&changes] { ++changes; };

    store->loadPreset ("factory:Movement/Drift");
    const auto asLoaded = fixture.processor.apvts.copyState();
    fixture.setWithoutGesture ("band_mid_rate_hz", 9.0f);
    fixture.setWithoutGesture ("output_gain", 6.0f);
    const auto edited = fixture.processor.apvts.copyState();

    // The parameters already hold the new values: the store refreshes at once.
    changes = 0;
    // The parameters already hold these values, so exactly one onChange arrives without draining
    // the message queue.
    fixture.processor.apvts.replaceState (edited.createCopy());
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (store->modified);

    // Loading the empty identifier clears the identity. Drift can then come back only from the
    // preset id carried in the replaced tree.
    store->loadPreset ("");
    changes = 0;
    fixture.processor.apvts.replaceState (edited.createCopy());
    settleMessages();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (store->currentId, "factory:Movement/Drift");
    EXPECT_TRUE (store->modified);
    // The touched list comes out as output_gain before band_mid_rate_hz, whatever the order of the
    // edits.
    EXPECT_EQ (touchedParameters (*store).joinIntoString (","), "output_gain,band_mid_rate_hz");

    // Restoring the tree exactly as loaded clears the marker. Index 1 is Drift's position in the
    // flat list.
    fixture.processor.apvts.replaceState (asLoaded.createCopy());
    settleMessages();
    EXPECT_FALSE (store->modified);
    EXPECT_EQ (store->currentIndex, 1);

    // Identified by name when the identifier is empty; Default only when no preset has that name.
    writeText (fixture.presetsFolder().getChildFile ("Sub/Default.xml"), "<PARAMETERS/>");
    // Rows: an empty id resolves through the name (Classic); "Default" stays empty unless a user
    // preset has that name; a non-empty id is kept as given even though no such user preset
    // exists.
    struct Case { const char* id; const char* name; bool userDefaultExists; const char* expected; };
    const Case cases[] = {
        { "", "Classic", false, "factory:Pumping/Classic" },
        { "", "Default", false, "" },
        { "", "Default", true, "user:Sub/Default" },
        { "user:Elsewhere", "Classic", false, "user:Elsewhere" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.userDefaultExists ? " with a user preset of that name" : ""));
        // Rescans first, so the user tree holds Sub/Default. The tree is then emptied for rows
        // without it, and the flat list is rebuilt so lookups see the tree as the row wants it.
        store->scanUserPresets();
        if (! c.userDefaultExists)
            store->userRoot = Ashmere::PresetNode();
        store->rebuildFlatList();
        auto state = fixture.processor.apvts.copyState();
        state.setProperty (Ashmere::presetIdProperty, c.id, nullptr);
        state.setProperty (Ashmere::presetNameProperty, c.name, nullptr);
        fixture.processor.apvts.replaceState (state);
        settleMessages();
        EXPECT_EQ (store->currentId, c.expected);
    }
}

namespace
{
// What the window shows after a restore: the identity, the marker and the touched parameters.
juce::String markerOutcome (const Ashmere::PresetStore& store, const StoreFixture& fixture)
{
    // Packs the identity, marker, touched list and two parameter values into one string, so a
    // failing row shows the whole outcome at once.
    return "id=" + store.currentId + " marker=" + (store.modified ? "on" : "off")
           + " touched=" + touchedParameters (store).joinIntoString (",")
           + " mix=" + juce::String (fixture.value ("mix")) + " output_gain=" + juce::String (fixture.value ("output_gain"));
}

} // namespace

// A host restore with the window open, from the host's own thread or from the message thread,
// marks what the restored state sets apart from the preset it names.
TEST (ChangedMarker, HostRestoreMarksWhatDiffersOnEitherThread)
{
    // `saveState` prepares a state on a fresh fixture and returns its blob. `expected` is the
    // `markerOutcome` string after restoring that blob.
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock (StoreFixture&, Ashmere::PresetStore&)> saveState;
        const char* expected;
        // Defaults to true. Only the last row restores over a store that never loaded a preset.
        bool presetLoadedBeforeRestore = true;
    };
    const Case cases[] = {
        { "the same preset, two values moved without a gesture",
          [] (StoreFixture& fixture, Ashmere::PresetStore& store)
          {
              store.loadPreset ("factory:Pumping/Classic");
              fixture.setWithoutGesture ("mix", 40.0f);
              fixture.setWithoutGesture ("output_gain", 3.0f);
              return savedState (fixture.processor);
          },
          "id=factory:Pumping/Classic marker=on touched=output_gain,mix mix=40 output_gain=3" },
        { "the same preset, its mix left out of the state",
          [] (StoreFixture& fixture, Ashmere::PresetStore& store)
          {
              store.loadPreset ("factory:Pumping/Classic");
              // Drops the mix PARAM from the saved XML. After the restore, mix reads 100 rather
              // than Classic's 90 and is listed as touched.
              auto xml = juce::parseXML (StateBlob::text (savedState (fixture.processor)));
              xml->removeChildElement (xml->getChildByAttribute ("id", "mix"), true);
              return StateBlob::wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()));
          },
          "id=factory:Pumping/Classic marker=on touched=mix mix=100 output_gain=0" },
        { "another preset, one value moved without a gesture",
          [] (StoreFixture& fixture, Ashmere::PresetStore& store)
          {
              store.loadPreset ("factory:Movement/Drift");
              fixture.setWithoutGesture ("output_gain", -2.0f);
              return savedState (fixture.processor);
          },
          "id=factory:Movement/Drift marker=on touched=output_gain mix=100 output_gain=-2" },
        { "the same preset as loaded",
          [] (StoreFixture& fixture, Ashmere::PresetStore& store)
          {
              store.loadPreset ("factory:Pumping/Classic");
              return savedState (fixture.processor);
          },
          "id=factory:Pumping/Classic marker=off touched= mix=90 output_gain=0" },
        { "no preset ever loaded, a state without identity",
          [] (StoreFixture& fixture, Ashmere::PresetStore&)
          {
              fixture.setWithoutGesture ("mix", 40.0f);
              return savedState (fixture.processor);
          },
          "id= marker=on touched=mix mix=40 output_gain=0", false },
    };

    for (const auto& c : cases)
    {
        // Every row runs twice, once with the restore on the message thread and once from a
        // separate thread.
        for (const bool fromHostThread : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (fromHostThread ? ", restored from the host's thread" : ", restored on the message thread"));
            StoreFixture fixture;
            auto store = fixture.makeStore();
            const auto blob = c.saveState (fixture, *store);
            // Loading Classic before the restore means the restore must replace whatever identity
            // the store holds, including Classic itself.
            if (c.presetLoadedBeforeRestore)
                store->loadPreset ("factory:Pumping/Classic");
            settleMessages();

            const auto restore = [&] { fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize()); };
            // `join` makes the whole restore finish on the other thread before the message queue
            // is drained below.
            if (fromHostThread)
                std::thread (restore).join();
            else
                restore();
            // Delivers whatever the restore posted to the message thread, so both thread variants
            // are compared at the same point.
            settleMessages();

            EXPECT_EQ (markerOutcome (*store, fixture), juce::String (c.expected));
        }
    }
}

// Store hooks must run only on the message thread, even while another thread keeps changing a
// parameter and restoring state.
TEST (PresetThreads, HooksRunOnTheMessageThread)
{
    StoreFixture fixture;
    auto store = fixture.makeStore();
    // Saves Threaded with hold at 45, then moves hold to 5. The blob therefore differs from the
    // preset, and the marker must be on after each restore.
    fixture.setWithoutGesture ("band_low_hold", 45.0f);
    store->saveCurrentAs ("Threaded", "");
    fixture.setWithoutGesture ("band_low_hold", 5.0f);
    juce::MemoryBlock blob;
    fixture.processor.getStateInformation (blob);
    // Clears the identity, so "user:Threaded" can only come from the blob's restores.
    store->loadPreset ("");

    // Atomic because `record` may be called from either thread.
    std::atomic<int> changes { 0 }, migrations { 0 }, loads { 0 }, offThread { 0 };
    const auto record = [&offThread] (std::atomic<int>& counter)
    {
        ++counter;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offThread;
    };
    store->onChange = [&] { record (changes); };
    store->onMigrateXml = [&] (juce::XmlElement&) { record (migrations); };
    store->onPresetLoaded = [&] (const juce::XmlElement*) { record (loads); };

    std::atomic<bool> done { false };
    // Twenty rounds of a gesture-wrapped link toggle followed by a full restore, all off the
    // message thread.
    std::thread host ([&]
    {
        auto* link = fixture.processor.apvts.getParameter ("link_low_mid");
        for (int i = 0; i < 20; ++i)
        {
            link->beginChangeGesture();
            link->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
            link->endChangeGesture();
            fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }
        done = true;
    });
    // Pumps the message queue while the host thread runs, so posted store work interleaves with
    // the restores.
    while (! done)
    {
        settleMessages();
        std::this_thread::yield();
    }
    host.join();
    settleMessages();

    // No hook ran off the message thread. Restores triggered migrations and changes but never
    // onPresetLoaded.
    EXPECT_EQ (offThread.load(), 0);
    EXPECT_GE (changes.load(), 1);
    EXPECT_GE (migrations.load(), 1);
    EXPECT_EQ (loads.load(), 0);
    EXPECT_EQ (store->currentId, "user:Threaded");
    EXPECT_TRUE (store->modified);
    // The restored value of 5 wins over the preset's saved 45, which is consistent with the marker
    // being on.
    EXPECT_FLOAT_EQ (fixture.value ("band_low_hold"), 5.0f);
}
