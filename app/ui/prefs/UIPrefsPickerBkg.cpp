/*
 * Draws a picker's frame for a given number of rows without having rows itself. The constructor
 * finds the three images, setRowCount stores the number, and each layout passes both to
 * layoutPickerFrame, so the geometry stays the same as the real picker's.
 */
#include "UIPrefsPickerBkg.h"

#include "PrefsChildren.h"
#include "PrefsViewTypes.h"
#include "UIPrefsPicker.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

const bool kUIPrefsPickerBkgRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsPickerBkg> registrar("uiprefspickerbkg");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsPickerBkg.xml";
} // namespace

UIPrefsPickerBkg::UIPrefsPickerBkg()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_background = findPrefsChild<zo::vekit::UIStretchImage>(this, "background", kLayoutFile, true);
    m_bottomLite = findPrefsChild<zo::vekit::UIStretchImage>(this, "bottomlite", kLayoutFile, true);
    m_bottomDark = findPrefsChild<zo::vekit::UIStretchImage>(this, "bottomdark", kLayoutFile, true);
}

void UIPrefsPickerBkg::layoutContents()
{
    layoutPickerFrame(m_background, m_bottomLite, m_bottomDark, m_rowCount);
}

void UIPrefsPickerBkg::setRowCount(const int& n)
{
    m_rowCount = n;
    // The frame depends on the count, so it is laid out again at once.
    layoutContents();
}

} // namespace zo::kesk
