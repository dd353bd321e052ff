#include "core/sync/CollectionFormat.h"

#include <limits>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "core/library/records/LibraryTime.h"

using namespace zo::kesk::collection;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

TEST(CollectionFormat, RealsAreWrittenWithSixSignificantDigits)
{
    EXPECT_EQ(formatReal(128.0), "128");
    EXPECT_EQ(formatReal(127.5), "127.5");
    EXPECT_EQ(formatReal(1234567.0), "1.23457e+06");
    EXPECT_EQ(formatReal(ticksToFileMilliseconds(10005000000)), "1.0005e+06");
}

TEST(CollectionFormat, StartMillisecondsReadBackAsTicks)
{
    EXPECT_EQ(fileMillisecondsToTicks(*parseReal("1.0005e+06")), 10005000000);
    EXPECT_EQ(fileMillisecondsToTicks(2000.0), 20000000);
    EXPECT_FALSE(fileMillisecondsToTicks(1.0e300));
    EXPECT_FALSE(fileMillisecondsToTicks(-1.0e300));
    EXPECT_FALSE(parseReal("nan"));
    EXPECT_FALSE(parseReal("inf"));
    EXPECT_FALSE(parseReal(""));
    EXPECT_FALSE(parseReal("abc"));
}

TEST(CollectionFormat, IntegersTakeLeadingDigits)
{
    EXPECT_EQ(parseInt(""), 0);
    EXPECT_EQ(parseInt("x"), 0);
    EXPECT_EQ(parseInt("17abc"), 17);
    EXPECT_EQ(parseInt("-1"), -1);
    EXPECT_EQ(parseInt("99999999999999999999999"), std::numeric_limits<int64_t>::max());
}

TEST(CollectionFormat, ModifiedDateAndTimeRoundTrip)
{
    const ptime time = time_from_string("2016-05-03 12:34:56");
    EXPECT_EQ(formatModifiedDate(time), "2016/5/3");
    EXPECT_EQ(formatModifiedTime(time), "45296");
    EXPECT_EQ(parseModifiedDateTime("2016/5/3", "45296"), time);

    EXPECT_EQ(formatModifiedDate(zo::kesk::minDateTime()), "1400/1/1");
    EXPECT_EQ(formatModifiedTime(zo::kesk::minDateTime()), "0");
    EXPECT_EQ(formatModifiedDate(ptime(boost::posix_time::not_a_date_time)), "1400/1/1");
}

TEST(CollectionFormat, BadModifiedDatesReadAsTheNullDate)
{
    struct Case {
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        { "", "45296" },
        { "2016/5/3", "" },
        { "2016-05-03", "45296" },
        { "2016/5", "45296" },
        { "2016/5/3", "999999999999999999999999" },
        { "2016/5/3", "18446744073709551615" },
        { "99999999999/5/3", "0" },
        { "-5/1/1", "0" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseModifiedDateTime(c.date, c.time), zo::kesk::minDateTime()) << c.date << " " << c.time;
    }
    // An hour of 24 or more rolls into the following days, as timegm does.
    EXPECT_EQ(parseModifiedDateTime("2016/5/3", "90000"), time_from_string("2016-05-04 01:00:00"));
}

TEST(CollectionFormat, AuthorTypesAndCueTypes)
{
    EXPECT_STREQ(authorTypeToText(0), "unknown");
    EXPECT_STREQ(authorTypeToText(3), "user");
    EXPECT_STREQ(authorTypeToText(7), "unknown");
    EXPECT_EQ(authorTypeFromText("user"), 3u);
    EXPECT_EQ(authorTypeFromText("User"), 0u);
    EXPECT_EQ(authorTypeFromText("application"), 2u);
    EXPECT_EQ(authorTypeFromText("importer"), 1u);

    const int fileTypes[] = { 0, 5, 1, 2, 3, 4 };
    for (uint32_t type = 0; type < 6; ++type) {
        EXPECT_EQ(fileCueType(type), fileTypes[type]);
        EXPECT_EQ(recordCueType(fileTypes[type]), type);
    }
    EXPECT_EQ(fileCueType(6), -1);
    EXPECT_EQ(recordCueType(9), 0u);
    EXPECT_EQ(recordCueType(-1), 0u);
}

TEST(CollectionFormat, AnchorsAndLoopLengths)
{
    EXPECT_EQ(formatReal(anchorToFileMilliseconds(100)), "2.26757");
    EXPECT_EQ(ticksToAnchor(5000000), 22050);
    EXPECT_FALSE(ticksToAnchor(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(musicalLoopLength(120.0f, 20000000), 16384);
    EXPECT_EQ(musicalLoopLength(0.0f, 20000000), 0);
}
