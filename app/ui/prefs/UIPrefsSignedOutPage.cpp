/*
 * Builds a signed-out page from a layout file and keeps its buttons and offline notice in step
 * with the network. The constructor instantiates the layout into the page and then looks the
 * children up by name, so the pointers are set before a message can use them. The two registered
 * page classes differ in the layout file they pass and share everything else.
 */
#include "UIPrefsSignedOutPage.h"

#include "PrefsChildren.h"
#include "PrefsViewTypes.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIPrefsSignedOutPagesRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsMixcloudOut> mixcloud("uiprefsmixcloudout");
    static zo::vekit::UIItemRegistrar<UIPrefsSoundCloudOut> soundcloud("uiprefssoundcloudout");
    return true;
}();

namespace {
constexpr float kOfflineAlpha = 0.3f;
} // namespace

UIPrefsSignedOutPage::UIPrefsSignedOutPage(const char* layoutFile)
{
    Resource layout(layoutFile);
    layout.instantiate(this);
    m_login = findPrefsChild<zo::vekit::UIButton>(this, "loginbtn", layoutFile, true);
    m_create = findPrefsChild<zo::vekit::UIButton>(this, "createbtn", layoutFile, true);
    m_intro = findPrefsChild<zo::vekit::UITextLabel>(this, "introlabel", layoutFile, true);
    m_connection = findPrefsChild<zo::vekit::UITextLabel>(this, "connectionlabel", layoutFile, true);
}

// The message is just a trigger: the state comes from NetworkStatus, not from the message's
// parameters. Until the first such message the page looks as its layout left it.
void UIPrefsSignedOutPage::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() != kUIMsgReachabilityChanged) {
        return;
    }
    const bool reachable = NetworkStatus::isReachable();
    for (zo::vekit::UIButton* button : { m_login, m_create }) {
        if (button != nullptr) {
            button->setAlpha(reachable ? 1.0f : kOfflineAlpha);
            button->setTouchable(reachable);
        }
    }
    showItem(m_connection, !reachable);
}

UIPrefsMixcloudOut::UIPrefsMixcloudOut()
    : UIPrefsSignedOutPage("PrefsMixcloudOut.xml")
{
}

UIPrefsSoundCloudOut::UIPrefsSoundCloudOut()
    : UIPrefsSignedOutPage("PrefsSoundCloudOut.xml")
{
}

} // namespace zo::kesk
