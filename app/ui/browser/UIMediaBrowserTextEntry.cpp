/*
 * Builds a text-entry box from a layout file and keeps its buttons centred as one as they are
 * shown and hidden. bindChildren has to run first: until then the child pointers are null, the
 * setters change nothing and getTextBoxRect falls back to the item's own centre. The row's width
 * depends on which buttons are visible, so changing the folder button's visibility lays the row
 * out again.
 */
#include "UIMediaBrowserTextEntry.h"

#include <vector>

#include "BrowserViewHelpers.h"
#include "BrowserViewTypes.h"
#include "vekit/base/Device.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using namespace browser_view;
using zo::vekit::UIButton;
using zo::vekit::UIPoint;

const bool kUIMediaBrowserTextEntryRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIMediaBrowserTextEntry> registrar("uimediabrowsertext");
    return true;
}();

namespace {

constexpr float kDisabledAlpha = 0.4f;

} // namespace

UIMediaBrowserTextEntry::UIMediaBrowserTextEntry()
    : m_buttonSpacing(zo::vekit::Device::instance().isPad() ? 12.0f : 8.0f)
{
}

void UIMediaBrowserTextEntry::bindChildren(const zo::vekit::String& layoutFile)
{
    {
        // The resource is needed only while it creates the children; the scope releases it before
        // they are looked up.
        Resource layout(layoutFile);
        layout.instantiate(this);
    }
    m_textBox = bindChild<zo::vekit::UIStretchImage>(this, "textbox");
    m_titleLabel = bindChild<zo::vekit::UITextLabel>(this, "title");
    m_placeholder = bindChild<zo::vekit::UITextLabel>(this, "placeholder");
    m_okButton = bindChild<UIButton>(this, "ok");
    m_folderButton = bindChild<UIButton>(this, "folder");
    m_cancelButton = bindChild<UIButton>(this, "cancel");
    // Runs last because the row can be placed only once the button pointers are bound.
    layoutContents();
}

void UIMediaBrowserTextEntry::getTextBoxRect(UIPoint& centre, zo::vekit::Size<float>& size) const
{
    if (m_textBox == nullptr) {
        centre = getCenter();
        size = zo::vekit::Size<float>(0, 0);
        return;
    }
    centre = m_textBox->getCenter();
    size = m_textBox->getSize();
}

void UIMediaBrowserTextEntry::setTitle(const zo::vekit::String& title)
{
    if (m_titleLabel != nullptr) {
        m_titleLabel->setText(title);
    }
}

void UIMediaBrowserTextEntry::setOkActive(const bool& active)
{
    if (m_okButton != nullptr) {
        m_okButton->setActive(active);
    }
}

void UIMediaBrowserTextEntry::setOkEnabled(const bool& enabled)
{
    // Touch and alpha change together, so a dimmed button takes no presses. Cancel is left out and
    // stays usable.
    for (UIButton* button : { m_okButton, m_folderButton }) {
        if (button != nullptr) {
            button->setTouchable(enabled);
            button->setAlpha(enabled ? 1.0f : kDisabledAlpha);
        }
    }
}

void UIMediaBrowserTextEntry::setFolderShown(const bool& shown)
{
    hideItem(m_folderButton, !shown);
    layoutContents();
}

void UIMediaBrowserTextEntry::setPlaceholderShown(const bool& shown)
{
    hideItem(m_placeholder, !shown);
}

void UIMediaBrowserTextEntry::layoutContents()
{
    UIItem::layoutContents();
    std::vector<UIButton*> row;
    for (UIButton* button : { m_cancelButton, m_folderButton, m_okButton }) {
        if (button != nullptr && !button->isHidden()) {
            row.push_back(button);
        }
    }
    // An empty row must stop here: size() is unsigned, so size() - 1 below would wrap to a huge
    // number.
    if (row.empty()) {
        return;
    }
    // Gaps lie only between buttons. Three buttons 40 wide with 8 between them give 2 * 8 + 120 =
    // 136, so the row starts 68 left of the centre.
    float total = m_buttonSpacing * static_cast<float>(row.size() - 1);
    for (const UIButton* button : row) {
        total += button->getWidth();
    }
    float x = getCenter().x - total / 2.0f;
    for (UIButton* button : row) {
        button->setOrigin(UIPoint(x, button->getOrigin().y));
        x = button->getOrigin().x + button->getWidth() + m_buttonSpacing;
    }
}

} // namespace zo::kesk
