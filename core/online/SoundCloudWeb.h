#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/online/CurlNetworking.h"
#include "core/online/CurlRequestItem.h"
#include "core/online/ISoundCloudWebDelegate.h"
#include "core/online/SoundCloudConfig.h"
#include "core/online/SoundCloudProfile.h"
#include "core/online/SoundCloudWebRequest.h"
#include "core/online/SoundCloudWebWorker.h"
#include "core/online/StreamObject.h"
#include "vekit/base/DirectoryMap.h"

namespace zo::vekit {
class UrlOpener;
}

namespace zo::kesk {

class AssetList;
class AssetProperties;

// The SoundCloud client: callers queue requests; each becomes one transfer
// run by one of four workers; poll, once per frame on the main thread,
// hands finished results to the handler of their kind, which informs the
// delegate and moves the queue on. Every received record is kept (the known
// tracks) and answers the lookups of the library. Main thread only.
class SoundCloudWeb {
public:
    static constexpr int kWorkerCount = 4;
    static constexpr int kPageSize = 50;
    static constexpr int kImportPageSize = 200;

    explicit SoundCloudWeb(const SoundCloudConfig& config = SoundCloudConfig());
    ~SoundCloudWeb();
    SoundCloudWeb(const SoundCloudWeb&) = delete;
    SoundCloudWeb& operator=(const SoundCloudWeb&) = delete;

    // Told about every transfer as a worker starts it (method and whole address).
    using TransferObserver = std::function<void(const char* method, const zo::vekit::String& address)>;

    void setDelegate(ISoundCloudWebDelegate* delegate) { m_delegate = delegate; }
    void setTransferObserver(TransferObserver observer) { m_transferObserver = std::move(observer); }
    // Where sign-in pages open; borrowed. Null: the installed opener.
    void setUrlOpener(zo::vekit::UrlOpener* opener) { m_urlOpener = opener; }
    void initialize(std::shared_ptr<DirectoryMap> map);
    void releaseProfile();

    void queueRequest(
        int kind, const zo::vekit::String& first, const zo::vekit::String& second, bool startNow, int listId);
    void queueRequestWithId(int kind, const zo::vekit::String& first, bool startNow, int listId)
    {
        queueRequest(kind, first, zo::vekit::String(), startNow, listId);
    }
    void queueRequestWithIds(
        int kind, const zo::vekit::SimplePtrArray<zo::vekit::String*>& ids, bool startNow, int listId);
    void executeNextRequest();
    void poll();
    bool isLoggedIn();

    // Sign-in and sign-out (kinds 0, 1, 2, 4).
    void requestConnect();
    void handleAuthorizationCallback(const zo::vekit::String& address);
    void restoreLogin();
    void logout();
    // The stream address of a track over HTTPS, with the token (or the client id).
    zo::vekit::String getStreamURL(const zo::vekit::String& token, const zo::vekit::String& trackId) const;
    bool openURL(const zo::vekit::String& address);

    // Known tracks and lookups.
    void collectResultIds(SoundCloudWebWorker& worker, zo::vekit::SimplePtrArray<AssetResID*>& out, bool clear);
    void collectImportedTracks(SoundCloudWebWorker& worker, std::vector<StreamObject*>& out, bool clear);
    bool findTrack(const AssetResID& resID, StreamObject& out) const;
    bool getTrackProperties(const AssetResID& resID, AssetProperties& out) const;
    bool findResIDByTrackId(const zo::vekit::String& trackId, AssetResID& out) const;
    bool getArtworkURL(const AssetResID& resID, zo::vekit::String& out, bool large) const;
    bool setTrackFavorite(const zo::vekit::String& trackId, bool favorite);
    void removeListTracks(int listId);
    void clearRequestNumber(const AssetResID& resID);
    void setKnownTrackIds(const zo::vekit::SimplePtrArray<AssetProperties*>& assets);
    void fillLikedList(AssetList& out) const;
    void onProfilePictureReceived(SoundCloudWebWorker& worker);

    const zo::vekit::String& accessToken() const { return m_accessToken; }
    const SoundCloudProfile* profile() const { return m_profile.get(); }
    const zo::vekit::SimplePtrArray<StreamObject*>& knownTracks() const { return m_knownTracks; }
    int32_t requestCounter() const { return m_requestCounter; }
    int32_t nextResourceId() const { return m_nextResourceId; }
    void setNextResourceId(int32_t id) { m_nextResourceId = id; }
    bool lastTransferSucceeded() const { return m_lastTransferSucceeded; }
    bool isLoginPending() const { return m_loginPending; }
    bool isSearchInFlight() const { return m_searchInFlight; }
    int32_t importPage() const { return m_importPage; }
    size_t pendingRequestCount() const { return m_requests.count(); }
    size_t pendingTransferCount() const { return m_transfers.count(); }
    SoundCloudWebWorker& worker(int index) { return m_workers[static_cast<size_t>(index)]; }
    // The "state" the last sign-in page carried; empty when none is expected.
    const zo::vekit::String& pendingSignInState() const { return m_signInState; }

private:
    // Builders (one transfer each, except where said).
    void buildRequest(const SoundCloudWebRequest& request);
    void addTransfer(int kind, int method, const zo::vekit::String& path, const CurlParams& params, int listId);
    void addTokenOrClientId(CurlParams& params) const;
    void requestAccessToken(const zo::vekit::String& codeOrRefresh, bool refresh);
    void requestTracksByIds(int kind, const zo::vekit::SimplePtrArray<zo::vekit::String*>& ids, int listId);
    void requestSetFavorite(const zo::vekit::String& trackId, bool add);
    void requestNextPage(const zo::vekit::String& address, int listId);
    zo::vekit::String pathWithId(const char* prefix, const zo::vekit::String& id) const;

    // Result handlers.
    // False when the answer arrived but is unusable (counted as a failed transfer).
    bool handleFinished(SoundCloudWebWorker& worker);
    // A token exchange that gave no token: nothing waits for the profile, and
    // the owner hears that no one is signed in.
    void signInFailed();
    void onListPageReceived(SoundCloudWebWorker& worker);
    void onExploreCategoryReceived(SoundCloudWebWorker& worker);
    void onFavoriteStatesReceived(SoundCloudWebWorker& worker);
    void onImportPageReceived(SoundCloudWebWorker& worker);
    bool hasMore(const zo::vekit::SimplePtrArray<AssetResID*>& ids) const;
    void startImportOnce();
    void reportTransfer(const CurlRequestItem& transfer);

    SoundCloudConfig m_config;
    zo::vekit::String m_accessToken;
    std::unique_ptr<SoundCloudProfile> m_profile;
    bool m_searchInFlight = false;
    zo::vekit::SimplePtrArray<SoundCloudWebRequest*> m_requests;
    zo::vekit::SimplePtrArray<CurlRequestItem*> m_transfers;
    ISoundCloudWebDelegate* m_delegate = nullptr;
    zo::vekit::UrlOpener* m_urlOpener = nullptr;
    int32_t m_requestCounter = 0;
    std::array<SoundCloudWebWorker, kWorkerCount> m_workers;
    zo::vekit::SimplePtrArray<StreamObject*> m_knownTracks;
    zo::vekit::SimplePtrArray<StreamIDPair*> m_knownIds;
    int32_t m_nextResourceId = 1;
    bool m_lastTransferSucceeded = true;
    bool m_loginPending = false;
    int32_t m_importPage = 0;
    bool m_importStarted = false;
    std::shared_ptr<DirectoryMap> m_map;
    zo::vekit::String m_signInState;
    TransferObserver m_transferObserver;
    // Escapes path segments and query values on the main thread.
    CurlNetworking m_escaper;
};

// Whether the SoundCloud features are on (feature toggle 8, "soundcloud");
// callers outside the client ask before using it.
bool isSoundCloudEnabled();

} // namespace zo::kesk
