#pragma once

#include <vector>

#include "core/online/ISoundCloudWebDelegate.h"
#include "core/session/CredentialFile.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetMgr;
class SessionServices;
class SoundCloudWeb;
class StreamingLink;

// The online services as the session sees them: the streaming client's
// delegate (its results as browser lists, decks waiting for a streamed
// track, imported tracks queued for analysis), the services' tokens in the
// credential file, and the browser's recent search strings.
class StreamingServices : public ISoundCloudWebDelegate {
public:
    StreamingServices(SessionServices& session, AssetMgr& assets, SoundCloudWeb& client, StreamingLink& link);

    // --- Service tokens (the credential file, never "settings.xml") ----------
    CredentialFile credentials() const;
    zo::vekit::String getMixcloudAccessToken() const;
    void setMixcloudAccessToken(const zo::vekit::String& token);

    // --- The streaming client's delegate ----------------------------------------
    void setSoundCloudToken(const zo::vekit::String& token) override;
    zo::vekit::String getSoundCloudToken() override;
    bool needsSoundCloudLogin() override;
    void onSoundCloudLoggedIn(bool firstLogin) override;
    void onSoundCloudUserInfo(const zo::vekit::String& userName, const zo::vekit::String& picturePath,
        const zo::vekit::String& userId, int trackCount, int followersCount, int publicFavoritesCount) override;
    void onSoundCloudDataSet(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) override;
    void onSoundCloudDataSetPage(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId, bool more) override;
    void onSoundCloudTrackList(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) override;
    void onSoundCloudDataSetUpdate(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId, bool more) override;
    void onSoundCloudTracksResolved(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) override;
    void onSoundCloudTracksImported(const std::vector<StreamObject*>& tracks) override;
    void onSoundCloudError() override;
    void getLoadedTrackIds(zo::vekit::SimplePtrArray<AssetResID*>& out) override;

    // `kCmdSoundCloudLogin`: key 11 true signs in (the client's sign-in page), false signs out.
    void signInSoundCloud();
    void logoutSoundCloud();
    // A deck waits for the client to resolve this streamed track; after
    // retries unsuccessful resolutions the waiting decks are emptied.
    void addPendingStreamLoad(const AssetResID& track, int retries);
    // The restore asks the client for a streamed track a deck held; its deck
    // waits for the answer without a limit of retries.
    void awaitStreamedTrack(const AssetResID& track);
    const std::vector<AssetResID>& pendingStreamLoads() const { return m_pendingSoundCloudResolves; }

    // --- Recent searches ---------------------------------------------------------
    // Newest first, at most five ("SearchString0".."SearchString4"); not saved here.
    void addRecentSearchString(const zo::vekit::String& text);
    void clearSearchHistory();
    std::vector<zo::vekit::String> recentSearchStrings() const;

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    SoundCloudWeb& m_client;
    StreamingLink& m_link;
    std::vector<AssetResID> m_pendingSoundCloudResolves;
    int32_t m_soundCloudResolveRetries = 0; // unsuccessful resolutions left
};

} // namespace zo::kesk
