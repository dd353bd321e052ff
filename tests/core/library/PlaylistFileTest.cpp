#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::str;
using zo::vekit::String;
namespace pt = boost::posix_time;

using Nodes = std::vector<std::shared_ptr<PlaylistData>>;

TEST(PlaylistFile, WritesOnlyWhatANodeHas)
{
    testing_support::ScratchFolder scratch;
    auto node = std::make_shared<PlaylistData>();
    node->m_id = 255;
    node->m_parentID = 0;
    node->m_uuid = boost::uuids::uuid {};
    node->setName(String("Mine"), false);
    const String path = str(scratch / "00000000000000FF.xml");
    EXPECT_TRUE(savePlaylistFile(path, node));
    const std::string text = readAll(path.c_str());
    EXPECT_NE(text.find("<document vendor=\"Corvane\" type=\"playlist\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<playlist name=\"Mine\" guid=\"00000000000000FF\" />"), std::string::npos) << text;
}

TEST(PlaylistFile, AFolderRoundTrips)
{
    testing_support::ScratchFolder scratch;
    auto folder = std::make_shared<PlaylistData>();
    folder->m_id = 0x1234;
    folder->setName(String("Folder"), false);
    folder->setSortedIndexEnabled(true);
    folder->setModificationTime(pt::time_from_string("2017-03-05 14:02:09"));
    for (uint64_t id : { 0x10u, 0x20u }) {
        auto child = std::make_shared<PlaylistData>();
        child->m_id = id;
        folder->addNode(child, false);
    }
    const String path = str(scratch / "f.xml");
    savePlaylistFile(path, folder);
    Nodes nodes;
    ASSERT_TRUE(loadPlaylistFile(path, nodes));
    ASSERT_EQ(nodes.size(), 1u);
    const auto& read = nodes[0];
    EXPECT_EQ(read->m_id, 0x1234u);
    EXPECT_EQ(read->m_uuid, folder->m_uuid);
    EXPECT_TRUE(read->isFolder());
    EXPECT_EQ(read->m_kind, 1u);
    EXPECT_EQ(read->m_parentID, kRootPlaylistID);
    EXPECT_EQ(read->getModificationTime(), pt::time_from_string("2017-03-05 14:02:09"));
    ASSERT_EQ(read->m_items.size(), 2u);
    EXPECT_EQ(read->m_items[0]->getPersistentID(), 0x10u);
    EXPECT_EQ(read->m_items[1]->m_resType, 1);
    EXPECT_EQ(read->m_sortedItems.size(), 2u);
}

TEST(PlaylistFile, ReadsEntriesAndRefusesOtherTypesOfThisVendor)
{
    testing_support::ScratchFolder scratch;
    const std::string body = "<playlist name=\"x\" guid=\"FF\" time=\"2017-99-99Tnonsense\" zouid=\"bad\">"
                             "<asset assetuid=\"0A\" restype=\"soundcloud\" name=\"Track\"/><asset assetuid=\"0B\"/>"
                             "</playlist>";
    Nodes nodes;
    EXPECT_FALSE(loadPlaylistFile(
        str(scratch.write("t.xml", "<document vendor=\"Corvane\" type=\"tracklist\">" + body + "</document>")), nodes));
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(
        loadPlaylistFile(str(scratch.write("o.xml", "<document vendor=\"Other\" type=\"tracklist\"/>")), nodes));
    EXPECT_TRUE(nodes.empty());

    testing_support::LogCapture log;
    ASSERT_TRUE(loadPlaylistFile(str(scratch.write("p.xml", "<document>" + body + "</document>")), nodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->getModificationTime(), minDateTime()) << "a refused time keeps the default";
    EXPECT_TRUE(nodes[0]->m_uuid.is_nil());
    EXPECT_EQ(log.count("string_to_uuid failed!"), 1);
    ASSERT_EQ(nodes[0]->m_items.size(), 2u);
    EXPECT_EQ(nodes[0]->m_items[0]->m_resType, 11);
    EXPECT_EQ(nodes[0]->m_items[0]->m_title, String("Track"));
    EXPECT_TRUE(nodes[0]->m_items[1]->m_title.isEmpty());

    for (const char* damaged : { "", "<document><playlist", "not xml" }) {
        Nodes none;
        EXPECT_TRUE(loadPlaylistFile(str(scratch.write("d.xml", damaged)), none));
        EXPECT_TRUE(none.empty());
    }
}

TEST(PlaylistFile, AHistoryFileReadsBackWithItsTimeAndUuid)
{
    testing_support::ScratchFolder scratch;
    const zo::vekit::Guid history = zo::vekit::Guid::create();
    const DateTime start(1488722529);
    HistoryPlaylistEntry entry { String("T"), String("A"), 0xABCDEF, 65, 11 };
    const String path = str(scratch / "h.xml");
    saveHistoryPlaylistFile(path, history, start, { entry });
    const std::string text = readAll(path.c_str());
    EXPECT_NE(text.find("starttime=\"65\" restype=\"soundcloud\""), std::string::npos) << text;
    Nodes nodes;
    ASSERT_TRUE(loadPlaylistFile(path, nodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->m_id, 0u);
    EXPECT_EQ(nodes[0]->m_globalTimeSecs, 1488722529);
    EXPECT_EQ(nodes[0]->m_uuid, uuidFromString(history.toString().c_str()));
    ASSERT_EQ(nodes[0]->m_items.size(), 1u);
    EXPECT_EQ(nodes[0]->m_items[0]->getPersistentID(), 0xABCDEFu);
}

TEST(AssetAnalysisFile, WritesOnlyAnalysedTracksAndReadsDefaults)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch.write("a.xml", "keep me");
    TrackAnalysisInfo none;
    EXPECT_FALSE(writeAssetAnalysisFile(str(path), none));
    EXPECT_EQ(readAll(path), "keep me");

    TrackAnalysisInfo info;
    info.setAutoBPM(128.0f);
    info.setAutoDownbeat(441);
    info.setAutoKey(12);
    info.setKeyUser(3);
    info.setSourceLength(441000);
    ASSERT_TRUE(writeAssetAnalysisFile(str(path), info));
    TrackAnalysisInfo read;
    ASSERT_TRUE(readAssetAnalysisFile(str(path), read));
    EXPECT_EQ(read.getAutoBPM(), 128.0f);
    EXPECT_EQ(read.getAutoDownbeat(), 441);
    EXPECT_EQ(read.getAutoKey(), 12);
    EXPECT_EQ(read.getUserKey(), 1000) << "the user key is not part of this file";
    EXPECT_EQ(read.getUserBPM(), 0.0f);
    EXPECT_EQ(read.getSourceLength(), 441000);

    const std::string odd = scratch.write("b.xml",
        "<document><assetlist><asset abpm=\"1e400\" sourcelen=\"nan\" adownbeat=\"x\"/></assetlist></document>");
    ASSERT_TRUE(readAssetAnalysisFile(str(odd), read));
    EXPECT_EQ(read.getAutoBPM(), 0.0f);
    EXPECT_EQ(read.getAutoKey(), 1000);
    EXPECT_EQ(read.getAutoDownbeat(), -1);
    EXPECT_FALSE(readAssetAnalysisFile(str(scratch.write("c.xml", "<document>")), read));
    EXPECT_FALSE(readAssetAnalysisFile(str(scratch / "missing.xml"), read));
}

TEST(AssetAnalysisFile, TemposAndLengthsPlaybackCannotTakeReadAsAbsentWithOneLine)
{
    testing_support::ScratchFolder scratch;
    testing_support::LogCapture log;
    struct Row {
        const char* attributes;
        float bpm;
        float userBpm;
        int64_t sourceLength;
        int lines;
    };
    const Row rows[] = {
        { "abpm=\"126.5\" ubpm=\"128\" sourcelen=\"441000\"", 126.5f, 128.0f, 441000, 0 },
        { "abpm=\"1e30\" ubpm=\"-128\" sourcelen=\"441000\"", 0.0f, 0.0f, 441000, 1 },
        { "abpm=\"1e-30\" sourcelen=\"9.2e18\"", 0.0f, 0.0f, 0, 1 },
        { "abpm=\"120\" sourcelen=\"-441000\"", 120.0f, 0.0f, 0, 1 },
    };
    for (const Row& row : rows) {
        const std::string path = scratch.write(
            "x.xml", std::string("<document><assetlist><asset ") + row.attributes + "/></assetlist></document>");
        TrackAnalysisInfo read;
        ASSERT_TRUE(readAssetAnalysisFile(str(path), read)) << row.attributes;
        EXPECT_EQ(read.getAutoBPM(), row.bpm) << row.attributes;
        EXPECT_EQ(read.getUserBPM(), row.userBpm) << row.attributes;
        EXPECT_EQ(read.getSourceLength(), row.sourceLength) << row.attributes;
        EXPECT_EQ(log.count("tempos or times out of range read as absent"), row.lines) << row.attributes;
        log.take();
    }
}

TEST(AssetAnalysisFile, FileNames)
{
    EXPECT_EQ(assetTimbreFileName(String("song.wav")), String("song.tmbr"));
    EXPECT_EQ(assetMetadataFileName(String("00000000075BCD15")), String("00000000075BCD15.xml"));
    EXPECT_EQ(assetTransientsFileName(String("00000000075BCD15")), String("00000000075BCD15.tnst"));
    EXPECT_EQ(assetTimbreFileName(String("00000000075BCD15")), String("00000000075BCD15.tmbr"));
}

} // namespace
