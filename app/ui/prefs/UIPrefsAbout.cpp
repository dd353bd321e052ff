/*
 * Builds the About page from its layout file and puts the version text its owner passes in into
 * the one label it looks up.
 */
#include "UIPrefsAbout.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsViewTypes.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsAboutRegistered = [] {
    // A function-local static, so the registrar outlives the lambda call that creates it.
    static zo::vekit::UIItemRegistrar<UIPrefsAbout> registrar("uiprefsabout");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsAbout.xml";
} // namespace

UIPrefsAbout::UIPrefsAbout()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_version = findPrefsChild<zo::vekit::UITextLabel>(this, "versionstring", kLayoutFile, false);
}

void UIPrefsAbout::setVersionText(const zo::vekit::String& text)
{
    setLabel(m_version, text);
}

} // namespace zo::kesk
