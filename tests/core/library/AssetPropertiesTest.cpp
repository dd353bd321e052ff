#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "core/library/records/AssetProperties.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "tests/support/OutputCapture.h"

namespace {

using namespace zo::kesk;
namespace pt = boost::posix_time;
using zo::vekit::String;

const pt::ptime kMin(boost::gregorian::date(1400, 1, 1));

TEST(AssetProperties, AMissingTrackAnswersDefaultsAndIgnoresBlockSetters)
{
    AssetProperties p(false);
    EXPECT_TRUE(p.lacksExtendedProperties());
    EXPECT_EQ(p.getDurationMs(), 0u);
    EXPECT_EQ(p.getKey(), 1000);
    EXPECT_EQ(p.getGridAnchor(), -1);
    EXPECT_EQ(p.getBPM(), 0.0f);
    EXPECT_EQ(p.getModificationTime(), kMin);
    EXPECT_EQ(p.getCuePointCount(), 0u);

    p.setDurationMs(5000);
    p.setGenre(String("house"));
    p.setYear(1999);
    p.setLock(true, true);
    p.setModificationTime(pt::time_from_string("2017-03-05 14:02:09"));
    TrackAnalysisInfo info;
    info.setAutoBPM(120.0f);
    p.setAnalysisInfo(info, true);
    p.addCuePoint(CuePoint(), true);
    EXPECT_EQ(p.getDurationMs(), 0u);
    EXPECT_TRUE(p.getGenre().isEmpty());
    EXPECT_EQ(p.getYear(), 0u);
    EXPECT_FALSE(p.isLocked());
    EXPECT_EQ(p.getModificationTime(), kMin);
    EXPECT_EQ(p.getBPM(), 0.0f);
    EXPECT_EQ(p.getCuePointCount(), 0u);
    EXPECT_TRUE(p.lacksExtendedProperties());
}

TEST(AssetProperties, EqualityFollowsEveryFieldButAvailability)
{
    AssetProperties a(true);
    AssetProperties b(true);
    EXPECT_NE(a, b) << "two records get different random UUIDs";

    a.m_title = String("Song");
    a.setDurationMs(1234);
    CuePoint cue;
    cue.m_position = 42;
    a.addCuePoint(cue, false);
    AssetProperties copy(a);
    EXPECT_EQ(copy, a);
    AssetProperties assigned(false);
    assigned = a;
    EXPECT_EQ(assigned, a);
    EXPECT_TRUE(assigned.hasExtendedProperties());

    copy.setAvailable(false);
    EXPECT_EQ(copy, a);
    EXPECT_FALSE(copy.isAvailable());

    copy = a;
    copy.setZoUIDState(2);
    EXPECT_NE(copy, a);

    copy = a;
    copy.getCuePointRef(0)->m_name = String("renamed");
    EXPECT_NE(copy, a);
}

TEST(AssetProperties, StampsOnlyWhenTheRecordReallyChanges)
{
    AssetProperties p(true);
    p.setModificationTime(pt::not_a_date_time);
    EXPECT_EQ(p.getModificationTime(), kMin);

    TrackAnalysisInfo info;
    info.setResID(AssetResID(7, 1));
    p.setAnalysisInfo(info, true);
    EXPECT_EQ(p.getModificationTime(), kMin) << "only the resource id differs";

    std::vector<CuePoint> cues(2);
    p.setCuePoints(cues, false);
    std::vector<CuePoint> renamed = cues;
    renamed[0].m_name = String("A");
    p.setCuePoints(renamed, true);
    EXPECT_EQ(p.getModificationTime(), kMin);
    EXPECT_EQ(p.getCuePoint(0).m_name, String("A"));

    zo::vekit::SimplePtrArray<CuePoint*> moved;
    p.copyCuePointsTo(moved);
    moved[0]->m_position = 99;
    p.setCuePointsFrom(moved);
    EXPECT_EQ(p.getModificationTime(), kMin);
    EXPECT_EQ(p.getCuePoint(0).m_position, 99);

    info.setAutoBPM(128.0f);
    p.setAnalysisInfo(info, true);
    EXPECT_NE(p.getModificationTime(), kMin);
    EXPECT_EQ(p.getAuthorType(), static_cast<uint32_t>(kAuthorUser));
}

TEST(AssetProperties, ClearKeepsTheBlockAndAvailability)
{
    AssetProperties p(true);
    p.setAvailable(false);
    p.addCuePoint(CuePoint(), false);
    const auto before = p.m_zoUID;
    p.setZoUIDState(3);
    p.clear();
    EXPECT_TRUE(p.hasExtendedProperties());
    EXPECT_FALSE(p.isAvailable());
    EXPECT_EQ(p.getCuePointCount(), 0u);
    EXPECT_NE(p.m_zoUID, before);
    EXPECT_EQ(p.getZoUIDState(), 1u);
}

// A vector of records (an imported collection, an export's entries) grows
// by moving them: a record that could only be copied made the import's cost
// grow faster than the collection.
TEST(AssetProperties, RecordsMoveWithTheirBlockAndTexts)
{
    static_assert(std::is_nothrow_move_constructible_v<AssetProperties>);
    AssetProperties record(true);
    record.m_title = "Title";
    record.setDurationMs(1234);
    const AssetProperties copy = record;
    std::vector<AssetProperties> records;
    records.push_back(std::move(record));
    for (int i = 0; i < 100; ++i) {
        records.push_back(copy);
    }
    EXPECT_EQ(records.front(), copy);
    EXPECT_EQ(records.front().getDurationMs(), 1234u);
    AssetProperties assigned(false);
    assigned = std::move(records.back());
    EXPECT_EQ(assigned, copy);
}

TEST(AssetProperties, DurationSecondsTruncate)
{
    AssetProperties p(true);
    p.setDurationMs(1999);
    EXPECT_EQ(p.getDurationSeconds(), 1);
}

TEST(AssetProperties, UuidTextRoundTripsAndBadTextIsRefused)
{
    for (int i = 0; i < 200; ++i) {
        AssetProperties p(false);
        EXPECT_EQ(p.m_zoUID.version(), boost::uuids::uuid::version_random_number_based);
        EXPECT_EQ(p.m_zoUID.variant(), boost::uuids::uuid::variant_rfc_4122);
        const String text = p.getTurnovaIDString();
        ASSERT_EQ(text.length(), 36);
        AssetProperties q(false);
        q.SetZoUID(text, 2);
        EXPECT_EQ(q.m_zoUID, p.m_zoUID);
        EXPECT_EQ(q.getZoUIDState(), 2u);
    }
    AssetProperties p(false);
    const auto before = p.m_zoUID;
    testing_support::OutputCapture output(stderr);
    p.SetZoUID(String("abc"), 3);
    EXPECT_EQ(output.stop(), "### SetZoUID_CAssetProperties(zo::vekit::String) failed!\n");
    EXPECT_EQ(p.m_zoUID, before);
    EXPECT_EQ(p.getZoUIDState(), 1u);

    p.setZoUIDBytes(boost::uuids::uuid {});
    EXPECT_TRUE(p.getTurnovaIDString().isEmpty());
}

TEST(LibraryTime, TextConversions)
{
    EXPECT_EQ(ptimeFromString("NOT-A-DATA-TIME"), kMin);
    EXPECT_EQ(ptimeFromString("2017-03-05T14:02:09"), pt::time_from_string("2017-03-05 14:02:09"));
    EXPECT_TRUE(ptimeFromString("no date at all").is_not_a_date_time());
    EXPECT_EQ(ptimeFromString("2017-03-05T14:02:09"), pt::time_from_string("2017-03-05 14:02:09"))
        << "a failed parse leaves nothing behind";
    EXPECT_EQ(ptimeToString(pt::time_from_string("2017-03-05 14:02:09.250")), "2017-03-05T14:02:09");
    EXPECT_EQ(ptimeToString(pt::ptime(pt::not_a_date_time)), "not-a-date-time");
    EXPECT_TRUE(parseIsoExtended("2017-13-45Tbad").is_not_a_date_time());
    EXPECT_EQ(defaultFormatText(pt::time_from_string("2017-03-05 14:02:09")), "2017-Mar-05 14:02:09");
    EXPECT_EQ(parseDefaultFormat("2017-Mar-05 14:02:09"), pt::time_from_string("2017-03-05 14:02:09"));
    EXPECT_TRUE(parseDefaultFormat("yesterday").is_not_a_date_time());
}

// Time texts of library files that came from elsewhere: a digit run longer
// than a date field once overflowed inside the date library's number
// reader (undefined behaviour); each is refused as not-a-date-time.
TEST(LibraryTime, DamagedIsoTimesAreRefused)
{
    const char* damaged[] = {
        "00)00000000 &0zio", // found by the playlist file fuzz target
        "2017-03-0000000000005T14:02:09",
        "99999999999-03-05T14:02:09",
        "2017-99999999999999999999-05",
        "2017-03-05T0:41209", // found by the catalog fuzz target
        "",
        "T",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parseIsoExtended(text).is_not_a_date_time());
    }
    EXPECT_EQ(parseIsoExtended("2017-03-05T14:02:09"), pt::time_from_string("2017-03-05 14:02:09"));
    EXPECT_EQ(parseIsoExtended("2017-03-05T14:02:09.250000"), pt::time_from_string("2017-03-05 14:02:09.250"));
}

TEST(LibraryTime, MonthNamesIgnoreTheProcessLocale)
{
    std::locale previous = std::locale::global(std::locale::classic());
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::exception&) {
        // Only the classic locale is installed; the check below still holds.
    }
    EXPECT_EQ(defaultFormatText(pt::time_from_string("2017-03-05 14:02:09")), "2017-Mar-05 14:02:09");
    std::locale::global(previous);
}

TEST(LibraryUuid, TextHelpers)
{
    EXPECT_EQ(uuidToString(boost::uuids::uuid {}), "");
    const auto uuid = sharedUUIDGenerator();
    const std::string text = uuidToString(uuid);
    EXPECT_EQ(uuidFromString(text), uuid);
    std::string upper = text;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(uuidFromString(upper), uuid);
    std::string plain;
    for (char c : text) {
        if (c != '-') {
            plain += c;
        }
    }
    EXPECT_EQ(uuidFromString(plain), uuid);
    EXPECT_TRUE(uuidFromString("nonsense").is_nil());
    EXPECT_EQ(idToText(255), "00000000000000FF");
    EXPECT_EQ(idFromText("00000000075BCD15"), 123456789u);
}

} // namespace
