#include <string>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/history/SessionStatistics.h"
#include "platform/analytics/JsonLinesAnalytics.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {
namespace {

using testing_support::RecordingAnalytics;

// 2026-03-02 12:00:00 UTC.
constexpr double kNoon = 1772452800.0;

struct StatisticsFixture : ::testing::Test {
    library_test::ScratchHome home;
    SettingsMgr settings { home.folders };
    RecordingAnalytics analytics;
    double now = kNoon;
    SessionStatistics statistics { [this] { return now; } };

    // Runs frames every 0.25 s (exact in binary) from now up to until, with
    // the given activity.
    void runUntil(double until, bool activity)
    {
        while (now <= until) {
            statistics.update(activity, settings);
            now += 0.25;
        }
    }

    std::vector<std::string> values(const std::string& name, const std::string& key) const
    {
        std::vector<std::string> out;
        for (const auto& event : analytics.events) {
            if (event.name == name && event.parameters.count(key) != 0) {
                out.push_back(event.parameters.at(key));
            }
        }
        return out;
    }
};

TEST_F(StatisticsFixture, PeriodEndsTenMinutesAfterTheLastPlay)
{
    runUntil(kNoon + 300.0, true); // a deck plays 12:00:00 - 12:05:00
    EXPECT_TRUE(statistics.isActive());
    EXPECT_EQ(statistics.periodNumber(), 1);
    runUntil(kNoon + 900.0, false);
    EXPECT_TRUE(statistics.isActive()); // 12:15:00 itself has not passed the deadline
    runUntil(kNoon + 900.25, false);
    EXPECT_FALSE(statistics.isActive());
    EXPECT_EQ(statistics.periodNumber(), 0);

    const auto length = values("Extended Session Length", "elapsed time");
    ASSERT_EQ(length.size(), 1u);
    EXPECT_EQ(length[0], "900");
    // The length table puts 300..1199 s in "5 - 20 mins".
    EXPECT_EQ(values("Extended Session Length Bin", "elapsed time"), std::vector<std::string> { "5 - 20 mins" });
    // The very first period has no previous start to report.
    EXPECT_TRUE(values("Session Interval", "elapsed time").empty());
    for (const auto& event : analytics.events) {
        EXPECT_FALSE(event.timed);
    }
}

TEST_F(StatisticsFixture, IntervalSinceThePreviousStart)
{
    statistics.startSession(settings);
    statistics.endSession(settings);
    now = kNoon + 9 * 60;
    statistics.startSession(settings);
    statistics.endSession(settings);
    EXPECT_TRUE(values("Session Interval", "elapsed time").empty());

    now += 2 * 3600;
    statistics.startSession(settings);
    EXPECT_EQ(values("Session Interval", "elapsed time"), std::vector<std::string> { "within the evening" });
}

TEST_F(StatisticsFixture, StartIsSavedInTheSettings)
{
    statistics.startSession(settings);
    SettingsMgr reread(home.folders);
    EXPECT_EQ(reread.getInt(zo::vekit::String("Previous Session Start Day"), 0), int(kNoon / 86400));
    EXPECT_EQ(reread.getInt(zo::vekit::String("Previous Session Start Second"), 0), 12 * 3600);
}

TEST_F(StatisticsFixture, CountsTracksAndHardwareOfThePeriod)
{
    statistics.addHardwareName(zo::vekit::String("Before"));
    statistics.startSession(settings);
    statistics.addPlayedTrack(20.0f);
    statistics.addPlayedTrack(20.5f);
    statistics.addPlayedTrack(3.0f);
    statistics.addHardwareName(zo::vekit::String("Interface"));
    statistics.addHardwareName(zo::vekit::String("Interface"));
    statistics.addHardwareName(zo::vekit::String("Controller"));
    statistics.endSession(settings);
    statistics.endSession(settings); // not active: nothing more

    EXPECT_EQ(values("Session Tracks Played", "under 20 sec"), std::vector<std::string> { "2" });
    EXPECT_EQ(values("Session Tracks Played", "over 20 sec"), std::vector<std::string> { "1" });
    EXPECT_EQ(
        values("Use Hardware in this Session", "device"), (std::vector<std::string> { "Interface", "Controller" }));
}

TEST(SessionStatisticsBins, FollowTheirTables)
{
    const std::pair<int64_t, const char*> intervals[]
        = { { -5, "" }, { 599, "" }, { 600, "within the hour" }, { 3599, "within the hour" },
              { 21599, "within the evening" }, { 86399, "within the day" }, { 604799, "within the week" },
              { 2591999, "within the month" }, { 31535999, "within the year" }, { 31536000, "more than a year" } };
    for (const auto& [seconds, text] : intervals) {
        EXPECT_STREQ(SessionStatistics::intervalBinText(seconds), text) << seconds;
    }
    const std::pair<int64_t, const char*> lengths[] = { { 29, "less than 30 seconds" }, { 30, "less than 5 mins" },
        { 1199, "5 - 20 mins" }, { 1200, "20 mins - 1 hour" }, { 14399, "1 - 4 hours" }, { 43199, "4 - 12 hours" },
        { 43200, "more than 12 hours" } };
    for (const auto& [seconds, text] : lengths) {
        EXPECT_STREQ(SessionStatistics::lengthBinText(seconds), text) << seconds;
    }
}

TEST_F(StatisticsFixture, DamagedStoredStartDoesNotOverflow)
{
    settings.setInt(zo::vekit::String("Previous Session Start Day"), -2147483647);
    settings.setInt(zo::vekit::String("Previous Session Start Second"), 2147483647);
    statistics.startSession(settings);
    EXPECT_EQ(values("Session Interval", "elapsed time"), std::vector<std::string> { "more than a year" });
}

} // namespace
} // namespace zo::kesk

namespace zo::kesk {
namespace {

TEST(SessionStatisticsFile, EventsLandInTheAnalyticsEventsFile)
{
    library_test::ScratchHome home;
    SettingsMgr settings(home.folders);
    zo::platform::analytics::JsonLinesAnalytics client;
    const std::string path = home.privatePath("events.jsonl");
    client.setEventsFilePath(path);
    Analytics::setClient(&client);
    double now = kNoon;
    SessionStatistics statistics([&now] { return now; });
    statistics.startSession(settings);
    statistics.addPlayedTrack(95.0f);
    statistics.addHardwareName(zo::vekit::String("Interface"));
    now += 1800;
    statistics.endSession(settings);
    Analytics::setClient(nullptr);

    const std::string text = library_test::readAll(path);
    EXPECT_NE(text.find("Session Tracks Played"), std::string::npos) << text;
    EXPECT_NE(text.find("\"over 20 sec\":\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("20 mins - 1 hour"), std::string::npos) << text;
    EXPECT_NE(text.find("Use Hardware in this Session"), std::string::npos) << text;
}

} // namespace
} // namespace zo::kesk
