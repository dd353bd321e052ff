/*
 * Builds the tempo change page from its layout and marks the engine's tempo range in the picker
 * whenever the option's message arrives.
 */
#include "UIPrefsTempoChange.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "UIPrefsPicker.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsTempoChangeRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsTempoChange> registrar("uiprefstempochange");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsTempoChange.xml";
} // namespace

UIPrefsTempoChange::UIPrefsTempoChange()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_tempoRange = findPrefsChild<UIPrefsPicker>(this, "temporange", kLayoutFile, true);
}

void UIPrefsTempoChange::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgTempoRangeOption) {
        // The option's value isn't used as the picker item directly: tempoRangeItem maps it first.
        // A message without the value counts as option 1.
        selectItem(m_tempoRange, tempoRangeItem(intParam(message, UIKey::kIntValue, 1)));
    }
}

} // namespace zo::kesk
