/*
 * Builds a pad from a shared layout and switches its images, label and touch handling with its
 * state. The constructor sorts the layout's images by name: "off" becomes the normal image, and
 * those without a special role become state images, one of which serves as the active image. Cue
 * type, active flag and cue colour are stored by separate setters, and updateEditState combines
 * them with the edit mode, so it has to be called after they change.
 */
#include "UIHotCueButton.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "HotCueColors.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIHotCueButtonRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIHotCueButton> registrar("uihotcuebutton");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "HotCueButton.xml";
constexpr int kEaseInOut = 3;
constexpr float kFade = 0.25f; // seconds
constexpr float kDimmedAddAlpha = 0.16f;

// One holder shared by all pads and constructed on first use.
LoadOnce<Resource>& padLayout()
{
    static LoadOnce<Resource> layout;
    return layout;
}

} // namespace

UIHotCueButton::UIHotCueButton()
{
    Resource& layout = padLayout().get(kLayoutFile);
    // Marks where the layout's children begin, so the scan below skips those the base button
    // already had.
    const std::size_t before = childCount();
    layout.instantiate(this);
    m_lock = findLayoutChild<zo::vekit::UIImage>(this, "lock", kLayoutFile, true);
    m_add = findLayoutChild<zo::vekit::UIImage>(this, "add", kLayoutFile, true);
    m_glow = findLayoutChild<zo::vekit::UIImage>(this, "glow", kLayoutFile, true);
    if (m_add != nullptr) {
        // Remembers the layout's own alpha, to which the plus sign returns when edit mode ends.
        m_addAlpha = m_add->getAlpha();
    }
    // The layout's images, in document order, after the button's own parts.
    std::vector<zo::vekit::UIImage*> images;
    for (std::size_t i = before; i < childCount(); ++i) {
        if (auto* image = dynamic_cast<zo::vekit::UIImage*>(childAt(i))) {
            images.push_back(image);
        }
    }
    // Walks the collected list because removeChild changes the child indexes used by the loop
    // above.
    for (zo::vekit::UIImage* image : images) {
        const zo::vekit::String name = image->getName();
        if (name == "add" || name == "glow" || name == "lock") {
            continue;
        }
        if (name == "off") {
            removeChild(m_normalImage);
            m_normalImage = image;
            continue;
        }
        // The first state image replaces the base button's active image; later ones only join the
        // list.
        if (m_stateImages.empty()) {
            removeChild(m_activeImage);
            m_activeImage = image;
        }
        image->setHidden(true);
        m_stateImages.push_back(image);
    }
    if (m_lock != nullptr) {
        m_lock->setHidden(true);
    }
    updateAppearance();
}

void UIHotCueButton::configure(const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap>)
{
    // Creates the label before the font, text and colour calls that style it.
    ensureLabel();
    setFont(
        item.font.isEmpty() ? zo::vekit::String("Helvetica") : item.font, item.fontSize > 0 ? item.fontSize : 17.0f);
    setText(item.text);
    setTextColor(item.textColor);
    const zo::vekit::UIColor& cue = item.activeTextColor;
    setCueColor(cue.red, cue.green, cue.blue, cue.alpha, item.glow);
    setActive(item.active);
}

void UIHotCueButton::layoutContents()
{
    // The base layout comes first, as the active image's frame is then copied to the other state
    // images. The loop body runs only if state images exist, and then m_activeImage is one of
    // them.
    UIButton::layoutContents();
    for (zo::vekit::UIImage* image : m_stateImages) {
        image->setCenterAndSize(m_activeImage->getCenter(), m_activeImage->getSize());
    }
}

void UIHotCueButton::setText(const zo::vekit::String& text)
{
    UIButton::setText(text);
    // Applies the label's visibility again after the base call, so a number set on an empty pad
    // stays hidden.
    if (m_label != nullptr) {
        m_label->setHidden(!isActive());
    }
}

void UIHotCueButton::setActive(bool active)
{
    if (m_add != nullptr) {
        m_add->setHidden(active);
    }
    if (m_label != nullptr) {
        m_label->setHidden(!active);
    }
    UIButton::setActive(active);
    if (!active) {
        if (m_lock != nullptr) {
            m_lock->setHidden(true);
        }
        // Forgets the type, so an emptied pad is no longer treated as a grid cue by
        // updateEditState.
        m_cueType = 0;
    }
}

void UIHotCueButton::setCueColor(float r, float g, float b, float a, float glow)
{
    // Kept separately because edit mode overrides the active text colour and needs this value to
    // restore it.
    m_cueColor = zo::vekit::UIColor(r, g, b, a);
    setActiveTextColor(r, g, b, a, glow);
}

void UIHotCueButton::selectStateImage(const int& cueType)
{
    for (zo::vekit::UIImage* image : m_stateImages) {
        if (image->getId() == cueType) {
            // Hides all of them first, so the previously active image does not stay visible beside
            // the new one.
            for (zo::vekit::UIImage* other : m_stateImages) {
                other->setHidden(true);
            }
            m_activeImage = image;
            placeImage(m_activeImage);
            break;
        }
    }
    updateAppearance();
}

void UIHotCueButton::moveAlpha(zo::vekit::UIItem* item, float target, bool animate)
{
    if (item == nullptr || item->getAlpha() == target) {
        return;
    }
    // Redirects a running fade instead of starting a second one, even when animate is false.
    if (item->isAlphaAnimating()) {
        item->setAlphaAnimationTarget(target);
    } else if (animate) {
        item->animateAlpha(target, kFade, kEaseInOut, false, 0.0f);
    } else {
        item->setAlpha(target);
    }
}

void UIHotCueButton::updateEditState(const bool& editMode, const bool& gridLocked, const bool& animate)
{
    const zo::vekit::UIColor label = editMode ? hotCueDeleteColor() : m_cueColor;
    setActiveTextColor(label.red, label.green, label.blue, label.alpha, 0.0f);
    // A grid cue under a locked grid cannot be deleted, so in edit mode it takes no touches and
    // fades in its lock.
    if (m_cueType == kGridCueType && gridLocked) {
        setTouchable(!editMode);
        if (m_lock != nullptr) {
            m_lock->setHidden(!editMode);
        }
        if (m_label != nullptr && editMode) {
            m_label->setHidden(true);
        }
        moveAlpha(m_lock, editMode ? 1.0f : 0.0f, animate);
    } else {
        moveAlpha(m_add, editMode ? kDimmedAddAlpha : m_addAlpha, animate);
        // In edit mode an empty pad has nothing to delete; outside it, empty pads accept touches
        // too.
        setTouchable(editMode ? isActive() : true);
    }
}

} // namespace zo::kesk
