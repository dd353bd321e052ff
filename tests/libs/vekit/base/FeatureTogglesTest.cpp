/*
 * Checks how feature toggles are read from an XML file and installed for the whole process. Each
 * round puts a features.xml into a scratch home or bundle, calls installAppFeatureToggles with a
 * DirectoryMap, and then reads the toggles back by id through FeatureToggle. An install replaces
 * what the one before it left, so cases can follow each other without a reset. Rejected files are
 * recognised by the log line they cause, not by an exception.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/FeatureToggles.h"

using namespace zo::vekit;
using testing_support::ScratchFolder;

namespace {

// Puts exactly 50 bytes before the body: 38 for the XML declaration, 10 for the opening tag and
// two line ends. The byte positions expected in the table depend on this.
std::string features(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<features>\n" + body + "</features>\n";
}

// 100,000 levels in TinyXML's reading: each reference runs to the next ";",
// hiding the end tag before it.
std::string referencesHidingEndTags(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += "<feature>&#x</feature>x;";
    }
    return text;
}

// The ids that read on after installing; -1 marks "every toggle off and the
// file rejected with this text".
TEST(FeatureTogglesTest, FileTable)
{
    struct Case {
        std::string file;
        // In these cases robot is id 0, enable_websocket_logging is 7 and soundcloud is 8.
        std::vector<int> on;
        std::string error; // empty when the file loads
    };
    // Of two entries for one id the later wins, so robot set to 1 and then 0 reads off. Unknown
    // ids, other elements and features nested in a group are ignored. Byte positions count from
    // the start of the file: the robot element is 31 bytes long, so a stray byte after it stands
    // at 50 + 31 = 81, and without a declaration the first reference follows tags of 10 and 9
    // bytes, at 19.
    const std::vector<Case> cases = {
        { features("<feature id=\"robot\" value=\"YES\"/>\n"), { 0 }, "" },
        { features("<feature id=\"soundcloud\" value=\"yesplease\"/><feature id=\"robot\" value=\"True\"/>\n"),
            { 0, 8 }, "" },
        // Only the prefixes true, yes and 1 count: "truthy" starts with "trut".
        { features("<feature id=\"soundcloud\" value=\"truthy\"/>\n"), {}, "feature.value attribute malformed" },
        { features("<feature id=\"robot\" value=\"1\"/><feature id=\"robot\" value=\"0\"/>\n"), {}, "" },
        { features("<feature id=\"robot\" value=\"no\"/><feature id=\"unknown_thing\" value=\"yes\"/>\n"), {}, "" },
        { features("<feature id=\"enable_websocket_logging\" value=\"True\"/><other id=\"robot\" value=\"1\"/>"
                   "<group><feature id=\"soundcloud\" value=\"1\"/></group>\n"),
            { 7 }, "" },
        { "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", {}, "" },
        { "\xEF\xBB\xBF" + features("<feature id=\"robot\" value=\"yes\"/>\n"), { 0 }, "" },
        { features("<feature id=\"robot\" value=\"yes\"/>\r\n<feature id=\"soundcloud\"\r\nvalue=\"1\"/>\r\n"),
            { 0, 8 }, "" },
        { features("<feature id=\"robot\" value=\"maybe\"/>\n"), {}, "feature.value attribute malformed" },
        { features("<feature id=\"robot\" value=\"\"/>\n"), {}, "feature.value attribute malformed" },
        { features("<feature id=\"robot\"/>\n"), {}, "feature.value attribute malformed" },
        { features("<feature id=\"robot\" value=\"1\"/><feature value=\"1\"/>\n"), {}, "feature.id attribute missing" },
        { "<features><feature id=\"robot\" value=\"1\"/>", {},
            "unable to load from feature toggle file: PATH: Error reading Element value." },
        { "", {}, "unable to load from feature toggle file: PATH: Error document empty." },
        // Damaged and refused files: one line each, naming the file and cause.
        { "<features><feature id=\"robot\" value=\"1\"/></other>", {},
            "unable to load from feature toggle file: PATH: Error reading end tag." },
        { "<!DOCTYPE features>" + features("<feature id=\"robot\" value=\"1\"/>"), {},
            "XmlGuard: refused PATH: a DOCTYPE at byte 0" },
        { features(std::string("<feature id=\"robot\" value=\"1\"/>") + '\xE9'), {},
            "XmlGuard: refused PATH: text that is not valid UTF-8 at byte 81" },
        { "<features>" + referencesHidingEndTags(100000), {},
            "XmlGuard: refused PATH: a character reference reaching over markup at byte 19" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchFolder home;
        home.write("Documents/features.xml", c.file);
        auto map = std::make_shared<zo::kesk::DirectoryMap>(String(home.path()), String(""));
        // Must exist before the install; its constructor discards lines left from earlier, so
        // take() returns those of this case alone.
        testing_support::LogCapture log;
        zo::kesk::installAppFeatureToggles(map);
        const std::vector<std::string> lines = log.take();
        if (c.error.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            // The line as written, or with PATH standing for the file.
            const std::string path = home.path() + "/Documents/features.xml";
            // A text without PATH gets the file appended: "feature.id attribute missing" is
            // expected as that text, a colon, the full path and a line end. A text that contains
            // PATH already has its final shape and needs only the line end.
            std::string expected = c.error.find("PATH") == std::string::npos ? c.error + ": PATH\n" : c.error + "\n";
            expected.replace(expected.find("PATH"), 4, path);
            // ASSERT leaves the test when no line was logged, which keeps lines[0] below from
            // reading past the end of an empty vector.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], expected);
        }
        // Ids that no case names are checked too. For a rejected file all ten must be off, even
        // where a valid robot entry came before the bad one.
        for (int id = 0; id <= 9; ++id) {
            const bool expected = std::find(c.on.begin(), c.on.end(), id) != c.on.end();
            EXPECT_EQ(bool(FeatureToggle(id)), expected) << "toggle " << id;
        }
    }
}

TEST(FeatureTogglesTest, DocumentsFileWinsOverTheBundle)
{
    ScratchFolder scratch;
    scratch.write("resources/features.xml", features("<feature id=\"soundcloud\" value=\"true\"/>\n"));
    scratch.write("home/.keep", "");
    Bundle::setMain(std::make_shared<Bundle>(String(scratch / "resources"), String("com.corvane.turnovadj")));
    auto map = std::make_shared<zo::kesk::DirectoryMap>(String(scratch / "home"), String(""));

    // The same map serves all three installs, so the file has to be looked up again on every call.
    zo::kesk::installAppFeatureToggles(map);
    EXPECT_TRUE(FeatureToggle(8));
    EXPECT_FALSE(FeatureToggle(0));

    scratch.write("home/Documents/features.xml", features("<feature id=\"robot\" value=\"YES\"/>\n"));
    zo::kesk::installAppFeatureToggles(map);
    EXPECT_TRUE(FeatureToggle(0));
    EXPECT_FALSE(FeatureToggle(8)); // the bundle's file is not read at all

    // No file anywhere: rejected, every toggle off, the defaults installed.
    Bundle::setMain(nullptr);
    boost::filesystem::remove(scratch / "home/Documents/features.xml");
    testing_support::LogCapture log;
    zo::kesk::installAppFeatureToggles(map);
    // The path at the end of the message is empty because no file was found in either place.
    EXPECT_EQ(log.take(), std::vector<std::string>({ "unable to load from feature toggle file: \n" }));
    EXPECT_FALSE(FeatureToggle(0));
    // The defaults list only id 8. Toggle 0 has no entry and still reads as off above.
    EXPECT_EQ(FeatureToggles::installed().values(), (std::map<int, bool> { { 8, false } }));
}

TEST(FeatureTogglesTest, SetValueUsesTheLowestIdOfAName)
{
    FeatureToggles toggles({ { 3, "dup" }, { 1, "dup" }, { 2, "other" } });
    toggles.setValue("dup", true);
    // "du" is only the beginning of a known name; it matches nothing and is ignored without an
    // error, so id 1 stays the sole entry.
    toggles.setValue("du", true);
    EXPECT_EQ(toggles.values(), (std::map<int, bool> { { 1, true } }));
    EXPECT_THROW(FeatureToggles::parse(toggles.names(), ""), std::runtime_error);
}

} // namespace
