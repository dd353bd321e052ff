#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CoverArtTestPictures.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/library_manager/MusicLibraryArtworkSource.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"
#include "vekit/base/Device.h"

namespace zo::kesk {
namespace {

using namespace std::chrono_literals;

// One song with a picture: persistent id 0x51.
class OneSongWithAPicture : public MusicLibraryArtworkSource {
public:
    bool artwork(uint64_t persistentID, std::vector<uint8_t>& encodedImage) const override
    {
        if (persistentID != 0x51) {
            return false;
        }
        encodedImage = cover_art_test::pngBytes(64, 64);
        return true;
    }
};

// The asset manager is the loader's source: a local track's picture is found
// by the persistent id the manager holds for its index.
TEST(AssetMgrCoverArt, TheLoaderFindsALocalTracksPictureThroughTheManager)
{
    zo::vekit::ScreenMetrics metrics;
    metrics.scale = 1.0f;
    zo::vekit::Device::instance().setScreenSource(std::make_shared<FixedScreen>(metrics));
    asset_mgr_test::ScratchHome home;
    asset_mgr_test::writeCatalog(home, { { "Other", "", "", 0, 0x50 }, { "Pictured", "", "", 0, 0x51 } });
    asset_mgr_test::ManagerWithFakeStore mgr;
    mgr.initialize(home.folders);

    OneSongWithAPicture music;
    CoverArtLoader loader;
    loader.start(&mgr, &music);
    // Requests are served in order and only a found picture is announced.
    loader.requestCoverArt(AssetResID(1, kResTypeLocal), false);
    loader.requestCoverArt(AssetResID(2, kResTypeLocal), false);
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> messages;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!loader.takeUIMessages(messages) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(2ms);
    }
    CoverArt art;
    EXPECT_FALSE(loader.getCoverArt(AssetResID(1, kResTypeLocal), art)); // the song has no picture
    ASSERT_TRUE(loader.getCoverArt(AssetResID(2, kResTypeLocal), art));
    EXPECT_EQ(art.side, 128); // fitted into 128 points at scale 1
    loader.stop();
    zo::vekit::Device::instance().setScreenSource(nullptr);
}

} // namespace
} // namespace zo::kesk
