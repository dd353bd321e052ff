#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/ui/deck/DeckTouchBeats.h"
#include "app/ui/deck/TrackDeckText.h"

using zo::vekit::String;
namespace text = zo::kesk::TrackDeckText;
namespace beats = zo::kesk::DeckTouchBeats;

namespace {

constexpr int64_t kTextSecond = 10000000;

TEST(TrackDeckText, TimesCountWholeSecondsAndNeverGoNegative)
{
    struct Row {
        double played;
        double duration;
        const char* elapsed;
        const char* remaining;
    };
    const Row rows[] = {
        { 125.9, 200, "2:05", "-1:15" },
        { 0, 0, "0:00", "-0:00" },
        { 59.99, 60, "0:59", "-0:01" },
        { 250, 200, "4:10", "-0:00" }, // played past the end
        { 30, 0, "0:30", "-0:00" }, // no duration
        { -5, 60, "0:00", "-1:00" },
    };
    for (const Row& row : rows) {
        const auto played = static_cast<int64_t>(row.played * kTextSecond);
        const auto duration = static_cast<int64_t>(row.duration * kTextSecond);
        EXPECT_STREQ(text::elapsed(played).c_str(), row.elapsed) << row.played;
        EXPECT_STREQ(text::remaining(played, duration).c_str(), row.remaining) << row.played << "/" << row.duration;
    }
}

TEST(TrackDeckText, ArtistsAreCutAtWholeCharacters)
{
    const String thirty("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    EXPECT_STREQ(text::fitArtist(thirty, 12).c_str(), "ABCDEFGHI...");
    EXPECT_STREQ(text::fitArtist(thirty, 3).c_str(), "");
    EXPECT_STREQ(text::fitArtist(thirty, 4).c_str(), "A...");
    EXPECT_STREQ(text::fitArtist(thirty, 30).c_str(), thirty.c_str());

    // Twelve two-byte and three-byte characters: counted as characters, cut
    // between them.
    const String accented("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                          "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
    EXPECT_EQ(accented.characterCount(), 12);
    EXPECT_STREQ(text::fitArtist(accented, 12).c_str(), accented.c_str());
    EXPECT_STREQ(
        text::fitArtist(accented, 10).c_str(), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x82\xac...");

    // Bytes that are not UTF-8 count one character each: damaged text is cut
    // like any other, not dropped.
    const String broken("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8");
    EXPECT_STREQ(text::fitArtist(broken, 5).c_str(), "\xff\xfe...");
    // Stray continuation bytes too: counted as the cut counts them, so a
    // name that does not fit is never shown whole.
    const String strays("\x80\x80\x80\x80\x80\x80");
    EXPECT_STREQ(text::fitArtist(strays, 5).c_str(), "\x80\x80...");
}

TEST(TrackDeckText, TemposShowAsTheyComeButOnlySaneOnesFeedArithmetic)
{
    EXPECT_STREQ(text::tempo(0).c_str(), "0.0");
    EXPECT_STREQ(text::tempo(127.96f).c_str(), "128.0");
    EXPECT_STREQ(text::tempo(-3).c_str(), "-3.0");
    for (float bad :
        { 0.0f, -120.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        EXPECT_EQ(text::usableTempo(bad), 0.0f) << bad;
    }
    EXPECT_EQ(text::usableTempo(1e30f), 1e30f);
}

TEST(DeckTouchBeats, BandsAreOpenAndDifferByDevice)
{
    struct Row {
        float z;
        bool tablet;
        int64_t length;
    };
    const Row rows[] = {
        { 1.0f, false, 2048 }, // row 3 on phones
        { 1.0f, true, 4096 }, // row 4 on tablets
        { 50.0f, false, 256 },
        { 0.1f, true, 16384 },
        { 3.6f, false, 777 }, // on a boundary: unchanged
        { 100.0f, true, 777 },
        { 0.0f, true, 777 },
        { std::numeric_limits<float>::quiet_NaN(), false, 777 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(beats::lengthForZoom(row.z, row.tablet, false, 777), row.length) << row.z << " tablet " << row.tablet;
    }
    // Two beats only when allowed.
    EXPECT_EQ(beats::lengthForZoom(0.3f, false, false, 0), 4096);
    EXPECT_EQ(beats::lengthForZoom(0.3f, false, true, 0), 8192);
    // A tempo normalises the zoom to 120 BPM.
    EXPECT_FLOAT_EQ(beats::normalisedZoom(1.0f, 60.0f), 2.0f);
    EXPECT_FLOAT_EQ(beats::normalisedZoom(1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(beats::normalisedZoom(1.0f, std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(DeckTouchBeats, StepsSkipTheTwoBeatRowUnlessAllowed)
{
    // From row 6 (16384) one step finer is row 5, which becomes one beat.
    EXPECT_EQ(beats::steppedLength(0.1f, false, 1, false, 0), 4096);
    EXPECT_EQ(beats::steppedLength(0.1f, false, 1, true, 0), 8192);
    // From row 4 one step coarser skips to four beats.
    EXPECT_EQ(beats::steppedLength(0.6f, false, -1, false, 0), 16384);
    // Held at the ends.
    EXPECT_EQ(beats::steppedLength(50.0f, false, 3, false, 0), 256);
    EXPECT_EQ(beats::steppedLength(0.1f, false, -3, false, 0), 16384);
}

TEST(DeckTouchBeats, ZoomStepsMoveOneRowOfBeats)
{
    struct Row {
        float shown;
        int direction;
        float beats;
    };
    const Row rows[] = {
        { 10, 1, 6 },
        { 10, -1, 18 },
        { 36, -1, 36 },
        { 0.5f, 1, 0.5f },
        { 0.4f, 1, 0.5f },
        { 1000, 1, 36 },
        { 3, 1, 2 },
        { std::numeric_limits<float>::quiet_NaN(), 1, 36 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(beats::zoomStepBeats(beats::zoomStepIndex(row.shown, row.direction)), row.beats)
            << row.shown << " " << row.direction;
    }
}

} // namespace
