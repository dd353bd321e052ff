/*
 * Mirrors one engine flag in a switch that comes from the page's layout. The switch is looked up
 * once, after the layout is instantiated, and messages of other types leave it alone.
 */
#include "UIPrefsNotifications.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsNotificationsRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsNotifications> registrar("uiprefsnotifications");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsNotifications.xml";
} // namespace

UIPrefsNotifications::UIPrefsNotifications()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_notifications = findPrefsChild<zo::vekit::UISwitch>(this, "notifications", kLayoutFile, true);
}

void UIPrefsNotifications::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgShowNotifications) {
        // A message without the flag turns the switch off, as false is the default.
        turnSwitch(m_notifications, boolParam(message, UIKey::kEnable, false));
    }
}

} // namespace zo::kesk
