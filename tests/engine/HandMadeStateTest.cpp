/*
 * Tests restoring hand-written XML states into the processor. Each case wraps its text as a blob
 * and restores it into two processors with the same starting state: one on the message thread and
 * one from a worker thread. It checks that both end alike, that the named parameters and the
 * snapshot container hold the expected values, and that the save is canonical. The save is then
 * restored into a fresh processor, which must save it again unchanged.
 */
#include "engine/PluginProcessor.h"
#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace
{
// A high band with its own values behind a link, and a preset identity: what each case replaces.
void prepareStartingState (OndrelAudioProcessor& p)
{
    setPlain (p, bandParamID (BandId::low, "depth"), 40.0f);
    setPlain (p, bandParamID (BandId::mid, "depth"), 80.0f);
    setPlain (p, bandParamID (BandId::high, "depth"), 20.0f);
    setPlain (p, ParamIDs::mix, 0.0f);
    // The link is switched with a normalised value through the host path, not with setPlain.
    param (p, ParamIDs::linkMidHigh).setValueNotifyingHost (1.0f);
    // The hand-made states carry presetId "user:Hand", so keeping this old identity would show in
    // the saved text that outcome compares.
    p.apvts.state.setProperty ("presetId", "user:Old", nullptr);
    // The values in the tree, as the parameter state's timer writes them.
    p.apvts.copyState();
}

// Every parameter value, the snapshots and the saved text: what a restore decides.
juce::String outcome (OndrelAudioProcessor& p)
{
    juce::String text;
    // Only ranged parameters are listed, each as one "id=plain value" line in the processor's
    // parameter order, so two outcomes compare line by line.
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            text << ranged->getParameterID() << "=" << plain (p, ranged->getParameterID()) << "\n";
    // The container appears only when the tree has one; single-line text without a header keeps
    // the comparison free of formatting differences.
    if (const auto snapshots = p.apvts.state.getChildWithName ("linkSnapshots"); snapshots.isValid())
        text << snapshots.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";
    // The saved text is appended, so two processors match only if they would also save
    // identically.
    return text << StateBlob::text (savedState (p));
}

// What a saved state may not hold: a parameter value other than the one the parameter holds, a
// parameter named twice, or a second snapshot of a follower.
juce::String nonCanonicalParts (OndrelAudioProcessor& p, const juce::String& savedText)
{
    const auto saved = juce::parseXML (savedText);
    // A text that cannot be parsed yields a non-empty report, so the caller's empty-string check
    // fails.
    if (saved == nullptr)
        return "no XML";

    juce::String found;
    juce::StringArray named;
    for (const auto* child : saved->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        // Children whose id names no parameter are skipped, such as a linkSnapshots container,
        // which has no id.
        if (p.apvts.getParameter (id) == nullptr)
            continue;
        // Any tag naming the parameter counts, so an Other element after its PARAM is reported as
        // a second naming.
        if (named.contains (id))
            found << id << " twice; ";
        named.add (id);
        const auto text = child->getStringAttribute ("value");
        // The value text must be a PARAM attribute that reads back as exactly the float the
        // parameter holds; trailing zeros such as "150.00000" pass, while "junk" or an
        // out-of-range "-5" fail.
        if (child->getTagName() != "PARAM" || (float) Ashmere::readUntrustedNumber (text) != plain (p, id))
            found << id << "=\"" << text << "\"; ";
    }
    int containers = 0;
    for (const auto* snapshots : saved->getChildWithTagNameIterator ("linkSnapshots"))
    {
        ++containers;
        // Only mid and high are checked, as the followers that can have snapshots.
        for (const char* band : { "mid", "high" })
        {
            int count = 0;
            for (const auto* snapshot : snapshots->getChildWithTagNameIterator (band))
            {
                juce::ignoreUnused (snapshot);
                ++count;
            }
            if (count > 1)
                found << count << " " << band << " snapshots; ";
        }
    }
    if (containers > 1)
        found << containers << " snapshot containers; ";
    // An empty result means the saved state is canonical; each fault adds one "; "-terminated
    // note.
    return found;
}

juce::String state (const juce::String& children)
{
    // The XML header is included so each case reads like a saved document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS presetId=\"user:Hand\">" + children + "</PARAMETERS>";
}
} // namespace

// A state made by hand (or by another program) reads the same whatever thread the host restores
// it on, and the plug-in saves it in its own form: each parameter once, its value as the parameter
// holds it, one snapshot per follower; that save restores and saves again byte for byte.
TEST (HandMadeStates, ReadAlikeOnEveryThreadAndSaveCanonically)
{
    struct Case
    {
        const char* name;
        juce::String text;
        // Only the listed parameters are checked; the rest are covered only by the cross-thread
        // comparison. In the two Other cases, whichever element names mix last sets its value: 60
        // when the PARAM comes last, 30 when the Other does.
        std::vector<std::pair<juce::String, float>> expected;
        const char* expectedSnapshots; // the saved snapshot container, or "" for none
    };
    const auto midDepth = bandParamID (BandId::mid, "depth");
    const auto highDepth = bandParamID (BandId::high, "depth");
    const Case cases[] = {
        { "a base64 value", state ("<PARAM id=\"mix\" base64:value=\"4.AAAAAA\"/>"), { { "mix", 100.0f } }, "" },
        { "another element naming a parameter, before its PARAM",
          state ("<Other id=\"mix\" value=\"30\"/><PARAM id=\"mix\" value=\"60\"/>"), { { "mix", 60.0f } }, "" },
        { "another element naming a parameter, after its PARAM",
          state ("<PARAM id=\"mix\" value=\"60\"/><Other id=\"mix\" value=\"30\"/><PARAM id=\"output_gain\" value=\"2\"/>"),
          { { "mix", 30.0f }, { "output_gain", 2.0f } }, "" },
        { "a parameter named twice", state ("<PARAM id=\"output_gain\" value=\"3\"/><PARAM id=\"output_gain\" value=\"-6\"/>"),
          { { "output_gain", -6.0f } }, "" },
        { "a link on, then off",
          state ("<PARAM id=\"band_mid_depth\" value=\"70\"/><PARAM id=\"link_low_mid\" value=\"1\"/>"
                 "<PARAM id=\"band_low_depth\" value=\"25\"/><PARAM id=\"link_low_mid\" value=\"0\"/>"),
          { { "link_low_mid", 0.0f }, { midDepth, 70.0f }, { "band_low_depth", 25.0f } }, "" },
        { "a link on, off and on again with its snapshot",
          state ("<PARAM id=\"link_mid_high\" value=\"1\"/><PARAM id=\"band_high_depth\" value=\"35\"/>"
                 "<PARAM id=\"link_mid_high\" value=\"0\"/><PARAM id=\"band_mid_depth\" value=\"65\"/>"
                 "<PARAM id=\"link_mid_high\" value=\"1\"/><linkSnapshots><high depth=\"0.15\"/></linkSnapshots>"),
          { { "link_mid_high", 1.0f }, { highDepth, 35.0f }, { midDepth, 65.0f } },
          "<linkSnapshots><high depth=\"0.15\"/></linkSnapshots>" },
        { "value texts that read as the current value",
          state ("<PARAM id=\"mix\" value=\"junk\"/><PARAM id=\"band_low_sync_mode\" value=\"5\"/>"
                 "<PARAM id=\"band_low_reverse\" value=\"0.1\"/><PARAM id=\"xover_low_mid\" value=\"150.00000\"/>"),
          { { "mix", 0.0f }, { "band_low_sync_mode", 1.0f }, { "band_low_reverse", 0.0f }, { "xover_low_mid", 150.0f } }, "" },
        { "a value out of range that the parameter already holds", state ("<PARAM id=\"mix\" value=\"-5\"/>"),
          { { "mix", 0.0f } }, "" },
        { "a second snapshot of one follower and a second container",
          state ("<PARAM id=\"link_low_mid\" value=\"1\"/><linkSnapshots><mid depth=\"0.8\"/><mid depth=\"0.1\"/></linkSnapshots>"
                 "<linkSnapshots><mid depth=\"0.2\"/></linkSnapshots>"),
          { { "link_low_mid", 1.0f } }, "<linkSnapshots><mid depth=\"0.8\"/></linkSnapshots>" },
        { "a snapshot with a text that is no number and one property only",
          state ("<PARAM id=\"link_low_mid\" value=\"1\"/><PARAM id=\"link_mid_high\" value=\"1\"/>"
                 "<linkSnapshots><mid depth=\"abc\" curve=\"0.75\"/><high hold=\"0.250\"/></linkSnapshots>"),
          { { "link_low_mid", 1.0f }, { "link_mid_high", 1.0f } },
          "<linkSnapshots><mid depth=\"0.0\" curve=\"0.75\"/><high hold=\"0.25\"/></linkSnapshots>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The blob is built once and restored into both processors, so they read identical bytes.
        const auto blob = StateBlob::wrap (c.text);

        OndrelAudioProcessor onMessageThread;
        prepareStartingState (onMessageThread);
        onMessageThread.setStateInformation (blob.getData(), (int) blob.getSize());
        // Delivers whatever the restore queued for the message loop before the processor is
        // inspected.
        TestSupport::runPendingMessages();

        OndrelAudioProcessor fromAnotherThread;
        prepareStartingState (fromAnotherThread);
        // The worker is joined before the pending messages run, so any work the restore queued
        // from that thread lands as it would for a host.
        std::thread ([&] { fromAnotherThread.setStateInformation (blob.getData(), (int) blob.getSize()); }).join();
        TestSupport::runPendingMessages();

        // Both started from prepareStartingState, so any difference comes from the restoring
        // thread alone.
        EXPECT_EQ (outcome (fromAnotherThread), outcome (onMessageThread));

        auto& p = onMessageThread;
        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (plain (p, id), value) << id;
        const auto snapshots = p.apvts.state.getChildWithName ("linkSnapshots");
        // When no container exists, the result is an empty string, matching the empty
        // expectedSnapshots.
        EXPECT_EQ (snapshots.isValid() ? snapshots.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String(),
                   juce::String (c.expectedSnapshots));

        const auto saved = savedState (p);
        EXPECT_EQ (nonCanonicalParts (p, StateBlob::text (saved)), "");
        // The fresh processor has default values and no starting state, so a byte-equal save shows
        // that the canonical form restores to itself.
        OndrelAudioProcessor fresh;
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (StateBlob::text (savedState (fresh)), StateBlob::text (saved));
    }
}
