/*
 * Fills the signed-in page from engine messages and lays out its row of counts. The constructor
 * instantiates the layout and looks up the children that the handlers write to. A profile message
 * updates picture, name and counts and then calls layoutContents, because new texts change the
 * widths from which the row is centred. A stream quality message touches the picker alone.
 */
#include "UIPrefsSoundCloudIn.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "UIPrefsMixcloudIn.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsSoundCloudInRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsSoundCloudIn> registrar("uiprefssoundcloudin");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsSoundCloudIn.xml";
} // namespace

UIPrefsSoundCloudIn::UIPrefsSoundCloudIn()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_userIcon = findPrefsChild<zo::vekit::UIImage>(this, "usericon", kLayoutFile, true);
    m_userFriendsImg = findPrefsChild<zo::vekit::UIImage>(this, "userfriendsimg", kLayoutFile, true);
    m_totalTracksImg = findPrefsChild<zo::vekit::UIImage>(this, "totaltracksimg", kLayoutFile, true);
    m_favoriteTracksImg = findPrefsChild<zo::vekit::UIImage>(this, "favoritetracksimg", kLayoutFile, true);
    m_userName = findPrefsChild<zo::vekit::UITextLabel>(this, "username", kLayoutFile, true);
    m_userFriends = findPrefsChild<zo::vekit::UITextLabel>(this, "userfriends", kLayoutFile, true);
    m_totalTracks = findPrefsChild<zo::vekit::UITextLabel>(this, "totaltracks", kLayoutFile, true);
    m_favoriteTracks = findPrefsChild<zo::vekit::UITextLabel>(this, "favoritetracks", kLayoutFile, true);
    m_streamQuality = findPrefsChild<UIPrefsPicker>(this, "streamquality", kLayoutFile, true);
    m_logout = findPrefsChild<zo::vekit::UIButton>(this, "logoutbtn", kLayoutFile, true);
}

void UIPrefsSoundCloudIn::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgSoundCloudStreamQuality) {
        int quality = 0;
        // The picker keeps its present selection when the message's value can't be read.
        if (readParam(message, UIKey::kIntValue, quality)) {
            selectItem(m_streamQuality, quality);
        }
        return;
    }
    if (message.getType() != kUIMsgSoundCloudUserInfo) {
        return;
    }
    const zo::vekit::String picture = stringParam(message, UIKey::kSoundCloudProfilePicture);
    // An empty picture or name leaves the one on show, while the counts below are rewritten with
    // every profile message and fall back to 0.
    if (!picture.isEmpty() && m_userIcon != nullptr) {
        m_userIcon->setImage(picture, true);
    }
    const zo::vekit::String name = stringParam(message, UIKey::kSoundCloudUserName);
    if (!name.isEmpty()) {
        setLabel(m_userName, name);
    }
    setLabel(m_userFriends, formatCount("%d", intParam(message, UIKey::kSoundCloudFollowers, 0)));
    setLabel(m_favoriteTracks, formatCount("%d", intParam(message, UIKey::kSoundCloudFavouriteTracks, 0)));
    setLabel(m_totalTracks, formatCount("%d", intParam(message, UIKey::kSoundCloudTotalTracks, 0)));
    layoutContents();
}

// Places icons and counts side by side in two passes: the first sums widths and gaps, the second
// walks the same entries from the left edge that centres this sum.
void UIPrefsSoundCloudIn::layoutContents()
{
    const bool tablet = zo::vekit::Device::instance().isPad();
    const float afterIcon = tablet ? 6.0f : 4.0f;
    const float afterCount = tablet ? 32.0f : 16.0f;
    struct Entry {
        zo::vekit::UIItem* item;
        float width;
        float gap;
    };
    // An absent icon has width 0 but keeps its gap, so null children need no special case in the
    // sums. The last gap is 0, as trailing space would push the row left of centre.
    const Entry row[] = {
        { m_userFriendsImg, m_userFriendsImg != nullptr ? m_userFriendsImg->getWidth() : 0.0f, afterIcon },
        { m_userFriends, renderedTextWidth(m_userFriends), afterCount },
        { m_totalTracksImg, m_totalTracksImg != nullptr ? m_totalTracksImg->getWidth() : 0.0f, afterIcon },
        { m_totalTracks, renderedTextWidth(m_totalTracks), afterCount },
        { m_favoriteTracksImg, m_favoriteTracksImg != nullptr ? m_favoriteTracksImg->getWidth() : 0.0f, afterIcon },
        { m_favoriteTracks, renderedTextWidth(m_favoriteTracks), 0.0f },
    };
    float total = 0;
    for (const Entry& entry : row) {
        total += entry.width + entry.gap;
    }
    // On a phone, icons 20 wide and texts 30 wide give 60 + 90 + 44 of gaps = 194. With the centre
    // at 160 the row starts at 63, the first text at 87 and the second icon at 133.
    float x = getCenter().x - total / 2;
    for (const Entry& entry : row) {
        if (entry.item != nullptr) {
            // Only x is computed here; y stays as the item has it.
            entry.item->setOrigin(zo::vekit::UIPoint(x, entry.item->getOrigin().y));
        }
        x += entry.width + entry.gap;
    }
}

} // namespace zo::kesk
