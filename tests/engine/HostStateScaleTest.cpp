#include "engine/PluginProcessor.h"
#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/ScaleLimit.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

// Host states as large as the plug-in takes. The suite is left out of the sanitizer runs, where
// the same work takes far longer.

namespace
{
constexpr int rootAttributeLength = 16500;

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

// Root attributes besides the identity, each a long text.
juce::String longRootAttributes (int count)
{
    juce::MemoryOutputStream text;
    text << stateStart;
    for (int i = 0; i < count; ++i)
        text << " a" << juce::String (i).paddedLeft ('0', 2) << "=\"" << juce::String::repeatedString ("x", rootAttributeLength) << "\"";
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

// A restore of about 1 MiB and the saves after it, on the message thread and on the host's, stay
// well under a second, and every save holds the restored state.
TEST (HostStateScale, OneMebibyteStatesRestoreAndSaveQuickly)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool restoreOnHostThread;
        int extraRootAttributes;
        // Children every save keeps, in order: their tag, an attribute and how its values start.
        const char* keptTag;
        const char* keptAttribute;
        const char* keptPrefix;
        int keptCount;
    };
    const Case cases[] = {
        { "30,000 unknown PARAM elements, restored on the message thread", manyParamElements (30000), false, 0, "PARAM", "id", "old_", 30000 },
        { "30,000 unknown PARAM elements, restored on the host's thread", manyParamElements (30000), true, 0, "PARAM", "id", "old_", 30000 },
        { "55,000 other children, restored on the message thread", manyOtherElements (55000), false, 0, "Note", "n", "", 55000 },
        { "55,000 other children, restored on the host's thread", manyOtherElements (55000), true, 0, "Note", "n", "", 55000 },
        { "64 root attributes of 16,500 characters, restored on the message thread", longRootAttributes (62), false, 62, "", "", "", 0 },
        { "64 root attributes of 16,500 characters, restored on the host's thread", longRootAttributes (62), true, 62, "", "", "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blob = StateBlob::wrap (c.text);
        ASSERT_GT (blob.getSize(), (size_t) 900000);
        ASSERT_LE (c.text.getNumBytesAsUTF8(), (size_t) Ashmere::maxUntrustedXmlBytes);

        OndrelAudioProcessor p;
        p.apvts.state.setProperty ("presetId", "user:Old", nullptr);

        juce::String savedRightAfter, savedOnMessageThread, savedOnHostThread;
        const auto took = TestSupport::millisecondsFor ([&]
        {
            const auto restore = [&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); };
            if (c.restoreOnHostThread)
                onHostThread (restore);
            else
                restore();
            onHostThread ([&] { savedRightAfter = StateBlob::text (savedState (p)); });
            TestSupport::runPendingMessages();
            savedOnMessageThread = StateBlob::text (savedState (p));
            onHostThread ([&] { savedOnHostThread = StateBlob::text (savedState (p)); });
        });
        EXPECT_LT (took, TestSupport::scaleTimeLimitMilliseconds());

        EXPECT_FLOAT_EQ (plain (p, ParamIDs::mix), 42.0f);
        EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::low, "depth")), 33.0f);

        // Saves from the host's thread read the message thread's copy of the tree: right after
        // the restore, and once the message thread has taken the restore in.
        for (const auto& [label, text] : { std::pair ("saved from the host's thread right after", savedRightAfter),
                                            std::pair ("saved on the message thread", savedOnMessageThread),
                                            std::pair ("saved from the host's thread later", savedOnHostThread) })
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
                EXPECT_EQ (saved->getStringAttribute ("a61").length(), rootAttributeLength);
            }

            if (c.keptCount == 0)
                continue;
            const auto kept = childAttributes (*saved, c.keptTag, c.keptAttribute, c.keptPrefix);
            ASSERT_EQ (kept.size(), c.keptCount);
            EXPECT_EQ (kept[0], c.keptPrefix + numbered (0));
            EXPECT_EQ (kept[c.keptCount - 1], c.keptPrefix + numbered (c.keptCount - 1));
        }
    }
}
