/*
 * Checks the date texts and comparisons of DateTime, then the timing classes. The time zone is a
 * setting of the whole process: the fixture puts it back to UTC before each calendar test, so a
 * test may change it for itself without disturbing the next. Dates are built by at(), which works
 * in UTC under any zone. The two clock tests need no zone and sleep for real, so they check mostly
 * lower bounds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "vekit/base/CurrentTime.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Stopwatch.h"

namespace {

// Every calendar test runs in UTC, whatever the machine's zone.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // The C library takes up a changed TZ for local time once tzset has run, so the two calls
        // belong together.
        tzset();
    }

    static time_t at(int year, int month, int day, int hour, int minute, int second)
    {
        struct tm fields { };
        // struct tm counts years from 1900 and months from 0, so March 2015 is stored as 115 and
        // 2.
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        // timegm reads the fields as UTC, where mktime would use the current zone and shift the
        // result in the test that sets EST5.
        return timegm(&fields);
    }
};

} // namespace

TEST_F(DateTimeTest, Texts)
{
    const DateTime afternoon(at(2015, 3, 5, 14, 5, 0));
    EXPECT_EQ(afternoon.getLongDateText(), "Thursday 5th March 2015, 14:05");
    EXPECT_EQ(afternoon.getTimeText(), "14:05");
    EXPECT_EQ(afternoon.getMonthYearText(), "March 2015");
    EXPECT_EQ(afternoon.getYear(), 2015);

    const DateTime morning(at(2015, 3, 5, 9, 4, 3));
    // The date part has no leading zeros but the clock part does. The long text pads the hour with
    // a space instead, which gives two spaces before 9:04.
    EXPECT_EQ(morning.getTimestampText(false), "2015-3-5 09:04:03");
    EXPECT_EQ(morning.getTimestampText(true), "2015-3-5 09:04:03");
    EXPECT_EQ(morning.getLongDateText(), "Thursday 5th March 2015,  9:04");

    EXPECT_EQ(DateTime(at(2015, 11, 23, 20, 0, 0)).getLongDateText(), "Monday 23rd November 2015, 20:00");
}

TEST_F(DateTimeTest, TimestampTakesTheDateLocallyAndTheClockFromUtcWhenAsked)
{
    // EST5 means five hours behind UTC with no summer time, so the result does not depend on the
    // season.
    setenv("TZ", "EST5", 1);
    tzset();
    // 03:30 UTC on the 6th is 22:30 on the 5th five hours west.
    const DateTime late(at(2015, 3, 6, 3, 30, 0));
    EXPECT_EQ(late.getTimestampText(false), "2015-3-5 22:30:00");
    EXPECT_EQ(late.getTimestampText(true), "2015-3-5 03:30:00");
}

TEST_F(DateTimeTest, OrdinalSuffixes)
{
    const struct {
        int day;
        // 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22 and 23 follow
        // their last digit.
        const char* suffix;
    } cases[] = { { 1, "st" }, { 2, "nd" }, { 3, "rd" }, { 4, "th" }, { 11, "th" }, { 12, "th" }, { 13, "th" },
        { 21, "st" }, { 22, "nd" }, { 23, "rd" }, { 30, "th" }, { 31, "st" } };
    for (const auto& c : cases) {
        const zo::vekit::String text = DateTime(at(2015, 1, c.day, 12, 0, 0)).getLongDateText();
        const std::string expected = std::to_string(c.day) + c.suffix + " January 2015, 12:00";
        const std::string actual = text.toStdString();
        ASSERT_GE(actual.size(), expected.size());
        EXPECT_EQ(actual.substr(actual.size() - expected.size()), expected) << actual;
        // The weekday is left out of the expected text, so just the end is compared. The space
        // before it matters: "1st January" is also the end of "21st January".
        EXPECT_EQ(actual[actual.size() - expected.size() - 1], ' ') << actual;
    }
}

TEST_F(DateTimeTest, MonthNames)
{
    EXPECT_EQ(DateTime::getMonthName(5), "May");
    EXPECT_EQ(DateTime::getMonthName(12), "December");
    // Months count from 1, so 0 and 13 are the nearest invalid values. Both return an error text
    // in place of a name.
    EXPECT_EQ(DateTime::getMonthName(0), "ERROR - DateTime::getMonthName(iMonth) - Invalid iMonth");
    EXPECT_EQ(DateTime::getMonthName(13), "ERROR - DateTime::getMonthName(iMonth) - Invalid iMonth");
}

TEST_F(DateTimeTest, Comparisons)
{
    const time_t now = std::time(nullptr);
    EXPECT_TRUE(DateTime(now).isWithinDays(0));
    EXPECT_FALSE(DateTime(now - 2).isWithinDays(0));
    EXPECT_TRUE(DateTime(now - 86400).isWithinDays(1));
    // A time in the future counts as within any number of days, even 0.
    EXPECT_TRUE(DateTime(now + 1000000).isWithinDays(0));
    // 49710 days are 4294944000 seconds, the last whole day count below 2^32, so this catches
    // 32-bit overflow. LL keeps the product from overflowing an int, and the 100 seconds leave
    // time for the test itself to run.
    EXPECT_TRUE(DateTime(now - 49710LL * 86400 + 100).isWithinDays(49710));

    // One second before midnight shows that calendar days are compared, not distance: the start of
    // the same day is 86399 seconds away and matches, while the next day is one second away and
    // does not.
    const DateTime day(at(2015, 3, 5, 23, 59, 59));
    EXPECT_TRUE(day.isSameDay(at(2015, 3, 5, 0, 0, 0)));
    EXPECT_FALSE(day.isSameDay(at(2015, 3, 6, 0, 0, 0)));
    EXPECT_TRUE(day.isSameMonth(at(2015, 3, 31, 0, 0, 0)));
    EXPECT_FALSE(day.isSameMonth(at(2016, 3, 5, 0, 0, 0)));
    EXPECT_TRUE(day.isSameYear(at(2015, 12, 31, 0, 0, 0)));
    EXPECT_FALSE(day.isSameYear(at(2014, 3, 5, 0, 0, 0)));
}

TEST(Stopwatch, MeasuresLastAndAverage)
{
    Stopwatch watch;
    EXPECT_EQ(watch.lastMilliseconds(), 0.0);
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    watch.stop();
    const uint64_t first = watch.lastNanoseconds();
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    watch.stop();
    const uint64_t second = watch.lastNanoseconds();
    EXPECT_EQ(watch.count(), 2u);
    // sleep_for never sleeps less than asked, so 2 ms gives a firm lower bound of 2000000 ns.
    EXPECT_GE(first, 2000000u);
    EXPECT_GE(watch.lastMilliseconds(), 4.0);
    EXPECT_DOUBLE_EQ(watch.lastMilliseconds(), static_cast<double>(second) / 1000000.0);
    // Sleeps may overrun on a busy machine, so only the arithmetic is exact.
    EXPECT_EQ(watch.averageNanoseconds(), (first + second) / 2);
}

TEST(Clocks, MonotonicAndWallClockAgreeOnUnits)
{
    const double startMs = Stopwatch::nowMilliseconds();
    const double startS = Stopwatch::nowSeconds();
    const double wall = zo::vekit::currentTime();
    // std::time gives whole seconds, so the two readings can differ by a fraction even when taken
    // together.
    EXPECT_NEAR(wall, static_cast<double>(std::time(nullptr)), 2.0);
    EXPECT_NEAR(startMs / 1000.0, startS, 0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(Stopwatch::nowMilliseconds() - startMs, 19.0);
    EXPECT_GE(zo::vekit::currentTime() - wall, 0.015);
}
