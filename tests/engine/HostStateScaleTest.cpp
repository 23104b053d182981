#include "engine/PluginProcessor.h"
#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/ScaleLimit.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

// Host states as large as the plug-in takes, against a tenth of their size in the same run. The
// suite is left out of the sanitizer runs, where the same work takes far longer.

namespace
{
constexpr int longAttributeCount = 62;

const juce::String stateStart = "<PARAMETERS presetId=\"user:Big\" presetName=\"Big\"";
const juce::String knownValues = "<PARAM id=\"mix\" value=\"42\"/><PARAM id=\"band_low_depth\" value=\"33\"/>";

juce::String numbered (int i)
{
    return juce::String (i).paddedLeft ('0', 5);
}

// The identity, two known values, then `count` children of the form `before` + number + `after`.
juce::String manyChildren (int count, const char* before, const char* after)
{
    juce::MemoryOutputStream text;
    text << stateStart << ">" << knownValues;
    for (int i = 0; i < count; ++i)
        text << before << numbered (i) << after;
    text << "</PARAMETERS>";
    return text.toString();
}

// Elements for parameters a later version might have, which this one keeps but does not know.
juce::String manyParamElements (int count)
{
    return manyChildren (count, "<PARAM id=\"old_", "\" value=\"1\"/>");
}

// Other children a later version might keep in its state.
juce::String manyOtherElements (int count)
{
    return manyChildren (count, "<Note n=\"", "\"/>");
}

// Root attributes besides the identity, each a text of `length` characters.
juce::String longRootAttributes (int length)
{
    juce::MemoryOutputStream text;
    text << stateStart;
    for (int i = 0; i < longAttributeCount; ++i)
        text << " a" << juce::String (i).paddedLeft ('0', 2) << "=\"" << juce::String::repeatedString ("x", length) << "\"";
    text << ">" << knownValues << "</PARAMETERS>";
    return text.toString();
}

// As above, the last a text of `length` characters written as references, which JUCE's own parser
// read in time growing with the square of its length; the others hold one character each.
juce::String longReferenceAttribute (int length)
{
    juce::MemoryOutputStream text;
    text << stateStart;
    for (int i = 0; i < longAttributeCount; ++i)
        text << " a" << juce::String (i).paddedLeft ('0', 2) << "=\""
             << juce::String::repeatedString ("&#65536;", i == longAttributeCount - 1 ? length : 1) << "\"";
    text << ">" << knownValues << "</PARAMETERS>";
    return text.toString();
}

// The values of `attribute` that start with `prefix`, of the children of `root` whose tag is `tag`, in order.
juce::StringArray childAttributes (const juce::XmlElement& root, const juce::String& tag, const juce::String& attribute,
                                   const juce::String& prefix)
{
    juce::StringArray values;
    for (auto* child : root.getChildWithTagNameIterator (tag))
        if (const auto value = child->getStringAttribute (attribute); value.startsWith (prefix))
            values.add (value);
    return values;
}

template <typename Work>
void onHostThread (Work&& work)
{
    std::thread host (std::forward<Work> (work));
    host.join();
}
} // namespace

// What a host saves right after a restore of a large state, on the message thread and on its own.
struct SavesAfterRestore
{
    // Saves from the host's thread read the message thread's copy of the tree: right after the
    // restore, and once the message thread has taken the restore in.
    juce::String fromHostThreadRightAfter, onMessageThread, fromHostThreadLater;
    // The processor's own values once it has taken the restore in.
    float mix = 0.0f, lowDepth = 0.0f;
};

// A restore of about 1 MiB and the saves after it, on the message thread and on the host's, take
// about ten times as long as those of a tenth of the size, and every save holds the restored state.
TEST (HostStateScale, RestoreAndSaveTakeTimeInProportionToTheState)
{
    struct Case
    {
        const char* name;
        juce::String (*stateOfSize) (int);
        int size; // of the 1 MiB state; its tenth has a tenth of that
        bool restoreOnHostThread;
        int extraRootAttributes;
        // Children every save keeps, in order: their tag, an attribute and how its values start.
        const char* keptTag;
        const char* keptAttribute;
        const char* keptPrefix;
    };
    const Case cases[] = {
        { "30,000 unknown PARAM elements, restored on the message thread", manyParamElements, 30000, false, 0, "PARAM", "id", "old_" },
        { "30,000 unknown PARAM elements, restored on the host's thread", manyParamElements, 30000, true, 0, "PARAM", "id", "old_" },
        { "55,000 other children, restored on the message thread", manyOtherElements, 55000, false, 0, "Note", "n", "" },
        { "55,000 other children, restored on the host's thread", manyOtherElements, 55000, true, 0, "Note", "n", "" },
        { "64 root attributes of 16,500 characters, restored on the message thread", longRootAttributes, 16500, false, longAttributeCount, "", "", "" },
        { "64 root attributes of 16,500 characters, restored on the host's thread", longRootAttributes, 16500, true, longAttributeCount, "", "", "" },
        { "a root attribute of 120,000 character references, restored on the message thread", longReferenceAttribute, 120000, false, longAttributeCount, "", "", "" },
        { "a root attribute of 120,000 character references, restored on the host's thread", longReferenceAttribute, 120000, true, longAttributeCount, "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::MemoryBlock blobs[] = { StateBlob::wrap (c.stateOfSize (c.size / 10)), StateBlob::wrap (c.stateOfSize (c.size)) };
        ASSERT_GT (blobs[1].getSize(), (size_t) 900000);
        ASSERT_LE (blobs[1].getSize() - 9, (size_t) Ashmere::maxUntrustedXmlBytes);

        SavesAfterRestore saves;
        const auto restoreAndSave = [&] (bool tenfold)
        {
            const auto& blob = blobs[tenfold ? 1 : 0];
            OndrelAudioProcessor p;
            p.apvts.state.setProperty ("presetId", "user:Old", nullptr);
            const auto took = TestSupport::millisecondsFor ([&]
            {
                const auto restore = [&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); };
                if (c.restoreOnHostThread)
                    onHostThread (restore);
                else
                    restore();
                onHostThread ([&] { saves.fromHostThreadRightAfter = StateBlob::text (savedState (p)); });
                TestSupport::runPendingMessages();
                saves.onMessageThread = StateBlob::text (savedState (p));
                onHostThread ([&] { saves.fromHostThreadLater = StateBlob::text (savedState (p)); });
            });
            saves.mix = plain (p, ParamIDs::mix);
            saves.lowDepth = plain (p, bandParamID (BandId::low, "depth"));
            return took;
        };
        // The larger size runs last, so the saves checked below are its own.
        EXPECT_TRUE (TestSupport::growsLinearly (TestSupport::tenfoldGrowth (restoreAndSave)));
        EXPECT_FLOAT_EQ (saves.mix, 42.0f);
        EXPECT_FLOAT_EQ (saves.lowDepth, 33.0f);

        for (const auto& [label, text] : { std::pair ("saved from the host's thread right after", saves.fromHostThreadRightAfter),
                                            std::pair ("saved on the message thread", saves.onMessageThread),
                                            std::pair ("saved from the host's thread later", saves.fromHostThreadLater) })
        {
            SCOPED_TRACE (label);
            const auto saved = juce::parseXML (text);
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getStringAttribute ("presetId"), "user:Big");
            EXPECT_EQ (saved->getStringAttribute ("presetName"), "Big");
            const auto* mix = saved->getChildByAttribute ("id", ParamIDs::mix);
            ASSERT_NE (mix, nullptr);
            EXPECT_DOUBLE_EQ (mix->getDoubleAttribute ("value"), 42.0);

            EXPECT_EQ (saved->getNumAttributes(), 2 + c.extraRootAttributes);
            if (c.extraRootAttributes > 0)
            {
                EXPECT_EQ (saved->getStringAttribute ("a61").length(), c.size);
            }

            if (juce::String (c.keptTag).isEmpty())
                continue;
            const auto kept = childAttributes (*saved, c.keptTag, c.keptAttribute, c.keptPrefix);
            ASSERT_EQ (kept.size(), c.size);
            EXPECT_EQ (kept[0], c.keptPrefix + numbered (0));
            EXPECT_EQ (kept[c.size - 1], c.keptPrefix + numbered (c.size - 1));
        }
    }
}
