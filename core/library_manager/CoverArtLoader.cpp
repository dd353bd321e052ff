/*
 * Splits cover loading between two threads. On the main thread requestCoverArt turns an asset into
 * a key, stamps a ticket on the request, queues it and signals, so the worker never has to ask the
 * asset source. The worker drains the queues, fetches and decodes by key, stores the picture under
 * m_loadedMutex and afterwards posts a message under m_messageMutex. The two locks are never held
 * together. The main thread then collects the message and copies the picture out with getCoverArt.
 */
#include "core/library_manager/CoverArtLoader.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/CoverArtAssetSource.h"
#include "core/library_manager/CoverArtPicture.h"
#include "core/library_manager/MusicLibraryArtworkSource.h"
#include "core/online/CurlNetworking.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/graphics/RgbaBitmap.h"

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace zo::kesk {

namespace {

// The worker picks its loader by resource type, not by the queue a request came from. These two
// tests must therefore agree with the switch in requestCoverArt, which decides whether the key is
// an id or an address.
bool isMediaLibraryTrack(int32_t type)
{
    return type == kResTypeLocal || type == kResTypeAlbumRow || type == kResTypePlaylistEntry
        || type == kResTypeRecommendedLocal;
}

bool isStreamedTrack(int32_t type)
{
    return type == kResTypeSoundCloudTrack || type == kResTypeSoundCloudUser || type == kResTypeRecommendedSoundCloud;
}

} // namespace

CoverArtLoader::CoverArtLoader() = default;

CoverArtLoader::~CoverArtLoader()
{
    // Destroying a std::thread that is still joinable terminates the program.
    stop();
}

void CoverArtLoader::start(CoverArtAssetSource* assets, const MusicLibraryArtworkSource* musicLibrary)
{
    // After stop the thread is no longer joinable, so the loader can be started again.
    if (m_worker.joinable()) {
        return;
    }
    m_assets = assets;
    m_musicLibrary = musicLibrary;
    m_lastTicket = 0;
    // Reset together with the tickets: a mark left at 40 would make the worker skip the new
    // downloads 1 to 40.
    m_cancelMark = 0;
    m_screenScale = zo::vekit::Device::instance().mainScreenScale();
    m_stopping = false;
    // Set before the thread exists, because run leaves its loop as soon as it reads false.
    m_running = true;
    m_worker = std::thread(&CoverArtLoader::run, this);
}

void CoverArtLoader::stop()
{
    m_running = false;
    m_stopping = true;
    // Signalled after both flags are set, so a sleeping worker wakes to find m_running false.
    m_wakeUp.signal();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CoverArtLoader::requestCoverArt(const AssetResID& resID, bool large)
{
    if (resID.isNull()) {
        return;
    }
    CoverArtLoadRequest request;
    request.resID = resID;
    request.large = large ? 1 : 0;
    AtomicQueue<CoverArtLoadRequest>* queue = &m_mediaLibraryQueue;
    switch (resID.restype) {
    case kResTypeLocal:
    case kResTypeRecommendedLocal:
        if (m_assets == nullptr) {
            return;
        }
        // An unknown track still goes through, with no key.
        keyOfTrack(resID, request.key);
        break;
    case kResTypeAlbumRow:
    case kResTypePlaylistEntry: {
        if (m_assets == nullptr) {
            return;
        }
        AssetResID track;
        const bool resolved = resID.restype == kResTypeAlbumRow ? m_assets->resolveAlbumResID(resID, track)
                                                                : m_assets->resolvePlaylistEntryResID(resID, track);
        // An unresolved row is still queued with an empty key; it then fails on the worker and is
        // counted as handled.
        if (resolved) {
            keyOfTrack(track, request.key);
        }
        break;
    }
    case kResTypeSoundCloudTrack:
    case kResTypeSoundCloudUser:
    case kResTypeRecommendedSoundCloud:
        // A streamed track without an artwork address is not queued at all, so neither a message
        // nor a rise of handledRequests follows.
        if (m_assets == nullptr || !m_assets->getArtworkURL(resID, request.key, large) || request.key.isEmpty()) {
            return;
        }
        queue = &m_networkQueue;
        break;
    default:
        break;
    }
    // Incremented first, so tickets begin at 1 and pass the initial cancel mark of 0.
    request.ticket = ++m_lastTicket;
    // When the queue is full the request is lost with only a log line; its ticket stays used.
    if (!queue->push(request)) {
        zo::logger::Logger::instance().log("ERROR: AtomicQueue overflow\n");
    }
    m_wakeUp.signal();
}

bool CoverArtLoader::keyOfTrack(const AssetResID& track, String& key)
{
    AssetProperties properties(false);
    if (!m_assets->getAssetProperties(track, properties)) {
        return false;
    }
    key = String(idToText(properties.m_persistentID));
    return true;
}

bool CoverArtLoader::getCoverArt(const AssetResID& resID, CoverArt& out)
{
    std::lock_guard<MutexToken> lock(m_loadedMutex);
    // Matches by asset alone, whatever size was requested; out.large tells which kind was found.
    // The copy is made under the lock because the worker may trim the record meanwhile.
    for (CoverArt* art : m_loaded) {
        if (art->resID != resID) {
            continue;
        }
        out.resID = art->resID;
        out.side = art->side;
        out.large = art->large;
        try {
            out.pixels = art->pixels;
        } catch (const std::bad_alloc&) {
            // Still found: the copy just carries no pixels.
            out.pixels = std::vector<uint8_t>();
        }
        // Only the stamp changes here; the order of m_loaded follows at the next trim.
        art->useStamp = m_useCounter++;
        return true;
    }
    return false;
}

bool CoverArtLoader::takeUIMessages(zo::vekit::SimplePtrArray<UIMessage*>& out)
{
    std::lock_guard<MutexToken> lock(m_messageMutex);
    if (m_messages.empty()) {
        return false;
    }
    while (!m_messages.empty()) {
        out.add(m_messages.takeAt(0));
    }
    return true;
}

void CoverArtLoader::cancelPendingDownloads()
{
    // Tickets are shared, but only downloads are compared with the mark. With 7 as the last
    // ticket, queued downloads up to 7 are skipped and 8 loads; one already being fetched goes on.
    m_cancelMark = m_lastTicket.load();
}

size_t CoverArtLoader::loadedCount()
{
    std::lock_guard<MutexToken> lock(m_loadedMutex);
    return m_loaded.count();
}

void CoverArtLoader::run()
{
    m_alive = true;
    while (m_running) {
        drainQueues();
        // The condition looks at the queues again, so a request pushed after drainQueues finished
        // is not slept through.
        m_wakeUp.waitUnless([this] { return !m_running || !m_mediaLibraryQueue.empty() || !m_networkQueue.empty(); });
    }
    m_alive = false;
}

void CoverArtLoader::drainQueues()
{
    CoverArtLoadRequest request;
    uint32_t behind = 0;
    // The music library's queue is emptied before each single download.
    do {
        while (m_running && take(m_mediaLibraryQueue, request, behind)) {
            // Only requests in the same queue count as behind. With 25 waiting and none added, the
            // first four see 24 to 21 behind them and are dropped; the fifth sees 20 and loads.
            if (behind <= kMaxQueuedBehind) {
                loadRequest(request);
            }
            ++m_handled;
        }
        // One download at most per round, so music-library requests that arrived during a slow
        // transfer go before the next one.
        if (m_running && take(m_networkQueue, request, behind)) {
            if (behind <= kMaxQueuedBehind && request.ticket > m_cancelMark.load()) {
                loadRequest(request);
            }
            ++m_handled;
        }
    } while (m_running && !(m_mediaLibraryQueue.empty() && m_networkQueue.empty()));
}

bool CoverArtLoader::take(AtomicQueue<CoverArtLoadRequest>& queue, CoverArtLoadRequest& request, uint32_t& behind)
{
    if (!queue.pop(request)) {
        return false;
    }
    // Read after the pop, so the request just taken is not counted.
    behind = queue.pending();
    return true;
}

void CoverArtLoader::loadRequest(const CoverArtLoadRequest& request)
{
    auto art = std::make_unique<CoverArt>();
    art->large = request.large;
    const int32_t type = request.resID.restype;
    bool loaded = false;
    if (isMediaLibraryTrack(type)) {
        loaded = loadMediaLibraryArtwork(request, *art);
    } else if (isStreamedTrack(type)) {
        loaded = loadDownloadedArtwork(request, *art);
    } else {
        // A recording has no picture, but its (empty) record answers the asking row.
        loaded = type == kResTypeRecording;
    }
    // A failure leaves no record and no message; only the handled count shows that the request is
    // over.
    if (!loaded) {
        return;
    }
    {
        std::lock_guard<MutexToken> lock(m_loadedMutex);
        art->resID = request.resID;
        // The new picture gets the highest stamp so far, so the trim that follows keeps it.
        art->useStamp = m_useCounter++;
        m_loaded.add(art.release());
        // Trimmed before the picture is announced, so whoever reads the
        // announcement never sees more than the kept number.
        trimLoadedLocked();
    }
    // Posted after the picture is stored, so whoever receives the message can already look it up.
    auto message = std::make_unique<UIMessage>(kUIMsgCoverArtLoaded);
    request.resID.writeToMessage(*message);
    std::lock_guard<MutexToken> lock(m_messageMutex);
    m_messages.add(message.release());
}

bool CoverArtLoader::loadMediaLibraryArtwork(const CoverArtLoadRequest& request, CoverArt& art)
{
    const uint64_t persistentID = idFromText(request.key.c_str());
    std::vector<uint8_t> encoded;
    // An id of 0 stands for no known track and ends here, before the music library is asked.
    if (m_musicLibrary == nullptr || persistentID == 0 || !m_musicLibrary->artwork(persistentID, encoded)) {
        return false;
    }
    zo::vekit::graphics::RgbaBitmap picture;
    // The target side is passed to the decoder because this picture is fitted to the screen scale;
    // downloaded ones are rendered at their natural size and decoded without it.
    if (!CoverArtPicture::decode(encoded.data(), encoded.size(), picture, CoverArtPicture::fittedSide(m_screenScale))) {
        return false;
    }
    CoverArtPicture::renderFitted(picture, m_screenScale, art);
    return true;
}

bool CoverArtLoader::loadDownloadedArtwork(const CoverArtLoadRequest& request, CoverArt& art)
{
    CurlNetworking download;
    // The flag and the address rule have to be in place before get runs. stop sets the flag, so
    // joining the worker need not wait for a whole transfer.
    download.setCancelFlag(&m_stopping);
    download.setPictureAddressRule(request.key.toStdString(), m_serviceBase);
    const int result = download.get(request.key, CurlParams());
    const CurlResponseBuffer& body = download.response();
    // A successful transfer with an empty body counts as a failure, as there is nothing to decode.
    if (result != CurlNetworking::kOk || body.data == nullptr || body.size == 0) {
        zo::logger::Logger::instance().logf("Cover art: download failed (result %d)\n", result);
        return false;
    }
    zo::vekit::graphics::RgbaBitmap picture;
    if (!CoverArtPicture::decode(body.data, body.size, picture)) {
        return false;
    }
    CoverArtPicture::renderAtNaturalSize(picture, art);
    return true;
}

void CoverArtLoader::trimLoadedLocked()
{
    // Most recently used first; the rest beyond the kept ones go.
    std::stable_sort(m_loaded.begin(), m_loaded.end(),
        [](const CoverArt* a, const CoverArt* b) { return a->useStamp > b->useStamp; });
    // The smallest stamps are at the end now. Each load adds one picture, so a full store goes
    // from 52 back to 51 by losing the one unused for longest.
    while (m_loaded.count() > kKeptPictures) {
        m_loaded.removeAt(m_loaded.count() - 1);
    }
}

} // namespace zo::kesk
