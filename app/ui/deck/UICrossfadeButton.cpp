/*
 * Pairs each of the button's own five images with an alternate child image and blends the pair
 * through complementary alphas. The base class decides which own image is visible and where;
 * updateAppearance and layoutContents copy that to the alternates. setAlpha and setCrossfade each
 * store one factor and recompute all alphas in applyCrossfade.
 */
#include "UICrossfadeButton.h"

#include <cmath>

#include "DeckViewTypes.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::kesk {

const bool kUICrossfadeButtonRegistered = [] {
    static zo::vekit::UIItemRegistrar<UICrossfadeButton> registrar("uicrossfadebutton");
    return true;
}();

namespace {

// The layout's image slots of the alternate set, in the order normal,
// highlight, active, active-highlight, disabled; slot 8 is the button's own
// disabled image.
constexpr int kAlternateSlots[5] = { 4, 5, 6, 7, 9 };
constexpr int kOwnDisabledSlot = 8;

// Holds a value to 0..1. NaN and both infinities give 0, so positive infinity does not become 1.
float unit(float value)
{
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

} // namespace

UICrossfadeButton::UICrossfadeButton()
{
    for (zo::vekit::UIImage*& image : m_alternates) {
        image = new zo::vekit::UIImage();
        image->setHidden(true);
        addChild(image);
    }
}

// The order must match m_alternates and kAlternateSlots, since the loops pair images by index.
std::array<zo::vekit::UIImage*, 5> UICrossfadeButton::ownImages() const
{
    return { m_normalImage, m_highlightImage, m_activeImage, m_activeHighlightImage, m_disabledImage };
}

void UICrossfadeButton::configure(
    const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIButton::configure(item, folders);
    for (int i = 0; i < 5; ++i) {
        nameImage(m_alternates[i], item.images[kAlternateSlots[i]]);
        m_present[i] = true;
    }
    // The own disabled image sits at slot 8, between the alternate slots 7 and 9.
    setDisabledImage(item.images[kOwnDisabledSlot]);
    updateAppearance();
    layoutContents();
}

void UICrossfadeButton::setAlpha(const float& alpha)
{
    m_buttonAlpha = unit(alpha);
    applyCrossfade();
}

void UICrossfadeButton::setCrossfade(const float& x)
{
    m_crossfade = unit(x);
    applyCrossfade();
}

void UICrossfadeButton::applyCrossfade()
{
    const std::array<zo::vekit::UIImage*, 5> own = ownImages();
    for (int i = 0; i < 5; ++i) {
        if (m_present[i]) {
            // With a crossfade of 0.25 and a button alpha of 0.8 the alternate gets 0.2 and the
            // own image 0.6. Before configure marks a slot present, its own image takes the full
            // button alpha.
            m_alternates[i]->setAlpha(m_crossfade * m_buttonAlpha);
            own[i]->setAlpha((1.0f - m_crossfade) * m_buttonAlpha);
        } else {
            own[i]->setAlpha(m_buttonAlpha);
        }
    }
}

void UICrossfadeButton::updateAppearance()
{
    // The base call must come first, because the loop copies the hidden flags it sets.
    UIButton::updateAppearance();
    const std::array<zo::vekit::UIImage*, 5> own = ownImages();
    for (int i = 0; i < 5; ++i) {
        if (m_alternates[i] != nullptr) {
            m_alternates[i]->setHidden(own[i]->isHidden());
        }
    }
}

void UICrossfadeButton::layoutContents()
{
    UIButton::layoutContents();
    for (zo::vekit::UIImage* image : m_alternates) {
        if (image != nullptr) {
            placeImage(image);
        }
    }
}

} // namespace zo::kesk
