/*
 * Feeds small hand-written documents through WKXRead and checks what reaches the delegate and the
 * log. The usual path is that collection() wraps entry markup in a head and a collection, parse()
 * saves it to the scratch folder and reads it, and the fixture's ReadRecorder then holds the
 * entries, playlist roots and progress to compare. Values and units come first, then playlists,
 * entities, limits on nesting and attributes, and the separation between records. The recorder
 * gathers across parses, so a test that compares several has to clear it in between.
 */
#include "core/sync/WKXRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>

#include "SyncTestSupport.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "core/sync/StartTagLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using namespace zo::kesk;
using namespace sync_test;

namespace {

struct ReaderFixture : ::testing::Test {
    testing_support::ScratchFolder scratch;
    testing_support::LogCapture log;
    ReadRecorder recorder;

    // Each call writes the same scratch file and uses a new reader, but all calls share one
    // recorder. The result is the reader's own and can be true even when nothing in the document
    // was usable.
    bool parse(const std::string& body, bool playlists = false)
    {
        const std::string path = scratch.write("incoming.wkx", body);
        WKXRead reader(&recorder);
        reader.setReadPlaylists(playlists);
        return reader.parseFile(path);
    }

    // The count goes into the ENTRIES attribute as given. Nothing ties it to the number of entries
    // passed, so a test that looks at progress must set it.
    static std::string collection(const std::string& entries, const std::string& count = "1")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WKX VERSION=\"17\"><HEAD PROGRAM=\"Other\"/>"
               "<COLLECTION ENTRIES=\""
            + count + "\">" + entries + "</COLLECTION></WKX>";
    }
};

// An entry without a persistent id loses its tempo and cues, so tests of those values include this
// element. The id reads as 0xAB and the play time as 180000 ms.
const char* kItunes = "<ITUNES PERSISTENT_ID=\"00000000000000AB\" PLAYTIME=\"180000\"/>";

} // namespace

TEST_F(ReaderFixture, WrongRootIsLoggedWithoutDelegateCalls)
{
    // A well-formed document with a foreign root still counts as parsed: the result is true and
    // one log line is the only trace.
    EXPECT_TRUE(parse("<OTHER><HEAD PROGRAM=\"x\"/><COLLECTION/></OTHER>"));
    EXPECT_EQ(recorder.calls(), 0);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Failed to parse File. Did not find WKX Element"), std::string::npos);
}

TEST_F(ReaderFixture, MalformedFileIsLoggedWithItsPath)
{
    const std::string path = scratch / "incoming.wkx";
    EXPECT_FALSE(parse("<WKX><HEAD PROGRAM=\"x\"></WKX>"));
    EXPECT_EQ(log.count(" *** Failed to open file " + path), 1);
    EXPECT_FALSE(WKXRead(&recorder).parseFile(scratch / "missing.wkx"));
}

TEST_F(ReaderFixture, EntryReadsEveryAttribute)
{
    // One entry sets many attributes and adds traps: an escaped ampersand, an unknown element with
    // a child, which must be skipped without losing the LOUDNESS after it, and two cues with
    // missing or unknown values.
    ASSERT_TRUE(parse(
        collection("<ENTRY UUID=\"0A1B2C3D-0000-4000-8000-000000000001\" UUID_STATE=\"2\" LOCK=\"1\" "
                   "LOCK_MODIFICATION_TIME=\"2016-05-03T14:07:09\" MODIFIED_DATE=\"2016/5/3\" MODIFIED_TIME=\"45296\" "
                   "TITLE=\"T &amp; U\" ARTIST=\"A\">"
            + std::string(kItunes)
            + "<MODIFICATION_INFO AUTHOR_TYPE=\"User\"/><MUSICAL_KEY VALUE=\"14\"/>"
              "<ALBUM TITLE=\"Al\" TRACK=\"3\" OF_TRACKS=\"12\"/><INFO GENRE=\"House\" RELEASE_DATE=\"2015/1/1\"/>"
              "<UNKNOWN><DEEP A=\"1\"/></UNKNOWN><LOUDNESS PERCEIVED_DB=\"-3.5\"/>"
              "<CUE_V2 NAME=\"c\" START=\"1500\"/><CUE_V2 NAME=\"n\" START=\"10\" TYPE=\"9\" HOTCUE=\"4\"/>"
              "</ENTRY>")));
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_EQ(recorder.programs, std::vector<std::string> { "Other" });
    const AssetProperties& entry = recorder.entries[0];
    EXPECT_EQ(entry.getTurnovaIDString().toStdString(), "0a1b2c3d-0000-4000-8000-000000000001");
    EXPECT_EQ(entry.getZoUIDState(), 2u);
    EXPECT_TRUE(entry.isLocked());
    EXPECT_EQ(ptimeToString(entry.getLockModificationTime()), "2016-05-03T14:07:09");
    // MODIFIED_TIME counts seconds since midnight: 45296 = 12 * 3600 + 34 * 60 + 56, so 12:34:56.
    EXPECT_EQ(ptimeToString(entry.getModificationTime()), "2016-05-03T12:34:56");
    EXPECT_EQ(entry.m_title.toStdString(), "T & U");
    EXPECT_EQ(entry.m_persistentID, 0xABu);
    EXPECT_EQ(entry.getDurationMs(), 180000u);
    EXPECT_EQ(entry.getAuthorType(), 0u);
    EXPECT_EQ(entry.getKey(), 14);
    EXPECT_EQ(entry.m_album.toStdString(), "Al");
    EXPECT_EQ(entry.getTrackNumber(), 3u);
    EXPECT_EQ(entry.getTrackCount(), 12u);
    EXPECT_EQ(entry.getGenre().toStdString(), "House");
    EXPECT_EQ(entry.getYear(), 2015u);
    EXPECT_FLOAT_EQ(entry.getAnalysisInfo().getReplayGain(), -3.5f);
    ASSERT_EQ(entry.getCuePointCount(), 2u);
    // START is in milliseconds and positions are in units of 100 ns: 1500 * 10000 = 15000000.
    EXPECT_EQ(entry.getCuePoint(0).m_position, 15000000);
    EXPECT_EQ(entry.getCuePoint(0).m_hotCueIndex, -1);
    // A missing TYPE and the unknown type 9 both end up as a plain cue.
    EXPECT_EQ(entry.getCuePoint(0).m_type, kCuePointCue);
    EXPECT_EQ(entry.getCuePoint(1).m_type, kCuePointCue);
    EXPECT_EQ(entry.getCuePoint(1).m_hotCueIndex, 4);
    EXPECT_NE(entry.getCuePoint(0).m_id, entry.getCuePoint(1).m_id);
}

// The tempo and the cue are in the file but are not kept, because without a persistent id the
// record has no extended properties to hold them. The title lives outside that block and survives.
TEST_F(ReaderFixture, EntryWithoutPersistentIdLosesItsBlock)
{
    ASSERT_TRUE(parse(collection("<ENTRY TITLE=\"T\" LOCK=\"1\"><TEMPO BPM=\"120\"/><CUE_V2 START=\"1\"/></ENTRY>")));
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_TRUE(recorder.entries[0].lacksExtendedProperties());
    EXPECT_EQ(recorder.entries[0].m_title.toStdString(), "T");
    EXPECT_EQ(recorder.entries[0].getZoUIDState(), 1u); // keeps the fresh UUID
}

TEST_F(ReaderFixture, LoopLengthsUseTheEntrysTempoWhereverItStands)
{
    // 2000 ms at 120 BPM are 4 beats, and at 4096 ticks a beat that gives 16384. In the first
    // entry TEMPO follows the cue, so the ticks can only be worked out once the tempo is known.
    // The second entry has no tempo and its ticks stay 0.
    const std::string loop = "<CUE_V2 START=\"0\" TYPE=\"5\" LEN=\"2000\"/>";
    ASSERT_TRUE(parse(collection("<ENTRY>" + std::string(kItunes) + loop
            + "<TEMPO BPM=\"120\"/></ENTRY>"
              "<ENTRY>"
            + std::string(kItunes) + loop + "</ENTRY>",
        "2")));
    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[0].getCuePoint(0).m_loopLength, 20000000);
    EXPECT_EQ(recorder.entries[0].getCuePoint(0).m_loopLengthTicks, 16384);
    EXPECT_EQ(recorder.entries[1].getCuePoint(0).m_loopLengthTicks, 0);
}

TEST_F(ReaderFixture, EarliestGridMarkerSetsTheAnchor)
{
    ASSERT_TRUE(parse(collection("<ENTRY>" + std::string(kItunes)
        + "<CUE_V2 START=\"1500\" TYPE=\"4\"/><CUE_V2 START=\"500\" TYPE=\"4\"/></ENTRY>")));
    // The anchor is in samples at 44100 per second: 500 ms * 44.1 = 22050. Taking the first marker
    // in the file instead of the earliest would give 66150.
    EXPECT_EQ(recorder.entries.at(0).getGridAnchor(), 22050);
}

TEST_F(ReaderFixture, OutOfRangeNumbersAreTreatedAsAbsent)
{
    // nan and inf are not finite, 1e300 is far beyond a 64-bit integer, and 1e13 ms is a finite
    // number past the range accepted for times.
    ASSERT_TRUE(parse(collection("<ENTRY>" + std::string(kItunes)
        + "<TEMPO BPM=\"nan\"/><CUE_V2 START=\"1e300\" TYPE=\"4\"/><CUE_V2 START=\"1e13\" TYPE=\"4\"/>"
          "<CUE_V2 START=\"1000\" LEN=\"inf\" TYPE=\"5\" HOTCUE=\"99\"/></ENTRY>")));
    const AssetProperties& entry = recorder.entries.at(0);
    EXPECT_EQ(entry.getBPM(), 0.0f);
    EXPECT_EQ(entry.getCuePoint(0).m_position, 0); // treated as absent
    EXPECT_EQ(entry.getCuePoint(2).m_loopLength, 0);
    EXPECT_EQ(entry.getCuePoint(2).m_hotCueIndex, 99); // kept as read
    EXPECT_EQ(entry.getGridAnchor(), 0); // the earliest marker is the one at 0
    EXPECT_GE(log.count("Collection file: ignoring"), 3);
}

TEST_F(ReaderFixture, TemposAndTimesPlaybackCannotTakeAreAbsentWithOneLinePerFile)
{
    // Numbers that fit their types but no deck: a tempo of 1e29, a negative
    // or a tiny one, a cue 1e17 time units (about 317 years) in and a loop
    // as long; the in-range entry keeps every value.
    const std::string entries = "<ENTRY>" + std::string(kItunes)
        + "<TEMPO BPM=\"1e29\"/><CUE_V2 START=\"1e13\" TYPE=\"0\"/><CUE_V2 START=\"1000\" LEN=\"1e13\" TYPE=\"5\"/>"
          "</ENTRY><ENTRY>"
        + kItunes + "<TEMPO BPM=\"-120\"/></ENTRY><ENTRY>" + kItunes + "<TEMPO BPM=\"1e-20\"/></ENTRY><ENTRY>" + kItunes
        + "<TEMPO BPM=\"128\"/><CUE_V2 START=\"2000\" LEN=\"1000\" TYPE=\"5\"/></ENTRY>";
    ASSERT_TRUE(parse(collection(entries, "4")));
    ASSERT_EQ(recorder.entries.size(), 4u);
    const AssetProperties& huge = recorder.entries[0];
    EXPECT_EQ(huge.getBPM(), 0.0f);
    EXPECT_EQ(huge.getCuePoint(0).m_position, 0);
    EXPECT_EQ(huge.getCuePoint(1).m_position, 10000000);
    EXPECT_EQ(huge.getCuePoint(1).m_loopLength, 0);
    EXPECT_EQ(huge.getCuePoint(1).m_loopLengthTicks, 0);
    EXPECT_EQ(recorder.entries[1].getBPM(), 0.0f);
    EXPECT_EQ(recorder.entries[2].getBPM(), 0.0f);
    const AssetProperties& fine = recorder.entries[3];
    EXPECT_EQ(fine.getBPM(), 128.0f);
    EXPECT_EQ(fine.getCuePoint(0).m_position, 20000000);
    EXPECT_EQ(fine.getCuePoint(0).m_loopLength, 10000000);
    // One second at 128 BPM is 128 / 60 = 2.133 beats; times 4096 ticks that is 8738.1, cut to
    // 8738.
    EXPECT_EQ(fine.getCuePoint(0).m_loopLengthTicks, 8738);
    // The 5 matches the values out of range: tempo, start and length in the first entry and one
    // tempo in each of the next two. They share a single line.
    EXPECT_EQ(log.count("tempos or times out of range in 5 records read as absent\n"), 1);
}

TEST_F(ReaderFixture, AnchorBeyondThe32BitRangeStaysUnset)
{
    // 1e11 ms * 44.1 is 4.41e12 samples, far past the 32-bit maximum of 2147483647. The anchor
    // keeps its unset value of -1 instead of a wrapped number.
    ASSERT_TRUE(parse(collection("<ENTRY>" + std::string(kItunes) + "<CUE_V2 START=\"1e11\" TYPE=\"4\"/></ENTRY>")));
    EXPECT_EQ(recorder.entries.at(0).getGridAnchor(), -1);
}

TEST_F(ReaderFixture, UnparsableUUIDKeepsTheRecordsOwn)
{
    // UUID_STATE counts only together with a UUID that parses: the 3 is ignored here and the
    // record stays in state 1 with a UUID of its own.
    ASSERT_TRUE(parse(collection("<ENTRY UUID=\"not-a-uuid\" UUID_STATE=\"3\" TITLE=\"Kept\"/>")));
    EXPECT_EQ(recorder.entries.at(0).getZoUIDState(), 1u);
    EXPECT_FALSE(recorder.entries.at(0).getTurnovaIDString().toStdString().empty());
}

TEST_F(ReaderFixture, ProgressFollowsTheEntryCount)
{
    std::string entries;
    for (int i = 0; i < 4; ++i) {
        entries += "<ENTRY/>";
    }
    // Each ENTRY moves progress by 1 / 4, the declared count, even though empty entries like these
    // are not handed over.
    ASSERT_TRUE(parse(collection(entries, "4")));
    EXPECT_EQ(recorder.fractions, (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f }));
}

namespace {

// A tree with cases the reader must sort out: folder A with a UUID of its own, holding list B; the
// names _LOOPS and _RECORDINGS, which are dropped; and a second, empty $ROOT, which makes a second
// root. B declares 3 entries, holds 4 and keeps 2, so the declared count does not decide what is
// kept.
const std::string kPlaylists
    = "<?xml version=\"1.0\"?><WKX><PLAYLISTS>"
      "<NODE TYPE=\"FOLDER\" NAME=\"$ROOT\"><SUBNODES COUNT=\"2\">"
      "<NODE TYPE=\"FOLDER\" NAME=\"A\" UUID=\"0a1b2c3d-0000-4000-8000-000000000009\"><SUBNODES COUNT=\"1\">"
      "<NODE TYPE=\"PLAYLIST\" NAME=\"B\"><PLAYLIST ENTRIES=\"3\" TYPE=\"LIST\">"
      "<ENTRY><PRIMARYKEY TYPE=\"TRACK\" UUID=\"0a1b2c3d-0000-4000-8000-000000000001\"/></ENTRY>"
      "<ENTRY><PRIMARYKEY TYPE=\"TRACK\" UUID=\"0a1b2c3d-0000-4000-8000-000000000002\"/></ENTRY>"
      "<ENTRY><PRIMARYKEY TYPE=\"track\" UUID=\"0a1b2c3d-0000-4000-8000-000000000003\"/></ENTRY>"
      "<ENTRY><PRIMARYKEY TYPE=\"TRACK\" UUID=\"00000000-0000-0000-0000-000000000000\"/></ENTRY>"
      "</PLAYLIST></NODE></SUBNODES></NODE>"
      "<NODE TYPE=\"PLAYLIST\" NAME=\"_LOOPS\"><PLAYLIST><ENTRY><PRIMARYKEY TYPE=\"TRACK\" "
      "UUID=\"0a1b2c3d-0000-4000-8000-000000000004\"/></ENTRY></PLAYLIST></NODE>"
      "<NODE TYPE=\"FOLDER\" NAME=\"_RECORDINGS\"><SUBNODES><NODE TYPE=\"PLAYLIST\" NAME=\"R\"/></SUBNODES></NODE>"
      "</SUBNODES></NODE>"
      "<NODE TYPE=\"FOLDER\" NAME=\"$ROOT\"/>"
      "</PLAYLISTS></WKX>";

} // namespace

TEST_F(ReaderFixture, PlaylistsAreSkippedUnlessAsked)
{
    ASSERT_TRUE(parse(kPlaylists, false));
    // The document has neither a HEAD nor a COLLECTION, so with playlists off no callback is due
    // at all.
    EXPECT_EQ(recorder.calls(), 0);
}

TEST_F(ReaderFixture, PlaylistTreeIsRebuiltUnderTheFixedRoot)
{
    ASSERT_TRUE(parse(kPlaylists, true));
    ASSERT_EQ(recorder.roots.size(), 2u);
    const std::shared_ptr<PlaylistData> root = recorder.roots[0]->m_node;
    EXPECT_EQ(root->m_id, kRootPlaylistID);
    EXPECT_EQ(root->m_parentID, 0u);
    EXPECT_EQ(root->getUUIDString(), "11111111-1111-1111-1111-111111111111");
    ASSERT_EQ(root->m_items.size(), 1u); // _LOOPS and _RECORDINGS dropped
    const std::shared_ptr<PlaylistData> folder = root->m_items[0]->m_node;
    EXPECT_EQ(folder->m_name.toStdString(), "A");
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(folder->getUUIDString(), "0a1b2c3d-0000-4000-8000-000000000009");
    EXPECT_NE(folder->m_id, kRootPlaylistID);
    ASSERT_EQ(folder->m_items.size(), 1u);
    const std::shared_ptr<PlaylistData> list = folder->m_items[0]->m_node;
    EXPECT_FALSE(list->isFolder());
    EXPECT_EQ(list->m_kind, 1u);
    // Of B's four entries the first two stay: the third has its key type in lower case and the
    // fourth has the nil UUID.
    ASSERT_EQ(list->m_items.size(), 2u);
    EXPECT_EQ(uuidToString(list->m_items[1]->getUUID()), "0a1b2c3d-0000-4000-8000-000000000002");
    EXPECT_EQ(recorder.roots[1]->m_node->m_id, kRootPlaylistID);
    EXPECT_NE(recorder.roots[1], recorder.roots[0]);
}

// Files come from a folder other programs write: nothing outside the file is
// ever opened, and entity expansion stays bounded.
TEST_F(ReaderFixture, ExternalEntitiesAreNeverLoaded)
{
    const std::string secret = scratch.write("secret.txt", "SECRET");
    // The same file is named as a plain path and as a file URL; the third name is an HTTP address
    // on this machine. The result of the parse is left open here, and only the titles are checked
    // for the file's text.
    for (const std::string& system : { secret, std::string("file://") + secret, std::string("http://127.0.0.1:9/x") }) {
        recorder = ReadRecorder();
        parse("<?xml version=\"1.0\"?><!DOCTYPE WKX [<!ENTITY ext SYSTEM \"" + system
            + "\">]><WKX><COLLECTION ENTRIES=\"1\"><ENTRY TITLE=\"&ext;\"/></COLLECTION></WKX>");
        for (const AssetProperties& entry : recorder.entries) {
            EXPECT_EQ(entry.m_title.toStdString().find("SECRET"), std::string::npos);
        }
    }
    recorder = ReadRecorder();
    parse("<?xml version=\"1.0\"?><!DOCTYPE WKX SYSTEM \"" + secret + "\"><WKX><HEAD PROGRAM=\"p\"/></WKX>");
    EXPECT_EQ(recorder.programs, std::vector<std::string> { "p" });
}

TEST_F(ReaderFixture, EntityExpansionBombIsRefused)
{
    std::string doctype = "<!DOCTYPE WKX [<!ENTITY a0 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Each level refers ten times to the one below, so a11 would stand for 10^11 copies of a0.
    for (int i = 1; i < 12; ++i) {
        doctype += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            doctype += "&a" + std::to_string(i - 1) + ";";
        }
        doctype += "\">";
    }
    doctype += "]>";
    parse("<?xml version=\"1.0\"?>" + doctype + "<WKX><COLLECTION><ENTRY TITLE=\"&a11;\"/></COLLECTION></WKX>");
    // Either outcome passes: no entry at all, or a title that stays under a million bytes.
    for (const AssetProperties& entry : recorder.entries) {
        EXPECT_LT(entry.m_title.toStdString().size(), 1000000u);
    }
}

TEST_F(ReaderFixture, DeepNestingIsRefusedByTheParsersDepthLimit)
{
    std::string deep = "<WKX><COLLECTION><ENTRY>";
    for (int i = 0; i < 20000; ++i) {
        deep += "<X>";
    }
    EXPECT_FALSE(parse(deep));
}

// A document declaring an external entity is refused before anything is
// loaded: one naming a file whose text would become a record, one naming a
// FIFO (opening it would hang), and an external parameter entity.
TEST_F(ReaderFixture, DocumentsDeclaringExternalEntitiesAreRefused)
{
    const std::string records = scratch.write("records.xml", "<ENTRY TITLE=\"SECRET\"/>");
    const std::string declarations = scratch.write("declarations.dtd", "<!ENTITY t \"SECRET\">");
    const std::string fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string entry = "<ENTRY TITLE=\"kept\">&ext;</ENTRY>";
    // The last case goes through a parameter entity: the t used in its title is defined only in
    // the external declarations file.
    const std::pair<std::string, std::string> cases[] = {
        { "<!ENTITY ext SYSTEM \"" + records + "\">", entry },
        { "<!ENTITY ext SYSTEM \"file://" + records + "\">", entry },
        { "<!ENTITY ext SYSTEM \"" + fifo + "\">", entry },
        { "<!ENTITY ext PUBLIC \"-//x//y\" \"" + records + "\">", entry },
        { "<!ENTITY % p SYSTEM \"" + declarations + "\"> %p;", "<ENTRY TITLE=\"&t;\"/>" },
    };
    for (const auto& [declaration, body] : cases) {
        SCOPED_TRACE(declaration);
        recorder = ReadRecorder();
        // Drains the lines of the previous case, so that the count of 1 below belongs to this one.
        log.take();
        // Runs on another thread so that a hang can be timed out. The structured bindings are
        // copied through init captures, because a C++17 lambda cannot capture them directly. The
        // parse fills the shared recorder from that thread, so it may be read only after get().
        auto parsed = std::async(std::launch::async, [&, body = body, declaration = declaration] {
            return parse("<?xml version=\"1.0\"?><!DOCTYPE WKX [" + declaration + "]><WKX><HEAD PROGRAM=\"p\"/>"
                + "<COLLECTION ENTRIES=\"1\">" + body + "</COLLECTION></WKX>");
        });
        if (parsed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the parse hangs";
            // Opening the write end lets a parse blocked on the FIFO go on, and closing it gives
            // end of file; otherwise get() would wait forever. O_NONBLOCK keeps this open itself
            // from blocking when nobody reads.
            const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ::close(release);
        }
        EXPECT_FALSE(parsed.get());
        for (const AssetProperties& read : recorder.entries) {
            EXPECT_EQ(read.m_title.toStdString().find("SECRET"), std::string::npos);
        }
        EXPECT_EQ(log.count("refused: it declares the external entity"), 1);
    }
}

// Without entity substitution an ampersand in an attribute still reads as one.
TEST_F(ReaderFixture, AmpersandsInAttributesReadBack)
{
    // Each escape is decoded exactly once: &#38; becomes an ampersand, while &amp;#38; becomes the
    // literal text &#38; and must not be decoded again.
    ASSERT_TRUE(parse(collection("<ENTRY TITLE=\"Drum &amp; Bass &#38; &amp;#38; &lt;x&gt;\"/>")));
    EXPECT_EQ(recorder.entries.at(0).m_title.toStdString(), "Drum & Bass & &#38; <x>");
}

// Each record starts afresh: nothing of the one before (its attributes, its
// cues) carries into the next, whatever the reader keeps between elements.
TEST_F(ReaderFixture, NothingOfOneEntryCarriesIntoTheNext)
{
    // The first entry fills artist, lock, tempo and two cues. The second leaves them out but has a
    // persistent id, so its block exists and values left over from the first would show.
    ASSERT_TRUE(parse(collection("<ENTRY TITLE=\"First\" ARTIST=\"Someone &amp; Other\" LOCK=\"1\">"
                                 "<ITUNES PERSISTENT_ID=\"00000000000000AB\"/>"
                                 "<CUE_V2 NAME=\"a\" START=\"1500\" HOTCUE=\"0\"/><CUE_V2 START=\"2500\"/>"
                                 "<TEMPO BPM=\"128\"/></ENTRY>"
                                 "<ENTRY TITLE=\"Second\"><ITUNES PERSISTENT_ID=\"00000000000000AC\"/></ENTRY>"
                                 "<ENTRY TITLE=\"Third\"><CUE_V2 START=\"10\"/></ENTRY>",
        "3")));
    ASSERT_EQ(recorder.entries.size(), 3u);
    const AssetProperties& first = recorder.entries[0];
    EXPECT_EQ(first.m_artist.toStdString(), "Someone & Other");
    EXPECT_TRUE(first.isLocked());
    ASSERT_EQ(first.getCuePointCount(), 2u);
    EXPECT_EQ(first.getCuePoint(0).m_name.toStdString(), "a");
    EXPECT_EQ(first.getCuePoint(1).m_name.toStdString(), "");
    const AssetProperties& second = recorder.entries[1];
    EXPECT_EQ(second.m_title.toStdString(), "Second");
    EXPECT_EQ(second.m_artist.toStdString(), "");
    EXPECT_FALSE(second.isLocked());
    EXPECT_FALSE(second.hasBPM());
    EXPECT_EQ(second.getCuePointCount(), 0u);
    // Without a persistent id the record is a missing track: no cues.
    const AssetProperties& third = recorder.entries[2];
    EXPECT_TRUE(third.lacksExtendedProperties());
    EXPECT_EQ(third.getCuePointCount(), 0u);
}

// The merge finds a track by the record's UUID, persistent id or title: a
// record with none of them is read and dropped, so that a small file of
// empty records costs its elements only.
TEST_F(ReaderFixture, ARecordNamingNoTrackIsNotHandedOver)
{
    // Five entries, three handed over. The bare one and the one whose UUID does not parse are
    // dropped, the latter despite its tempo; the other three each carry just one of UUID,
    // persistent id and title.
    ASSERT_TRUE(parse(collection("<ENTRY/><ENTRY UUID=\"not a uuid\"><TEMPO BPM=\"120\"/></ENTRY>"
                                 "<ENTRY UUID=\"0B8E8C6A-6A39-4F2B-9E6F-6E2C3C0F1A11\"/>"
                                 "<ENTRY>"
            + std::string(kItunes) + "</ENTRY><ENTRY TITLE=\"Titled\"/>",
        "5")));
    ASSERT_EQ(recorder.entries.size(), 3u);
    EXPECT_EQ(recorder.entries[0].getTurnovaIDString().toStdString(), "0b8e8c6a-6a39-4f2b-9e6f-6e2c3c0f1a11");
    EXPECT_EQ(recorder.entries[1].m_persistentID, 0xABu);
    EXPECT_EQ(recorder.entries[2].m_title.toStdString(), "Titled");
}

// An element with more attributes than any the format writes is refused
// before the parser compares them with each other, with one line; one at
// the limit is read.
TEST_F(ReaderFixture, AnElementWithTooManyAttributesIsRefused)
{
    // TITLE is the first attribute and the loop starts at 1, so the tag has exactly the number
    // asked for: for 256 that is TITLE and X1 to X255.
    const auto entry = [](std::size_t attributes) {
        std::string tag = "<ENTRY TITLE=\"Many\"";
        for (std::size_t i = 1; i < attributes; ++i)
            tag += " X" + std::to_string(i) + "=\"1\"";
        return tag + "/>";
    };
    ASSERT_TRUE(parse(collection(entry(StartTagLimit::kMaxAttributes))));
    EXPECT_EQ(recorder.entries.size(), 1u);
    recorder.entries.clear();
    EXPECT_FALSE(parse(collection(entry(StartTagLimit::kMaxAttributes + 1))));
    EXPECT_TRUE(recorder.entries.empty());
    // The expected text spells out 256, so it has to follow any change of kMaxAttributes that
    // reaches the message.
    EXPECT_EQ(log.count("refused: an element has more than 256 attributes\n"), 1);
}
