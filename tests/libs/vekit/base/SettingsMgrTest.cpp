#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"

using zo::kesk::DirectoryMap;
using zo::kesk::SettingsMgr;
using zo::vekit::String;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    EXPECT_EQ(readAll(settingsPath()), golden);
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

TEST_F(SettingsMgrTest, FailedSaveKeepsDirtyAndTheOldFile)
{
    SettingsMgr settings(m_map);
    settings.setInt(String("Volume"), 5);
    ASSERT_TRUE(settings.save());
    const std::string before = readAll(settingsPath());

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
    EXPECT_EQ(readAll(settingsPath()), before);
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
        { "<document><other><settings><item name=\"deep\"/></settings></other></document>", 0, false },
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
    EXPECT_NE(readAll(settingsPath()).find("<item name=\"\" int=\"0\" float=\"0\" string=\"\" type=\"0\" />"),
        std::string::npos);
}

TEST_F(SettingsMgrTest, SplitOutputIsEchoed)
{
    SettingsMgr settings(m_map);
    testing::internal::CaptureStdout();
    settings.setInt(String("Split output"), 1);
    settings.setInt(String("Other"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nSetValue(Split output)\n");
}

} // namespace
