/*
 * Tests how the processor writes its state for a host and reads it back. The cases cover the
 * blob's layout, a full round trip of values, preset identity and link snapshots, and the refusal
 * of malformed blobs. They also cover skipping non-finite values, migrating a legacy shape, fuzzed
 * blobs, and restores that switch links while the tree is walked. Most cases build XML text, wrap
 * it into a blob, pass it to setStateInformation and read back plain values. restoreApplied
 * detects a restore that took by mix reaching 42, the value mixOnly sets. observableState captures
 * everything a refused restore must leave untouched.
 */
#include "engine/PluginProcessor.h"
#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using StateBlob::lengthOfText;
using StateBlob::wrap;
// This is passed to wrap when a case keeps the real magic but overrides the length field or the
// trailing zero.
constexpr auto stateMagic = StateBlob::magic;

// Everything a restore could change, as comparable text.
juce::String observableState (OndrelAudioProcessor& p)
{
    // The tree's XML covers properties such as presetId and the link snapshots, and the normalised
    // values follow it one per line. A refused restore must leave both equal.
    juce::String text = p.apvts.copyState().toXmlString();
    for (auto* parameter : p.getParameters())
        text << "\n" << parameter->getValue();
    return text;
}

// Callers set mix to 77 beforehand where they compare outcomes, so a tolerance of 0.001 around 42
// cleanly separates a restore that took from one that was refused.
bool restoreApplied (OndrelAudioProcessor& p) { return std::abs (plain (p, ParamIDs::mix) - 42.0f) < 1.0e-3f; }

// This is the smallest accepted text: the XML declaration, one space, and a PARAMETERS root that
// sets only mix. Most cases derive from it with replace.
const juce::String mixOnly = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"mix\" value=\"42\"/></PARAMETERS>";
} // namespace

TEST (HostState, SavedBlobHasTheWrapperLayout)
{
    OndrelAudioProcessor p;
    const auto blob = savedState (p);
    ASSERT_GT (blob.getSize(), (size_t) 9);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // The layout is four magic bytes, a little-endian 32-bit length, the text and one zero byte.
    // That makes 4 + 4 + 1 = 9 bytes beyond the text, which is why the length field must equal the
    // size minus 9.
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = StateBlob::text (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS"));
    // The saved text must be a single line with no carriage returns or newlines.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    int params = 0;
    // The search is for "<PARAM " with its trailing space, so the "<PARAMETERS" root is not
    // counted among the 43 entries.
    for (int at = text.indexOf ("<PARAM "); at >= 0; at = text.indexOf (at + 1, "<PARAM "))
        ++params;
    EXPECT_EQ (params, 43);
}

TEST (HostState, RestoreBringsBackEveryValueTheIdentityAndTheSnapshots)
{
    OndrelAudioProcessor saved;
    auto& parameters = saved.getParameters();
    // The links go on last, as a user switches them, so the mid band holds its own snapshot.
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i] != &param (saved, ParamIDs::linkLowMid) && parameters[i] != &param (saved, ParamIDs::linkMidHigh))
            parameters[i]->setValueNotifyingHost (std::fmod (0.13f + 0.29f * (float) i, 1.0f));
    saved.apvts.state.setProperty ("presetId", "user:Drums/Tight", nullptr);
    saved.apvts.state.setProperty ("presetName", "Tight", nullptr);
    // The low-mid link is switched on only after the values are set, so the mid band's own values
    // go into its snapshot. The mid-high link stays off.
    param (saved, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
    param (saved, ParamIDs::linkMidHigh).setValueNotifyingHost (0.0f);
    const auto blob = savedState (saved);

    OndrelAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* original = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // The expected value is the saving processor's normalised value turned into plain units.
        // It is compared with a relative tolerance of 1e-6 plus an absolute 1e-6, so values near
        // zero still pass.
        const auto expected = original->convertFrom0to1 (original->getValue());
        EXPECT_NEAR (plain (restored, original->getParameterID()), expected, std::abs (expected) * 1.0e-6f + 1.0e-6f)
            << original->getParameterID();
    }
    EXPECT_EQ (restored.apvts.state["presetId"].toString(), "user:Drums/Tight");
    EXPECT_EQ (restored.apvts.state["presetName"].toString(), "Tight");
    EXPECT_TRUE (snapshotChild (restored, "mid").isEquivalentTo (snapshotChild (saved, "mid")));
    // The mid snapshot must hold one property for each band parameter.
    EXPECT_EQ (snapshotChild (restored, "mid").getNumProperties(), numBandParams);
}

TEST (HostState, RestoreDropsTheSnapshotOfALinkThatIsOff)
{
    OndrelAudioProcessor p;
    // Only the mid-high link is on, while the low-mid link keeps its default. The restore drops
    // the mid snapshot and keeps the high one with its depth of 0.3.
    const auto text = mixOnly.replace ("</PARAMETERS>",
                                       "<PARAM id=\"link_mid_high\" value=\"1\"/>"
                                       "<linkSnapshots><mid depth=\"0.8\"/><high depth=\"0.3\"/></linkSnapshots></PARAMETERS>");
    const auto blob = wrap (text);
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FALSE (snapshotChild (p, "mid").isValid());
    EXPECT_NEAR ((double) snapshotChild (p, "high")["depth"], 0.3, 1.0e-9);
}

TEST (HostState, OnlyABlobThatPassesEveryCheckChangesTheState)
{
    const auto valid = wrap (mixOnly);
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool applied;
    };
    auto truncated = wrap (mixOnly);
    // This cuts the last 20 bytes, ending the text partway through the closing part of the XML.
    truncated.setSize (truncated.getSize() - 20);
    auto earlyZero = wrap (mixOnly);
    // The header takes 8 bytes, so this zeroes byte 50 of the text, which lies well inside
    // mixOnly.
    static_cast<char*> (earlyZero.getData())[8 + 50] = 0;

    // The two length cases marked applied show that a length field larger than the data, or a
    // missing trailing zero, still restores. A lower-case root is also accepted, but a PRESET root
    // is not.
    const Case cases[] = {
        { "empty", {}, false },
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8), false },
        { "wrong magic", wrap (mixOnly, 0x21324357), false },
        { "length 0", wrap (mixOnly, stateMagic, 0), false },
        { "negative length", wrap (mixOnly, stateMagic, -5), false },
        { "length beyond the data", wrap (mixOnly, stateMagic, 100000), true },
        { "no zero byte", wrap (mixOnly, stateMagic, lengthOfText, false), true },
        { "zero byte inside the text", earlyZero, false },
        { "truncated XML", truncated, false },
        { "cut inside the root's opening tag", wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS presetId=\"x"), false },
        { "root PRESET", wrap (mixOnly.replace ("PARAMETERS", "PRESET")), false },
        { "root in lower case", wrap (mixOnly.replace ("PARAMETERS", "parameters")), true },
        { "not XML", wrap ("VC2! garbage"), false },
        { "a state whose save would be longer than a restore reads",
          wrap (mixOnly.replace ("</PARAMETERS>", "<Other text='" + juce::String::repeatedString ("\">", 700000) + "'/></PARAMETERS>")), false },
        { "a root with no room left for the preset identity", wrap (mixOnly.replace ("<PARAMETERS>", "<PARAMETERS" + [] {
              juce::String attributes;
              // The 63 empty attributes a0 to a62 leave the root, as the case name has it, no room
              // to add the preset identity.
              for (int i = 0; i < 63; ++i)
                  attributes << " a" << i << "=\"\"";
              return attributes;
          }() + ">")), false },
        // With a short identity it fits now; once the store names a preset of a long path in it,
        // the host's next save would be more than a restore reads.
        { "a state with a short identity and no room left for a long one",
          wrap (mixOnly.replace ("<PARAMETERS>", "<PARAMETERS presetId=\"user:A\" presetName=\"A\">")
                    .replace ("</PARAMETERS>", "<Other text='" + juce::String::repeatedString ("x", (int) Ashmere::maxUntrustedXmlBytes - 16 * 1024)
                                                   + "'/></PARAMETERS>")), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor p;
        // Mix at 77, a preset identity and a link that is on give a refused restore visible state
        // it must not touch.
        setPlain (p, ParamIDs::mix, 77.0f);
        p.apvts.state.setProperty ("presetId", "user:Keep", nullptr);
        param (p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
        const auto before = observableState (p);

        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (restoreApplied (p), c.applied);
        if (! c.applied)
        {
            // A refused blob must change nothing at all, whether in tree properties, snapshots or
            // normalised values.
            EXPECT_EQ (observableState (p), before);
        }
    }
}

TEST (HostState, NonFiniteValuesNeverReachAParameter)
{
    for (const char* value : { "nan", "NaN", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (value);
        OndrelAudioProcessor p;
        // The output gain is set to 6 first. Each non-finite spelling is skipped while mix still
        // restores, and output_gain comes out 0 rather than 6. A skipped entry therefore takes the
        // default and does not keep the earlier value.
        setPlain (p, ParamIDs::outputGain, 6.0f);
        const auto blob = wrap (mixOnly.replace ("</PARAMETERS>",
                                                 "<PARAM id=\"output_gain\" value=\"" + juce::String (value) + "\"/></PARAMETERS>"));
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_TRUE (restoreApplied (p));
        EXPECT_FLOAT_EQ (plain (p, ParamIDs::outputGain), 0.0f) << "skipped, so the default";
    }
}

// A restore that switches a link off reads the follower's values back from the restored
// snapshot. One that is no number is left out of the state first, so it is never parsed (an
// exponent too long for JUCE's reader overflows it), and the follower keeps the state's value.
TEST (HostState, SnapshotValuesThatAreNoNumbersAreLeftOut)
{
    for (const char* depth : { "nan", "inf", "1e9999999999", "-1e-9999999999" })
    {
        SCOPED_TRACE (depth);
        OndrelAudioProcessor p;
        // The link starts on, and the restored text turns it off with the mid depth at 60. The
        // snapshot's depth is no number, so the follower keeps the 60 from the state.
        param (p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
        const auto blob = wrap (mixOnly.replace ("</PARAMETERS>",
                                                 "<PARAM id=\"link_low_mid\" value=\"0\"/><PARAM id=\"band_mid_depth\" value=\"60\"/>"
                                                 "<linkSnapshots><mid depth=\"" + juce::String (depth) + "\" curve=\"0.75\"/></linkSnapshots></PARAMETERS>"));
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_TRUE (restoreApplied (p));
        EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::mid, "depth")), 60.0f);
    }
}

TEST (HostState, LegacyHoldPumpStatesMigrateOnRestore)
{
    struct Case
    {
        const char* name;
        const char* lowShape;
        const char* extraParams;
        int expectedLowShape;
        float expectedLowHold, expectedMidHold;
    };
    // A low shape of 5, or 4.6 which rounds to it, becomes shape 0 with a low hold of 25. A shape
    // of 4.5 or 5.5 is taken as it rounds, with no hold added. When the text already names a hold
    // parameter, shape 5 stays 5 and nothing migrates.
    const Case cases[] = {
        { "Hold Pump", "5", "", 0, 25.0f, 0.0f },
        { "4.6 rounds to Hold Pump", "4.6", "", 0, 25.0f, 0.0f },
        { "4.5 rounds to Square", "4.5", "", 4, 0.0f, 0.0f },
        { "5.5 rounds past it", "5.5", "", 5, 0.0f, 0.0f },
        { "a state that knows hold", "5", "<PARAM id=\"band_mid_hold\" value=\"10\"/>", 5, 0.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor p;
        // Every hold starts at 30. The expectations then show that a hold the text leaves out
        // comes back as 0, not 30.
        for (const auto band : { BandId::low, BandId::mid, BandId::high })
            setPlain (p, bandParamID (band, "hold"), 30.0f);

        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                          "<PARAM id=\"band_low_shape\" value=\"" + juce::String (c.lowShape) + "\"/>"
                          "<PARAM id=\"band_mid_shape\" value=\"2\"/>" + c.extraParams + "</PARAMETERS>";
        const auto blob = wrap (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::low, "shape")), (float) c.expectedLowShape);
        EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::low, "hold")), c.expectedLowHold);
        EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::mid, "shape")), 2.0f);
        EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::mid, "hold")), c.expectedMidHold);
        EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::high, "hold")), 0.0f);
    }
}

// Saved blobs with bytes flipped, cut, repeated or their length field changed, or with deep
// nesting, stray bytes or processing instructions put in: none may crash or hang, and whatever
// is applied leaves every parameter finite and in range.
TEST (HostState, MutatedBlobsNeverBreakTheState)
{
    OndrelAudioProcessor source;
    // The link being on and the preset name give the saved blob a snapshot and an identity for the
    // mutations to damage.
    param (source, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
    source.apvts.state.setProperty ("presetName", "Fuzz", nullptr);
    const auto original = savedState (source);

    OndrelAudioProcessor p;
    // The processor is prepared here so that every hundredth round can run a block through the
    // mutated state.
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // A fixed seed means every run makes the same mutations.
    juce::Random random (20261215);

    // Text put in at a random place, or right after a random '>' so that it lands between
    // elements, with the length field set so that all of it is read.
    const auto insertText = [&random] (juce::MemoryBlock& blob, const juce::MemoryBlock& text, bool afterATag)
    {
        // The insertion point is never before byte 8, so the magic and the length field stay
        // intact. With afterATag it moves back to just after the nearest '>', or down to byte 8.
        auto at = (size_t) random.nextInt ({ 8, (int) blob.getSize() });
        if (afterATag)
        {
            const auto* bytes = static_cast<const char*> (blob.getData());
            while (at > 8 && bytes[at - 1] != '>')
                --at;
        }
        blob.insert (text.getData(), text.getSize(), at);
        // The length field is rewritten as the size minus 9, so the inserted text lies inside the
        // length the field declares.
        const auto length = (juce::uint32) (blob.getSize() - 9);
        std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, sizeof (length));
    };

    // There are 2100 rounds, 300 for each of the seven mutation kinds.
    for (int round = 0; round < 2100; ++round)
    {
        juce::MemoryBlock blob (original);
        auto* bytes = static_cast<juce::uint8*> (blob.getData());
        const auto size = (int) blob.getSize();
        switch (round % 7)
        {
            case 4:
            {
                // Only rounds that are 4 modulo both 7 and 100, that is 4, 704 and 1404, nest
                // 100000 deep. The other nesting rounds go 1 to 2999 deep.
                const auto depth = round % 100 == 4 ? 100000 : random.nextInt ({ 1, 3000 });
                const auto nested = juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
                insertText (blob, juce::MemoryBlock (nested.toRawUTF8(), nested.getNumBytesAsUTF8()), true);
                break;
            }
            case 5:
            {
                // This puts in one to three bytes between 0x80 and 0xFF, none of which is a
                // complete UTF-8 character on its own.
                juce::MemoryBlock stray ((size_t) random.nextInt ({ 1, 4 }));
                for (size_t i = 0; i < stray.getSize(); ++i)
                    stray[i] = (char) random.nextInt ({ 0x80, 0x100 });
                insertText (blob, stray, round % 2 == 0);
                break;
            }
            case 6:
            {
                // The instructions include an unterminated "<?" and one holding the bytes 0xFF
                // 0xFE.
                const char* const instructions[] = { "<?x?>", "<?x?>t", "<?xml version=\"1.0\"?>", "<?x \xff\xfe?>", "<?" };
                const auto* instruction = instructions[random.nextInt (juce::numElementsInArray (instructions))];
                insertText (blob, juce::MemoryBlock (instruction, std::strlen (instruction)), true);
                break;
            }
            case 0:
                // One to seven random bytes anywhere in the blob are overwritten, the header
                // included.
                for (int n = random.nextInt ({ 1, 8 }); --n >= 0;)
                    bytes[random.nextInt (size)] = (juce::uint8) random.nextInt (256);
                break;
            case 1: blob.setSize ((size_t) random.nextInt (size)); break;
            case 2:
            {
                // A random 32-bit length can be negative when read as a signed value, or far
                // beyond the data.
                const auto length = (juce::uint32) random.nextInt();
                std::memcpy (bytes + 4, &length, sizeof (length));
                break;
            }
            // This remaining kind, round % 7 == 3, copies a random slice of the blob and inserts
            // it at a random point.
            default:
            {
                const auto from = random.nextInt (size);
                const juce::MemoryBlock repeated (bytes + from, (size_t) random.nextInt ({ 1, size - from + 1 }));
                blob.insert (repeated.getData(), repeated.getSize(), (size_t) random.nextInt (size));
                break;
            }
        }

        p.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* parameter : p.getParameters())
        {
            const auto value = parameter->getValue();
            // Whatever is applied, every normalised value must be finite and between 0 and 1.
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << "round " << round;
        }
        if (round % 100 == 0)
        {
            // A sine block goes through processBlock, and every output sample must be finite.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, std::sin ((float) i * 0.3f));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "round " << round;
        }
    }
}

namespace
{
// A state that names every parameter, as a save writes it (by identifier): the low, mid and high
// depths at 40, 70 and 20, the rest at their defaults, and `linkEntries` where the links go.
juce::String completeState (const juce::String& linkEntries)
{
    OndrelAudioProcessor source;
    setPlain (source, bandParamID (BandId::low, "depth"), 40.0f);
    setPlain (source, bandParamID (BandId::mid, "depth"), 70.0f);
    setPlain (source, bandParamID (BandId::high, "depth"), 20.0f);
    auto text = StateBlob::text (savedState (source));
    // The save must write each link as 0.0. The low-mid entry is swapped for linkEntries and the
    // mid-high entry is removed.
    for (const char* id : { "link_low_mid", "link_mid_high" })
    {
        const auto entry = "<PARAM id=\"" + juce::String (id) + "\" value=\"0.0\"/>";
        EXPECT_TRUE (text.contains (entry));
        text = text.replace (entry, juce::String (id) == "link_low_mid" ? linkEntries : juce::String());
    }
    return text;
}

// `text` with empty children added until the root has `children` of them: the tree's child array
// then has no room left, so one more child moves it.
juce::String filledTo (const juce::String& text, int children)
{
    // The text is parsed and written back as a single line, padded with empty X children.
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr);
    while (xml->getNumChildElements() < children)
        xml->createNewChildElement ("X");
    return xml->toString (juce::XmlElement::TextFormat().singleLine());
}

juce::String linkOutcome (OndrelAudioProcessor& p)
{
    juce::String text;
    for (const char* id : { "link_low_mid", "link_mid_high" })
        text << id << "=" << plain (p, id) << " ";
    for (const char* band : { "mid", "high" })
    {
        const auto snapshot = snapshotChild (p, band);
        // A snapshot depth shows as 100 times its value, rounded: 0.3 becomes 30. A missing
        // snapshot shows as none.
        const auto depth = juce::String (juce::roundToInt (100.0 * (double) snapshot["depth"]));
        text << band << " snapshot=" << (snapshot.isValid() ? depth : juce::String ("none")) << " ";
    }
    return text << "mid depth=" << plain (p, bandParamID (BandId::mid, "depth"))
                << " high depth=" << plain (p, bandParamID (BandId::high, "depth"));
}
} // namespace

// A restore that switches links while the parameter state walks the restored tree's children
// takes every value as the state holds it: no mirror, no snapshot taken or given back, and only
// the prune after the walk edits the tree. Each state fills the tree's child array, so an edit
// during the walk would move the array under it (AddressSanitizer sees that). A host restore
// and the replace the A/B compare makes end alike.
TEST (HostState, RestoresThatSwitchLinksTakeTheStateAsItStands)
{
    const auto linkOnOnly = juce::String ("<PARAMETERS><PARAM id=\"link_low_mid\" value=\"1\"/></PARAMETERS>");
    const auto off = juce::String ("<PARAM id=\"link_low_mid\" value=\"0\"/><PARAM id=\"link_mid_high\" value=\"0\"/>");
    const auto on = juce::String ("<PARAM id=\"link_low_mid\" value=\"1\"/>");
    const auto lowMidOff = juce::String ("<PARAM id=\"link_low_mid\" value=\"0\"/>");
    const auto snapshots = juce::String ("<linkSnapshots><mid depth=\"0.3\"/><high depth=\"0.6\"/></linkSnapshots>");

    struct Case
    {
        const char* name;
        bool linksOnBefore;
        juce::String text;
        const char* expected;
        // The A/B compare does not prune: a snapshot of a link that is off stays.
        const char* expectedWithoutPrune = nullptr;
    };
    // The expected outcomes show the state taken as it stands. With a link on and no snapshot, the
    // mid depth stays at the state's 70 instead of following the low 40. With links switched off,
    // it stays 70 instead of taking the snapshot's 0.3. When an entry repeats, the last one
    // decides the link.
    const Case cases[] = {
        { "a link on and no snapshot, 8 children", false, filledTo (linkOnOnly, 8),
          "link_low_mid=1 link_mid_high=0 mid snapshot=none high snapshot=none mid depth=50 high depth=50" },
        { "a link on and no snapshot, 16 children", false, filledTo (linkOnOnly, 16),
          "link_low_mid=1 link_mid_high=0 mid snapshot=none high snapshot=none mid depth=50 high depth=50" },
        { "a link on and no snapshot, 32 children", false, filledTo (linkOnOnly, 32),
          "link_low_mid=1 link_mid_high=0 mid snapshot=none high snapshot=none mid depth=50 high depth=50" },
        { "a complete state, a link on and no snapshot", false, filledTo (completeState (on), 56),
          "link_low_mid=1 link_mid_high=0 mid snapshot=none high snapshot=none mid depth=70 high depth=20" },
        { "a complete state, links off with snapshots", true,
          filledTo (completeState (off).replace ("</PARAMETERS>", snapshots + "</PARAMETERS>"), 56),
          "link_low_mid=0 link_mid_high=0 mid snapshot=none high snapshot=none mid depth=70 high depth=20",
          "link_low_mid=0 link_mid_high=0 mid snapshot=30 high snapshot=60 mid depth=70 high depth=20" },
        { "a complete state, a link on with its snapshot", false,
          filledTo (completeState (on).replace ("</PARAMETERS>", snapshots + "</PARAMETERS>"), 56),
          "link_low_mid=1 link_mid_high=0 mid snapshot=30 high snapshot=none mid depth=70 high depth=20",
          "link_low_mid=1 link_mid_high=0 mid snapshot=30 high snapshot=60 mid depth=70 high depth=20" },
        { "a complete state, a link on, off and on again", false, filledTo (completeState (on + lowMidOff + on), 56),
          "link_low_mid=1 link_mid_high=0 mid snapshot=none high snapshot=none mid depth=70 high depth=20" },
        { "a complete state, a link on and off again", false, filledTo (completeState (on + lowMidOff), 56),
          "link_low_mid=0 link_mid_high=0 mid snapshot=none high snapshot=none mid depth=70 high depth=20" },
    };

    for (const auto& c : cases)
    {
        for (const bool hostRestore : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (hostRestore ? ", host restore" : ", A/B replace"));
            OndrelAudioProcessor p;
            setPlain (p, bandParamID (BandId::low, "depth"), 40.0f);
            setPlain (p, bandParamID (BandId::mid, "depth"), 80.0f);
            setPlain (p, bandParamID (BandId::high, "depth"), 20.0f);
            if (c.linksOnBefore)
            {
                param (p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
                param (p, ParamIDs::linkMidHigh).setValueNotifyingHost (1.0f);
            }

            if (hostRestore)
            {
                const auto blob = wrap (c.text);
                p.setStateInformation (blob.getData(), (int) blob.getSize());
            }
            else
            {
                auto xml = juce::parseXML (c.text);
                ASSERT_NE (xml, nullptr);
                // This is the A/B compare's path, which, unlike the host restore, keeps a snapshot
                // of a link that is off.
                p.replaceStateAsItStands (juce::ValueTree::fromXml (*xml));
                // A save before the message loop runs already holds what the replace settles.
                const auto savedAtOnce = StateBlob::text (savedState (p));
                TestSupport::runPendingMessages();
                EXPECT_EQ (savedAtOnce, StateBlob::text (savedState (p)));
            }

            // The A/B compare's own expectation applies only to the cases that list one, since the
            // two paths differ only in pruning.
            const auto* expected = ! hostRestore && c.expectedWithoutPrune != nullptr ? c.expectedWithoutPrune : c.expected;
            EXPECT_EQ (linkOutcome (p), juce::String (expected));
        }
    }
}

// The plug-in writes nothing after the root, and its text ends where the root closes: a blob with
// more after the root, or one that ends early, is refused as a whole and takes nothing of what
// it holds.
TEST (HostState, TextMustEndWhereTheRootCloses)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool applied;
    };
    const Case cases[] = {
        { "text after a complete root", mixOnly + " trailing", false },
        { "cut after a complete child", mixOnly.upToLastOccurrenceOf ("</PARAMETERS>", false, false), false },
        { "blank lines after the root", mixOnly + "\r\n\r\n", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor p;
        setPlain (p, ParamIDs::mix, 77.0f);
        const auto before = observableState (p);

        const auto blob = wrap (c.text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (restoreApplied (p), c.applied);
        if (! c.applied)
        {
            // A refused text leaves mix at 77 and everything else as it was.
            EXPECT_EQ (observableState (p), before);
        }
    }
}
