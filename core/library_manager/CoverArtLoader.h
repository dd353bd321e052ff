#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "core/library/records/CoverArt.h"
#include "core/library_manager/CoverArtLoadRequest.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Event.h"
#include "vekit/base/MutexToken.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class CoverArtAssetSource;
class MusicLibraryArtworkSource;

// Loads cover pictures on a worker thread so that the browser and the decks
// never wait. The main thread queues requests by asset; the worker renders
// each picture into a square premultiplied RGBA buffer (CoverArtPicture),
// keeps the 51 most recently used and announces each with `kUIMsgCoverArtLoaded`
// ("resid", "restype"); the main thread copies pictures out by asset and
// takes the messages once per frame. Music-library pictures come by
// persistent id, streamed tracks' pictures are downloaded from their artwork
// address. A request with more than 20 others queued behind it is dropped
// unloaded, so fast scrolling never backs the worker up.
//
// Threads: requestCoverArt, getCoverArt, takeUIMessages,
// cancelPendingDownloads, start and stop on the main thread (the only
// producer of both queues); the worker is their only consumer.
class CoverArtLoader {
public:
    static constexpr size_t kKeptPictures = 51;
    // A request is loaded only with at most this many queued behind it.
    static constexpr uint32_t kMaxQueuedBehind = 20;

    CoverArtLoader();
    // Stops and joins the worker.
    ~CoverArtLoader();
    CoverArtLoader(const CoverArtLoader&) = delete;
    CoverArtLoader& operator=(const CoverArtLoader&) = delete;

    // Starts the worker once; both sources are borrowed and outlive the
    // worker (stop joins it). Reads the main screen's own scale for the
    // music-library pictures. Requests made before stay queued for it.
    void start(CoverArtAssetSource* assets, const MusicLibraryArtworkSource* musicLibrary);
    // Artwork addresses come from services' answers: a picture is fetched
    // only from public addresses, except on the host of the streaming
    // service's base given here (its owner's choice; none by default), as
    // the picture rule of PublicAddressGuard says. Before start.
    void setServiceBase(std::string base) { m_serviceBase = std::move(base); }
    // Ends the worker after its current load (an unfinished download is
    // abandoned) and waits until it has left.
    void stop();
    bool isRunning() const { return m_running.load(); }
    // True while the worker's loop runs.
    bool isAlive() const { return m_alive.load(); }

    // Queues a request for the asset's picture (large: a deck's big picture).
    void requestCoverArt(const AssetResID& resID, bool large);
    // Copies the loaded picture of the asset into out (which may already hold
    // one) and marks it as just used. False when none is loaded.
    bool getCoverArt(const AssetResID& resID, CoverArt& out);
    // Moves every pending UI message into out (the caller owns them); false
    // when none was pending.
    bool takeUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);
    // Every download queued so far is skipped.
    void cancelPendingDownloads();

    float screenScale() const { return m_screenScale; }
    size_t loadedCount();
    // Requests the worker has finished with (loaded, failed or skipped), for
    // callers that wait for an answer that may never come as a message.
    uint32_t handledRequests() const { return m_handled.load(); }

private:
    void run();
    void drainQueues();
    // Takes the oldest request of queue; false when it was empty. behind
    // receives the number still queued after it.
    static bool take(AtomicQueue<CoverArtLoadRequest>& queue, CoverArtLoadRequest& request, uint32_t& behind);
    void loadRequest(const CoverArtLoadRequest& request);
    bool loadMediaLibraryArtwork(const CoverArtLoadRequest& request, CoverArt& art);
    bool loadDownloadedArtwork(const CoverArtLoadRequest& request, CoverArt& art);
    void trimLoadedLocked(); // m_loadedMutex held
    bool keyOfTrack(const AssetResID& track, zo::vekit::String& key);

    std::atomic<bool> m_alive { false };
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_stopping { false }; // read by a download in progress
    std::thread m_worker;

    MutexToken m_loadedMutex; // guards m_loaded and m_useCounter
    zo::vekit::SimplePtrArray<CoverArt*> m_loaded;
    uint32_t m_useCounter = 1;

    Event m_wakeUp;
    AtomicQueue<CoverArtLoadRequest> m_mediaLibraryQueue;
    AtomicQueue<CoverArtLoadRequest> m_networkQueue;

    MutexToken m_messageMutex; // guards m_messages
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_messages;

    CoverArtAssetSource* m_assets = nullptr; // main thread only
    const MusicLibraryArtworkSource* m_musicLibrary = nullptr; // worker only, set before it starts
    // Written by the main thread, read by the worker.
    std::atomic<uint32_t> m_lastTicket { 0 };
    std::atomic<uint32_t> m_cancelMark { 0 }; // network requests with a ticket up to it are skipped
    std::atomic<uint32_t> m_handled { 0 }; // written by the worker
    float m_screenScale = 1.0f; // set by start before the worker exists
    std::string m_serviceBase; // set before the worker exists
};

} // namespace zo::kesk
