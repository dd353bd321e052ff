#include "vekit/base/UserDefaults.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "tests/support/HeldWriteGate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/FileAside.h"

using zo::vekit::UserDefaults;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(UserDefaults, ValuesSurviveAReloadAndRemoveDeletes)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / UserDefaults::kFileName;
    {
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.setString("LastUbiquityToken", "a <b> & \"c\""));
        EXPECT_TRUE(defaults.setInteger("count", -42));
        EXPECT_TRUE(defaults.setFloat("gain", 0.1));
        EXPECT_TRUE(defaults.setBool("flag", true));
        EXPECT_TRUE(defaults.setString("gone", "x"));
        EXPECT_TRUE(defaults.remove("gone"));
    }
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.getString("LastUbiquityToken"), "a <b> & \"c\"");
    EXPECT_EQ(reloaded.getInteger("count"), -42);
    EXPECT_EQ(reloaded.getFloat("gain"), 0.1);
    EXPECT_EQ(reloaded.getBool("flag"), true);
    EXPECT_FALSE(reloaded.getString("gone"));
    EXPECT_FALSE(reloaded.getInteger("LastUbiquityToken")); // another type
}

// Lent the session's file writer, a change returns at once while the disk
// does not answer (the main thread never waits for it) and lands in order
// once it does; the last change wins.
TEST(UserDefaults, ChangesAreQueuedOnALentFileWriter)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / UserDefaults::kFileName;
    zo::vekit::BackgroundFileWriter writer;
    UserDefaults defaults(path);
    defaults.setFileWriter(&writer);
    {
        testing_support::HeldWriteGate gate;
        EXPECT_TRUE(defaults.setInteger("volume", 3));
        ASSERT_TRUE(testing_support::HeldWriteGate::writerWaits());
        EXPECT_TRUE(defaults.setInteger("volume", 4));
        EXPECT_TRUE(defaults.setString("idiom", "tablet"));
        EXPECT_FALSE(std::ifstream(path).good()) << "nothing passes a held gate";
    }
    ASSERT_TRUE(writer.flush(testing_support::kGenerousWait));
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.getInteger("volume"), 4);
    EXPECT_EQ(reloaded.getString("idiom"), "tablet");
    defaults.setFileWriter(nullptr);
    EXPECT_TRUE(defaults.setInteger("volume", 5)); // written at once again
    EXPECT_EQ(UserDefaults(path).getInteger("volume"), 5);
}

// A file that does not read was once overwritten by the next change: it is
// kept aside (an older one kept aside too), with one line, and the values
// start empty.
TEST(UserDefaults, UnreadableFileIsKeptAside)
{
    struct Row {
        const char* what;
        std::string text;
    };
    const Row rows[] = {
        { "cut short", "<userdefaults><item key=" },
        { "another root", "<?xml version=\"1.0\"?><settings />" },
        { "not UTF-8", "<userdefaults><item key=\"Caf\xE9\" type=\"string\" value=\"x\" /></userdefaults>" },
        { "nested too deep", "" },
    };
    const zo::vekit::FileAsideTime fixed(1800000000);
    const std::string aside = std::string(UserDefaults::kFileName) + ".unreadable-2027-01-15T08:00:00";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing_support::ScratchFolder scratch;
        std::string text = row.text;
        if (std::string(row.what) == "nested too deep") {
            text = "<userdefaults>";
            for (int i = 0; i < 600; ++i) {
                text += "<a>";
            }
        }
        const std::string older = scratch.write(aside, "older");
        const std::string path = scratch.write(UserDefaults::kFileName, text);
        testing_support::LogCapture log;
        UserDefaults defaults(path);
        EXPECT_EQ(log.count("UserDefaults: could not read " + path), 1);
        EXPECT_EQ(log.count("; kept it aside as " + older + ".2\n"), 1);
        EXPECT_FALSE(defaults.getString("x"));
        EXPECT_TRUE(defaults.setString("x", "y"));
        EXPECT_EQ(UserDefaults(defaults.path()).getString("x"), "y");
        EXPECT_EQ(readFile(older + ".2"), text);
        EXPECT_EQ(readFile(older), "older");
    }
}

TEST(UserDefaults, TextsThatAreNotUtf8AreWrittenAsXmlText)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / UserDefaults::kFileName;
    {
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.setString("name", "Caf\xE9\x01"));
    }
    testing_support::LogCapture log;
    EXPECT_EQ(UserDefaults(path).getString("name"), "Caf\xEF\xBF\xBD");
    EXPECT_EQ(log.count("not read"), 0);
}
