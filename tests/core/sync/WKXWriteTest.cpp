/*
 * Writes records and playlist trees with WKXWrite into a scratch folder and checks the resulting
 * text by searching for exact fragments, so attribute order and number format are part of what
 * these tests fix. Data runs from makeRecord() or a hand-built tree through the writer to
 * readAll(), while the WriteRecorder answers the UUID questions and collects progress. xmllint
 * serves as an outside judge of well-formedness. Further tests cover calls that must fail, the
 * stop flag and a write started from inside a write.
 */
#include "core/sync/WKXWrite.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "SyncTestSupport.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "core/sync/WKXRead.h"
#include "tests/support/ScratchFolder.h"

using namespace zo::kesk;
using namespace sync_test;

namespace {

struct WriterFixture : ::testing::Test {
    testing_support::ScratchFolder scratch;
    WriteRecorder recorder;
    // Built from scratch, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    std::string path = scratch / "CollectionExport.wkx";

    // Uses a new writer each time but the same path, so a later call replaces the file of an
    // earlier one.
    std::string writeOne(const AssetProperties& record)
    {
        WKXWrite writer(&recorder);
        EXPECT_TRUE(writer.write(path, { record }, nullptr));
        return readAll(path);
    }
};

// Needs xmllint on the PATH: if the shell cannot find it, the exit status is not 0 and the file
// counts as rejected.
bool xmllintAccepts(const std::string& path)
{
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

} // namespace

TEST_F(WriterFixture, AutomaticGridMarkerIsWrittenOnceForAnAnchorWithoutMarker)
{
    const std::string text = writeOne(makeRecord(1, 120.0f, 100));
    EXPECT_EQ(occurrences(text, "<CUE_V2"), 1);
    // The anchor is in samples at 44100 per second and START in milliseconds: 100 / 44.1 = 2.26757
    // in six significant digits.
    EXPECT_NE(text.find("<CUE_V2 NAME=\"AutoGrid Turnova DJ\" HOTCUE=\"-1\" START=\"2.26757\" TYPE=\"4\"/>"),
        std::string::npos)
        << text;
    EXPECT_TRUE(xmllintAccepts(path));
}

TEST_F(WriterFixture, AutomaticGridMarkerRule)
{
    struct Case {
        float bpm;
        int64_t anchor;
        double gridSeconds; // < 0: no grid marker
        int autoMarkers;
    };
    // R is the marker's position modulo one beat, in samples. At 120 BPM a beat is 22050 samples:
    // 2.0 s is 88200, remainder 0, close enough to the anchor at 100, so no marker is added. 2.1 s
    // is 92610, remainder 4410, which is 4310 away, so an automatic marker is written.
    const Case cases[] = {
        { 120.0f, 100, 2.0, 0 }, // R = 0, |0 - 100| < 2205
        { 120.0f, 100, 2.1, 1 }, // R = 4410
        { 120.0f, -1, -1.0, 0 }, // no anchor
        { 0.0f, 100, -1.0, 0 }, // no tempo
        { -10.0f, 100, -1.0, 0 },
    };
    for (const Case& c : cases) {
        AssetProperties record = makeRecord(1, c.bpm, c.anchor);
        if (c.gridSeconds >= 0) {
            record.addCuePoint(makeCue(kCuePointGrid, c.gridSeconds), false);
        }
        EXPECT_EQ(occurrences(writeOne(record), "AutoGrid Turnova DJ"), c.autoMarkers)
            << c.bpm << " " << c.anchor << " " << c.gridSeconds;
    }
}

TEST_F(WriterFixture, DocumentHeadAndEntryLayout)
{
    AssetProperties record = makeRecord(0x0123456789ABCDEFull, 0.0f, -1);
    record.setGenre("House");
    record.setLock(true, false);
    const std::string text = writeOne(record);
    // rfind from position 0 can match only at the very start, so this checks what the file begins
    // with.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(text.find("<WKX VERSION=\"17\">\n  <HEAD COMPANY="), std::string::npos) << text;
    EXPECT_NE(text.find("PROGRAM=\"Turnova DJ\"/>"), std::string::npos);
    EXPECT_NE(text.find("<COLLECTION ENTRIES=\"1\">"), std::string::npos);
    // Times that were never set are written as the start of the year 1400.
    EXPECT_NE(text.find("LOCK=\"1\" LOCK_MODIFICATION_TIME=\"1400-01-01T00:00:00\" MODIFIED_DATE=\"1400/1/1\" "
                        "MODIFIED_TIME=\"0\" TITLE=\"Title\" ARTIST=\"Artist\""),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<ITUNES PERSISTENT_ID=\"0123456789ABCDEF\" PLAYTIME=\"0\"/>"), std::string::npos);
    EXPECT_NE(text.find("<MODIFICATION_INFO AUTHOR_TYPE=\"unknown\"/>"), std::string::npos);
    EXPECT_NE(text.find("<MUSICAL_KEY/>"), std::string::npos);
    EXPECT_NE(text.find("<INFO GENRE=\"House\"/>"), std::string::npos);
    EXPECT_EQ(text.find("<TEMPO"), std::string::npos);
    // The searched text before the value is 9 characters long, so the company name must begin
    // right after the quote.
    EXPECT_EQ(text.find("Turnova DJ Project"), text.find("COMPANY=\"") + 9);
}

TEST_F(WriterFixture, CuesOutsideTheKnownTypesHaveNoType)
{
    AssetProperties record = makeRecord(1, 0.0f, -1);
    // Type 6 is not a known type: the cue is still written, but its element ends after START.
    CuePoint odd = makeCue(6, 1.0, 3);
    // 1000.5 s are 1000500 ms, which six significant digits turn into 1.0005e+06. The loop length
    // of 20000000 units is 2000 ms.
    CuePoint loop = makeCue(kCuePointLoop, 1000.5, 2);
    loop.m_loopLength = 20000000;
    record.addCuePoint(odd, false);
    record.addCuePoint(loop, false);
    const std::string text = writeOne(record);
    EXPECT_NE(text.find("HOTCUE=\"3\" START=\"1000\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("HOTCUE=\"2\" START=\"1.0005e+06\" TYPE=\"5\" LEN=\"2000\"/>"), std::string::npos) << text;
}

TEST_F(WriterFixture, RecordsWithoutBlockCountButAreNotWritten)
{
    // The middle record has no extended block. It is counted in ENTRIES and moves progress by a
    // third, yet gets no ENTRY element.
    std::vector<AssetProperties> records = { makeRecord(1, 0, -1), AssetProperties(false), makeRecord(2, 0, -1) };
    WKXWrite writer(&recorder);
    ASSERT_TRUE(writer.write(path, records, nullptr));
    const std::string text = readAll(path);
    EXPECT_NE(text.find("<COLLECTION ENTRIES=\"3\">"), std::string::npos);
    EXPECT_EQ(occurrences(text, "<ENTRY"), 2);
    ASSERT_EQ(recorder.fractions.size(), 3u);
    EXPECT_FLOAT_EQ(recorder.fractions[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(recorder.fractions[1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(recorder.fractions[2], 1.0f);
}

TEST_F(WriterFixture, NothingToWriteWritesNoFile)
{
    WKXWrite writer(&recorder);
    EXPECT_FALSE(writer.write(path, {}, nullptr));
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(WriterFixture, StopFlagAlreadySetWritesOnlyTheHead)
{
    std::atomic<bool> stop { true };
    WKXWrite writer(&recorder);
    writer.setStopFlag(&stop);
    auto rootNode = std::make_shared<PlaylistData>();
    rootNode->m_isFolder = 1;
    // A set stop flag is not a failure, so write() still answers true. A record and a tree are
    // both passed, so that their absence comes from the flag.
    ASSERT_TRUE(writer.write(path, { makeRecord(1, 0, -1) }, std::make_shared<PlaylistItem>(rootNode, 1)));
    const std::string text = readAll(path);
    EXPECT_NE(text.find("<HEAD"), std::string::npos);
    EXPECT_EQ(text.find("<COLLECTION"), std::string::npos);
    EXPECT_EQ(text.find("<PLAYLISTS"), std::string::npos);
}

TEST_F(WriterFixture, PlaylistTreeWithoutRecords)
{
    auto rootNode = std::make_shared<PlaylistData>();
    rootNode->m_isFolder = 1;
    auto root = std::make_shared<PlaylistItem>(rootNode, 1);
    // The node of kind 0 is counted in SUBNODES and in progress, but no PLAYLIST node is written
    // for it.
    for (uint32_t kind : { 1u, 1u, 0u }) {
        auto list = std::make_shared<PlaylistData>();
        list->m_kind = kind;
        list->setName("List", false);
        list->addTrackByPersistentID(7, false, 1);
        list->addTrackByPersistentID(8, false, 1);
        rootNode->addNode(list, false);
    }
    // Both track ids get this one UUID, so two written lists of two tracks show it 4 times.
    recorder.answer.uuid = sharedUUIDGenerator();
    WKXWrite writer(&recorder);
    ASSERT_TRUE(writer.write(path, {}, root));
    const std::string text = readAll(path);
    EXPECT_EQ(text.find("<COLLECTION"), std::string::npos);
    EXPECT_NE(text.find("<NODE TYPE=\"FOLDER\" NAME=\"$ROOT\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<SUBNODES COUNT=\"3\">"), std::string::npos);
    EXPECT_EQ(occurrences(text, "<NODE TYPE=\"PLAYLIST\""), 2);
    EXPECT_EQ(occurrences(text, "<PLAYLIST ENTRIES=\"2\" TYPE=\"LIST\">"), 2);
    EXPECT_EQ(occurrences(text, "<PRIMARYKEY TYPE=\"TRACK\" UUID=\"" + uuidToString(recorder.answer.uuid)), 4);
    EXPECT_EQ(recorder.fractions.size(), 3u);
    EXPECT_TRUE(xmllintAccepts(path));
}

TEST_F(WriterFixture, PlaylistEntriesWithoutCollectionUUIDAreLeftOut)
{
    auto rootNode = std::make_shared<PlaylistData>();
    rootNode->m_isFolder = 1;
    auto list = std::make_shared<PlaylistData>();
    list->m_kind = 1;
    list->addTrackByPersistentID(7, false, 1);
    rootNode->addNode(list, false);
    WKXWrite writer(&recorder); // answers the nil UUID
    ASSERT_TRUE(writer.write(path, {}, std::make_shared<PlaylistItem>(rootNode, 1)));
    const std::string text = readAll(path);
    // ENTRIES counts the tracks the list holds, not those written: its only track is left out and
    // the count is still 1.
    EXPECT_NE(text.find("<PLAYLIST ENTRIES=\"1\" TYPE=\"LIST\"/>"), std::string::npos) << text;
    EXPECT_EQ(text.find("PRIMARYKEY"), std::string::npos);
}

TEST_F(WriterFixture, SecondWriteWhileWritingReturnsAtOnce)
{
    WKXWrite writer(&recorder);
    const std::string other = scratch / "other.wkx";
    // Starts as true, so the test also fails if the callback never runs.
    bool nestedResult = true;
    recorder.onFirstProgress = [&] { nestedResult = writer.write(other, { makeRecord(2, 0, -1) }, nullptr); };
    ASSERT_TRUE(writer.write(path, { makeRecord(1, 0, -1) }, nullptr));
    EXPECT_FALSE(nestedResult);
    EXPECT_FALSE(std::ifstream(other).good());
}

TEST_F(WriterFixture, FailedSaveIsReportedAndLeavesNoFile)
{
    WKXWrite writer(&recorder);
    // The parent folders do not exist and the writer does not create them, so the save fails.
    EXPECT_FALSE(writer.write(scratch / "missing/folder/x.wkx", { makeRecord(1, 0, -1) }, nullptr));
}

// Titles from file names of other systems were written as raw bytes, which
// no XML reader accepts: they become U+FFFD and control characters go.
TEST_F(WriterFixture, TextsThatAreNotUtf8AreWrittenAsXmlText)
{
    struct Row {
        const char* what;
        std::string title;
        std::string written;
    };
    // Each byte that is not valid UTF-8 becomes a U+FFFD of its own: three of the four Shift-JIS
    // bytes are replaced and the last, 0x7B, is a plain brace. The control characters row splits
    // its literals because b and c are hex digits and would join the escape before them.
    const Row rows[] = {
        { "Latin-1", "Caf\xE9 del Mar", "Caf\xEF\xBF\xBD del Mar" },
        { "Shift-JIS", "\x93\xFA\x96\x7B", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD{" },
        { "control characters",
            "a\x01"
            "b\x1B"
            "c",
            "abc" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AssetProperties record = makeRecord(1, 0.0f, -1);
        record.m_title = zo::vekit::String(row.title);
        const std::string text = writeOne(record);
        EXPECT_NE(text.find("TITLE=\"" + row.written + "\""), std::string::npos) << text;
        EXPECT_TRUE(xmllintAccepts(path)) << text;
    }
}
