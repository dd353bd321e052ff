#include "UIPrefsTempoChange.h"

#include "PrefsChildren.h"
#include "PrefsViewTypes.h"
#include "UIPrefsPicker.h"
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

} // namespace zo::kesk
