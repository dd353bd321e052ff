#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/SettingsMgr.h"

using testing_support::ScratchFolder;
using zo::kesk::DirectoryMap;
using zo::kesk::SettingsMgr;
using zo::vekit::String;

namespace {

class SettingsMgrTest : public ::testing::Test {
protected:
    void SetUp() override { m_map = std::make_shared<DirectoryMap>(String(m_home.path()), String("")); }
    std::string settingsPath() const { return m_home / "Documents/.Private/settings.xml"; }

    ScratchFolder m_home;
    std::shared_ptr<DirectoryMap> m_map;
};

TEST_F(SettingsMgrTest, SavesTheGoldenFile)
{
    {
        SettingsMgr settings(m_map);
        EXPECT_TRUE(settings.items().empty());
        settings.setInt(String("Volume"), 5);
        ASSERT_TRUE(settings.save());
        EXPECT_FALSE(settings.isDirty());
    }
    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                               "<document>\n"
                               "    <settings>\n"
                               "        <item name=\"Volume\" int=\"5\" float=\"5\" string=\"\" type=\"0\" />\n"
                               "    </settings>\n"
                               "</document>\n";
    EXPECT_EQ(testing_support::readFileBytes(settingsPath()), golden);
    EXPECT_EQ(std::system(("xmllint --noout '" + settingsPath() + "'").c_str()), 0);
}

TEST_F(SettingsMgrTest, RoundTripsEveryFieldAndEscapesText)
{
    {
        SettingsMgr settings(m_map);
        settings.setFloat(String("Gain"), 2, -1.7f);
        settings.setString(String("Name"), String("a \"quoted\" <tag> & more"), 1);
        settings.setInt(String("Count"), -12);
        ASSERT_TRUE(settings.save());
    }
    EXPECT_EQ(std::system(("xmllint --noout '" + settingsPath() + "'").c_str()), 0);
    SettingsMgr loaded(m_map);
    ASSERT_EQ(loaded.items().count(), 3u);
    EXPECT_FALSE(loaded.isDirty());
    EXPECT_FLOAT_EQ(loaded.getFloat(String("Gain"), 2, 0), -1.7f);
    EXPECT_EQ(loaded.getInt(String("Gain"), 0), -1);
    EXPECT_EQ(loaded.getString(String("Name"), String(""), 1).toStdString(), "a \"quoted\" <tag> & more");
    EXPECT_EQ(loaded.getInt(String("Count"), 0), -12);
    EXPECT_FLOAT_EQ(loaded.getFloat(String("Count"), 0, 1), -12.0f);
}

TEST_F(SettingsMgrTest, SemanticsTable)
{
    SettingsMgr settings(m_map);
    // Tags keep texts apart; the first match wins.
    settings.setString(String("Deck"), String("one"), 1);
    settings.setString(String("Deck"), String("two"), 2);
    EXPECT_EQ(settings.items().count(), 2u);
    EXPECT_EQ(settings.getString(String("Deck"), String("none"), 2).toStdString(), "two");
    EXPECT_EQ(settings.getString(String("Deck"), String("none"), 3).toStdString(), "none");
    // The integer getter ignores tags: the first item's integer, not the default.
    EXPECT_EQ(settings.getInt(String("Deck"), 99), 0);
    EXPECT_TRUE(settings.exists(String("Deck")));
    EXPECT_FALSE(settings.exists(String("deck")));
    // setInt on a text setting empties that item's text and keeps its tag.
    settings.setInt(String("Deck"), 4);
    EXPECT_EQ(settings.items()[0]->text.toStdString(), "");
    EXPECT_EQ(settings.items()[0]->type, 1);
    EXPECT_EQ(settings.items()[0]->intValue, 4);
    // getFloat with a tag no item of the name has: the default.
    EXPECT_FLOAT_EQ(settings.getFloat(String("Deck"), 7, 0.25f), 0.25f);
    // setFloat keeps the tag and truncates toward zero.
    settings.setFloat(String("Pitch"), 2, -1.7f);
    EXPECT_EQ(settings.getInt(String("Pitch"), 0), -1);
    EXPECT_EQ(settings.items().last()->type, 2);
    // remove takes only the first of a name.
    settings.remove(String("Deck"));
    EXPECT_EQ(settings.items().count(), 2u);
    EXPECT_EQ(settings.getString(String("Deck"), String(""), 2).toStdString(), "two");
}

TEST_F(SettingsMgrTest, DirtyRules)
{
    SettingsMgr settings(m_map);
    EXPECT_FALSE(settings.isDirty());
    EXPECT_TRUE(settings.save()); // nothing changed: nothing written
    EXPECT_FALSE(boost::filesystem::exists(settingsPath()));
    settings.remove(String("absent"));
    EXPECT_FALSE(settings.isDirty());
    settings.setInt(String("A"), 1);
    ASSERT_TRUE(settings.save());
    settings.setInt(String("A"), 1); // same value: still dirty
    EXPECT_TRUE(settings.isDirty());
    ASSERT_TRUE(settings.save());
    settings.remove(String("A"));
    EXPECT_TRUE(settings.isDirty());
}

TEST_F(SettingsMgrTest, ASaveOfUnchangedValuesLeavesTheFileAsItIs)
{
    SettingsMgr settings(m_map);
    settings.setInt(String("A"), 1);
    settings.setString(String("Name"), String("deck"), 1);
    ASSERT_TRUE(settings.save());
    struct stat before { };
    ASSERT_EQ(::stat(settingsPath().c_str(), &before), 0);
    const std::string written = testing_support::readFileBytes(settingsPath());

    // Set again to what they hold: dirty, and saved without a write.
    settings.setInt(String("A"), 1);
    settings.setString(String("Name"), String("deck"), 1);
    ASSERT_TRUE(settings.isDirty());
    ASSERT_TRUE(settings.save());
    EXPECT_FALSE(settings.isDirty());
    struct stat after { };
    ASSERT_EQ(::stat(settingsPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged store replaced its file";
    EXPECT_EQ(testing_support::readFileBytes(settingsPath()), written);

    // A changed value is written.
    settings.setInt(String("A"), 2);
    ASSERT_TRUE(settings.save());
    SettingsMgr loaded(m_map);
    EXPECT_EQ(loaded.getInt(String("A"), 0), 2);
    EXPECT_EQ(loaded.getString(String("Name"), String(""), 1).toStdString(), "deck");
}

TEST_F(SettingsMgrTest, FailedSaveKeepsDirtyAndTheOldFile)
{
    SettingsMgr settings(m_map);
    settings.setInt(String("Volume"), 5);
    ASSERT_TRUE(settings.save());
    const std::string before = testing_support::readFileBytes(settingsPath());

    settings.setInt(String("Volume"), 6);
    // Make the private folder unusable: a file in its place.
    boost::filesystem::rename(m_home / "Documents/.Private", m_home / "moved");
    m_home.write("Documents/.Private", "not a folder");
    testing_support::LogCapture log;
    EXPECT_FALSE(settings.save());
    EXPECT_TRUE(settings.isDirty());
    EXPECT_EQ(log.take(), std::vector<std::string>({ "SettingsMgr: unable to write " + settingsPath() + "\n" }));

    boost::filesystem::remove(m_home / "Documents/.Private");
    boost::filesystem::rename(m_home / "moved", m_home / "Documents/.Private");
    EXPECT_EQ(testing_support::readFileBytes(settingsPath()), before);
    EXPECT_TRUE(settings.save());
    EXPECT_EQ(SettingsMgr(m_map).getInt(String("Volume"), 0), 6);
}

TEST_F(SettingsMgrTest, LoadsOddFilesAsTheStoreAllows)
{
    struct Case {
        std::string file;
        std::size_t items;
        bool logged;
    };
    const std::vector<Case> cases = {
        { "", 0, true },
        { "<document><settings><item name=\"a\" int=\"5\"", 0, true },
        { "<document><settings><item/><other name=\"x\"/>text<item name=\"b\" int=\"12abc\" float=\"x\" "
          "type=\"-3\"/></settings></document>",
            2, false },
        { "<document><other><settings><item name=\"deep\"/></settings></other></document>", 0, true },
        { "<document><settings><item name=\"" + std::string(100000, 'n') + "\"/></settings></document>", 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 80));
        m_home.write("Documents/.Private/settings.xml", c.file);
        testing_support::LogCapture log;
        SettingsMgr settings(m_map);
        EXPECT_EQ(settings.items().count(), c.items);
        EXPECT_EQ(log.take().size(), c.logged ? 1u : 0u);
    }
    // An item without attributes: empty, zeros, and written back with all five.
    m_home.write("Documents/.Private/settings.xml",
        "<document><settings><item/><item name=\"b\" int=\"12abc\" float=\"x\" type=\"-3\"/>"
        "</settings></document>");
    SettingsMgr settings(m_map);
    ASSERT_EQ(settings.items().count(), 2u);
    EXPECT_EQ(settings.items()[0]->name.toStdString(), "");
    EXPECT_EQ(settings.items()[1]->intValue, 12);
    EXPECT_EQ(settings.items()[1]->floatValue, 0.0f);
    EXPECT_EQ(settings.items()[1]->type, -3);
    settings.setInt(String("b"), 1);
    ASSERT_TRUE(settings.save());
    EXPECT_NE(testing_support::readFileBytes(settingsPath())
                  .find("<item name=\"\" int=\"0\" float=\"0\" string=\"\" type=\"0\" />"),
        std::string::npos);
}

TEST_F(SettingsMgrTest, SplitOutputIsEchoed)
{
    SettingsMgr settings(m_map);
    testing_support::OutputCapture output(stderr);
    settings.setInt(String("Split output"), 1);
    settings.setInt(String("Other"), 1);
    EXPECT_EQ(output.stop(), "\nSetValue(Split output)\n");
}

} // namespace

namespace {

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool xmllintAccepts(const std::string& path)
{
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// A file that cannot be read is moved aside before the store starts empty,
// so the next save cannot replace what the user had.
TEST_F(SettingsMgrTest, UnreadableFileIsMovedAsideNotOverwritten)
{
    struct Case {
        std::string name;
        std::string file;
        std::string reason;
    };
    const std::vector<Case> cases = {
        { "empty", "", "" },
        { "cut short", "<document><settings><item name=\"a\" int=\"5\"", "" },
        { "DOCTYPE", "<!DOCTYPE d [<!ENTITY e \"x\">]><document><settings/></document>", "refused" },
        { "invalid UTF-8", "<document><settings><item name=\"\xff\"/></settings></document>", "refused" },
        { "UTF-16", std::string("\xFF\xFE<\0d\0/\0>\0", 10), "refused" },
        { "too deep", std::string(30000, '<') + "x", "refused" },
        { "character references hiding end tags",
            [] {
                std::string text = "<document><settings>";
                for (int i = 0; i < 100000; ++i) {
                    text += "<b>&#x</b>x;";
                }
                return text;
            }(),
            "refused" },
        // Well formed, but not settings: kept as well.
        { "comment only", "<?xml version=\"1.0\"?>\n<!-- my notes -->\n", "no settings element" },
        { "another root", "<settings><item name=\"Volume\" int=\"9\"/></settings>", "no settings element" },
        { "document without settings", "<document><item name=\"Volume\" int=\"9\"/></document>",
            "no settings element" },
    };
    const zo::vekit::FileAsideTime fixed(1800000000);
    const std::string aside = ".unreadable-2027-01-15T08:00:00";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder home;
        auto map = std::make_shared<DirectoryMap>(String(home.path()), String(""));
        const std::string path = home / "Documents/.Private/settings.xml";
        home.write("Documents/.Private/settings.xml", c.file);
        testing_support::LogCapture log;
        SettingsMgr settings(map);
        EXPECT_TRUE(settings.items().empty());
        EXPECT_EQ(log.count("SettingsMgr: could not read " + path + " (" + c.reason), 1);
        EXPECT_EQ(log.count("); kept it aside as " + path + aside + "\n"), 1);
        EXPECT_EQ(testing_support::readFileBytes(path + aside), c.file);
        settings.setInt(String("Volume"), 3);
        ASSERT_TRUE(settings.save());
        EXPECT_TRUE(xmllintAccepts(path));
        EXPECT_EQ(testing_support::readFileBytes(path + aside), c.file);
    }

    // A second unreadable file keeps the first one aside as well.
    const std::string path = settingsPath();
    m_home.write("Documents/.Private/settings.xml", "first");
    SettingsMgr first(m_map);
    m_home.write("Documents/.Private/settings.xml", "second");
    SettingsMgr second(m_map);
    EXPECT_EQ(testing_support::readFileBytes(path + aside), "first");
    EXPECT_EQ(testing_support::readFileBytes(path + aside + ".2"), "second");
}

TEST_F(SettingsMgrTest, UnreadableFileThatCannotBeMovedIsNeverReplaced)
{
    // Every name aside is taken.
    const zo::vekit::FileAsideTime fixed(1800000000);
    const std::string aside = "Documents/.Private/settings.xml.unreadable-2027-01-15T08:00:00";
    m_home.write(aside, "old");
    for (int n = 2; n < 1000; ++n) {
        m_home.write(aside + "." + std::to_string(n), "old");
    }
    m_home.write("Documents/.Private/settings.xml", "<document><settings>");
    testing_support::LogCapture log;
    SettingsMgr settings(m_map);
    settings.setInt(String("Volume"), 3);
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(log.count("it will not be overwritten"), 1);
    EXPECT_EQ(log.count("SettingsMgr: not writing " + settingsPath()), 1);
    EXPECT_EQ(testing_support::readFileBytes(settingsPath()), "<document><settings>");
    EXPECT_EQ(testing_support::readFileBytes(m_home / (aside + ".999")), "old");
}

// Every hostile text round-trips, or is changed as XML 1.0 requires, and the
// file written stays valid XML.
TEST_F(SettingsMgrTest, HostileTextsStayValidXml)
{
    struct Case {
        std::string value;
        std::string expected; // read back after a save and a load
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        { "plain", "plain" },
        { "tab\tnew\nline", "tab\tnew\nline" },
        { "quote\" apos' lt< gt> amp&", "quote\" apos' lt< gt> amp&" },
        { "caf\xC3\xA9 \xF0\x9F\x8E\xA7", "caf\xC3\xA9 \xF0\x9F\x8E\xA7" },
        { "a\x01"
          "b\x1f"
          "c\x08",
            "abc" },
        { "bell\x07", "bell" },
        { "bad\xff"
          "byte",
            "bad" + fffd + "byte" },
        { "cut\xE3", "cut" + fffd },
        { "overlong\xC0\xAF", "overlong" + fffd + fffd },
        { "surrogate\xED\xA0\x80", "surrogate" + fffd + fffd + fffd },
        { "nonchar\xEF\xBF\xBE", "nonchar" + fffd + fffd + fffd },
        { "UTF-16\xFF\xFEx", "UTF-16" + fffd + fffd + "x" },
    };
    {
        SettingsMgr settings(m_map);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            settings.setString(String("text" + std::to_string(i)), String(cases[i].value), 1);
        }
        settings.setInt(String("name\x02with\xff"), 7);
        testing_support::LogCapture log;
        ASSERT_TRUE(settings.save());
        // One line per changed setting: 8 texts and one name.
        EXPECT_EQ(log.count("before writing"), 9);
        EXPECT_EQ(log.count("SettingsMgr: setting \"namewith" + fffd + "\""), 1);
    }
    EXPECT_TRUE(xmllintAccepts(settingsPath()));
    SettingsMgr loaded(m_map);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(
            loaded.getString(String("text" + std::to_string(i)), String("?"), 1).toStdString(), cases[i].expected);
    }
    EXPECT_EQ(loaded.getInt(String("namewith" + fffd), 0), 7);
}

// Numbers the file holds outside the int range, or not finite, reach no
// caller: the getter answers the default, once logged; the file keeps them.
TEST_F(SettingsMgrTest, UnusableStoredNumbersGiveTheDefault)
{
    struct Case {
        std::string intText;
        std::string floatText;
        int expectedInt; // 42 is the caller's default
        float expectedFloat; // 0.5 is the caller's default
        int lines;
    };
    const std::vector<Case> cases = {
        { "99999999999999999999", "1", 42, 1.0f, 1 },
        { "-2147483649", "1", 42, 1.0f, 1 },
        { "2147483647", "-1.5", 2147483647, -1.5f, 0 },
        { "-2147483648", "3e38", -2147483647 - 1, 3e38f, 0 },
        { "12abc", "nan", 12, 0.5f, 1 },
        { "1", "-inf", 1, 0.5f, 1 },
        { "1", "1e400", 1, 0.5f, 1 },
        { "1", "1e39", 1, 0.5f, 1 },
        { "abc", "x", 0, 0.0f, 0 },
        { "1e999999999999", "1e-400", 1, 0.0f, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intText + " " + c.floatText);
        m_home.write("Documents/.Private/settings.xml",
            "<document><settings><item name=\"n\" int=\"" + c.intText + "\" float=\"" + c.floatText
                + "\" string=\"\" type=\"0\"/></settings></document>");
        testing_support::LogCapture log;
        SettingsMgr settings(m_map);
        EXPECT_EQ(settings.getInt(String("n"), 42), c.expectedInt);
        EXPECT_EQ(settings.getFloat(String("n"), 0, 0.5f), c.expectedFloat);
        EXPECT_EQ(log.count("SettingsMgr: setting \"n\" holds"), c.lines);
        // Written back as found, until a setter replaces the value.
        settings.setString(String("other"), String("x"), 0);
        ASSERT_TRUE(settings.save());
        const std::string written = testing_support::readFileBytes(settingsPath());
        if (c.expectedInt == 42) {
            EXPECT_NE(written.find("int=\"" + c.intText + "\""), std::string::npos);
        }
        if (c.expectedFloat == 0.5f) {
            EXPECT_NE(written.find("float=\"" + c.floatText + "\""), std::string::npos);
        }
        settings.setInt(String("n"), 5);
        EXPECT_EQ(settings.getInt(String("n"), 42), 5);
    }
    m_home.write("Documents/.Private/settings.xml",
        "<document><settings><item name=\"t\" type=\"99999999999\"/></settings></document>");
    testing_support::LogCapture log;
    SettingsMgr settings(m_map);
    EXPECT_EQ(settings.items()[0]->type, 0);
    EXPECT_EQ(log.count("type=\"99999999999\", out of range; read as 0"), 1);
}

TEST_F(SettingsMgrTest, TemporaryFilesOfInterruptedSavesAreRemoved)
{
    const std::string folder = m_home / "Documents/.Private";
    // Only names the save makes go; a user's own files beside it stay.
    for (const char* name : { "settings.xml.partial-AbC123", "settings.xml.partial-zzzzzz", "settings.xml.backup",
             "settings.xml.old123", "settings.xml.partial-ABC12", "settings.xml.unreadable",
             "settings.xml.partial-ab-123", "other.xml.partial-ABCDEF" }) {
        m_home.write(std::string("Documents/.Private/") + name, "x");
    }
    boost::filesystem::create_directory(folder + "/settings.xml.partial-QWERTY");
    testing_support::LogCapture log;
    SettingsMgr settings(m_map);
    EXPECT_EQ(log.count("SettingsMgr: removed 2 temporary files of unfinished saves beside " + settingsPath()), 1);
    EXPECT_EQ(filesIn(folder),
        std::vector<std::string>({ "Media", "Profiles", "other.xml.partial-ABCDEF", "settings.xml.backup",
            "settings.xml.old123", "settings.xml.partial-ABC12", "settings.xml.partial-QWERTY",
            "settings.xml.partial-ab-123", "settings.xml.unreadable" }));
}

// Saves killed at random moments leave the last complete file, and the next
// start clears what they left behind.
TEST_F(SettingsMgrTest, SurvivesSavesKilledMidway)
{
    for (int cycle = 0; cycle < 20; ++cycle) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Reports how long one save takes, then saves on and on.
            SettingsMgr settings(m_map);
            for (int i = 0;; ++i) {
                const auto start = std::chrono::steady_clock::now();
                settings.setString(String("Big"), String(std::string(200000, 'a' + i % 26)), 0);
                settings.save();
                if (i == 0) {
                    const long micros = static_cast<long>(
                        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                            .count());
                    (void)!::write(ready[1], &micros, sizeof micros);
                }
            }
        }
        long micros = 0;
        ASSERT_EQ(::read(ready[0], &micros, sizeof micros), static_cast<ssize_t>(sizeof micros));
        ::close(ready[0]);
        ::close(ready[1]);
        // Kills spread over the length of one save.
        ::usleep(static_cast<useconds_t>(micros * (cycle % 10 + 1) / 10));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    SettingsMgr settings(m_map);
    EXPECT_EQ(
        filesIn(m_home / "Documents/.Private"), std::vector<std::string>({ "Media", "Profiles", "settings.xml" }));
    EXPECT_EQ(settings.items().count(), 1u);
    EXPECT_TRUE(xmllintAccepts(settingsPath()));
}

} // namespace
