/*
 * Draws a value as a stretched bar over a background, both being UIStretchImage parts. The setters
 * store their value and then call layoutContents, which works out both rectangles from the item's
 * centre and size. The bar part is missing until a bar image is named, so code that touches it
 * checks for null first.
 */
#include "vekit/ui/UIProgressBar.h"

#include <algorithm>

#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::vekit {

extern const bool kUIProgressBarRegistered = true;

namespace {

UIItemRegistrar<UIProgressBar> s_registrar("uiprogressbar");

} // namespace

UIProgressBar::UIProgressBar()
    : m_background(addPart<UIStretchImage>(this))
{
    layoutContents();
}

void UIProgressBar::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    if (!item.images[0].isEmpty()) {
        m_background->setImage(item.images[0], true);
    }
    // Both caps must be above 0, or neither is taken. They are set before the bar image so that a
    // new bar starts with them.
    if (item.hEndCap > 0 && item.vEndCap > 0) {
        setEndCaps(item.hEndCap, item.vEndCap);
    }
    setBarImage(item.images[1]);
}

void UIProgressBar::setEndCaps(float horizontal, float vertical)
{
    m_endCaps = Size<float>(horizontal, vertical);
    m_background->setEndCaps(horizontal, vertical);
    if (m_bar) {
        m_bar->setEndCaps(horizontal, vertical);
    }
    layoutContents();
}

void UIProgressBar::setValue(float value)
{
    m_value = std::clamp(value, 0.0f, 1.0f);
    layoutContents();
}

void UIProgressBar::setBarImage(const String& name)
{
    if (name.isEmpty()) {
        return;
    }
    if (!m_bar) {
        m_bar = addPart<UIStretchImage>(this);
        m_bar->setEndCaps(m_endCaps.width, m_endCaps.height);
    }
    m_bar->setImage(name, true);
    layoutContents();
}

void UIProgressBar::layoutContents()
{
    if (!m_background) {
        return;
    }
    const UIPoint center = getCenter();
    const Size<float> size = getSize();
    m_background->setCenterAndSize(center, size);
    if (m_bar) {
        // With width 200, caps of 10 and value 0.05, the bar would be 10 wide but gets 20, room
        // for both caps. Its centre moves left by (200 - 20) / 2 = 90, which keeps the left edges
        // together.
        const float width = std::max(m_value * size.width, 2 * m_endCaps.width);
        m_bar->setCenterAndSize(
            UIPoint(center.x - (size.width - width) / 2, center.y), Size<float>(width, size.height));
    }
}

} // namespace zo::vekit
