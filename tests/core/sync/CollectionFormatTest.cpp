/*
 * Pins the text and unit conversions of the collection file: reals, integers, dates, author names,
 * cue type numbers and grid anchors. Several checks pair a writing function with its reader, so a
 * change on one side has to be matched on the other. Positions inside the library are ticks of 100
 * ns, 10000 to a millisecond, while the file holds milliseconds.
 */
#include "core/sync/CollectionFormat.h"

#include <limits>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "core/library/records/LibraryTime.h"

namespace collection = zo::kesk::collection;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

TEST(CollectionFormat, RealsAreWrittenWithSixSignificantDigits)
{
    EXPECT_EQ(collection::formatReal(128.0), "128");
    EXPECT_EQ(collection::formatReal(127.5), "127.5");
    EXPECT_EQ(collection::formatReal(1234567.0), "1.23457e+06");
    // 10005000000 ticks are 1000500 ms, which six digits still hold exactly; 1234567 above is
    // rounded.
    EXPECT_EQ(collection::formatReal(collection::ticksToFileMilliseconds(10005000000)), "1.0005e+06");
}

TEST(CollectionFormat, StartMillisecondsReadBackAsTicks)
{
    EXPECT_EQ(collection::fileMillisecondsToTicks(*collection::parseReal("1.0005e+06")), 10005000000);
    EXPECT_EQ(collection::fileMillisecondsToTicks(2000.0), 20000000);
    // The product is a finite double but far outside int64_t, so the result has to be empty
    // instead of a wrapped number.
    EXPECT_FALSE(collection::fileMillisecondsToTicks(1.0e300));
    EXPECT_FALSE(collection::fileMillisecondsToTicks(-1.0e300));
    // strtod would accept "nan" and "inf", so the parser has to refuse them itself.
    EXPECT_FALSE(collection::parseReal("nan"));
    EXPECT_FALSE(collection::parseReal("inf"));
    EXPECT_FALSE(collection::parseReal(""));
    EXPECT_FALSE(collection::parseReal("abc"));
}

TEST(CollectionFormat, IntegersTakeLeadingDigits)
{
    EXPECT_EQ(collection::parseInt(""), 0);
    EXPECT_EQ(collection::parseInt("x"), 0);
    EXPECT_EQ(collection::parseInt("17abc"), 17);
    EXPECT_EQ(collection::parseInt("-1"), -1);
    // Overflow saturates at the largest value.
    EXPECT_EQ(collection::parseInt("99999999999999999999999"), std::numeric_limits<int64_t>::max());
}

TEST(CollectionFormat, ModifiedDateAndTimeRoundTrip)
{
    const ptime time = time_from_string("2016-05-03 12:34:56");
    EXPECT_EQ(collection::formatModifiedDate(time), "2016/5/3");
    // 12 * 3600 + 34 * 60 + 56 = 45296 seconds since midnight.
    EXPECT_EQ(collection::formatModifiedTime(time), "45296");
    EXPECT_EQ(collection::parseModifiedDateTime("2016/5/3", "45296"), time);

    EXPECT_EQ(collection::formatModifiedDate(zo::kesk::minDateTime()), "1400/1/1");
    EXPECT_EQ(collection::formatModifiedTime(zo::kesk::minDateTime()), "0");
    EXPECT_EQ(collection::formatModifiedDate(ptime(boost::posix_time::not_a_date_time)), "1400/1/1");
}

TEST(CollectionFormat, BadModifiedDatesReadAsTheNullDate)
{
    struct Case {
        const char* date;
        const char* time;
    };
    // Either half being bad spoils the whole value: empty text, wrong separators, a missing day,
    // seconds or a year out of range. 18446744073709551615 is 2^64 - 1, which would turn into -1
    // if it were wrapped to a signed number.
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
        EXPECT_EQ(collection::parseModifiedDateTime(c.date, c.time), zo::kesk::minDateTime())
            << c.date << " " << c.time;
    }
    // An hour of 24 or more rolls into the following days, as timegm does.
    EXPECT_EQ(collection::parseModifiedDateTime("2016/5/3", "90000"), time_from_string("2016-05-04 01:00:00"));
}

TEST(CollectionFormat, AuthorTypesAndCueTypes)
{
    EXPECT_STREQ(collection::authorTypeToText(0), "unknown");
    EXPECT_STREQ(collection::authorTypeToText(3), "user");
    EXPECT_STREQ(collection::authorTypeToText(7), "unknown");
    EXPECT_EQ(collection::authorTypeFromText("user"), 3u);
    EXPECT_EQ(collection::authorTypeFromText("User"), 0u);
    EXPECT_EQ(collection::authorTypeFromText("application"), 2u);
    EXPECT_EQ(collection::authorTypeFromText("importer"), 1u);

    // Indexed by record cue type: record type 1 is 5 in the file, and types 2 to 5 move down by
    // one.
    const int fileTypes[] = { 0, 5, 1, 2, 3, 4 };
    for (uint32_t type = 0; type < 6; ++type) {
        EXPECT_EQ(collection::fileCueType(type), fileTypes[type]);
        EXPECT_EQ(collection::recordCueType(fileTypes[type]), type);
    }
    // Unknown types differ by direction: -1 towards the file, 0 towards the record.
    EXPECT_EQ(collection::fileCueType(6), -1);
    EXPECT_EQ(collection::recordCueType(9), 0u);
    EXPECT_EQ(collection::recordCueType(-1), 0u);
}

TEST(CollectionFormat, AnchorsAndLoopLengths)
{
    // Anchors count samples at 44100 Hz: 100 / 44.1 = 2.26757 ms, and 5000000 ticks are half a
    // second, 22050 samples.
    EXPECT_EQ(collection::formatReal(collection::anchorToFileMilliseconds(100)), "2.26757");
    EXPECT_EQ(collection::ticksToAnchor(5000000), 22050);
    EXPECT_FALSE(collection::ticksToAnchor(std::numeric_limits<int64_t>::max()));
    // Two seconds at 120 BPM are 4 beats of 4096 units each; without a tempo the length is 0.
    EXPECT_EQ(collection::musicalLoopLength(120.0f, 20000000), 16384);
    EXPECT_EQ(collection::musicalLoopLength(0.0f, 20000000), 0);
}
