#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryTime.h"
#include "tests/support/OutputCapture.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::str;
using zo::vekit::String;
namespace pt = boost::posix_time;

struct Items {
    std::vector<AssetItem*> items;
    ~Items()
    {
        for (AssetItem* item : items) {
            delete item;
        }
    }
};

CuePoint cueAt(int64_t position, uint32_t type, int32_t index)
{
    CuePoint cue;
    cue.m_position = position;
    cue.m_type = type;
    cue.m_hotCueIndex = index;
    return cue;
}

struct RoundTripCase {
    const char* name;
    std::function<void(AssetItem&)> build;
    std::function<void(const AssetItem& written, const AssetItem& read)> check;
};

TEST(AssetListFile, RoundTripKeepsEveryStoredField)
{
    const std::vector<RoundTripCase> cases = {
        { "present",
            [](AssetItem& item) {
                AssetProperties& p = item.m_properties;
                item.m_filename = String("song.mp3");
                p.m_title = String("Title & <more>");
                p.m_artist = String("Art\xc3\xafst");
                p.m_album = String("Album");
                p.m_persistentID = 0x0123456789ABCDEFull;
                p.m_guid = String("00000000075BCD15");
                p.setZoUIDState(2);
                p.setAuthorType(kAuthorUser);
                p.setModificationTime(pt::time_from_string("2017-03-05 14:02:09"));
                p.setLockModificationTime(pt::time_from_string("2016-01-02 03:04:05"));
                p.setLock(true, false);
                p.setDurationMs(239800);
                p.setYear(2004);
                TrackAnalysisInfo info;
                info.setAutoBPM(123.456789f);
                info.setUserBPM(124.0f);
                info.setAutoDownbeat(1234);
                info.setUserDownbeat(2345);
                info.setSourceLength(10584000);
                info.setReplayGain(-3.25f);
                info.setAutoKey(5);
                info.setKeyUser(17);
                info.setHeaderPad(1105);
                p.setAnalysisInfo(info, false);
                for (int i = 0; i < 4; ++i) {
                    p.addCuePoint(
                        cueAt(12345678 * (i + 1), i == 1 ? uint32_t(kCuePointGrid) : uint32_t(kCuePointCue), i), false);
                }
            },
            [](const AssetItem& w, const AssetItem& r) {
                const AssetProperties& a = w.m_properties;
                const AssetProperties& b = r.m_properties;
                EXPECT_EQ(r.m_filename, w.m_filename);
                EXPECT_EQ(b.getFilePath(), String("/media/song.mp3"));
                EXPECT_EQ(b.m_title, a.m_title);
                EXPECT_EQ(b.m_artist, a.m_artist);
                EXPECT_EQ(b.m_album, a.m_album);
                EXPECT_EQ(b.m_persistentID, a.m_persistentID);
                EXPECT_EQ(b.m_guid, a.m_guid);
                EXPECT_EQ(b.m_zoUID, a.m_zoUID);
                EXPECT_EQ(b.getZoUIDState(), 2u);
                EXPECT_EQ(b.getAuthorType(), a.getAuthorType());
                EXPECT_EQ(b.getModificationTime(), a.getModificationTime());
                EXPECT_EQ(b.getLockModificationTime(), a.getLockModificationTime());
                EXPECT_TRUE(b.isLocked());
                EXPECT_EQ(b.getDurationMs(), 239800u);
                EXPECT_EQ(b.getYear(), 2004u);
                const TrackAnalysisInfo x = a.getAnalysisInfo();
                const TrackAnalysisInfo y = b.getAnalysisInfo();
                EXPECT_NEAR(y.getAutoBPM(), x.getAutoBPM(), 1e-3);
                EXPECT_EQ(y.getUserBPM(), 124.0f);
                EXPECT_EQ(y.getAutoDownbeat(), 1234);
                EXPECT_EQ(y.getUserDownbeat(), 2345);
                EXPECT_EQ(y.getSourceLength(), 10584000);
                EXPECT_EQ(y.getReplayGain(), -3.25f);
                EXPECT_EQ(y.getAutoKey(), 5);
                EXPECT_EQ(y.getUserKey(), 17);
                EXPECT_EQ(y.getHeaderPad(), 1105);
                ASSERT_EQ(b.getCuePointCount(), 4u);
                for (std::size_t i = 0; i < 4; ++i) {
                    // Seconds with six significant digits.
                    EXPECT_NEAR(
                        b.getCuePoint(i).m_position, a.getCuePoint(i).m_position, a.getCuePoint(i).m_position * 1e-5);
                    EXPECT_EQ(b.getCuePoint(i).m_type, a.getCuePoint(i).m_type);
                    EXPECT_EQ(b.getCuePoint(i).m_hotCueIndex, a.getCuePoint(i).m_hotCueIndex);
                }
            } },
        { "missing",
            [](AssetItem& item) {
                item.m_properties.enableExtendedProperties(false);
                item.m_properties.m_title = String("Gone");
            },
            [](const AssetItem& w, const AssetItem& r) {
                EXPECT_TRUE(r.m_properties.lacksExtendedProperties());
                EXPECT_EQ(r.m_properties.m_title, String("Gone"));
                EXPECT_EQ(r.m_properties.m_zoUID, w.m_properties.m_zoUID);
            } },
        { "recording",
            [](AssetItem& item) {
                item.m_filename = String("a.wav");
                item.m_historySessionUID
                    = std::make_unique<zo::vekit::Guid>(String("ABCDEF01-2345-6789-ABCD-EF0123456789"));
            },
            [](const AssetItem&, const AssetItem& r) {
                ASSERT_TRUE(r.isRecording());
                EXPECT_EQ(r.m_historySessionUID->toString(), String("ABCDEF01-2345-6789-ABCD-EF0123456789"));
                EXPECT_EQ(r.m_properties.getFilePath(), String("/r/a.wav"));
            } },
        { "loop and nil uuid",
            [](AssetItem& item) {
                CuePoint loop = cueAt(15000000, kCuePointLoop, 2);
                loop.m_loopLengthTicks = 16384;
                loop.m_loopLength = 15000000;
                item.m_properties.addCuePoint(loop, false);
                item.m_properties.setZoUIDBytes(boost::uuids::uuid {});
            },
            [](const AssetItem&, const AssetItem& r) {
                ASSERT_EQ(r.m_properties.getCuePointCount(), 1u);
                const CuePoint cue = r.m_properties.getCuePoint(0);
                EXPECT_EQ(cue.m_type, static_cast<uint32_t>(kCuePointLoop));
                EXPECT_EQ(cue.m_loopLengthTicks, 16384);
                EXPECT_EQ(cue.m_loopLength, 15000000);
                EXPECT_FALSE(r.m_properties.m_zoUID.is_nil()) << "a fresh random UUID";
                EXPECT_EQ(r.m_properties.getZoUIDState(), 1u);
            } },
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScratchFolder scratch;
        Items written;
        written.items.push_back(new AssetItem(true));
        c.build(*written.items.back());
        const String path = str(scratch / "catalog.xml");
        ASSERT_TRUE(writeAssetListFile(path, written.items));
        Items read;
        ASSERT_TRUE(readAssetListFile(path, String("/r"), String("/media"), read.items));
        ASSERT_EQ(read.items.size(), 1u);
        c.check(*written.items[0], *read.items[0]);
    }
}

TEST(AssetListFile, WritesTheDocumentedForm)
{
    testing_support::ScratchFolder scratch;
    Items items;
    items.items.push_back(new AssetItem(true));
    TrackAnalysisInfo info;
    info.setAutoBPM(120.0f);
    info.setSourceLength(10584000);
    items.items[0]->m_properties.setAnalysisInfo(info, false);
    items.items.push_back(new AssetItem(false));
    items.items[1]->m_properties.m_persistentID = 255;
    const String path = str(scratch / "catalog.xml");
    writeAssetListFile(path, items.items);
    const std::string text = readAll(path.c_str());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("sourcelen=\"1.0584e+07\""), std::string::npos) << text;
    const std::string missing = "<asset filename=\"\" online=\"0\" uid=\"00000000000000FF\" turnovaid=\"";
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    const std::size_t start = text.find(missing);
    const std::string tail = text.substr(start, text.find("/>", start) - start);
    EXPECT_EQ(tail.find("author"), std::string::npos);
    EXPECT_EQ(tail.find("alock"), std::string::npos);
}

TEST(AssetListFile, ReadsLegacyAndOddAttributes)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch.write("catalog.xml",
        "<?xml version=\"1.0\"?><document><assetlist>"
        "<asset filename=\"a.mp3\" tracktime=\"240\" tracktimems=\"239800\" modifiedtimestamp2=\"2017-03-05T14:02:09\""
        " modificationauthor=\"2\" alocktime=\"not-a-data-time\" turnovaid=\"6f1c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f\">"
        "<cue time=\"12.5\" type=\"fadeout\" index=\"3\"/><cue time=\"1\" type=\"weird\"/></asset>"
        "<asset filename=\"b.mp3\" tracktime=\"240\"/>"
        "<asset filename=\"c.mp3\" online=\"1\" timestamp=\"garbage\" alocktime=\"2017-03-05T14:02:09\"/>"
        "</assetlist></document>");
    Items items;
    ASSERT_TRUE(readAssetListFile(str(path), String("/r"), String("/m"), items.items));
    ASSERT_EQ(items.items.size(), 3u);
    const AssetProperties& a = items.items[0]->m_properties;
    EXPECT_EQ(a.getDurationMs(), 239800u);
    EXPECT_EQ(a.getModificationTime(), pt::time_from_string("2017-03-05 14:02:09"));
    EXPECT_EQ(a.getAuthorType(), 2u);
    EXPECT_EQ(a.getLockModificationTime(), minDateTime());
    EXPECT_EQ(a.getZoUIDState(), 0u) << "tidstate absent";
    EXPECT_EQ(a.getFilePath(), String("/m/a.mp3"));
    ASSERT_EQ(a.getCuePointCount(), 2u);
    EXPECT_EQ(a.getCuePoint(0).m_type, static_cast<uint32_t>(kCuePointFadeOut));
    EXPECT_EQ(a.getCuePoint(0).m_position, 125000000);
    EXPECT_EQ(a.getCuePoint(0).m_hotCueIndex, 3);
    EXPECT_EQ(a.getCuePoint(1).m_type, static_cast<uint32_t>(kCuePointCue));
    EXPECT_EQ(items.items[1]->m_properties.getDurationMs(), 240000u);
    const AssetProperties& c = items.items[2]->m_properties;
    EXPECT_EQ(c.getModificationTime(), minDateTime());
    EXPECT_EQ(c.getLockModificationTime(), pt::time_from_string("2017-03-05 14:02:09"));
}

TEST(AssetListFile, AnEmptyListWritesAnEmptyAssetlistThatReadsAsNothing)
{
    testing_support::ScratchFolder scratch;
    const String path = str(scratch / "catalog.xml");
    ASSERT_TRUE(writeAssetListFile(path, {}));
    EXPECT_NE(readAll(path.c_str()).find("<assetlist />"), std::string::npos);
    Items items;
    EXPECT_FALSE(readAssetListFile(path, String(""), String(""), items.items));
    EXPECT_TRUE(items.items.empty());
}

// A read whose stop flag is set (a quit before a large catalog is read)
// ends before its next track and says it did not read the file whole.
TEST(AssetListFile, AStoppedReadEndsBeforeItsNextTrack)
{
    testing_support::ScratchFolder scratch;
    const String path = str(scratch / "catalog.xml");
    Items written;
    for (uint64_t id = 1; id <= 3; ++id) {
        written.items.push_back(new AssetItem(true));
        written.items.back()->m_properties.m_persistentID = id;
    }
    ASSERT_TRUE(writeAssetListFile(path, written.items));
    for (const bool stopped : { false, true }) {
        SCOPED_TRACE(stopped ? "stopped" : "not stopped");
        const std::atomic<bool> stop { stopped };
        Items items;
        EXPECT_EQ(readAssetListFile(path, String(""), String(""), items.items, &stop), !stopped);
        EXPECT_EQ(items.items.size(), stopped ? 0u : 3u);
    }
}

// Damaged files: each gives the defaults and never crashes (run under
// ASan and UBSan).
TEST(AssetListFile, DamagedFilesGiveDefaults)
{
    struct Case {
        const char* name;
        std::string text;
        bool readable;
    };
    const std::vector<Case> cases = {
        { "empty", "", false },
        { "not xml", "this is not xml at all", false },
        { "truncated", "<?xml version=\"1.0\"?><document><assetlist><asset filename=\"a\" na", false },
        { "rooted elsewhere", "<settings><assetlist><asset/></assetlist></settings>", false },
        { "numbers",
            "<document><assetlist><asset online=\"x\" tracktimems=\"nan\" year=\"y1\" alock=\"z\" abpm=\"nan\""
            " adownbeat=\"99999999999999999999\" sourcelen=\"1e400\" key=\"inf\" uid=\"zz\" tidstate=\"-\">"
            "<cue time=\"1e400\" index=\"nan\" type=\"loop\" loopmus=\"-1e300\" loopmed=\"inf\"/>"
            "<cue time=\"nan\"/><cue time=\"9.3e11\"/></asset></assetlist></document>",
            true },
        { "bad dates and uuid",
            "<document><assetlist><asset timestamp=\"2017-02-31T99:99:99\" alocktime=\"-infinity\""
            " turnovaid=\"not-a-uuid\" histsessionuid=\"x\" recording=\"1\"/></assetlist></document>",
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScratchFolder scratch;
        const std::string path = scratch.write("catalog.xml", c.text);
        testing_support::OutputCapture output(stderr);
        Items items;
        EXPECT_EQ(readAssetListFile(str(path), String("/r"), String("/m"), items.items), c.readable);
        output.stop();
        for (const AssetItem* item : items.items) {
            const AssetProperties& p = item->m_properties;
            EXPECT_TRUE(p.hasExtendedProperties());
            EXPECT_EQ(p.getDurationMs(), 0u);
            EXPECT_EQ(p.getYear(), 0u);
            EXPECT_EQ(p.getBPM(), 0.0f);
            EXPECT_EQ(p.getModificationTime(), minDateTime());
            for (std::size_t i = 0; i < p.getCuePointCount(); ++i) {
                EXPECT_GE(p.getCuePoint(i).m_position, 0);
                EXPECT_EQ(p.getCuePoint(i).m_loopLength, 0);
            }
        }
    }
}

} // namespace

namespace {

// The element-at-a-time reader takes the assets TinyXML's document would.
TEST(AssetListFile, ReadsTheAssetsOfTheFirstListOnly)
{
    struct Case {
        const char* name;
        std::string text;
        int assets; // -1: the read fails
        int beforeDamage = 0; // the tracks a failed read still gives
    };
    const std::vector<Case> cases = {
        { "comments and text",
            "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c --><document><!-- x --><assetlist>"
            "<!-- <asset/> --><asset name=\"a>b\"/>text<asset><cue/></asset></assetlist></document>",
            2 },
        { "sibling before the list", "<document><other><asset/></other><assetlist><asset/></assetlist></document>", 1 },
        { "second list ignored",
            "<document><assetlist><asset/></assetlist><assetlist><asset/><asset/></assetlist></document>", 1 },
        { "other children skipped", "<document><assetlist><track/><asset/></assetlist></document>", 1 },
        { "empty list", "<document><assetlist/></document>", -1 },
        { "unclosed asset", "<document><assetlist><asset><cue/></assetlist></document>", -1 },
        { "missing end", "<document><assetlist><asset/></assetlist>", -1, 1 },
        { "garbage after", "<document><assetlist><asset/></assetlist></document><more>", -1, 1 },
        { "cut short in the second track", "<document><assetlist><asset name=\"a\"/><asset name=\"b", -1, 1 },
        { "quote in name", "<document><assetlist><asset name='say \"hi\"'/></assetlist></document>", 1 },
        { "text ending in a tag's name", "<document><a", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScratchFolder scratch;
        Items items;
        const bool read
            = readAssetListFile(str(scratch.write("catalog.xml", c.text)), String(""), String(""), items.items);
        EXPECT_EQ(read, c.assets >= 0);
        EXPECT_EQ(static_cast<int>(items.items.size()), c.assets >= 0 ? c.assets : c.beforeDamage);
    }
}

} // namespace

namespace {

// An asset in the writer's form is read straight from the text; any other
// form goes through TinyXML. Both must give the same track, and an element
// found not to be plain half-way must reach TinyXML unchanged.
TEST(AssetListFile, EveryFormOfAnAssetReadsAsTheWritersOwn)
{
    const std::string open = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document>\n<assetlist>\n";
    const std::string close = "</assetlist>\n</document>\n";
    const std::string plain
        = "<asset filename=\"a &amp; b.mp3\" online=\"1\" name=\"Say &quot;hi&quot; &lt;now&gt;\""
          " artist='It&apos;s \"me\"' album=\"Al\" uid=\"00000000000000FF\""
          " turnovaid=\"6f1c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f\" tidstate=\"2\" author=\"1\""
          " timestamp=\"2017-03-05T14:02:09\" tracktimems=\"239800\" year=\"2004\" alock=\"1\" abpm=\"123.5\""
          " adownbeat=\"1234\" sourcelen=\"1.0584e+07\" key=\"5\" keyuser=\"17\" headerpad=\"1105\">\n"
          "<cue time=\"1.5\" index=\"0\" type=\"std\" />\n"
          "<cue time=\"3\" index=\"1\" type=\"loop\" loopmus=\"4\" loopmed=\"2\" />\n"
          "</asset>\n";
    const auto edited = [&plain](const std::string& from, const std::string& to) {
        std::string text = plain;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string asset;
    };
    const std::vector<Case> cases = {
        { "tabs and line ends between attributes", edited(" online=\"1\" name", "\n\tonline=\"1\"\r\n name") },
        { "a comment among the cues", edited("</asset>", "<!-- note --></asset>") },
        { "text among the cues", edited("</asset>", "text</asset>") },
        { "a cue with an end tag", edited("type=\"std\" />", "type=\"std\"></cue>") },
        { "another child element", edited("<cue time=\"1.5\"", "<note/><cue time=\"1.5\"") },
        { "an attribute the library does not read", edited(" album=", " rating=\"5\" album=") },
        { "spaces around the equals sign", edited(" album=\"Al\"", " album = \"Al\"") },
        { "a character reference", edited("album=\"Al\"", "album=\"&#65;&#x6C;\"") },
        { "an end tag with a space", edited("</asset>", "</asset >") },
        { "a cue's unknown attribute", edited("type=\"loop\"", "type=\"loop\" colour=\"red\"") },
    };
    const auto textOfRead = [&](const std::string& asset, AssetProperties* first) {
        testing_support::ScratchFolder scratch;
        Items items;
        EXPECT_TRUE(readAssetListFile(
            str(scratch.write("catalog.xml", open + asset + close)), String("/r"), String("/m"), items.items));
        EXPECT_EQ(items.items.size(), 1u);
        if (items.items.empty()) {
            return std::string();
        }
        EXPECT_EQ(items.items[0]->m_properties.getFilePath(), String("/m/a & b.mp3"));
        if (first != nullptr) {
            *first = items.items[0]->m_properties;
        }
        return assetListText(items.items);
    };
    AssetProperties read(true);
    const std::string expected = textOfRead(plain, &read);
    EXPECT_EQ(read.m_title, String("Say \"hi\" <now>"));
    EXPECT_EQ(read.m_artist, String("It's \"me\""));
    EXPECT_EQ(read.getDurationMs(), 239800u);
    ASSERT_EQ(read.getCuePointCount(), 2u);
    EXPECT_EQ(read.getCuePoint(1).m_loopLength, 20000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOfRead(c.asset, nullptr), expected);
    }
}

// What a load reads, a save writes back byte for byte.
// A library saved unchanged (at exit, at the first periodic save) leaves the
// file on disk as it is; a change of one cue is written.
TEST(AssetListFile, AnUnchangedLibraryIsNotWrittenAgain)
{
    testing_support::ScratchFolder scratch;
    Items items;
    for (int i = 0; i < 3; ++i) {
        auto* item = new AssetItem(true);
        item->m_filename = String::format("Track %d.mp3", i);
        item->m_properties.m_persistentID = 0x2000ull + static_cast<uint64_t>(i);
        item->m_properties.addCuePoint(cueAt(10000000LL * (i + 1), uint32_t(kCuePointCue), 0), false);
        items.items.push_back(item);
    }
    const String path = str(scratch / "catalog.xml");
    const auto inode = [&path] {
        struct stat info { };
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(writeAssetListFile(path, items.items));
    const ino_t written = inode();
    const std::string saved = readAll(path.c_str());
    ASSERT_TRUE(writeAssetListFile(path, items.items));
    EXPECT_EQ(inode(), written);
    items.items[1]->m_properties.addCuePoint(cueAt(90000000LL, uint32_t(kCuePointCue), 1), false);
    ASSERT_TRUE(writeAssetListFile(path, items.items));
    EXPECT_NE(inode(), written);
    EXPECT_NE(readAll(path.c_str()), saved);
    EXPECT_EQ(readAll(path.c_str()), assetListText(items.items));
}

TEST(AssetListFile, ASavedCatalogReadsBackToTheSameBytes)
{
    testing_support::ScratchFolder scratch;
    Items written;
    for (int i = 0; i < 40; ++i) {
        auto* item = new AssetItem(i % 7 != 3);
        AssetProperties& p = item->m_properties;
        item->m_filename = String::format("Artist %d - Track %d.mp3", i % 5, i);
        p.m_title = String::format(i % 4 == 0 ? "Track \"%d\" & 'more'" : "Track\t%d <x>", i);
        p.m_artist = String::format("Art\xc3\xafst %d", i % 5);
        p.m_persistentID = 0x1000000000ull + static_cast<uint64_t>(i);
        p.setDurationMs(180000 + static_cast<uint32_t>(i));
        p.setYear(2000 + static_cast<uint32_t>(i % 20));
        p.setModificationTime(pt::time_from_string("2017-03-05 14:02:09") + pt::seconds(i));
        TrackAnalysisInfo info;
        info.setAutoBPM(120.0f + static_cast<float>(i) / 3.0f);
        info.setAutoDownbeat(i);
        info.setSourceLength(44100LL * 200);
        info.setAutoKey(i % 24);
        p.setAnalysisInfo(info, false);
        for (int c = 0; c < i % 5; ++c) {
            CuePoint cue
                = cueAt(10000000LL * (c + 1) * 7, c == 2 ? uint32_t(kCuePointLoop) : uint32_t(kCuePointCue), c);
            cue.m_loopLength = c == 2 ? 20000000 : 0;
            cue.m_loopLengthTicks = c == 2 ? 8192 : 0;
            p.addCuePoint(cue, false);
        }
        if (i == 5) {
            item->m_historySessionUID
                = std::make_unique<zo::vekit::Guid>(String("ABCDEF01-2345-6789-ABCD-EF0123456789"));
        }
        written.items.push_back(item);
    }
    const String path = str(scratch / "catalog.xml");
    ASSERT_TRUE(writeAssetListFile(path, written.items));
    const std::string saved = readAll(path.c_str());
    Items read;
    ASSERT_TRUE(readAssetListFile(path, String("/r"), String("/m"), read.items));
    ASSERT_EQ(read.items.size(), written.items.size());
    EXPECT_EQ(assetListText(read.items), saved);
}

} // namespace
