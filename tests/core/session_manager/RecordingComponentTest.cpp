// The recordings and the mix upload built alone, with a fake of the session
// and of the links they call.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/recording/MixUpload.h"
#include "core/session_manager/recording/MixUploadLink.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessageType.h"

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

// A session without decks, settings or folders that keeps what is posted.
class FakeRecordingSession : public testing_support::FakeSessionServices,
                             public zo::kesk::RecordingLink,
                             public zo::kesk::MixUploadLink {
public:
    int64_t freeStorageMiB() const override { return freeMiB; }
    bool isRatePopupAllowed() const override { return false; }
    void onFeatureUsed(const String&) override { }
    void postWriteFailure(const char*, int) override { }
    float masterClockBpm() const override { return 120.0f; }
    String usageSessionId() const override { return String(); }
    String getMixcloudAccessToken() const override { return String("token"); }

    int64_t freeMiB = -1;
};

struct RecordingParts {
    FakeRecordingSession session;
    zo::kesk::AssetMgr assets { nullptr };
    zo::kesk::MixUpload upload { session, assets, session };
    zo::kesk::RecordingManager recordings { session, assets, upload, session };

    bool command(int id)
    {
        Command command(id);
        return recordings.handleRecordingCommand(command, 0, nullptr);
    }
};

} // namespace

// The upload's commands reach the upload through the recording family: the
// request goes out and waits, an ended upload is idle again, a dismissed
// status goes away; ids of other families are refused.
TEST(RecordingComponentTest, TheRecordingCommandsDriveTheUpload)
{
    RecordingParts parts;
    ASSERT_TRUE(parts.command(kCmdStartMixUpload));
    EXPECT_EQ(parts.upload.mixUploadState(), 4);
    EXPECT_EQ(parts.session.takeIds(), (std::vector<uint32_t> { kUIMsgMixUploadRequest, kUIMsgUploadStatus }));

    ASSERT_TRUE(parts.command(kCmdEndMixUpload));
    EXPECT_EQ(parts.upload.mixUploadState(), 0);
    EXPECT_EQ(parts.session.takeIds(), (std::vector<uint32_t> { kUIMsgUploadStatus, kUIMsgMixUploadEnded }));

    parts.upload.setMixUploadWaiting(true);
    parts.session.takeIds();
    ASSERT_TRUE(parts.command(kCmdCancelMixUpload));
    EXPECT_EQ(parts.upload.mixUploadState(), 0);
    EXPECT_EQ(parts.session.takeIds(), (std::vector<uint32_t> { kUIMsgUploadStatus }));

    EXPECT_FALSE(parts.command(kCmdPlay));
    EXPECT_TRUE(parts.session.takeIds().empty());
}

// No recording starts before the shell has reported enough free storage.
TEST(RecordingComponentTest, ARecordingNeedsReportedFreeStorage)
{
    for (const int64_t free : { int64_t { -1 }, int64_t { 0 }, int64_t { 450 } }) {
        RecordingParts parts;
        parts.session.freeMiB = free;
        ASSERT_TRUE(parts.command(kCmdToggleRecording));
        EXPECT_EQ(parts.recordings.recordingState(), 0) << free;
        EXPECT_EQ(
            parts.session.takeIds(), (std::vector<uint32_t> { kUIMsgRecordStoppedDiskFull, kUIMsgRecordingState }))
            << free;
    }
}
