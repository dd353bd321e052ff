#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// A started session on the offline device with the given storage reported.
struct StorageHome : DeckHome {
    explicit StorageHome(int64_t mebibytes)
        : DeckHome({}, static_cast<const SessionMgr*>(nullptr), true)
    {
        session->reportAvailableDiskSpace(mebibytes);
        update();
    }
    std::vector<uint32_t> toggle()
    {
        session->recording().toggleRecording();
        return updateWithoutProgress();
    }
    std::vector<uint32_t> report(int64_t mebibytes)
    {
        session->reportAvailableDiskSpace(mebibytes);
        return updateWithoutProgress();
    }
    // The processing thread's analysis of the decks' tracks may come at any
    // frame: its progress, its results and the track info they refresh.
    std::vector<uint32_t> updateWithoutProgress()
    {
        auto progress = [](uint32_t t) {
            switch (t) {
            case kUIMsgAnalysisProgress:
            case kUIMsgDeckAnalysisProgress:
            case kUIMsgTrackAnalysed:
            case kUIMsgTrackInfo:
            case kUIMsgStreamImportStarted:
            case kUIMsgStreamImportFinished:
                return true;
            default:
                return false;
            }
        };
        std::vector<uint32_t> types = update();
        std::erase_if(types, progress);
        std::erase_if(delivered, [&progress](const UIMessage& m) { return progress(m.getType()); });
        return types;
    }
};

using Types = std::vector<uint32_t>;

TEST(RecordingStorageTest, ARecordingStartsWithAtLeast451MiBAndWarnsUpTo499)
{
    struct Case {
        int64_t free;
        int state;
        Types posted;
    };
    const Case cases[] = {
        // A first recording is a discovered feature (133).
        { 451, 2, { kUIMsgFeatureDiscovered, kUIMsgLowDiskRecordWarning } },
        { 499, 2, { kUIMsgFeatureDiscovered, kUIMsgLowDiskRecordWarning } }, { 500, 2, { kUIMsgFeatureDiscovered } },
        { 450, 0, { kUIMsgRecordStoppedDiskFull } },
        { -1, 0, { kUIMsgRecordStoppedDiskFull } }, // before the first report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        StorageHome h(c.free);
        const Types posted = h.toggle();
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(h.session->recording().recordingState(), c.state);
    }
}

TEST(RecordingStorageTest, ARunningRecordingAlwaysStopsAndOffersTheRatePrompt)
{
    StorageHome h(451);
    h.toggle();
    ASSERT_EQ(h.session->recording().recordingState(), 2);
    // 450 is not below the stop threshold: the recording goes on.
    EXPECT_EQ(h.report(450), (Types { kUIMsgDiskSpace, kUIMsgNotifyWarning }));
    ASSERT_EQ(h.session->recording().recordingState(), 2);
    // Stopping needs no free space.
    const Types posted = h.toggle();
    EXPECT_EQ(h.session->recording().recordingState(), 0);
    EXPECT_EQ(posted, (Types { kUIMsgShowRatePopup }));
}

TEST(RecordingStorageTest, ReportsWhileRecordingStopWarnOnceAndNoticeLowStorage)
{
    StorageHome h(451);
    h.toggle();
    // After the start's warning a 480 report only reports and notices.
    EXPECT_EQ(h.report(480), (Types { kUIMsgDiskSpace, kUIMsgNotifyWarning }));
    ASSERT_EQ(h.session->recording().recordingState(), 2);
    EXPECT_EQ(h.report(449), (Types { kUIMsgDiskSpace, kUIMsgRecordStoppedDiskFull, kUIMsgNotifyWarning }));
    EXPECT_EQ(h.session->recording().recordingState(), 0);
    String text;
    bool enable = false;
    h.delivered.back().getString("textstring", text);
    h.delivered.back().getBool("enable", enable);
    EXPECT_EQ(text.toStdString(), "lowmemory");
    EXPECT_TRUE(enable);
    int free = 0;
    h.delivered.front().getInt("ivalue", free);
    EXPECT_EQ(free, 449);

    // Plenty of space: nothing but the report; a recording warns again later.
    EXPECT_EQ(h.report(2000), (Types { kUIMsgDiskSpace }));
    h.report(800);
    h.toggle();
    EXPECT_EQ(h.report(490), (Types { kUIMsgDiskSpace, kUIMsgLowDiskRecordWarning, kUIMsgNotifyWarning }));
}

} // namespace

// A home that cannot be written is told once, with its cause, while it stays
// so; it is not taken for one short of space, which is told again once the
// home can be written.
TEST(RecordingStorageTest, AHomeThatCannotBeWrittenIsToldOnceAndNotAsLowStorage)
{
    StorageHome home(100); // short of space as well
    auto dialogsAfter = [&home](int error) {
        home.session->reportStorageWriteError(error);
        home.session->lifecycle().enterForeground(); // checks the storage again
        home.updateWithoutProgress();
        return home.dialogTexts();
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(dialogsAfter(EROFS), Texts { "readonlystorage: " + std::string(std::strerror(EROFS)) });
    EXPECT_EQ(dialogsAfter(EROFS), Texts {});
    EXPECT_EQ(dialogsAfter(0), Texts { "lowstoragespace: " });
    EXPECT_EQ(dialogsAfter(EACCES), Texts { "readonlystorage: " + std::string(std::strerror(EACCES)) });
}
