/*
 * Feeds text from outside the plug-in through each way XML enters it: host state blobs on either
 * thread, preset files, the favourites file and pasted clipboard text. The tests check hostile,
 * malformed and oversized input, number parsing, parameters named twice, and agreement with JUCE's
 * own parser. Each case builds a fresh Fixture and writes the same text to every path. A check
 * lambda then either compares an observable snapshot before and after, or asks whether the text
 * was taken. A Watchdog ends the whole process, naming the case, if one run does not return in
 * time.
 */
#include "PresetMenuTestFixture.h"

#include "kit/SafeXmlReader.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/ScaleLimit.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using PresetMenuTest::Fixture;

namespace
{
std::string repeated (const std::string& piece, int times)
{
    std::string text;
    // Reserving up front matters for rows that repeat a piece hundreds of thousands of times.
    text.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Bytes as they are, valid UTF-8 or not (juce::String's constructors would check or convert).
juce::String rawString (const std::string& bytes)
{
    // Passing both begin and end pointers takes exactly bytes.size() bytes, embedded invalid
    // sequences included.
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

// Blob layout: StateBlob::magic, a length field, the text bytes, then a zero byte. The length
// field is passed separately, so a blob can claim more bytes than it holds.
juce::MemoryBlock wrapBytes (const std::string& text, juce::uint32 lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) StateBlob::magic);
    out.writeInt ((int) lengthField);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A hang would stop the whole run without a word; this names the case and ends the run instead.
class Watchdog
{
public:
    // The thread is declared last, so name, mutex, wake and done are constructed before watch()
    // can read them.
    explicit Watchdog (std::string what) : name (std::move (what)), thread ([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            // done is set under the lock, so watch's predicate cannot miss it between its check
            // and its wait.
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // wait_for with a predicate returns false only when the time ran out with done still
        // false.
        if (! wake.wait_for (lock, std::chrono::duration<double, std::milli> (TestSupport::hangGuardMilliseconds()), [this] { return done; }))
        {
            std::fprintf (stderr, "hangs: %s\n", name.c_str());
            // _Exit ends the process at once, without exit handlers or static destructors, so the
            // stuck test cannot hold it up.
            std::_Exit (EXIT_FAILURE);
        }
    }

    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

// Everything a refused input must leave as it was: the state tree (identity, link snapshots),
// every parameter, the store's current preset and marker, and the files below the fixture.
juce::String observable (Fixture& f)
{
    juce::String text = f.files.processor.apvts.copyState().toXmlString();
    for (auto* parameter : f.files.processor.getParameters())
        text << "\n" << parameter->getValue();
    text << "\n" << f.store->currentId << (f.store->modified ? " *" : "");
    for (const auto& entry : juce::RangedDirectoryIterator (f.files.temporary.folder, true, "*", juce::File::findFiles))
        text << "\n" << entry.getFile().getFullPathName() << " " << entry.getFileSize()
             << " " << entry.getModificationTime().toMilliseconds();
    return text;
}

// Every row built by state() sets mix to 70 first, so any text that is taken leaves mix at 70.
const std::string mix70 = "<PARAM id=\"mix\" value=\"70\"/>";
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string state (const std::string& inner, const std::string& rootAttributes = {})
{
    // rootAttributes is spliced straight after the tag name, so callers begin it with a space.
    return declaration + "<PARAMETERS" + rootAttributes + ">" + mix70 + inner + "</PARAMETERS>";
}
} // namespace

// Hostile text through every way XML enters the plug-in. Most rows set mix to 70 if they are
// taken, so taking one shows; the favourites file gets the text with the root renamed and a
// favourite added, for the same reason. The first row, at the limits, is taken everywhere.
// Preset and favourites files may be larger than host states and pasted text, and a byte of the
// favourites file that is no UTF-8 reads as Windows-1252.
TEST (UntrustedXml, HostileTextIsRefusedOnEveryPathAndChangesNothing)
{
    // taken: accepted on every path. takenFromFiles: accepted only from preset and favourites
    // files. takenFromFavourites: accepted only from the favourites file. Each flag also implies
    // the narrower paths below it, as the ORs further down show.
    struct Case
    {
        const char* name;
        std::string text;
        bool taken = false;
        bool takenFromFiles = false;
        bool takenFromFavourites = false;
    };
    constexpr bool no = false, yes = true;
    // substr removes the declaration that state() adds, so the one written after the leading white
    // space stays the only one.
    const Case cases[] = {
        { "64 nested elements, references and comments",
          "\n " + declaration + "<!-- a -->\n" + state (repeated ("<a>", 62) + "&amp;&#x41;&#65;&LT;<![CDATA[<?x?>]]>" + repeated ("</a>", 62),
                                                        " presetName=\"&quot;\xc3\xa4\xf0\x9f\x98\x80\"").substr (declaration.size()) + "\n<!-- b -->\n", true },
        { "2,000 nested elements", state (repeated ("<a>", 2000) + repeated ("</a>", 2000)) },
        { "20,000 nested elements", state (repeated ("<a>", 20000) + repeated ("</a>", 20000)) },
        { "200,000 nested elements", state (repeated ("<a>", 200000)) },
        { "65 nested elements", state (repeated ("<a>", 64) + repeated ("</a>", 64)) },
        { "entity expansion",
          "<!DOCTYPE PARAMETERS [ <!ENTITY l0 \"LOLLOLLOLL\" > <!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;\" > ]><PARAMETERS presetName=\"&l1;\"/>" },
        { "DTD without entities", "<!DOCTYPE PARAMETERS>" + state ("") },
        { "processing instruction before text", "<PARAMETERS><?x?>t</PARAMETERS>" },
        { "processing instruction in the root", state ("<?x?>") },
        { "processing instruction holding \\xff", state ("<?x \xff\xfe?>") },
        { "second declaration", declaration + state ("") },
        { "declaration holding \\xff", "<?xml version=\"1.0\" encoding=\"\xff\"?>" + state ("").substr (declaration.size()), no, no, yes },
        { "comment holding \\xe2\\xe2", "<PARAMETERS><!--\xe2\xe2-->" },
        { "stray \\xe2 in an attribute", state ("", " presetName=\"a\xe2\xe2\""), no, no, yes },
        { "stray \\xe2 in text", state ("\xe2\x82 "), no, no, yes },
        { "overlong '<'", state ("", " presetName=\"\xc0\xbc\""), no, no, yes },
        { "surrogate", state ("", " presetName=\"\xed\xa0\x80\""), no, no, yes },
        { "beyond U+10FFFF", state ("", " presetName=\"\xf4\x90\x80\x80\""), no, no, yes },
        { "truncated sequence", state ("", " presetName=\"\xf0\x9f\x98\""), no, no, yes },
        { "surrogate as a reference", state ("", " presetName=\"&#xD800;\"") },
        { "beyond U+10FFFF as a reference", state ("", " presetName=\"&#x110000;\"") },
        { "undeclared entity", state ("", " presetName=\"&x;\"") },
        { "markup in an entity name", state ("&<PARAM id=\"mix\" value=\"71\"/>;") },
        { "repeated attribute", declaration + "<PARAMETERS><PARAM id=\"mix\" value=\"30\" value=\"70\"/></PARAMETERS>" },
        { "repeated attribute with nan", declaration + "<PARAMETERS><PARAM id=\"mix\" value=\"30\" value=\"nan\"/></PARAMETERS>" },
        { "5,000 attributes in one element", [] {
              std::string attributes;
              for (int i = 0; i < 5000; ++i)
                  attributes += " a" + std::to_string (i) + "=\"\"";
              return state ("", attributes);
          }() },
        { "oversize", state ("<!--" + std::string ((size_t) Ashmere::maxUntrustedXmlBytes, 'x') + "-->"), no, yes },
        { "a million CDATA sections", state (repeated ("<![CDATA[]]>", 1000000)) },
        { "half a million text runs between elements", state (repeated ("x<a/>", 500000)) },
        { "a million comments", state (repeated ("<!---->", 1000000)) },
        // The root, the PARAM element and its two attributes, then one node past the cap.
        { "one node past the cap, the last an element", state (repeated ("<a/>", (int) Ashmere::maxUntrustedXmlNodes - 3)) },
        { "one node past the cap, the last a comment", state (repeated ("<!---->", (int) Ashmere::maxUntrustedXmlNodes - 3)) },
        { "1,100 different element names", [] {
              std::string elements;
              for (int i = 0; i < 1100; ++i)
                  elements += "<n" + std::to_string (i) + "/>";
              return state (elements);
          }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        auto& p = f.files.processor;
        // Mix at 77, a link on and a factory preset loaded give a refused text a state, a current
        // preset and a marker it must leave untouched. Mix is set again after the load, which may
        // change it.
        setPlain (p, ParamIDs::mix, 77.0f);
        param (p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
        f.store->loadPreset ("factory:Pumping/Slow");
        setPlain (p, ParamIDs::mix, 77.0f);

        // The favourites file would list this one if it were read.
        auto favourites = c.text;
        // Each search resumes where the replacement starts; "Favorites" does not contain
        // "PARAMETERS", so the loop cannot match its own output.
        for (auto at = favourites.find ("PARAMETERS"); at != std::string::npos; at = favourites.find ("PARAMETERS", at))
            favourites.replace (at, 10, "Favorites");
        // Texts with no closing root tag, such as the 200,000 unclosed elements, get no entry, so
        // reading them can never list user:Hostile.
        if (const auto close = favourites.rfind ("</Favorites>"); close != std::string::npos)
            favourites.insert (close, "<Favorite id=\"user:Hostile\"/>");

        const auto presetFile = f.files.presetsFolder().getChildFile ("Hostile.xml");
        // replaceWithData writes the bytes unchanged, so invalid UTF-8 reaches the file as it is.
        ASSERT_TRUE (presetFile.replaceWithData (c.text.data(), c.text.size()));
        ASSERT_TRUE (f.files.favoritesFile().replaceWithData (favourites.data(), favourites.size()));
        // Rescan so user:Hostile exists; running pending messages first keeps work posted by the
        // setup out of the first snapshot.
        f.rescan();
        f.clipboard = rawString (c.text);
        TestSupport::runPendingMessages();

        // A refused text leaves everything as it was; a taken one sets mix, which is then put back.
        const auto check = [&] (const char* path, bool taken, const std::function<void()>& run, const std::function<bool()>& took)
        {
            SCOPED_TRACE (path);
            // The snapshot is taken before the watchdog starts, so only run() and the messages it
            // posts are timed.
            const auto before = observable (f);
            const Watchdog watchdog (std::string (c.name) + " / " + path);
            run();
            TestSupport::runPendingMessages();
            if (taken)
            {
                EXPECT_TRUE (took());
                // Putting mix back to 77 lets the next path show a take of its own.
                setPlain (p, ParamIDs::mix, 77.0f);
            }
            else
            {
                EXPECT_EQ (observable (f), before);
            }
        };
        const auto mixTaken = [&] { return plain (p, ParamIDs::mix) == 70.0f; };

        // Each text goes in twice: with its true length, and with a length field of 0x7fffffff,
        // far past the end of the blob.
        for (const juce::uint32 lengthField : { (juce::uint32) c.text.size(), (juce::uint32) 0x7fffffff })
        {
            const auto blob = wrapBytes (c.text, lengthField);
            const auto restore = [&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); };
            const auto suffix = lengthField == c.text.size() ? "" : ", length field beyond the blob";
            check ((juce::String ("host state on the message thread") + suffix).toRawUTF8(), c.taken, restore, mixTaken);
            // The restore runs on a new thread that is joined at once; whatever it posts to the
            // message thread is run inside check.
            check ((juce::String ("host state from another thread") + suffix).toRawUTF8(), c.taken, [&] { std::thread (restore).join(); }, mixTaken);
        }

        const bool takenFromFiles = c.taken || c.takenFromFiles;
        check ("preset file", takenFromFiles, [&] { f.store->loadPreset ("user:Hostile"); },
               [&] { return mixTaken() && f.store->currentId == "user:Hostile"; });

        const bool takenFromFavourites = takenFromFiles || c.takenFromFavourites;
        juce::String favouritesRead;
        // A fresh store reads the favourites file when it is made. Its list is discarded
        // afterwards, so observable alone could not see it, and the next line checks it for both
        // outcomes.
        check ("favourites file", takenFromFavourites, [&] { favouritesRead = f.files.makeStore()->favorites.joinIntoString ("|"); },
               [&] { return favouritesRead == "user:Hostile"; });
        EXPECT_EQ (favouritesRead, takenFromFavourites ? "user:Hostile" : "");

        // A taken paste must set mix without showing a card; a refused one must show the message
        // checked below.
        check ("paste", c.taken, [&] { f.header->handleMenuResult (Ashmere::PresetMenuItem::paste); },
               [&] { return mixTaken() && f.card() == nullptr; });
        if (! c.taken)
        {
            EXPECT_EQ (f.card() != nullptr ? f.card()->message : juce::String(), "The clipboard does not contain a preset.");
        }
    }
}

// Values read as JUCE reads numbers (the leading number, 0 without one), except those JUCE
// cannot read safely or that are not finite: those are skipped, so the parameter takes its
// default. Through a host state, a preset file and a paste alike.
TEST (UntrustedXml, ValuesAreReadAsNumbersAndUnreadableOnesSkipped)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // The reading rules come from the test comment above; each row traces one. "30abc" keeps its
    // leading 30, "abc" and "" read as 0, and exponents out of range are skipped to the default.
    constexpr float skipped = 100.0f; // the default of mix
    const Case cases[] = {
        { "mix", "30", 30.0f },
        { "mix", "30abc", 30.0f },
        { "mix", " 30", 30.0f },
        { "mix", "+30", 30.0f },
        { "mix", "0.3e+2", 30.0f },
        { "mix", "300e-1", 30.0f },
        { "mix", "3e0000000000001", 30.0f },
        { "mix", "abc", 0.0f },
        { "mix", "", 0.0f },
        { "mix", "1e9999999999", skipped },
        { "mix", "1e-9999999999", skipped },
        { "mix", "-1e99999999999999999999", skipped },
        { "mix", "1e2147483648", skipped },
        { "mix", "1000000000000000000000000000000e2147483630", skipped },
        { "mix", "nan", skipped },
        { "mix", "-inf", skipped },
        { "band_low_shape", "5e-9999999999", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = \"" + c.text + "\"");
        Fixture f;
        auto& p = f.files.processor;
        const auto text = declaration + "<PARAMETERS><PARAM id=\"" + c.id + "\" value=\"" + c.text + "\"/></PARAMETERS>";
        ASSERT_TRUE (f.files.presetsFolder().getChildFile ("Numbers.xml").replaceWithText (text));
        f.rescan();
        f.clipboard = text;

        const auto check = [&] (const char* path, const std::function<void()>& run)
        {
            SCOPED_TRACE (path);
            // Both parameters are moved off their expected values before each path, so a passing
            // check must come from the text.
            setPlain (p, ParamIDs::mix, 77.0f);
            setPlain (p, bandParamID (BandId::low, "shape"), 3.0f);
            run();
            TestSupport::runPendingMessages();
            EXPECT_FLOAT_EQ (plain (p, c.id), c.expected);
            // hold, which no text names, must stay at 0 on every path.
            EXPECT_FLOAT_EQ (plain (p, bandParamID (BandId::low, "hold")), 0.0f);
        };

        const auto blob = wrapBytes (text, (juce::uint32) text.size());
        check ("host state", [&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); });
        check ("preset file", [&] { f.store->loadPreset ("user:Numbers"); });
        check ("paste", [&] { f.header->handleMenuResult (Ashmere::PresetMenuItem::paste); });
        // None of these texts is refused by paste, so no card may be left.
        EXPECT_EQ (f.card(), nullptr);
    }
}

// A state or preset naming a parameter more than once ends at the last value it names, through a
// host state on either thread, a preset file and a paste alike: a link named on and then off
// leaves its follower at the values the state gives it, not at those it had before.
TEST (UntrustedXml, AParameterNamedTwiceEndsAtItsLastValue)
{
    struct Case
    {
        const char* name;
        const char* children;
        std::vector<std::pair<juce::String, float>> expected;
    };
    const auto midDepth = bandParamID (BandId::mid, "depth");
    const Case cases[] = {
        { "link low/mid on, then off, around its follower's value",
          "<PARAM id=\"link_low_mid\" value=\"1\"/><PARAM id=\"band_mid_depth\" value=\"70\"/><PARAM id=\"link_low_mid\" value=\"0\"/>",
          { { midDepth, 70.0f }, { "link_low_mid", 0.0f } } },
        { "link mid/high on, then off, around its follower's value",
          "<PARAM id=\"link_mid_high\" value=\"1\"/><PARAM id=\"band_high_curve\" value=\"-35\"/><PARAM id=\"link_mid_high\" value=\"0\"/>",
          { { bandParamID (BandId::high, "curve"), -35.0f }, { "link_mid_high", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        auto& p = f.files.processor;
        const auto text = declaration + "<PARAMETERS>" + c.children + "</PARAMETERS>";
        ASSERT_TRUE (f.files.presetsFolder().getChildFile ("Twice.xml").replaceWithText (text));
        f.rescan();
        f.clipboard = text;

        const auto check = [&] (const char* path, const std::function<void()>& run)
        {
            SCOPED_TRACE (path);
            // Mid depth is set to 30 before each path, so ending at 70 shows the value given
            // between the two link entries was kept.
            setPlain (p, midDepth, 30.0f);
            run();
            TestSupport::runPendingMessages();
            for (const auto& [id, value] : c.expected)
                EXPECT_FLOAT_EQ (plain (p, id), value) << id;
        };

        const auto blob = wrapBytes (text, (juce::uint32) text.size());
        const auto restore = [&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); };
        check ("host state on the message thread", restore);
        check ("host state from another thread", [&] { std::thread (restore).join(); });
        check ("preset file", [&] { f.store->loadPreset ("user:Twice"); });
        check ("paste", [&] { f.header->handleMenuResult (Ashmere::PresetMenuItem::paste); });
        EXPECT_EQ (f.card(), nullptr);
    }
}

namespace
{
// Everything of a tree, in order: tags, attribute names and values, text elements.
std::string treeOf (const juce::XmlElement& element)
{
    // Text elements, attributes in their order, and children are all written out; "</>" closes
    // each element, so trees nested differently give different strings.
    if (element.isTextElement())
        return "[text " + element.getText().toStdString() + "]";
    std::string text = "<" + element.getTagName().toStdString();
    for (int i = 0; i < element.getNumAttributes(); ++i)
        text += " " + element.getAttributeName (i).toStdString() + "=[" + element.getAttributeValue (i).toStdString() + "]";
    text += ">";
    for (const auto* child : element.getChildIterator())
        text += treeOf (*child);
    return text + "</>";
}
} // namespace

// Text the reader takes reads to exactly the tree JUCE's own parser builds from it: white space,
// line ends, references, comments and CDATA sections in every place, in fixed rows and in a few
// thousand documents put together from those pieces.
TEST (UntrustedXml, TextIsReadToTheTreeJuceWouldBuild)
{
    std::vector<std::string> texts = {
        "<a/>",
        " \r\n<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<a b=\"1\" c='2'/>\r\n<!-- after -->",
        "<a b=\"x\r\ny\rz\n\t\" c='&quot;\"&apos;' d=\"&#x10000;&#65;&AmP;&lt;&GT;\"/>",
        "<a>\r\n  <b/>\r\n  text\r\n  <c>\r</c> \r\n\r</a>",
        "<a>  <!-- c -->  x<!-- d -->y  </a>",
        "<a><!-- only --> <!-- comments --> </a>",
        "<a>&#32;&#x9;&#10;</a>",
        "<a>&#x3000; &#x2003;</a>",
        "<a b=\"&#000000065;&#x00000041;\">&#000000000066;&#x0042;</a>",
        "<a>\xe2\x80\x83\xe3\x80\x80</a>",
        "<a><![CDATA[]]><![CDATA[ \r\n<&> ]]>x<![CDATA[y]]></a>",
        "<a>&amp;lt;&#38;#65;</a>",
        "<a:b c.d-e_f=\"1\"><x.y/></a:b>",
        "<a>t</a> trailing \xc3\xa9 text",
        "<a>\xc3\xa9\xf0\x9f\x98\x80&#xe9;</a>",
        "<a></a  wrong name >",
    };

    const char* pieces[] = { "x", " ", "\r\n", "\r", "\n  ", "\t", "&amp;", "&#32;", "&#x20AC;", "&LT;", "\xc3\xa9", "\xe2\x80\x83",
                             "<!-- c -->", "<![CDATA[ a\r\n]]>", "<![CDATA[]]>", "<e/>", "<e a=\"1&#10;\r\n&quot;\" b='\"'/>",
                             "<f>", "</f>" };
    // A fixed seed makes the 3,000 generated documents the same on every run.
    juce::Random random (31);
    for (int document = 0; document < 3000; ++document)
    {
        std::string text = random.nextBool() ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" : "";
        text += "<r>";
        int open = 0;
        // nextInt (14) gives 0 to 13 pieces per document.
        for (int n = random.nextInt (14); --n >= 0;)
        {
            const std::string piece = pieces[random.nextInt ((int) std::size (pieces))];
            // A close with nothing open is skipped, and the loop below closes what is still open,
            // so every generated document stays balanced.
            if (piece == "</f>" && open == 0)
                continue;
            open += piece == "<f>" ? 1 : piece == "</f>" ? -1 : 0;
            text += piece;
        }
        while (open-- > 0)
            text += "</f>";
        texts.push_back (text + "</r>");
    }

    for (const auto& text : texts)
    {
        SCOPED_TRACE (testing::PrintToString (text));
        const auto ours = Ashmere::parseUntrustedXml (text.data(), text.size());
        const auto juces = juce::parseXML (rawString (text));
        // Both parsers must accept each text before their trees are compared.
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (juces, nullptr);
        EXPECT_EQ (treeOf (*ours), treeOf (*juces));
    }
}
