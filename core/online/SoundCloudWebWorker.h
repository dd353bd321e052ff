#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/online/CurlNetworking.h"
#include "core/online/CurlRequestItem.h"
#include "core/online/SoundCloudConfig.h"
#include "core/online/SoundCloudProfile.h"
#include "core/online/StreamObject.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

struct JsonNode;

// One transfer slot of the SoundCloud client: a thread of its own (started
// at the first transfer, below the main thread's priority, joined when the
// worker goes) that runs one transfer at a time through its own
// CurlNetworking and parses the answer into the worker's result fields.
// Hand-over: the main thread fills the transfer and wakes the thread; the
// thread sets done last, with release ordering; the main thread reads the
// results only after it saw done (acquire), and reset hands the slot back.
class SoundCloudWebWorker {
public:
    SoundCloudWebWorker();
    ~SoundCloudWebWorker();
    SoundCloudWebWorker(const SoundCloudWebWorker&) = delete;
    SoundCloudWebWorker& operator=(const SoundCloudWebWorker&) = delete;

    void configure(const SoundCloudConfig& config, std::shared_ptr<DirectoryMap> map, const CurlParams& headers);

    // Main thread: copies the transfer and lets the thread run it.
    void start(const CurlRequestItem& transfer);
    // Copies the transfer without running it (for parsing a body directly).
    void prepare(const CurlRequestItem& transfer) { *m_transfer = transfer; }
    bool isRunning() const { return m_running; }
    bool isDone() const { return m_done.load(std::memory_order_acquire); }
    // Main thread, after done: back to idle; the records and profile stay.
    void reset();

    int32_t getKind() const { return m_transfer->m_kind; }
    int32_t getRequestNumber() const { return m_transfer->m_requestNumber; }
    int32_t getListId() const { return m_transfer->m_listId; }
    int resultCode() const { return m_resultCode; }

    // Moves (clear) or copies the records into destination, each copy taking
    // the liked flag and resource id of the newest earlier record with its id.
    size_t mergeTracks(zo::vekit::SimplePtrArray<StreamObject*>& destination, bool clear);
    // The records indexed and ids compared by the merges so far: it grows
    // with the records merged and known, never with their product.
    uint64_t mergeWork() const { return m_mergeWork; }

    // Runs one transfer and its parse on the calling thread (the worker's
    // thread; tests call it directly).
    void performRequest();
    // Parses a body as the current transfer's kind asks.
    void parseResponse(const char* body, size_t length);

    zo::vekit::String m_accessToken;
    zo::vekit::String m_refreshToken;
    int32_t m_expiresIn = 0;
    SoundCloudProfile m_profile;
    zo::vekit::String m_picturePath;
    zo::vekit::SimplePtrArray<StreamObject*> m_records;

private:
    uint64_t m_mergeWork = 0;

    void threadMain();

    void parseToken(const char* body, size_t length);
    void parseProfile(JsonNode* root);
    void parsePlaylists(JsonNode* root);
    void parsePlaylistResponse(JsonNode* root);
    void parsePlaylistCollection(JsonNode* root);
    void parsePlaylist(JsonNode* object, StreamObject& record, bool withTracks, const zo::vekit::String& nextPage);
    void parseTrackArray(JsonNode* array, const zo::vekit::String& parentId, int32_t parentType,
        const zo::vekit::String& nextPage, bool dropLong);
    void parseTrack(JsonNode* object, StreamObject& record);
    void parseUser(JsonNode* object, StreamObject& record);
    void parseSearch(JsonNode* root);
    void parseTrackCollection(JsonNode* root);
    void parseActivityCollection(JsonNode* root);
    void parseActivity(JsonNode* object, const zo::vekit::String& nextPage);
    void parseExploreCategories(JsonNode* root);
    void parseCategoryNames(JsonNode* array);
    void parseExploreCategory(JsonNode* root);
    JsonNode* extractCollection(JsonNode* root, zo::vekit::String& nextPage);
    void saveProfilePicture(const char* bytes, size_t length);
    std::unique_ptr<StreamObject> newRecord(int32_t restype) const;

    bool m_running = false;
    std::atomic<bool> m_done { false };
    std::unique_ptr<CurlRequestItem> m_transfer;
    std::unique_ptr<CurlNetworking> m_net;
    CurlParams m_headers;
    int m_resultCode = 0;
    SoundCloudConfig m_config;
    std::shared_ptr<DirectoryMap> m_map;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_hasWork = false;
    bool m_quit = false;
    std::atomic<bool> m_stopping { false };
};

// True when every byte of text is a decimal digit (and there is one).
bool isDecimalId(const zo::vekit::String& text);

} // namespace zo::kesk
