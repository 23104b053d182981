#include "BandTestSupport.h"
#include "EditorTestFixture.h"

#include "editor/ChoiceButtonGroup.h"
#include "editor/FactoryPresets.h"
#include "engine/ParameterLayout.h"
#include "support/MessageLoop.h"
#include "support/NativeHostWindow.h"
#include "support/PngOutput.h"
#include "support/WindowPeer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace bandtest;
using namespace editortest;

namespace
{
// A component keeps its alpha in 8 bits.
constexpr float alphaStep = 1.0f / 255.0f;

void automateOnThread (juce::AudioProcessorValueTreeState& apvts, std::vector<std::pair<const char*, float>> changes)
{
    std::thread writer ([&apvts, changes]
    {
        for (const auto& [id, plain] : changes)
            automate (apvts, id, plain);
    });
    writer.join();
}

float brightness (juce::Colour c)
{
    return (float) c.getRed() + (float) c.getGreen() + (float) c.getBlue();
}

// Ends the run with a message when the message thread does not come back within `seconds`: a
// message loop that never empties would otherwise hang the test until the runner gives up.
class MessageThreadWatchdog
{
public:
    MessageThreadWatchdog (std::string whatRuns, int seconds)
        : watcher ([this, whatRuns, seconds] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "%s: the message thread does not come back\n", whatRuns.c_str());
                  std::abort();
              }
          })
    {
    }

    ~MessageThreadWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};

// What a musician and a host can see: every parameter's value, every knob's and switch's state.
std::vector<std::string> visibleState (OndrelAudioProcessor& processor, juce::Component& window)
{
    std::vector<std::string> state;
    for (auto* parameter : processor.getParameters())
        state.push_back (juce::String (parameter->getValue(), 9).toStdString());

    std::vector<juce::Component*> pending { &window };
    while (! pending.empty())
    {
        auto* component = pending.back();
        pending.pop_back();
        if (auto* slider = dynamic_cast<juce::Slider*> (component))
            state.push_back ("knob " + juce::String (slider->getValue(), 9).toStdString());
        if (auto* button = dynamic_cast<juce::Button*> (component))
            state.push_back ("button " + button->getButtonText().toStdString() + (button->getToggleState() ? " on" : " off"));
        for (auto* child : component->getChildren())
            pending.push_back (child);
    }
    return state;
}

// Counts what a paint asks the renderer to draw: fills, lines, images and glyphs.
struct CountingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    CountingRenderer (const juce::Image& target, const juce::RectangleList<int>& clip)
        : juce::LowLevelGraphicsSoftwareRenderer (target, {}, clip)
    {
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override { ++drawings; LowLevelGraphicsSoftwareRenderer::fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { ++drawings; LowLevelGraphicsSoftwareRenderer::fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& list) override { ++drawings; LowLevelGraphicsSoftwareRenderer::fillRectList (list); }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override { ++drawings; LowLevelGraphicsSoftwareRenderer::fillPath (path, t); }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override { ++drawings; LowLevelGraphicsSoftwareRenderer::drawImage (image, t); }
    void drawLine (const juce::Line<float>& line) override { ++drawings; LowLevelGraphicsSoftwareRenderer::drawLine (line); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { ++drawings; LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t); }

    int drawings = 0;
};

// Paints `area` (in `component`'s coordinates) of `component` into `target` at `scale`, as a
// window paints the area it was asked to repaint; returns how many drawings that took.
int paintArea (juce::Component& component, juce::Image& target, juce::Rectangle<int> area, float scale)
{
    CountingRenderer renderer (target, (area.toFloat() * scale).getSmallestIntegerContainer());
    renderer.addTransform (juce::AffineTransform::scale (scale));
    juce::Graphics g (renderer);
    component.paintEntireComponent (g, true);
    return renderer.drawings;
}

// The largest difference of one colour channel between two images of the same size.
int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return largest;
}

constexpr auto bandCount = static_cast<size_t> (numBands);

std::array<EnvelopeDisplay*, bandCount> envelopeDisplays (EditorFixture& f)
{
    return { childrenOfType<EnvelopeDisplay> (f.panel (BandId::low)).at (0), childrenOfType<EnvelopeDisplay> (f.panel (BandId::mid)).at (0),
             childrenOfType<EnvelopeDisplay> (f.panel (BandId::high)).at (0) };
}
} // namespace

TEST (PluginEditor, LaysOutEveryChildInTheFixedWindow)
{
    EditorFixture f;
    auto& editor = f.open();

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 560));
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (editor.resizableCorner, nullptr);

    struct Case
    {
        const char* name;
        juce::Component& child;
        juce::Component* expectedParent;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "header", editor.headerBar, &editor, { 0, 0, 900, 48 } },
        { "band area", editor.bandArea, &editor, { 0, 48, 900, 440 } },
        { "footer", editor.footerBar, &editor, { 0, 488, 900, 72 } },
        { "LOW", f.panel (BandId::low), &editor.bandArea, { 14, 12, 253, 416 } },
        { "low-mid seam", f.seam (0), &editor.bandArea, { 267, 12, 56, 416 } },
        { "MID", f.panel (BandId::mid), &editor.bandArea, { 323, 12, 253, 416 } },
        { "mid-high seam", f.seam (1), &editor.bandArea, { 576, 12, 56, 416 } },
        { "HIGH", f.panel (BandId::high), &editor.bandArea, { 632, 12, 254, 416 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.child.getBounds(), c.expected);
        EXPECT_EQ (c.child.getParentComponent(), c.expectedParent);
        EXPECT_TRUE (c.child.isVisible());
    }

    // Back to front, as the window adds them.
    const std::vector<juce::Component*> windowOrder { &editor.headerBar, &editor.bandArea, &editor.footerBar };
    EXPECT_EQ (std::vector<juce::Component*> (editor.getChildren().begin(), editor.getChildren().end()), windowOrder);
    const std::vector<juce::Component*> bandOrder { &f.panel (BandId::low), &f.panel (BandId::mid), &f.panel (BandId::high),
                                                    &f.seam (0), &f.seam (1) };
    EXPECT_EQ (std::vector<juce::Component*> (editor.bandArea.getChildren().begin(), editor.bandArea.getChildren().end()), bandOrder);

    // The footer's knob pair meets under the middle of the HIGH panel.
    EXPECT_EQ (childWithText<juce::Label> (editor.footerBar, "MIX")->getRight(), 759);
    EXPECT_EQ (childWithText<juce::Label> (editor.footerBar, "OUTPUT")->getX(), 759);
}

TEST (PluginEditor, GlobalBypassDimsOnlyTheBandArea)
{
    EditorFixture f;
    automate (f.processor.apvts, ParamIDs::globalBypass, 1.0f);
    auto& editor = f.open();

    EXPECT_NEAR (editor.bandArea.getAlpha(), 0.45f, alphaStep) << "bypassed when the window opens";
    EXPECT_FLOAT_EQ (editor.headerBar.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (editor.footerBar.getAlpha(), 1.0f);

    struct Case
    {
        const char* name;
        float bypass;
        float linkLowMid;
        float expectedAreaAlpha;
    };
    const Case cases[] = {
        { "host switches bypass off", 0.0f, 0.0f, 1.0f },
        { "host switches bypass on", 1.0f, 0.0f, 0.45f },
        { "a link change keeps the dimming", 1.0f, 1.0f, 0.45f },
        { "bypass off with the link on", 0.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        automateOnThread (f.processor.apvts, { { ParamIDs::globalBypass, c.bypass }, { ParamIDs::linkLowMid, c.linkLowMid } });
        pumpMessages();
        EXPECT_NEAR (editor.bandArea.getAlpha(), c.expectedAreaAlpha, alphaStep);
        EXPECT_FLOAT_EQ (editor.headerBar.getAlpha(), 1.0f);
        EXPECT_FLOAT_EQ (editor.footerBar.getAlpha(), 1.0f);
    }

    // Both dimmings together: a linked panel in the bypassed band area.
    automate (f.processor.apvts, ParamIDs::globalBypass, 1.0f);
    pumpMessages();
    EXPECT_NEAR (editor.bandArea.getAlpha() * f.panel (BandId::mid).getAlpha(), 0.45f * 0.5f, 2.0f * alphaStep);
}

TEST (PluginEditor, LinksDisableAndHalfFadeTheFollowerAndLockItsSeam)
{
    struct Case
    {
        const char* name;
        float linkLowMid;
        float linkMidHigh;
        bool fromOtherThread;
    };
    const Case cases[] = {
        { "low-mid on", 1.0f, 0.0f, false },
        { "both on", 1.0f, 1.0f, false },
        { "low-mid off", 0.0f, 1.0f, false },
        { "both off from a host thread", 0.0f, 0.0f, true },
        { "mid-high on from a host thread", 0.0f, 1.0f, true },
        { "both on from a host thread", 1.0f, 1.0f, true },
        { "both off", 0.0f, 0.0f, false },
    };

    EditorFixture f;
    auto& apvts = f.processor.apvts;
    f.open();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.fromOtherThread)
            automateOnThread (apvts, { { ParamIDs::linkLowMid, c.linkLowMid }, { ParamIDs::linkMidHigh, c.linkMidHigh } });
        else
        {
            automate (apvts, ParamIDs::linkLowMid, c.linkLowMid);
            automate (apvts, ParamIDs::linkMidHigh, c.linkMidHigh);
        }
        pumpMessages();

        const bool lowMid = c.linkLowMid > 0.5f;
        const bool midHigh = c.linkMidHigh > 0.5f;
        EXPECT_TRUE (f.panel (BandId::low).isEnabled());
        EXPECT_FLOAT_EQ (f.panel (BandId::low).getAlpha(), 1.0f);
        EXPECT_EQ (f.panel (BandId::mid).isEnabled(), ! lowMid);
        EXPECT_NEAR (f.panel (BandId::mid).getAlpha(), lowMid ? 0.5f : 1.0f, alphaStep);
        EXPECT_EQ (f.panel (BandId::high).isEnabled(), ! midHigh);
        EXPECT_NEAR (f.panel (BandId::high).getAlpha(), midHigh ? 0.5f : 1.0f, alphaStep);
        EXPECT_EQ (f.seam (0).isCrossoverLocked(), lowMid);
        EXPECT_EQ (f.seam (1).isCrossoverLocked(), midHigh);
    }
}

TEST (PluginEditor, UnlinkingGivesTheFollowerItsOwnEnablementBack)
{
    EditorFixture f;
    auto& apvts = f.processor.apvts;
    automate (apvts, bandParamID (BandId::high, "sync_mode"), 1.0f);
    f.open();
    pumpMessages();

    automateOnThread (apvts, { { ParamIDs::linkMidHigh, 1.0f } });
    pumpMessages();
    // The link mirrors MID (in Sync) onto HIGH; give HIGH its Free mode back when unlinking.
    automateOnThread (apvts, { { ParamIDs::linkMidHigh, 0.0f } });
    pumpMessages();
    ASSERT_EQ (juce::roundToInt (plainValue (apvts, bandParamID (BandId::high, "sync_mode"))), 1);

    auto& high = f.panel (BandId::high);
    EXPECT_TRUE (high.isEnabled());
    EXPECT_FLOAT_EQ (high.getAlpha(), 1.0f);
    EXPECT_FALSE (childrenOfType<ChoiceButtonGroup> (high).at (0)->isEnabled()) << "rate row stays dimmed in Free";
    constexpr size_t rateHzKnob = 4;
    EXPECT_TRUE (childrenOfType<juce::Slider> (high).at (rateHzKnob)->isEnabled()) << "RATE Hz knob usable in Free";
}

TEST (PluginEditor, ScrewsSitInTheFourCornersWithTheirSlotAngles)
{
    EditorFixture f;
    auto& editor = f.open();
    const auto image = TestSupport::render (editor);

    struct Case
    {
        juce::Point<int> centre;
        float slotDegrees;
    };
    const Case screws[] = { { { 22, 20 }, 30.0f }, { { 878, 20 }, -38.0f }, { { 22, 540 }, 48.0f }, { { 878, 540 }, -12.0f } };

    for (const auto& c : screws)
    {
        SCOPED_TRACE (c.centre.toString());
        const auto angle = juce::degreesToRadians (c.slotDegrees);
        const juce::Point<float> along { std::cos (angle), std::sin (angle) };
        const juce::Point<float> across { along.y, -along.x };
        const auto at = [&] (juce::Point<float> offset)
        {
            const auto p = c.centre.toFloat() + offset;
            return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
        };

        const auto slot = at (along * 2.0f);
        const auto body = at (across * 3.0f);
        const auto panel = at ({ -12.0f, 0.0f });
        EXPECT_LT (brightness (slot), brightness (body) * 0.5f) << "slot along " << c.slotDegrees << " degrees";
        EXPECT_GT (brightness (body), brightness (panel) * 1.8f) << "screw body brighter than the panel";
    }
}

TEST (PluginEditor, DesktopLookAndFeelChangesOnlyInTheStandaloneApp)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool becomesDesktopDefault;
    };
    const Case cases[] = {
        { "standalone", juce::AudioProcessor::wrapperType_Standalone, true },
        { "VST3", juce::AudioProcessor::wrapperType_VST3, false },
        { "LV2", juce::AudioProcessor::wrapperType_LV2, false },
        { "Audio Unit", juce::AudioProcessor::wrapperType_AudioUnit, false },
    };

    auto& desktopDefaultBefore = juce::LookAndFeel::getDefaultLookAndFeel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
            EditorFixture f;
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            ASSERT_EQ (f.processor.wrapperType, c.wrapper);
            auto& editor = f.open();

            EXPECT_EQ (&editor.getLookAndFeel(), &editor.lookAndFeel);
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel() == &editor.lookAndFeel, c.becomesDesktopDefault);

            f.close();
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &desktopDefaultBefore) << "after closing";
        }
    }
}

TEST (PluginEditorPicture, RendersTheWholeWindowAtScaleOneAndTwo)
{
    EditorFixture f;
    auto& editor = f.open();
    // A factory preset that links MID and HIGH, so the picture shows a linked panel and a lit seam.
    for (const auto& preset : makeFactoryPresets())
        if (std::find (preset.values.begin(), preset.values.end(), std::pair<juce::String, float> { ParamIDs::linkMidHigh, 1.0f }) != preset.values.end())
        {
            editor.presetStore.loadPreset ("factory:" + preset.category + "/" + preset.name);
            break;
        }
    pumpMessages();

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (900 * scale));
        EXPECT_EQ (image.getHeight(), juce::roundToInt (560 * scale));
        EXPECT_TRUE (TestSupport::writePng (image, "editor/window@" + juce::String (juce::roundToInt (scale)) + "x.png"));
    }
}

// A frame of the animation (playheads and meters moved) repaints the displays alone: nothing
// behind them is drawn, unless something above a display is see-through (bypass dimming, a
// linked follower), and whatever the window held there before, the frame shows what a whole
// repaint shows.
TEST (PluginEditor, AnAnimationFrameDrawsOnlyTheDisplaysAndDrawsThemRight)
{
    struct Case
    {
        const char* name;
        float bypass, linkLowMid, linkMidHigh;
        std::array<bool, bandCount> drawsOnlyItself;
    };
    const Case cases[] = {
        { "nothing dimmed", 0.0f, 0.0f, 0.0f, { true, true, true } },
        { "MID follows LOW at half alpha", 0.0f, 1.0f, 0.0f, { true, false, true } },
        { "both links on, bypassed", 1.0f, 1.0f, 1.0f, { false, false, false } },
        { "links and bypass off again", 0.0f, 0.0f, 0.0f, { true, true, true } },
    };

    EditorFixture f;
    auto& editor = f.open();
    TestSupport::TestWindow window (editor);
    const auto displays = envelopeDisplays (f);
    RepaintCounter repaints (editor);

    float phase = 0.1f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        automate (f.processor.apvts, ParamIDs::globalBypass, c.bypass);
        automate (f.processor.apvts, ParamIDs::linkLowMid, c.linkLowMid);
        automate (f.processor.apvts, ParamIDs::linkMidHigh, c.linkMidHigh);
        pumpMessages();

        phase += 0.1f;
        for (size_t b = 0; b < bandCount; ++b)
        {
            f.processor.envRateHz[b] = 0.0f;
            f.processor.envPhase[b] = phase;
            f.processor.envGain[b] = 0.4f + 0.1f * phase;
        }
        repaints.areas.clear();
        for (auto* display : displays)
            display->refreshFrame();

        juce::RectangleList<int> displayAreas;
        for (auto* display : displays)
            displayAreas.add (editor.getLocalArea (display, display->getLocalBounds()));
        auto outside = repaints.areas;
        outside.subtract (displayAreas);
        EXPECT_EQ (repaints.areas.getBounds(), displayAreas.getBounds()) << "every playhead moved";
        EXPECT_TRUE (outside.isEmpty()) << "repainted outside the displays: " << outside.getBounds().toString();

        // At 1.5 pixels per point the displays' edges fall inside pixels they share with what
        // lies behind them, which is then painted too: there only the picture is checked.
        for (const auto scale : { 1.0f, 2.0f, 1.5f })
        {
            SCOPED_TRACE ("scale " + std::to_string (scale));
            const bool wholePixels = juce::approximatelyEqual (scale, std::floor (scale));
            const auto whole = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

            for (size_t b = 0; b < bandCount; ++b)
            {
                SCOPED_TRACE (bandNames[b]);
                auto& display = *displays[b];
                const auto area = editor.getLocalArea (&display, display.getLocalBounds());

                // The window's buffer may hold anything where the frame goes.
                auto frame = whole.createCopy();
                {
                    juce::Graphics g (frame);
                    g.setColour (juce::Colours::magenta);
                    g.fillRect ((area.toFloat() * scale).getSmallestIntegerContainer());
                }
                const int drawnInWindow = paintArea (editor, frame, area, scale);
                // A see-through layer over a smaller area rounds its blend by up to one step, and
                // so do the pixels that a display's edges cut at 1.5 pixels per point.
                EXPECT_LE (largestChannelDifference (frame, whole), wholePixels ? 1 : 2);

                juce::Image alone (juce::Image::ARGB, frame.getWidth(), frame.getHeight(), true);
                const int drawnAlone = paintArea (display, alone, display.getLocalBounds(), scale);
                if (c.drawsOnlyItself[b] && wholePixels)
                {
                    EXPECT_EQ (drawnInWindow, drawnAlone) << "the frame drew more than the display itself";
                }
            }
        }
    }
}

// Nothing repaints for nobody: while the window is minimised, hidden or off the desktop, or the
// editor in it is hidden, or the host's window holding the editor is unmapped, a moving playhead
// asks for no repaint; once the window can be seen again, the next frame repaints at once,
// however little the playhead moved.
TEST (PluginEditor, DisplaysRepaintOnlyWhileTheWindowCanBeSeen)
{
    enum class Change { none, minimise, restoreAndPaint, hideEditor, showEditor, hideWindow, showWindow, takeOffTheDesktop,
                        putInAHostWindow, unmapTheHostWindow, mapTheHostWindow };
    enum class Expect { everyFrame, noneByTheLastFrame, none };
    struct Case
    {
        const char* name;
        Change change;
        int frames;
        float stepPx;
        Expect repaints;
    };
    const Case cases[] = {
        { "shown", Change::none, 3, 1.0f, Expect::everyFrame },
        { "minimised", Change::minimise, 40, 1.0f, Expect::noneByTheLastFrame },
        { "restored and painted", Change::restoreAndPaint, 1, 0.1f, Expect::everyFrame },
        { "editor hidden", Change::hideEditor, 3, 1.0f, Expect::none },
        { "editor shown again", Change::showEditor, 1, 0.1f, Expect::everyFrame },
        { "window hidden", Change::hideWindow, 3, 1.0f, Expect::none },
        { "window shown again", Change::showWindow, 1, 0.1f, Expect::everyFrame },
        { "window taken off the desktop", Change::takeOffTheDesktop, 3, 1.0f, Expect::none },
        // The host's window is a plain native one; the editor's own window stays mapped inside
        // it, and the editor and its components stay visible throughout. While the test waits for
        // the window system, the editor's own frame callbacks run as well and may take up a small
        // move, so these rows move the playhead a whole pixel.
        { "in a host's window", Change::putInAHostWindow, 3, 1.0f, Expect::everyFrame },
        { "host's window unmapped", Change::unmapTheHostWindow, 40, 1.0f, Expect::noneByTheLastFrame },
        { "host's window mapped again", Change::mapTheHostWindow, 1, 1.0f, Expect::everyFrame },
    };

    // Made first, so it outlives the editor's window inside it.
    TestSupport::NativeHostWindow hostWindow (900, 560);
    EditorFixture f;
    auto& editor = f.open();
    TestSupport::TestWindow window (editor);
    auto& display = *envelopeDisplays (f)[0];
    RepaintCounter repaints (display);
    f.processor.envRateHz[0] = 0.0f;
    const float plotWidth = display.getPlotArea().getWidth();
    float playheadPx = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        switch (c.change)
        {
            case Change::none: break;
            case Change::minimise: window.peer().setMinimised (true); break;
            case Change::restoreAndPaint:
                window.peer().setMinimised (false);
                TestSupport::render (window);
                break;
            case Change::hideEditor: editor.setVisible (false); break;
            case Change::showEditor: editor.setVisible (true); break;
            case Change::hideWindow: window.setVisible (false); break;
            case Change::showWindow: window.setVisible (true); break;
            case Change::takeOffTheDesktop: window.removeFromDesktop(); break;
            case Change::putInAHostWindow:
                window.removeChildComponent (&editor);
                editor.setTopLeftPosition (0, 0);
                editor.addToDesktop (0, hostWindow.getHandle());
                ASSERT_TRUE (hostWindow.setMapped (true, editor.getWindowHandle()));
                break;
            case Change::unmapTheHostWindow: ASSERT_TRUE (hostWindow.setMapped (false, editor.getWindowHandle())); break;
            case Change::mapTheHostWindow:
            {
                const auto paintsBefore = repaints.paints;
                ASSERT_TRUE (hostWindow.setMapped (true, editor.getWindowHandle()));
                // The window system asks for the window to be painted once it shows it again.
                ASSERT_TRUE (TestSupport::runMessagesUntil ([&] { return repaints.paints > paintsBefore; }));
                break;
            }
        }

        int repaintedFrames = 0;
        bool repaintedLastFrame = false;
        for (int frame = 0; frame < c.frames; ++frame)
        {
            playheadPx += c.stepPx;
            f.processor.envPhase[0] = playheadPx / plotWidth;
            const auto before = repaints.count;
            display.refreshFrame();
            repaintedLastFrame = repaints.count > before;
            repaintedFrames += repaintedLastFrame ? 1 : 0;
        }

        switch (c.repaints)
        {
            case Expect::everyFrame: EXPECT_EQ (repaintedFrames, c.frames); break;
            case Expect::noneByTheLastFrame: EXPECT_FALSE (repaintedLastFrame); break;
            case Expect::none: EXPECT_EQ (repaintedFrames, 0); break;
        }
    }
}

// A host's NaN or infinity for a parameter is refused, and the window goes on showing what the
// parameter holds: the message loop comes back, every knob keeps its value, nothing else moves.
TEST (PluginEditor, ANonFiniteValueFromAHostLeavesTheWindowAsItWas)
{
    struct Case
    {
        const char* name;
        bool notifying; // otherwise setValue and then the listeners, as JUCE's plug-in clients do
        bool onAnotherThread;
        float sent;
    };
    const auto nanValue = std::numeric_limits<float>::quiet_NaN();
    const auto infValue = std::numeric_limits<float>::infinity();
    std::vector<Case> cases;
    for (const auto& [value, valueName] : { std::pair { nanValue, "NaN" }, { infValue, "+inf" }, { -infValue, "-inf" } })
    {
        cases.push_back ({ valueName, false, false, value });
        cases.push_back ({ valueName, false, true, value });
        cases.push_back ({ valueName, true, false, value });
        cases.push_back ({ valueName, true, true, value });
    }

    EditorFixture f;
    auto& editor = f.open();
    std::vector<juce::AudioProcessorParameter*> floats, switches;
    for (auto* parameter : f.processor.getParameters())
    {
        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            floats.push_back (parameter);
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            switches.push_back (parameter);
    }
    ASSERT_EQ (floats.size(), 19u);
    ASSERT_EQ (switches.size(), 12u);

    // Away from the defaults and from both ends, so no clamp or reset can pass for "kept"; every
    // other switch on (bypass, links, solos, reverse), so a button held on and one held off are both seen.
    for (auto* parameter : floats)
        parameter->setValueNotifyingHost (0.7f);
    for (size_t i = 0; i < switches.size(); ++i)
        switches[i]->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
    ASSERT_TRUE (TestSupport::runPendingMessages (1000));
    const auto before = visibleState (f.processor, editor);

    auto sentTo = floats;
    sentTo.insert (sentTo.end(), switches.begin(), switches.end());
    for (auto* parameter : sentTo)
        for (const auto& c : cases)
        {
            const auto what = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID() + ": " + c.name
                              + (c.notifying ? ", notifying" : ", as a client sets it") + (c.onAnotherThread ? ", from another thread" : "");
            SCOPED_TRACE (what);
            const MessageThreadWatchdog watchdog (what.toStdString(), 10);
            const auto send = [&] {
                if (c.notifying)
                {
                    parameter->setValueNotifyingHost (c.sent);
                }
                else
                {
                    parameter->setValue (c.sent);
                    parameter->sendValueChangedMessageToListeners (c.sent);
                }
            };
            if (c.onAnotherThread)
                std::thread (send).join();
            else
                send();

            ASSERT_TRUE (TestSupport::runPendingMessages (1000)) << "the message loop does not come back";
            editor.createComponentSnapshot (editor.getLocalBounds());
            EXPECT_EQ (visibleState (f.processor, editor), before);
        }
}
