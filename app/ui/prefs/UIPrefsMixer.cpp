/*
 * Mirrors the engine's crossfader setting in a picker that comes from the page's layout. The
 * picker is looked up once, after the layout is instantiated, and its selection then follows the
 * engine's messages.
 */
#include "UIPrefsMixer.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "PrefsWidgetIds.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsMixerRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsMixer> registrar("uiprefsmixer");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsMixer.xml";
} // namespace

UIPrefsMixer::UIPrefsMixer()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_crossfader = findPrefsChild<UIPrefsPicker>(this, "xfader", kLayoutFile, true);
}

void UIPrefsMixer::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgSharpCrossfade) {
        // The engine sends a flag while the picker works with item ids, so the flag is translated
        // here; a message without it selects the smooth curve.
        selectItem(m_crossfader,
            boolParam(message, UIKey::kEnable, false) ? prefs_widget::kCrossfaderSharp
                                                      : prefs_widget::kCrossfaderSmooth);
    }
}

} // namespace zo::kesk
