#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/files/PlaylistDeletionTracker.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
namespace pt = boost::posix_time;

TEST(PlaylistDeletionTracker, WritesAndReadsRecords)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / "DeletedPlaylists.xml";
    PlaylistDeletionTracker tracker;
    auto first = std::make_shared<PlaylistData>();
    auto second = std::make_shared<PlaylistData>();
    tracker.recordDeletion(first);
    tracker.recordDeletion(second);
    tracker.write(path.c_str());
    const std::string text = readAll(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<EVENTS>\n\t<DELETION UUID=\"", 0), 0u) << text;
    EXPECT_NE(text.find(uuidToString(second->m_uuid)), std::string::npos);

    PlaylistDeletionTracker reader;
    reader.read(path.c_str());
    ASSERT_EQ(reader.records().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reader.records()[i].m_uuid, tracker.records()[i].m_uuid);
        EXPECT_EQ(reader.records()[i].m_time, tracker.records()[i].m_time);
    }
    reader.read(path.c_str());
    EXPECT_EQ(reader.records().size(), 4u);
}

TEST(PlaylistDeletionTracker, TimesUseTheDefaultStreamForm)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / "d.xml";
    PlaylistDeletionRecord record { sharedUUIDGenerator(), pt::time_from_string("2017-03-05 14:02:09") };
    writeDeletionFile(path, { record });
    EXPECT_NE(readAll(path).find("TIME=\"2017-Mar-05 14:02:09\""), std::string::npos) << readAll(path);
}

TEST(PlaylistDeletionTracker, EmptyListLeavesTheFileAndBadFilesAreLogged)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch.write("DeletedPlaylists.xml", "previous");
    PlaylistDeletionTracker tracker;
    tracker.write(path.c_str());
    EXPECT_EQ(readAll(path), "previous");

    testing_support::LogCapture log;
    tracker.read(scratch.write("no-events.xml", "<?xml version=\"1.0\"?><OTHER/>").c_str());
    tracker.read(scratch.write("not-xml.xml", "<EVENTS><DELETION").c_str());
    EXPECT_EQ(log.count("### PlaylistDeletionTracker: read file failed ("), 2);
    EXPECT_TRUE(tracker.records().empty());
    tracker.read((scratch / "missing.xml").c_str());
    EXPECT_EQ(log.take().size(), 2u) << "a missing file is not an error";

    tracker.read(
        scratch
            .write("odd.xml",
                "<EVENTS><DELETION TIME=\"yesterday\"/><OTHER/><DELETION UUID=\"bad\" TIME=\"2017-Mar-05 14:02:09\"/>"
                "</EVENTS>")
            .c_str());
    ASSERT_EQ(tracker.records().size(), 2u);
    EXPECT_TRUE(tracker.records()[0].m_uuid.is_nil());
    EXPECT_TRUE(tracker.records()[0].m_time.is_not_a_date_time());
    EXPECT_TRUE(tracker.records()[1].m_uuid.is_nil());
    EXPECT_EQ(tracker.records()[1].m_time, pt::time_from_string("2017-03-05 14:02:09"));
}

} // namespace
