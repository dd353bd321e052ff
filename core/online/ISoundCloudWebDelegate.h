#pragma once

#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class StreamObject;

// What the SoundCloud client tells its owner, on the main thread. Id lists
// are the client's and deleted after the call: copy what you keep.
class ISoundCloudWebDelegate {
public:
    virtual ~ISoundCloudWebDelegate() = default;

    // Stores the token persistently (an empty one at sign-out).
    virtual void setSoundCloudToken(const zo::vekit::String& token) = 0;
    virtual zo::vekit::String getSoundCloudToken() = 0;
    // True while no token has ever been stored.
    virtual bool needsSoundCloudLogin() = 0;
    virtual void onSoundCloudUserInfo(const zo::vekit::String& userName, const zo::vekit::String& picturePath,
        const zo::vekit::String& userId, int trackCount, int followersCount, int publicFavoritesCount)
        = 0;
    virtual void onSoundCloudLoggedIn(bool firstLogin) = 0;
    virtual void onSoundCloudLoggedOut() { }
    virtual void onSoundCloudTrackList(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) = 0;
    virtual void onSoundCloudDataSet(const zo::vekit::SimplePtrArray<AssetResID*>& /*ids*/, int /*listId*/) { }
    virtual void onSoundCloudDataSetPage(
        const zo::vekit::SimplePtrArray<AssetResID*>& /*ids*/, int /*listId*/, bool /*more*/)
    {
    }
    virtual void onSoundCloudDataSetUpdate(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId, bool more)
        = 0;
    virtual void onSoundCloudTracksResolved(const zo::vekit::SimplePtrArray<AssetResID*>& ids, int listId) = 0;
    // The records stay the client's; read them during the call only.
    virtual void onSoundCloudTracksImported(const std::vector<StreamObject*>& tracks) = 0;
    virtual void onSoundCloudError() { }
    // Appends one new id per track loaded on a deck.
    virtual void getLoadedTrackIds(zo::vekit::SimplePtrArray<AssetResID*>& out) = 0;
};

} // namespace zo::kesk
