#include "BandTestSupport.h"
#include "EditorTestFixture.h"

#include "engine/ParameterLayout.h"

#include <atomic>
#include <thread>

using namespace bandtest;
using namespace editortest;

// Host automation keeps switching the links and the bypass while the window opens and closes,
// so jobs posted for a window are still queued when it goes.
TEST (EditorLifetime, WindowsOpenAndCloseWhileAnotherThreadSwitchesLinksAndBypass)
{
    EditorFixture f;
    auto& apvts = f.processor.apvts;
    std::atomic<bool> running { true };

    std::thread automation ([&]
    {
        const char* ids[] = { ParamIDs::linkLowMid, ParamIDs::globalBypass, ParamIDs::linkMidHigh };
        for (int step = 0; running.load(); ++step)
        {
            automate (apvts, ids[step % 3], (step / 3) % 2 == 0 ? 1.0f : 0.0f);
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        f.open();
        if (round % 2 == 0)
            TestSupport::runPendingMessages (5);
        f.close();
    }

    running = false;
    automation.join();

    auto& editor = f.open();
    pumpMessages();

    const bool bypassed = plainValue (apvts, ParamIDs::globalBypass) > 0.5f;
    const bool lowMid = plainValue (apvts, ParamIDs::linkLowMid) > 0.5f;
    const bool midHigh = plainValue (apvts, ParamIDs::linkMidHigh) > 0.5f;
    EXPECT_NEAR (editor.bandArea.getAlpha(), bypassed ? 0.45f : 1.0f, 1.0f / 255.0f);
    EXPECT_EQ (f.panel (BandId::mid).isEnabled(), ! lowMid);
    EXPECT_EQ (f.panel (BandId::high).isEnabled(), ! midHigh);
    EXPECT_EQ (f.seam (0).isCrossoverLocked(), lowMid);
    EXPECT_EQ (f.seam (1).isCrossoverLocked(), midHigh);

    // And it keeps following once the host is quiet again.
    automate (apvts, ParamIDs::linkLowMid, lowMid ? 0.0f : 1.0f);
    automate (apvts, ParamIDs::globalBypass, bypassed ? 0.0f : 1.0f);
    pumpMessages();
    EXPECT_NEAR (editor.bandArea.getAlpha(), bypassed ? 1.0f : 0.45f, 1.0f / 255.0f);
    EXPECT_EQ (f.seam (0).isCrossoverLocked(), ! lowMid);
}

// The store's change hook must not reach panels and seams that are already gone: by the time the
// first child goes, the hook is the header's own refresh again and leaves the link display alone.
TEST (EditorLifetime, ClosingGivesTheStoreTheHeadersHookBackBeforeTheChildrenGo)
{
    struct HookProbe : juce::ComponentListener
    {
        OndrelAudioProcessorEditor* editor = nullptr;
        bool ran = false;
        bool hookSet = false;
        bool midShownLinked = false;

        void componentBeingDeleted (juce::Component&) override
        {
            ran = true;
            automate (editor->processorRef.apvts, ParamIDs::linkLowMid, 1.0f);
            hookSet = static_cast<bool> (editor->presetStore.onChange);
            if (hookSet)
                editor->presetStore.onChange();
            midShownLinked = ! editor->bandPanels[static_cast<size_t> (BandId::mid)]->isEnabled();
        }
    };

    EditorFixture f;
    HookProbe probe;
    probe.editor = &f.open();
    pumpMessages();

    // The footer is the first child the window deletes; the panels and seams still exist then.
    f.editor->footerBar.addComponentListener (&probe);
    f.close();

    ASSERT_TRUE (probe.ran);
    EXPECT_TRUE (probe.hookSet) << "the header's name refresh stays until the header goes";
    EXPECT_FALSE (probe.midShownLinked) << "the closing window's link refresh is no longer chained";
}
