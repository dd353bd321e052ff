#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tinyxml.h>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/XmlGuard.h"

using testing_support::LogCapture;
using testing_support::ScratchFolder;
using zo::vekit::String;
using zo::vekit::XmlGuard;

namespace {

std::string nested(int levels, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += open;
    }
    for (int i = 0; i < levels; ++i) {
        text += close;
    }
    return text;
}

// Opening tags only, as a hostile file would hold them.
std::string deep(int levels, const std::string& open = "<a>")
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += open;
    }
    return text;
}

// TinyXML reads each "&#x...;" up to the next ";", so the end tag inside is
// never seen and every "<b>" nests one level deeper.
std::string referencesHidingEndTags(int levels, const std::string& reference = "&#x</b>x;")
{
    std::string text = "<r>";
    for (int i = 0; i < levels; ++i) {
        text += "<b>" + reference;
    }
    return text;
}

// One element with this many attributes, as a hostile settings or catalog file holds it.
std::string manyAttributes(int count, const std::string& root = "document")
{
    std::string text = "<" + root;
    for (int i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "=\"1\"";
    }
    return text + "/>";
}

// The reproducer of a crash in TinyXML: a trailing UTF-8 lead byte.
const std::string kTrailingLeadByte = std::string("<?xml?><a>") + '\xE3';

TEST(XmlGuardTest, AcceptsWhatXmlAllowsAndRefusesTheRest)
{
    struct Case {
        std::string name;
        std::string text;
        std::string refusal; // empty when accepted
    };
    const int limit = XmlGuard::kMaxDepth;
    const std::vector<Case> cases = {
        { "settings file",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document>\n    <settings>\n"
            "        <item name=\"a\" int=\"1\" float=\"1\" string=\"&lt;x&gt;\" type=\"0\" />\n"
            "    </settings>\n</document>\n",
            "" },
        { "bare declaration", "<?xml?><a/>", "" },
        { "single-quoted declaration", "<?xml version='1.0' standalone='yes'?><a/>", "" },
        { "UTF-8 byte-order mark", "\xEF\xBB\xBF<a>caf\xC3\xA9 \xF0\x9F\x8E\xA7</a>", "" },
        { "markup inside comment and CDATA", "<a><!-- <b><b><b> --><![CDATA[<b><b>]]><c d=\"x>y\"/></a>", "" },
        { "processing instruction", "<?pi some text?><a/>", "" },
        { "nesting at the limit", nested(limit), "" },
        { "text after a NUL byte is not read", std::string("<a/>\0<!DOCTYPE a>", 17), "" },
        { "nesting beyond the limit", nested(limit + 1), "elements nested deeper than 512 at byte" },
        { "50,000 levels", deep(50000, "<feature>"), "elements nested deeper than 512" },
        { "quoted > hides no level", deep(limit + 1, "<a b=\">\">"), "elements nested deeper than 512" },
        { "empty elements add no level", "<r>" + deep(limit + 1, "<a/>") + "</r>", "" },
        { "DOCTYPE", "<!DOCTYPE document><document/>", "a DOCTYPE at byte 0" },
        { "DOCTYPE with entities",
            "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;\">]>"
            "<lolz>&lol2;</lolz>",
            "a DOCTYPE at byte 21" },
        { "doctype in lower case", "<!doctype a><a/>", "a DOCTYPE" },
        { "other declaration", "<a><!ELEMENT a ANY></a>", "\"<!\" markup that is neither comment nor CDATA" },
        { "UTF-16 LE", std::string("\xFF\xFE<\0a\0/\0>\0", 10), "not valid UTF-8 at byte 0" },
        { "UTF-16 BE", std::string("\xFE\xFF\0<\0a\0/\0>", 10), "not valid UTF-8 at byte 0" },
        { "trailing lead byte", kTrailingLeadByte, "not valid UTF-8 at byte 10" },
        { "overlong slash", "<a>\xC0\xAF</a>", "not valid UTF-8 at byte 3" },
        { "surrogate", "<a>\xED\xA0\x80</a>", "not valid UTF-8 at byte 3" },
        { "beyond U+10FFFF", "<a>\xF4\x90\x80\x80</a>", "not valid UTF-8 at byte 3" },
        { "Latin-1 text", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>", "not valid UTF-8" },
        // TinyXML ends these at the first ">", XML later: levels after them
        // would be seen by one reader only.
        { "instruction holding >", "<?pi a > " + deep(limit + 1) + " ?>", "a processing instruction holding \">\"" },
        { "declaration value hiding a comment", "<?xml version=\"?><!--\" ?>" + deep(limit + 1) + "-->",
            "a declaration value holding markup characters" },
        { "declaration with unquoted words", "<?xml foo=a b>c ?><a/>",
            "a declaration that is not name=\"value\" pairs" },
        { "stylesheet instruction read as declaration", "<?xml-stylesheet href=\"a.css\"?><a/>",
            "a declaration that is not name=\"value\" pairs" },
        { "character references", "<a b=\"&#x41;&#65;&amp;\">&#x1F3A7;&#233;&#;&#x;</a>", "" },
        { "references hiding end tags", referencesHidingEndTags(100000),
            "a character reference reaching over markup at byte 6" },
        { "decimal reference hiding end tags", referencesHidingEndTags(limit + 1, "&#</b>#1;"),
            "a character reference reaching over markup" },
        { "reference in a value hiding a quote", "<a b=\"&#x\" c=\"x;\"/>",
            "a character reference reaching over markup at byte 6" },
        { "reference hiding a start tag", "<a>&#<b>;</a>", "a character reference reaching over markup" },
        { "reference without its ;", "<a>&#x41" + deep(limit + 1), "elements nested deeper than 512" },
        { "< in a value", "<a b=\"<c>\"/>", "\"<\" inside a tag at byte 6" },
        { "< without a name", "<a>< b/></a>", "\"<\" that starts no markup at byte 3" },
        { "unterminated comment", "<a><!-- " + deep(limit + 1), "" },
        { "attributes at the limit", manyAttributes(static_cast<int>(XmlGuard::kMaxAttributes)), "" },
        { "attributes beyond the limit", manyAttributes(static_cast<int>(XmlGuard::kMaxAttributes) + 1),
            "an element with more than 256 attributes at byte 0" },
        { "40,000 attributes", "<a>" + manyAttributes(40000, "b") + "</a>",
            "an element with more than 256 attributes at byte 3" },
        { "quoted > in values of many attributes", manyAttributes(100000).replace(4, 0, "x=\">\" "),
            "an element with more than 256 attributes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const auto text = XmlGuard::check(c.text, "/x/" + c.name);
        const std::vector<std::string> lines = log.take();
        if (c.refusal.empty()) {
            ASSERT_TRUE(text.has_value());
            EXPECT_TRUE(lines.empty());
            // TinyXML reads what the guard lets through without harm.
            TiXmlDocument document;
            document.Parse(text->data(), nullptr, TIXML_ENCODING_UNKNOWN);
        } else {
            EXPECT_FALSE(text.has_value());
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("XmlGuard: refused /x/" + c.name + ": ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(c.refusal), std::string::npos) << lines[0];
        }
    }
}

TEST(XmlGuardTest, HandsOverNormalisedLineEndsWithSpareNulBytes)
{
    const auto text = XmlGuard::check("<a b=\"1\r\n2\r3\"/>\r\n", "crlf.xml");
    ASSERT_TRUE(text.has_value());
    const std::string expected = std::string("<a b=\"1\n2\n3\"/>\n") + std::string(XmlGuard::kSpareBytes, '\0');
    EXPECT_EQ(std::string(text->begin(), text->end()), expected);

    TiXmlDocument document;
    document.Parse(text->data(), nullptr, TIXML_ENCODING_UNKNOWN);
    ASSERT_FALSE(document.Error());
    EXPECT_STREQ(document.RootElement()->Attribute("b"), "1\n2\n3");
}

// A library of tracks, records of text and quoted values as the catalog
// holds them; reference is put in every title.
std::string libraryOf(int tracks, const std::string& reference)
{
    std::string text = "<?xml version=\"1.0\" ?>\n<library>\n";
    for (int i = 0; i < tracks; ++i) {
        const std::string n = std::to_string(i);
        text += "  <track title=\"Track " + n + reference + "\" artist=\"Artist " + n
            + "\" bpm=\"120.5\">\n    <cue pos=\"1000\"/>\n    <note>played " + n + reference
            + " times</note>\n  </track>\n";
    }
    return text + "</library>\n";
}

// The guard's work follows the file's size: a search that ran on to the
// end of the file for every record made a 20,000-track catalog take seconds.
// Counted in bytes, the growth shows at any size.
TEST(XmlGuardTest, WorkGrowsLinearlyWithTheFile)
{
    const std::vector<std::pair<std::string, std::string>> shapes = {
        { "no character references", "" },
        { "a reference in every record", " &#233;" },
        { "references without their ;", " &#233" },
    };
    for (const auto& [name, reference] : shapes) {
        SCOPED_TRACE(name);
        std::size_t previous = 0;
        for (const int tracks : { 2000, 4000, 8000 }) {
            const std::string file = libraryOf(tracks, reference);
            ASSERT_TRUE(XmlGuard::check(file, name).has_value());
            const std::size_t scanned = XmlGuard::bytesScanned(file);
            EXPECT_LE(scanned, 6 * file.size()) << tracks << " tracks";
            if (previous != 0) {
                EXPECT_LE(scanned, previous * 21 / 10) << tracks << " tracks";
            }
            previous = scanned;
        }
    }
}

TEST(XmlGuardTest, LoadFileTellsMissingFromRefusedAndMalformed)
{
    ScratchFolder folder;
    TiXmlDocument document;
    LogCapture log;
    EXPECT_EQ(XmlGuard::loadFile(document, ""), XmlGuard::Load::missing);
    EXPECT_EQ(XmlGuard::loadFile(document, folder / "absent.xml"), XmlGuard::Load::missing);
    EXPECT_TRUE(log.take().empty());

    EXPECT_EQ(XmlGuard::loadFile(document, folder.write("doctype.xml", "<!DOCTYPE a><a/>")), XmlGuard::Load::refused);
    EXPECT_EQ(log.take().size(), 1u);
    TiXmlDocument broken;
    EXPECT_EQ(XmlGuard::loadFile(broken, folder.write("broken.xml", "<a><b></a>")), XmlGuard::Load::malformed);
    EXPECT_TRUE(log.take().empty());
    TiXmlDocument good;
    EXPECT_EQ(XmlGuard::loadFile(good, folder.write("good.xml", "<a x=\"1\"/>")), XmlGuard::Load::loaded);
    ASSERT_NE(good.RootElement(), nullptr);
    EXPECT_STREQ(good.RootElement()->Attribute("x"), "1");
}

// The settings store and the feature toggles read their files through the
// guard: hostile files leave an empty store and every toggle off, with the
// guard's line naming the file.
TEST(XmlGuardTest, SettingsAndFeaturesRefuseHostileFiles)
{
    const std::vector<std::string> hostile = {
        kTrailingLeadByte,
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]><document><settings><item name=\"a\"/></settings>"
        "</document>",
        deep(50000, "<feature>"),
        referencesHidingEndTags(100000),
        manyAttributes(100000),
    };
    for (const std::string& file : hostile) {
        SCOPED_TRACE(file.substr(0, 60));
        ScratchFolder home;
        home.write("Documents/.Private/settings.xml", file);
        home.write("Documents/features.xml", file);
        auto map = std::make_shared<zo::kesk::DirectoryMap>(String(home.path()), String(""));
        LogCapture log;
        zo::kesk::SettingsMgr settings(map);
        EXPECT_TRUE(settings.items().empty());
        EXPECT_EQ(log.count("XmlGuard: refused " + home.path() + "/Documents/.Private/settings.xml: "), 1);
        zo::kesk::installAppFeatureToggles(map);
        EXPECT_EQ(log.count("XmlGuard: refused " + home.path() + "/Documents/features.xml: "), 1);
        for (int id = 0; id <= 8; ++id) {
            EXPECT_FALSE(bool(zo::vekit::FeatureToggle(id)));
        }
    }
}

} // namespace
