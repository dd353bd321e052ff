/*
 * Writes records to a collection file, reads them back and compares field by field, then compares
 * one fixed record with its exact file text. Random records cover the combinations, and their
 * values are chosen so that the file's six-digit numbers and whole seconds can hold them. The grid
 * anchor has no field of its own in the file: it travels as an extra grid cue after the record's
 * own cues, which is why the cue counts are adjusted in the comparison.
 */
#include <cstdlib>
#include <random>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "SyncTestSupport.h"
#include "core/library/records/LibraryUuid.h"
#include "core/sync/WKXRead.h"
#include "core/sync/WKXWrite.h"
#include "tests/support/ScratchFolder.h"

using namespace zo::kesk;
using namespace sync_test;

namespace {

// A record whose values survive the file's conversions unchanged: times to
// the second, positions in whole milliseconds of at most six digits.
AssetProperties randomRecord(std::mt19937& random, uint64_t persistentID)
{
    // Both ends of the range are included.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Halves are exact in a float and in six digits, so the BPM can be compared for equality
    // later.
    const float bpm = static_cast<float>(pick(60, 180)) + (pick(0, 1) ? 0.5f : 0.0f);
    // 2646000 is 44100 * 60, so this is the length of four beats in samples: 4 * 22050 = 88200 at
    // 120 BPM. The anchor is drawn below it, or is -1 for a record without a grid.
    const int64_t fourBeats = 4 * static_cast<int64_t>(2646000.0f / bpm);
    AssetProperties record = makeRecord(persistentID, bpm, pick(0, 1) ? pick(0, static_cast<int>(fourBeats) - 1) : -1);
    record.setZoUIDBytes(sharedUUIDGenerator());
    record.setZoUIDState(static_cast<uint32_t>(pick(1, 3)));
    // Markup characters, quotes and a letter outside ASCII check the escaping and the encoding.
    record.m_title = "Title <" + std::to_string(pick(0, 1000)) + "> & \"quoted\" é";
    record.m_artist = "Artist " + std::to_string(pick(0, 1000));
    record.m_album = "Album " + std::to_string(pick(0, 1000));
    record.setDurationMs(static_cast<uint32_t>(pick(1000, 900000)));
    record.setTrackNumber(static_cast<uint32_t>(pick(0, 20)));
    record.setTrackCount(static_cast<uint32_t>(pick(0, 20)));
    record.setGenre(pick(0, 1) ? "Techno" : "");
    record.setAuthorType(static_cast<uint32_t>(pick(0, 3)));
    record.setLock(pick(0, 1) == 1, false);
    record.setLockModificationTime(boost::posix_time::from_time_t(pick(0, 2000000000)));
    record.setModificationTime(boost::posix_time::from_time_t(pick(0, 2000000000)));
    TrackAnalysisInfo info = record.getAnalysisInfo();
    info.setUserKey(pick(0, 24));
    record.setAnalysisInfo(info, false);
    for (int i = pick(0, 5); i > 0; --i) {
        const uint32_t type = static_cast<uint32_t>(pick(0, 4)); // grid markers come from the anchor
        // makeCue takes seconds, so dividing by 1000 gives whole milliseconds, at most 999999. A
        // seventh digit could be rounded away on writing.
        CuePoint cue = makeCue(type, pick(0, 999999) / 1000.0, pick(-1, 7));
        cue.m_name = "cue " + std::to_string(i);
        if (type == kCuePointLoop) {
            // 10000 ticks are one millisecond, so the length is whole milliseconds too.
            cue.m_loopLength = static_cast<int64_t>(pick(1, 99999)) * 10000;
        }
        record.addCuePoint(cue, false);
    }
    return record;
}

// Owns the scratch folder and the two recorders that the reader and writer report to. One object
// can make several trips as long as the file names differ or may be overwritten.
struct ReadBack {
    testing_support::ScratchFolder scratch;
    ReadRecorder reader;
    WriteRecorder writer;

    std::vector<AssetProperties> roundTrip(const std::vector<AssetProperties>& records, const std::string& name)
    {
        const std::string path = scratch / name;
        // EXPECT is used here because ASSERT needs a function that returns void.
        EXPECT_TRUE(WKXWrite(&writer).write(path, records, nullptr));
        // Starts with an empty recorder, so that entries of an earlier trip are not counted again.
        reader = ReadRecorder();
        EXPECT_TRUE(WKXRead(&reader).parseFile(path));
        // Needs xmllint on the path; a missing tool gives a nonzero status and fails the test as
        // bad XML does.
        EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
        return reader.entries;
    }
};

} // namespace

TEST(CollectionRoundTrip, RecordsReadBackAsWritten)
{
    // A fixed seed repeats the same draws, so a failure can be reproduced.
    std::mt19937 random(20160503);
    std::vector<AssetProperties> records;
    for (uint64_t i = 1; i <= 200; ++i) {
        // Puts i in both 32-bit halves (2 becomes 0x0000000200000002), so losing either half of
        // the ID shows up.
        records.push_back(randomRecord(random, i * 0x100000001ull));
    }
    ReadBack files;
    const std::vector<AssetProperties> first = files.roundTrip(records, "first.wkx");
    // The loop indexes both vectors, so the sizes must agree before it runs.
    ASSERT_EQ(first.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const AssetProperties& in = records[i];
        const AssetProperties& out = first[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(out.getTurnovaIDString(), in.getTurnovaIDString());
        EXPECT_EQ(out.getZoUIDState(), in.getZoUIDState());
        EXPECT_EQ(out.m_persistentID, in.m_persistentID);
        EXPECT_EQ(out.m_title, in.m_title);
        EXPECT_EQ(out.m_artist, in.m_artist);
        EXPECT_EQ(out.m_album, in.m_album);
        EXPECT_EQ(out.getDurationMs(), in.getDurationMs());
        EXPECT_EQ(out.getTrackNumber(), in.getTrackNumber());
        EXPECT_EQ(out.getTrackCount(), in.getTrackCount());
        EXPECT_EQ(out.getGenre(), in.getGenre());
        EXPECT_EQ(out.getAuthorType(), in.getAuthorType());
        EXPECT_EQ(out.isLocked(), in.isLocked());
        EXPECT_EQ(out.getLockModificationTime(), in.getLockModificationTime());
        EXPECT_EQ(out.getModificationTime(), in.getModificationTime());
        EXPECT_EQ(out.getKey(), in.getKey());
        EXPECT_EQ(out.getBPM(), in.getBPM());
        // A record with an anchor comes back with one cue more than it had, the automatic grid
        // marker.
        const std::size_t autoMarkers = in.getGridAnchor() >= 0 ? 1 : 0;
        ASSERT_EQ(out.getCuePointCount(), in.getCuePointCount() + autoMarkers);
        // Runs over the input's cues only; the added marker sits behind them, at index
        // in.getCuePointCount().
        for (std::size_t c = 0; c < in.getCuePointCount(); ++c) {
            const CuePoint a = in.getCuePoint(c);
            const CuePoint b = out.getCuePoint(c);
            EXPECT_EQ(b.m_name, a.m_name);
            // START / 1000 * 10^7 is truncated: a tick may be lost.
            EXPECT_NEAR(static_cast<double>(b.m_position), static_cast<double>(a.m_position), 1.0);
            EXPECT_EQ(b.m_type, a.m_type);
            EXPECT_EQ(b.m_hotCueIndex, a.m_hotCueIndex);
            EXPECT_NEAR(static_cast<double>(b.m_loopLength), static_cast<double>(a.m_loopLength), 1.0);
        }
        if (autoMarkers == 1) {
            // The anchor travels through single precision milliseconds.
            EXPECT_NEAR(static_cast<double>(out.getGridAnchor()), static_cast<double>(in.getGridAnchor()), 2.0);
            EXPECT_EQ(out.getCuePoint(in.getCuePointCount()).m_name.toStdString(), "AutoGrid Turnova DJ");
        }
    }

    // A second trip adds no second automatic marker.
    const std::vector<AssetProperties> second = files.roundTrip(first, "second.wkx");
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // A record with 3 cues and an anchor has 4 after the first trip and must still have 4, not
        // 5, after the second.
        EXPECT_EQ(second[i].getCuePointCount(), first[i].getCuePointCount()) << i;
    }
}

TEST(CollectionRoundTrip, GoldenFileIsStable)
{
    // The anchor of 1000 samples is 1000 / 44.1 = 22.6757 ms, the START of the last cue in the
    // expected text.
    AssetProperties record = makeRecord(0xABCDEF0012345678ull, 128.0f, 1000);
    // A fixed UUID, since a generated one would change the text on each run.
    record.SetZoUID("0a1b2c3d-0000-4000-8000-000000000001", 1);
    record.setModificationTime(boost::posix_time::time_from_string("2016-05-03 12:34:56"));
    record.setAuthorType(kAuthorUser);
    CuePoint loop = makeCue(kCuePointLoop, 30.0, 0);
    loop.m_name = "Drop";
    // 75000000 ticks are 7500 ms, written as LEN.
    loop.m_loopLength = 75000000;
    record.addCuePoint(loop, false);
    ReadBack files;
    const std::string path = files.scratch / "golden.wkx";
    ASSERT_TRUE(WKXWrite(&files.writer).write(path, { record }, nullptr));
    // Compared byte for byte, so attribute order, indentation and empty elements count as part of
    // the format. The lock was never changed and shows the null date 1400-01-01. MODIFIED_TIME is
    // in seconds since midnight.
    const std::string golden
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<WKX VERSION=\"17\">\n"
          "  <HEAD COMPANY=\"Turnova DJ Project\" PROGRAM=\"Turnova DJ\"/>\n"
          "  <COLLECTION ENTRIES=\"1\">\n"
          "    <ENTRY UUID=\"0a1b2c3d-0000-4000-8000-000000000001\" UUID_STATE=\"1\" LOCK=\"0\" "
          "LOCK_MODIFICATION_TIME=\"1400-01-01T00:00:00\" MODIFIED_DATE=\"2016/5/3\" "
          "MODIFIED_TIME=\"45296\" TITLE=\"Title\" ARTIST=\"Artist\">\n"
          "      <ITUNES PERSISTENT_ID=\"ABCDEF0012345678\" PLAYTIME=\"0\"/>\n"
          "      <MODIFICATION_INFO AUTHOR_TYPE=\"user\"/>\n"
          "      <MUSICAL_KEY/>\n"
          "      <ALBUM TITLE=\"\" TRACK=\"0\" OF_TRACKS=\"0\"/>\n"
          "      <TEMPO BPM=\"128\"/>\n"
          "      <CUE_V2 NAME=\"Drop\" HOTCUE=\"0\" START=\"30000\" TYPE=\"5\" LEN=\"7500\"/>\n"
          "      <CUE_V2 NAME=\"AutoGrid Turnova DJ\" HOTCUE=\"-1\" START=\"22.6757\" TYPE=\"4\"/>\n"
          "    </ENTRY>\n"
          "  </COLLECTION>\n"
          "</WKX>\n";
    EXPECT_EQ(readAll(path), golden);
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}
