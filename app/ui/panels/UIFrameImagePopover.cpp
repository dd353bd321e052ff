#include "UIFrameImagePopover.h"

#include "FindLayoutChild.h"
#include "PanelViewTypes.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIFrameImagePopoverRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIFrameImagePopover> registrar("uiframeimgpopover");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "FrameImagePopover.xml";

} // namespace

UIFrameImagePopover::UIFrameImagePopover()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_image = findLayoutChild<zo::vekit::UIImage>(this, "image", kLayoutFile);
    m_okButton = findLayoutChild<zo::vekit::UIButton>(this, "okbtn", kLayoutFile);
    if (m_image != nullptr) {
        m_image->setTouchable(true); // touches on the picture go no further
    }
}

void UIFrameImagePopover::setImage(const zo::vekit::String& imageFile, float scale)
{
    if (m_image == nullptr) {
        return;
    }
    m_image->setImage(imageFile, false);
    const zo::vekit::Size<float> natural = m_image->getImageSize();
    m_image->setCenterAndSize(getCenter(), zo::vekit::Size<float>(natural.width * scale, natural.height * scale));
    if (m_okButton != nullptr) {
        // The layout's distance above the popover's bottom edge, taken once:
        // measured again after a first picture it would add up on every call.
        if (!m_okDistanceKnown) {
            m_okAboveBottom = m_okButton->getCenter().y - getOrigin().y;
            m_okDistanceKnown = true;
        }
        m_okButton->setCenter(zo::vekit::UIPoint(getCenter().x, m_image->getOrigin().y + m_okAboveBottom));
    }
}

} // namespace zo::kesk
