/*
 * Sends events through the static Analytics wrapper to a JsonLinesAnalytics client and reads back
 * the file it writes, one JSON object per line. The fixture installs the client before each test
 * and removes it afterwards, but leaves the file path unset. Each test chooses when to set the
 * path, because events logged earlier are held and written later. Lines are matched by substring,
 * since their times vary, and a Python process checks that they are valid JSON.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/analytics/JsonLinesAnalytics.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/JsonQuote.h"

using ::testing::HasSubstr;
using zo::platform::analytics::JsonLinesAnalytics;
using zo::vekit::String;

namespace {

// A path for an events file not made yet, in a scratch folder of its own.
class EventsFile {
public:
    const std::string& path() const { return m_path; }

    // Opens the file afresh on each call, so it sees what has reached the disk so far. A file that
    // doesn't exist gives an empty list, which some tests rely on.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::ifstream in(m_path);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    // Every line parses as JSON, as the standard Python reader sees it.
    bool allLinesParse() const
    {
        // Needs python3 on the path: without it, or without the file, the command fails and the
        // result is false. An empty file passes, so the tests check the lines themselves as well.
        const std::string command
            = "python3 -c 'import json,sys; [json.loads(l) for l in sys.stdin]' < '" + m_path + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

private:
    // Must stay above m_path, which is built from it: members are initialised in the order of
    // declaration.
    testing_support::ScratchFolder m_folder;
    const std::string m_path { m_folder / "events.jsonl" };
};

// The wrapper talks to one client at a time; each test installs its own.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { Analytics::setClient(&m_client); }
    // The wrapper is given a pointer to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    void TearDown() override { Analytics::setClient(nullptr); }

    JsonLinesAnalytics m_client;
    EventsFile m_file;
};

} // namespace

TEST_F(AnalyticsTest, EachCallAppendsOneJsonLine)
{
    m_client.setEventsFilePath(m_file.path());
    Analytics::startSession();
    Analytics::logEvent("Press Track Play", false);
    Analytics::logEvent("Press Sync Button", "enable", "ON", false);
    // The map orders its keys, so "change size" is written before "move" although it is added
    // second.
    std::map<String, String> parameters;
    parameters[String("move")] = String("true");
    parameters[String("change size")] = String("false");
    Analytics::logEvent("Pickup a Loop", parameters, true);
    Analytics::endTimedEvent("Pickup a Loop");

    const auto lines = m_file.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(lines[0], HasSubstr("{\"type\":\"sessionStart\",\"time\":"));
    EXPECT_THAT(lines[1],
        HasSubstr("{\"type\":\"event\",\"name\":\"Press Track Play\",\"parameters\":{},\"timed\":false,\"time\":"));
    EXPECT_THAT(
        lines[2], HasSubstr("\"name\":\"Press Sync Button\",\"parameters\":{\"enable\":\"ON\"},\"timed\":false"));
    EXPECT_THAT(lines[3],
        HasSubstr(
            "\"name\":\"Pickup a Loop\",\"parameters\":{\"change size\":\"false\",\"move\":\"true\"},\"timed\":true"));
    EXPECT_THAT(lines[4], HasSubstr("{\"type\":\"endTimedEvent\",\"name\":\"Pickup a Loop\",\"time\":"));
    EXPECT_TRUE(m_file.allLinesParse());
}

TEST_F(AnalyticsTest, HostileTextsStillGiveValidJson)
{
    m_client.setEventsFilePath(m_file.path());
    // The texts cover JSON's special characters, control bytes, malformed UTF-8 and valid UTF-8 of
    // two to four bytes. Each is used as name, key and value alike.
    const std::string hostile[] = {
        "quote \" and backslash \\",
        "line\nbreak\rreturn\ttab",
        std::string("control \x01\x1f\x7f bytes"),
        "stray continuation \x80 and lead \xC3",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80",
        "beyond \xF4\x90\x80\x80 and \xF8\x88\x80\x80\x80",
        "truncated at the end \xE2\x99",
        "valid \xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xA7",
        "{\"injected\":true}",
    };
    for (const std::string& text : hostile) {
        Analytics::logEvent(String(text.c_str()), String(text.c_str()), String(text.c_str()), false);
        Analytics::endTimedEvent(String(text.c_str()));
    }
    // Two lines per text, so ten texts give 20. A newline written unescaped would split a line and
    // raise the count.
    EXPECT_EQ(m_file.lines().size(), 2 * std::size(hostile));
    EXPECT_TRUE(m_file.allLinesParse());
}

TEST(JsonText, EscapesAndReplaces)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Each byte of a malformed sequence becomes its own U+FFFD (EF BF BD): ED A0 80 gives three,
    // and the cut-off E2 99 gives two. The case with a zero byte passes its length, as the literal
    // would otherwise end at that byte.
    const Case cases[] = {
        { "", "\"\"" },
        { "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "\n\r\t", "\"\\n\\r\\t\"" },
        { std::string("\x00\x01", 2), "\"\\u0000\\u0001\"" },
        { "\x7f", "\"\\u007f\"" },
        { "\xC3\xA9", "\"\xC3\xA9\"" },
        { "\x80", "\"\xEF\xBF\xBD\"" },
        { "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "\xF0\x9F\x8E\xA7", "\"\xF0\x9F\x8E\xA7\"" },
        { "x\xE2\x99", "\"x\xEF\xBF\xBD\xEF\xBF\xBD\"" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zo::vekit::jsonQuote(c.in), c.out);
    }
}

// The session start and 1004 events make 1005 held entries, of which the first 1000 are kept: the
// start and events 0 to 998. Events 999 to 1003 are the five dropped. With the dropped line and
// "after", the file has 1002 lines.
TEST_F(AnalyticsTest, EventsBeforeThePathAreKeptAndTheOverflowCounted)
{
    Analytics::startSession();
    for (int i = 0; i < 1004; ++i) {
        Analytics::logEvent(String::format("event %d", i), false);
    }
    EXPECT_TRUE(m_file.lines().empty());

    m_client.setEventsFilePath(m_file.path());
    Analytics::logEvent("after", false);
    const auto lines = m_file.lines();
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_THAT(lines[0], HasSubstr("sessionStart"));
    EXPECT_THAT(lines[999], HasSubstr("\"name\":\"event 998\""));
    EXPECT_THAT(lines[1000], HasSubstr("{\"type\":\"dropped\",\"count\":5,"));
    EXPECT_THAT(lines[1001], HasSubstr("\"name\":\"after\""));
    EXPECT_TRUE(m_file.allLinesParse());
}

TEST_F(AnalyticsTest, WithoutAClientNothingHappens)
{
    Analytics::setClient(nullptr);
    Analytics::logEvent("nobody listens", true);
    Analytics::endTimedEvent("nobody listens");
    // Setting the path would write out anything the client had held, so a file still empty shows
    // that the calls never reached it.
    m_client.setEventsFilePath(m_file.path());
    EXPECT_TRUE(m_file.lines().empty());
}

TEST_F(AnalyticsTest, UnwritableFileLosesNothingAndRetries)
{
    m_client.setEventsFilePath("/nonexistent-folder/events.jsonl");
    Analytics::logEvent("kept", false);
    // No event is logged after this, so setting the new path must itself write the held one.
    m_client.setEventsFilePath(m_file.path());
    const auto lines = m_file.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("\"name\":\"kept\""));
}

using AnalyticsDeathTest = AnalyticsTest;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the alias of the
// fixture.
TEST_F(AnalyticsDeathTest, TerminateWritesTheCrashLineBeforeTheProcessEnds)
{
    m_client.setEventsFilePath(m_file.path());
    // The statement runs in a child process, so only what it put on disk before dying can be read
    // here. Calling terminate inside the catch block keeps the exception current, which lets its
    // text reach the crash line. The empty pattern accepts any error output.
    EXPECT_DEATH(
        {
            Analytics::startSession();
            try {
                throw std::runtime_error("deck exploded");
            } catch (...) {
                std::terminate();
            }
        },
        "");
    const auto lines = m_file.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(),
        HasSubstr("{\"type\":\"error\",\"name\":\"Uncaught\",\"message\":\"Crash!\",\"exception\":\"deck exploded\""));
    EXPECT_TRUE(m_file.allLinesParse());
}
