/*
 * Keeps the slicer overlay's buttons, highlight, dimming blocks and labels in step with the chosen
 * mode and the region's edges. The constructor sorts the layout's children into buttons and two
 * sets of labels; selectMode then marks a button, moves the highlight to its row and flashes the
 * matching label. setRegionEdges stores the edges and placeAtRegion applies them, as
 * layoutContents does again after a layout pass. The mixed view hides the button column and takes
 * its labels from the second set.
 */
#include "UIChopGridSelector2.h"

#include <algorithm>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIChopGridSelector2Registered = [] {
    static zo::vekit::UIItemRegistrar<UIChopGridSelector2> registrar("uichopgridselector2");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "ChopGridSelector2.xml";
constexpr int kEaseInOut = 3;

// Moves the item so its right edge lies at x, keeping its height.
void putRightEdgeAt(zo::vekit::UIItem* item, float x)
{
    item->setOrigin(zo::vekit::UIPoint(x - item->getWidth(), item->getOrigin().y));
}

} // namespace

UIChopGridSelector2::UIChopGridSelector2()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_rowHighlight = findLayoutChild<zo::vekit::UIImage>(this, "rowselect", kLayoutFile, true);
    m_leftBlock = findLayoutChild<zo::vekit::UIImage>(this, "waveblock", kLayoutFile, true);
    m_rightBlock = findLayoutChild<zo::vekit::UIImage>(this, "waveblockright", kLayoutFile, true);
    // Buttons are collected whatever their name, but images only by the two label names, so the
    // highlight and the blocks stay out of both label lists.
    for (zo::vekit::UIItem* child : getChildren()) {
        if (auto* button = dynamic_cast<zo::vekit::UIButton*>(child)) {
            m_modeButtons.push_back(button);
        } else if (auto* image = dynamic_cast<zo::vekit::UIImage*>(child)) {
            if (image->name() == zo::vekit::String("modeLabel")) {
                m_modeLabels.push_back(image);
            } else if (image->name() == zo::vekit::String("modeLabelMixedView")) {
                m_mixedViewLabels.push_back(image);
            }
        }
    }
    forEachLabel([](zo::vekit::UIImage* label) { label->setHidden(true); });
}

template <typename F> void UIChopGridSelector2::forEachLabel(F&& f)
{
    for (zo::vekit::UIImage* label : m_modeLabels) {
        f(label);
    }
    for (zo::vekit::UIImage* label : m_mixedViewLabels) {
        f(label);
    }
}

// An id that no button carries leaves all buttons inactive and the highlight on its old row, yet
// it is still remembered as the selection.
void UIChopGridSelector2::selectMode(int id)
{
    m_selectedId = id;
    for (zo::vekit::UIButton* button : m_modeButtons) {
        button->setActive(button->getId() == id);
    }
    moveHighlightToActiveButton();
    showModeLabel(id);
}

void UIChopGridSelector2::moveHighlightToActiveButton()
{
    if (m_rowHighlight == nullptr) {
        return;
    }
    for (zo::vekit::UIButton* button : m_modeButtons) {
        if (button->isActive()) {
            // Only the row changes here; the horizontal place belongs to placeAtRegion.
            m_rowHighlight->setCenter(zo::vekit::UIPoint(m_rowHighlight->getCenter().x, button->getCenter().y));
            return;
        }
    }
}

void UIChopGridSelector2::showModeLabel(int id)
{
    // Hiding both sets first removes the label of the previous mode, or of the other view, before
    // the new one flashes.
    forEachLabel([](zo::vekit::UIImage* label) { label->setHidden(true); });
    flashModeLabel(id);
}

void UIChopGridSelector2::reflashModeLabel()
{
    showModeLabel(m_selectedId);
}

void UIChopGridSelector2::flashModeLabel(int id)
{
    // An earlier flash leaves its label at alpha 0, so the alpha has to go back to 1 before a
    // label can be seen again.
    forEachLabel([](zo::vekit::UIImage* label) { label->setAlpha(1.0f); });
    m_selectedId = id;
    // A negative id is stored but names no label, so nothing flashes.
    if (id < 0) {
        return;
    }
    for (zo::vekit::UIImage* label : m_mixedView ? m_mixedViewLabels : m_modeLabels) {
        if (label->getId() == id) {
            label->setHidden(false);
            // The label stays full for 0.9 seconds and then fades over 0.65, about 1.55 seconds in
            // all.
            label->animateAlpha(0.0f, kLabelFade, kEaseInOut, false, kLabelHold);
            return;
        }
    }
}

void UIChopGridSelector2::fadeModeLabels()
{
    forEachLabel([](zo::vekit::UIImage* label) {
        // An alpha above 0.99 means the label is still in its hold; the fade then starts at once,
        // without the delay.
        if (!label->isHidden() && label->getAlpha() > 0.99f) {
            label->animateAlpha(0.0f, kLabelFade, kEaseInOut, false, 0.0f);
        }
    });
}

void UIChopGridSelector2::setLabelAlpha(int alpha)
{
    forEachLabel([alpha](zo::vekit::UIImage* label) { label->setAlpha(static_cast<float>(alpha)); });
}

void UIChopGridSelector2::setRegionEdges(float left, float right)
{
    m_regionLeft = left;
    m_regionRight = right;
    placeAtRegion();
}

void UIChopGridSelector2::setMixedView(bool on)
{
    // This picks the label set for the next flash; a label already on screen is not swapped until
    // showModeLabel or reflashModeLabel runs.
    m_mixedView = on;
    for (zo::vekit::UIButton* button : m_modeButtons) {
        button->setHidden(on);
    }
    if (m_rowHighlight != nullptr) {
        m_rowHighlight->setHidden(on);
    }
}

void UIChopGridSelector2::setShown(bool on)
{
    m_shown = on;
}

void UIChopGridSelector2::placeAtRegion()
{
    if (m_leftBlock != nullptr) {
        putRightEdgeAt(m_leftBlock, m_regionLeft);
    }
    if (m_rightBlock != nullptr) {
        m_rightBlock->setOrigin(zo::vekit::UIPoint(m_regionRight, m_rightBlock->getOrigin().y));
    }
    if (m_rowHighlight != nullptr) {
        putRightEdgeAt(m_rowHighlight, m_regionLeft);
    }
    // The first button stands for the whole column. With its centre 10 points right of the
    // selector's left edge the fade is 10 / 20 = 0.5; from 20 points on it is the selector's own
    // alpha, and left of the edge it is 0.
    if (m_modeButtons.empty()) {
        return;
    }
    // Measured before the buttons move, so the column fades as it runs off
    // the left edge.
    const float fade
        = std::max(0.0f, std::min((m_modeButtons.front()->getCenter().x - getOrigin().x) / kFadeWidth, getAlpha()));
    for (zo::vekit::UIButton* button : m_modeButtons) {
        putRightEdgeAt(button, m_regionLeft);
        button->setAlpha(fade);
    }
    if (m_rowHighlight != nullptr) {
        m_rowHighlight->setAlpha(fade);
    }
}

void UIChopGridSelector2::layoutContents()
{
    moveHighlightToActiveButton();
    placeAtRegion();
}

bool UIChopGridSelector2::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    // The selector's own bounds come first, so the part of a button that has run off the selector
    // takes no touch. In the mixed view the buttons are hidden and nothing is hit.
    if (!containsPoint(p)) {
        return false;
    }
    for (zo::vekit::UIButton* button : m_modeButtons) {
        if (!button->isHidden() && button->containsPoint(p)) {
            return UIItem::hitTest(p, hit);
        }
    }
    return false;
}

void UIChopGridSelector2::setHidden(bool hidden)
{
    if (hidden) {
        // Zeroing the labels keeps a half-finished flash from showing when the overlay comes back;
        // flashModeLabel restores their alpha.
        forEachLabel([](zo::vekit::UIImage* label) { label->setAlpha(0.0f); });
    }
    UIItem::setHidden(hidden);
}

void UIChopGridSelector2::applyAlpha(const float& alpha)
{
    // While the overlay is switched off, any alpha asked for becomes 0, so a parent's fade-in
    // cannot bring it back.
    UIItem::applyAlpha(m_shown ? alpha : 0.0f);
    for (zo::vekit::UIImage* label : m_modeLabels) {
        label->setAlpha(0.0f);
    }
}

} // namespace zo::kesk
