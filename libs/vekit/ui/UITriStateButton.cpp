/*
 * Adds a second set of four images to a button and shows one image at a time from whichever set
 * m_thirdState selects. The constructor creates the extra images, configure names them, and
 * layoutContents places them like the base ones. configure and setThirdState end in
 * updateAppearance, which hides everything and then reveals the single image that fits the pressed
 * and active flags.
 */
#include "vekit/ui/UITriStateButton.h"

#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemParts.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {

extern const bool kUITriStateButtonRegistered = true;

namespace {

UIItemRegistrar<UITriStateButton> s_registrar("uitristatebutton");

} // namespace

UITriStateButton::UITriStateButton()
{
    m_altNormalImage = addPart<UIImage>(this);
    m_altHighlightImage = addPart<UIImage>(this);
    m_altActiveImage = addPart<UIImage>(this);
    m_altActiveHighlightImage = addPart<UIImage>(this);
    updateAppearance();
}

void UITriStateButton::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders)
{
    UIButton::configure(item, folders);
    nameImage(m_altNormalImage, item.images[6]);
    nameImage(m_altHighlightImage, item.images[7]);
    nameImage(m_altActiveImage, item.images[8]);
    nameImage(m_altActiveHighlightImage, item.images[9]);
    updateAppearance();
}

void UITriStateButton::setThirdState(const bool& on)
{
    m_thirdState = on;
    updateAppearance();
}

void UITriStateButton::layoutContents()
{
    UIButton::layoutContents();
    for (UIImage* image : { m_altNormalImage, m_altHighlightImage, m_altActiveImage, m_altActiveHighlightImage }) {
        if (image) {
            placeImage(image);
        }
    }
}

void UITriStateButton::updateAppearance()
{
    // The base constructor calls this before the alternative images exist.
    if (!m_altNormalImage) {
        UIButton::updateAppearance();
        return;
    }
    for (UIImage* image : { m_normalImage, m_highlightImage, m_activeImage, m_activeHighlightImage, m_disabledImage,
             m_altNormalImage, m_altHighlightImage, m_altActiveImage, m_altActiveHighlightImage }) {
        // The disabled image is hidden here too and is not among the four candidates below, so it
        // stays hidden in every state.
        image->setHidden(true);
    }
    UIImage* normal = m_thirdState ? m_altNormalImage : m_normalImage;
    UIImage* highlight = m_thirdState ? m_altHighlightImage : m_highlightImage;
    UIImage* active = m_thirdState ? m_altActiveImage : m_activeImage;
    UIImage* activeHighlight = m_thirdState ? m_altActiveHighlightImage : m_activeHighlightImage;
    chooseImage(m_pressed, m_active, normal, highlight, active, activeHighlight)->setHidden(false);
    // While the button is up, its own alpha is copied to both resting images of the current set.
    // During a press the image alphas are left as they were.
    if (!m_pressed) {
        active->setAlpha(getAlpha());
        normal->setAlpha(getAlpha());
    }
}

} // namespace zo::vekit
