/*
 * Shows a signed-in profile when the engine reports one and empties it again in clearProfile. Both
 * work on the labels and picture found by the constructor and on m_profileShown, which layoutStats
 * reads to show or hide the divider. The two counts vary in width, so their row is measured and
 * placed anew after each profile message and at each layout.
 */
#include "UIPrefsMixcloudIn.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResource.h"

namespace zo::kesk {

const bool kUIPrefsMixcloudInRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsMixcloudIn> registrar("uiprefsmixcloudin");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsMixcloudIn.xml";
constexpr float kStatsGap = 5.0f; // points on each side of the divider
} // namespace

float renderedTextWidth(const zo::vekit::UITextLabel* label)
{
    zo::vekit::Size<float> size;
    // An empty text is never measured, and a failed measurement counts as width 0 too, so size is
    // read only after getTextSize has filled it.
    if (label == nullptr || label->getText().isEmpty() || !label->getTextSize(size)) {
        return 0.0f;
    }
    return size.width;
}

UIPrefsMixcloudIn::UIPrefsMixcloudIn()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_userName = findPrefsChild<zo::vekit::UITextLabel>(this, "username", kLayoutFile, true);
    m_mixes = findPrefsChild<zo::vekit::UITextLabel>(this, "mixes", kLayoutFile, true);
    m_followers = findPrefsChild<zo::vekit::UITextLabel>(this, "followers", kLayoutFile, true);
    m_divider = findPrefsChild<zo::vekit::UIImage>(this, "divider", kLayoutFile, true);
    m_userIcon = findPrefsChild<zo::vekit::UIImage>(this, "usericon", kLayoutFile, true);
    m_uploadInfo = findPrefsChild<zo::vekit::UISwitch>(this, "uploadinfoswitch", kLayoutFile, true);
}

void UIPrefsMixcloudIn::configure(
    const zo::vekit::UIResourceItem&, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    // The cast leaves m_folders null when the map is of another type. The profile picture is then
    // not loaded, and clearProfile falls back to the shared map.
    m_folders = std::dynamic_pointer_cast<DirectoryMap>(folders);
}

void UIPrefsMixcloudIn::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgRecordMixMetadata) {
        turnSwitch(m_uploadInfo, boolParam(message, UIKey::kEnable, false));
        return;
    }
    if (message.getType() != kUIMsgMixcloudUserInfo) {
        return;
    }
    setLabel(m_userName, stringParam(message, UIKey::kText));
    const int mixes = intParam(message, UIKey::kMixCount, 0);
    const int followers = intParam(message, UIKey::kFollowerCount, 0);
    // The singular is used for exactly 1: 0 gives "0 Mixes" and 1 gives "1 Mix". A missing count
    // is shown as 0.
    setLabel(m_mixes, formatCount(mixes == 1 ? "%d Mix" : "%d Mixes", mixes));
    setLabel(m_followers, formatCount(followers == 1 ? "%d Follower" : "%d Followers", followers));
    if (m_userIcon != nullptr && m_folders != nullptr) {
        m_userIcon->setImage(m_folders->getMixcloudProfilePicPath(), true);
    }
    // Set before layoutStats, which hides the divider while this is false. The labels must have
    // their new texts by then as well, because their widths are measured there.
    m_profileShown = true;
    layoutStats();
}

void UIPrefsMixcloudIn::clearProfile()
{
    if (m_userIcon != nullptr) {
        std::shared_ptr<zo::vekit::FileDirectoryMap> folders = m_folders;
        // The placeholder is looked up in the page's own map, then in the shared one; with
        // neither, its bare relative path is used.
        if (folders == nullptr) {
            folders = zo::vekit::UIResource::directoryMap();
        }
        m_userIcon->setImage(
            folders != nullptr ? folders->findResource(kPlaceholderImage) : zo::vekit::String(kPlaceholderImage), true);
    }
    setLabel(m_userName, "");
    setLabel(m_mixes, "");
    setLabel(m_followers, "");
    m_profileShown = false;
}

void UIPrefsMixcloudIn::layoutContents()
{
    layoutStats();
}

void UIPrefsMixcloudIn::layoutStats()
{
    if (m_mixes == nullptr || m_followers == nullptr || m_divider == nullptr) {
        return;
    }
    const float mixesWidth = renderedTextWidth(m_mixes);
    const float followersWidth = renderedTextWidth(m_followers);
    const float dividerWidth = m_divider->getWidth();
    // Centres mixes, divider and followers as one group and changes only their x. With widths 60,
    // 2 and 90 the total is 162; around a centre of 200 the mixes start at 119, the divider at 184
    // and the followers at 191, ending at 281.
    const float total = mixesWidth + kStatsGap + dividerWidth + kStatsGap + followersWidth;
    const float mixesX = getCenter().x - total / 2;
    m_mixes->setOrigin(zo::vekit::UIPoint(mixesX, m_mixes->getOrigin().y));
    m_divider->setHidden(!m_profileShown);
    const float dividerX = mixesX + mixesWidth + kStatsGap;
    m_divider->setOrigin(zo::vekit::UIPoint(dividerX, m_divider->getOrigin().y));
    m_followers->setOrigin(zo::vekit::UIPoint(dividerX + dividerWidth + kStatsGap, m_followers->getOrigin().y));
}

} // namespace zo::kesk
