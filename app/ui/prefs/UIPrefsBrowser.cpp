/*
 * Builds the Browser page from its layout and sets its two switches from the engine's state
 * messages. Each message type drives one switch, and a message without the enable flag turns that
 * switch off.
 */
#include "UIPrefsBrowser.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsBrowserRegistered = [] {
    // The registered name differs from the class name, so renaming the class must leave this
    // string alone for layouts that use it.
    static zo::vekit::UIItemRegistrar<UIPrefsBrowser> registrar("uiprefsdeckloader");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsBrowser.xml";
} // namespace

UIPrefsBrowser::UIPrefsBrowser()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_deckLock = findPrefsChild<zo::vekit::UISwitch>(this, "decklockswitch", kLayoutFile, true);
    m_showMissing = findPrefsChild<zo::vekit::UISwitch>(this, "showmissingtracks", kLayoutFile, false);
}

void UIPrefsBrowser::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgLoadBlockState) {
        turnSwitch(m_deckLock, boolParam(message, UIKey::kEnable, false));
    } else if (message.getType() == kUIMsgShowMissingTracksState) {
        turnSwitch(m_showMissing, boolParam(message, UIKey::kEnable, false));
    }
}

} // namespace zo::kesk
