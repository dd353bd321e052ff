#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class UIPrefsPicker;

// The SoundCloud signed-in page: the user's picture and name, a centred row
// of follower, track and favourite counts with their icons, the stream
// quality picker and the sign-out button.
class UIPrefsSoundCloudIn : public zo::vekit::UIItem {
public:
    UIPrefsSoundCloudIn();
    ~UIPrefsSoundCloudIn() override = default;

    void layoutContents() override;
    // `kUIMsgSoundCloudUserInfo` (the profile) and `kUIMsgSoundCloudStreamQuality` (the stream quality).
    void handleEngineMessage(const zo::vekit::UIMessage& message);

    zo::vekit::UIImage* userIcon() const { return m_userIcon; }
    zo::vekit::UITextLabel* userName() const { return m_userName; }
    zo::vekit::UITextLabel* userFriends() const { return m_userFriends; }
    zo::vekit::UITextLabel* totalTracks() const { return m_totalTracks; }
    zo::vekit::UITextLabel* favoriteTracks() const { return m_favoriteTracks; }
    zo::vekit::UIImage* userFriendsImage() const { return m_userFriendsImg; }
    zo::vekit::UIImage* totalTracksImage() const { return m_totalTracksImg; }
    zo::vekit::UIImage* favoriteTracksImage() const { return m_favoriteTracksImg; }
    UIPrefsPicker* streamQuality() const { return m_streamQuality; }

private:
    zo::vekit::UIImage* m_userIcon = nullptr;
    zo::vekit::UIImage* m_userFriendsImg = nullptr;
    zo::vekit::UIImage* m_totalTracksImg = nullptr;
    zo::vekit::UIImage* m_favoriteTracksImg = nullptr;
    zo::vekit::UITextLabel* m_userName = nullptr;
    zo::vekit::UITextLabel* m_userFriends = nullptr;
    zo::vekit::UITextLabel* m_totalTracks = nullptr;
    zo::vekit::UITextLabel* m_favoriteTracks = nullptr;
    UIPrefsPicker* m_streamQuality = nullptr;
    zo::vekit::UIButton* m_logout = nullptr;
};

} // namespace zo::kesk
