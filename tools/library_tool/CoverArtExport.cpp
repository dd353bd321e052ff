/*
 * Fetches one cover picture through the real CoverArtLoader and saves it as a PNG. writeCoverArt
 * installs a headless screen, starts the loader on two sources, queues a single request and polls
 * until the worker has handled it. ToolAssets answers the loader's questions: local tracks come
 * from the database, and one fixed streamed track stands for the requested address. The picture is
 * copied out before the loader stops, and the screen is removed again on every path.
 */
#include "CoverArtExport.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library_manager/CoverArtAssetSource.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/library_manager/MusicFolderArtwork.h"
#include "platform/ui/HeadlessScreen.h"
#include "vekit/base/Device.h"
#include "vekit/graphics/EllipseMask.h"
#include "vekit/graphics/PngWriter.h"

namespace library_tool {

namespace {

using namespace zo::kesk;
using zo::vekit::String;

// The one streamed track the tool asks for.
const AssetResID kDownloadedTrack(1, kResTypeSoundCloudTrack);

// The library database as the loader's source, plus one artwork address.
class ToolAssets : public CoverArtAssetSource {
public:
    ToolAssets(const AssetDatabaseLocal& db, std::string url)
        : m_db(db)
        , m_url(std::move(url))
    {
    }
    bool getAssetProperties(const AssetResID& resID, AssetProperties& out) override
    {
        // The type is tested first because resid is an index only for local tracks; otherwise the
        // streamed id with resid 1 would be answered with the tags of library track 1.
        return resID.restype == kResTypeLocal && m_db.getAssetProperties(resID.resid, out);
    }
    bool resolvePlaylistEntryResID(const AssetResID&, AssetResID&) override { return false; }
    bool resolveAlbumResID(const AssetResID&, AssetResID&) override { return false; }
    bool getArtworkURL(const AssetResID& resID, String& out, bool) override
    {
        // Only the one streamed id has an address, so a local track gets false here and its
        // picture has to come from the music folder.
        if (resID != kDownloadedTrack || m_url.empty()) {
            return false;
        }
        out = String(m_url);
        return true;
    }

private:
    // Held by reference: the database must outlive this object, which it does as both last for the
    // one writeCoverArt call.
    const AssetDatabaseLocal& m_db;
    std::string m_url;
};

} // namespace

bool writeCoverArt(const AssetDatabaseLocal& db, const CoverArtRequest& request)
{
    if (request.scale > 0.0f) {
        auto screen = std::make_shared<zo::platform::ui::HeadlessScreen>();
        zo::vekit::ScreenMetrics metrics = screen->metrics();
        metrics.scale = request.scale;
        screen->setMetrics(metrics);
        zo::vekit::Device::instance().setScreenSource(screen);
    } else {
        zo::vekit::Device::instance().setScreenSource(std::make_shared<zo::platform::ui::HeadlessScreen>());
    }
    // An address wins over a track index when the request carries both.
    const AssetResID asked = request.url.empty() ? AssetResID(request.trackIndex, kResTypeLocal) : kDownloadedTrack;
    ToolAssets assets(db, request.url);
    MusicFolderArtwork musicFolder(request.musicFolder);
    // Declared after both sources, so it is destroyed before them and its pointers to them stay
    // valid throughout.
    CoverArtLoader loader;
    loader.start(&assets, &musicFolder);
    std::printf("cover art of %d/%d at screen scale %g\n", asked.resid, asked.restype, loader.screenScale());
    loader.requestCoverArt(asked, false);
    // A failed load sends no message: wait until the worker is done with it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Exactly one request was queued, so a count of 1 means it is finished, found or not. The 60
    // second limit keeps a stalled download from hanging the tool; the lookup below then decides
    // the outcome.
    while (loader.handledRequests() < 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CoverArt art;
    const bool found = loader.getCoverArt(asked, art);
    loader.stop();
    zo::vekit::Device::instance().setScreenSource(nullptr);
    if (!found || !art.hasPicture()) {
        std::fprintf(stderr, "no cover art for %d/%d\n", asked.resid, asked.restype);
        return false;
    }
    zo::vekit::graphics::RgbaBitmap square;
    square.pixels = art.pixels;
    // The content size is set to the full buffer side, so the conversion covers the whole square
    // and not just a part of it.
    square.width = square.height = square.contentWidth = square.contentHeight = art.bufferSide();
    const std::vector<uint8_t> rows = zo::vekit::graphics::EllipseMask::straightContent(square);
    // Rows are packed at four bytes per pixel: a side of 256 gives a stride of 1024 bytes.
    if (!zo::vekit::graphics::PngWriter::writeRgba(
            request.outPath, rows.data(), square.width, square.height, static_cast<long>(square.width) * 4)) {
        std::fprintf(stderr, "cannot write %s\n", request.outPath.c_str());
        return false;
    }
    std::printf("cover art: side %d, buffer %d x %d (%u bytes), written to %s\n", art.side, square.width, square.height,
        art.byteSize(), request.outPath.c_str());
    return true;
}

} // namespace library_tool
