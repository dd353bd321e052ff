/*
 * Extends the base button with stretchable images and two markers that share one position.
 * Configuration stores the end caps, marker size and alignment; the image setters all go through
 * replacePart, which swaps in a new stretch image using the stored caps. Layout places both
 * markers, and updateAppearance decides which of them is visible, so it follows each change of
 * parts.
 */
#include "UIPrefsButton.h"

#include "PrefsViewTypes.h"

#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIPrefsButtonRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsButton> registrar("uiprefsbutton");
    return true;
}();

UIPrefsButton::UIPrefsButton()
{
    m_marker = zo::vekit::addPart<zo::vekit::UIImage>(this);
    m_activeMarker = zo::vekit::addPart<zo::vekit::UIImage>(this);
    updateAppearance();
}

void UIPrefsButton::configure(
    const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIButton::configure(item, folders);
    // Negative caps count as none: -1 becomes 0. The marker size below has to be stored before
    // layoutContents, which reads it.
    setEndCaps(item.hEndCap < 0 ? 0 : item.hEndCap, item.vEndCap < 0 ? 0 : item.vEndCap);
    m_markerSize = zo::vekit::Size<float>(item.markerWidth, item.markerHeight);
    layoutContents();
    m_marker->setImage(item.images[4], true);
    updateAppearance();
    m_activeMarker->setImage(item.images[5], true);
    updateAppearance();
    if (item.alignLeft) {
        m_alignment = kAlignLeft;
    } else if (item.alignRight) {
        m_alignment = kAlignRight;
        layoutContents();
    }
}

void UIPrefsButton::setEndCaps(float horizontal, float vertical)
{
    m_hEndCap = horizontal;
    m_vEndCap = vertical;
    for (zo::vekit::UIImage* part : { m_normalImage, m_highlightImage, m_activeImage, m_activeHighlightImage }) {
        // Missing parts and plain images fail the cast and are skipped. The caps stored above
        // still reach them later, when replacePart puts a stretch image in their place.
        if (auto* stretch = dynamic_cast<zo::vekit::UIStretchImage*>(part)) {
            stretch->setEndCaps(horizontal, vertical);
        }
    }
}

void UIPrefsButton::replacePart(zo::vekit::UIImage*& part, const zo::vekit::String& name)
{
    if (part != nullptr) {
        removeChild(part);
    }
    auto* stretch = new zo::vekit::UIStretchImage();
    stretch->setTouchable(false);
    stretch->setImage(name, true);
    stretch->setEndCaps(m_hEndCap, m_vEndCap);
    addChild(stretch);
    // The part is a reference to the button's own member, so this assignment makes the later
    // setEndCaps and layout calls work on the new image.
    part = stretch;
    placeImage(part);
    // Markers and the title are drawn over the stretched image.
    if (m_marker != nullptr) {
        bringChildToFront(m_marker);
        bringChildToFront(m_activeMarker);
    }
    // Raised after the markers, so the title ends up in front of them too.
    if (m_label != nullptr) {
        bringChildToFront(m_label);
    }
    updateAppearance();
}

void UIPrefsButton::setImage(const zo::vekit::String& name)
{
    replacePart(m_normalImage, name);
}

void UIPrefsButton::setHighlightImage(const zo::vekit::String& name)
{
    replacePart(m_highlightImage, name);
}

void UIPrefsButton::setActiveImage(const zo::vekit::String& name)
{
    replacePart(m_activeImage, name);
}

void UIPrefsButton::setActiveHighlightImage(const zo::vekit::String& name)
{
    replacePart(m_activeHighlightImage, name);
}

void UIPrefsButton::layoutContents()
{
    UIButton::layoutContents();
    // Covers a call that arrives before the constructor has stored the markers.
    if (m_marker == nullptr) {
        return;
    }
    const zo::vekit::Size<float> area = m_imageFollowsSize ? getSize() : m_imageSize;
    const zo::vekit::UIPoint c = getCenter();
    // With centre (100, 50), an area of 80 by 30 and a marker 20 wide, the left origin is (60, 35)
    // and the right one is (100 + 40 - 20, 35) = (120, 35).
    switch (m_alignment) {
    case kAlignLeft:
        m_marker->setOriginAndSize(zo::vekit::UIPoint(c.x - area.width / 2, c.y - area.height / 2), m_markerSize);
        break;
    case kAlignRight:
        m_marker->setOriginAndSize(
            zo::vekit::UIPoint(c.x + area.width / 2 - m_markerSize.width, c.y - area.height / 2), m_markerSize);
        break;
    default:
        m_marker->setCenterAndSize(c, m_markerSize);
        break;
    }
    m_activeMarker->setCenterAndSize(m_marker->getCenter(), m_markerSize);
}

void UIPrefsButton::updateAppearance()
{
    UIButton::updateAppearance();
    if (m_marker == nullptr) {
        return;
    }
    // The two conditions exclude each other, so at most one marker shows, and neither does while
    // the button is hidden.
    m_marker->setHidden(isHidden() || isActive());
    m_activeMarker->setHidden(isHidden() || !isActive());
}

} // namespace zo::kesk
