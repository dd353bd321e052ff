/*
 * Keeps a row of cue pads and their delete marks in step with the cues, the edit mode and the
 * available width. Pads and marks are collected in child order and paired by index, while an
 * incoming cue finds its pad by tag. Edit mode changes and layout both end in
 * updateEditAppearance, which sets the marks and then passes the edit state to the pads.
 * layoutContents spreads the visible pads between the first pad's left edge and the trash button.
 */
#include "UIHotCueDrawer.h"

#include <algorithm>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "HotCueColors.h"
#include "UIHotCueButton.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIHotCueDrawerRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIHotCueDrawer> registrar("uihotcuedrawer");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "HotCueDrawer.xml";

LoadOnce<Resource>& drawerLayout()
{
    static LoadOnce<Resource> layout;
    return layout;
}

} // namespace

UIHotCueDrawer::UIHotCueDrawer()
{
    drawerLayout().get(kLayoutFile).instantiate(this);
    m_trash = findLayoutChild<zo::vekit::UIButton>(this, "trash", kLayoutFile, true);
    const bool pad = zo::vekit::Device::instance().isPad();
    for (zo::vekit::UIItem* child : getChildren()) {
        auto* button = dynamic_cast<UIHotCueButton*>(child);
        // Both name and id must match. The order of the children becomes the left-to-right order
        // of the pads.
        if (button != nullptr && child->getName() == "cuebutton" && child->getId() == kCueButtonId) {
            button->setFont("Helvetica-Bold", pad ? 26.0f : 15.0f);
            m_cueButtons.push_back(button);
        }
    }
    for (zo::vekit::UIItem* child : getChildren()) {
        auto* image = dynamic_cast<zo::vekit::UIImage*>(child);
        if (image != nullptr && child->getName() == "clear") {
            image->setAlpha(0.0f);
            m_clearImages.push_back(image);
        }
    }
    // A mismatch is only logged; code that pairs the lists checks the index against the mark
    // count.
    if (m_clearImages.size() != m_cueButtons.size()) {
        zo::logger::Logger::instance().logf("%s has %zu \"clear\" images for %zu cue buttons\n", kLayoutFile,
            m_clearImages.size(), m_cueButtons.size());
    }
    m_visibleCount = static_cast<int>(m_cueButtons.size());
    m_spacing = pad ? 8.0f : 6.0f;
}

void UIHotCueDrawer::setHotCue(int hotCueIndex, int cueType)
{
    // Does not stop at the first match, so several pads with the same tag are all updated; an
    // unknown index changes nothing.
    for (std::size_t i = 0; i < m_cueButtons.size(); ++i) {
        UIHotCueButton* button = m_cueButtons[i];
        if (button->getTag() != hotCueIndex) {
            continue;
        }
        // Image, type, active flag and colour are set before updateEditState at the end, which
        // reads the last three.
        button->selectStateImage(cueType);
        button->setCueType(cueType);
        button->setActive(true);
        // A locked grid cue cannot be deleted and so gets no delete mark.
        const bool lockedGrid = cueType == UIHotCueButton::kGridCueType && m_gridLocked;
        if (m_editMode && !lockedGrid && i < m_clearImages.size()) {
            m_clearImages[i]->setAlpha(1.0f);
        }
        const zo::vekit::UIColor colour = hotCueTypeColor(cueType);
        button->setCueColor(colour.red, colour.green, colour.blue, colour.alpha, 0.0f);
        button->updateEditState(m_editMode, m_gridLocked, true);
    }
}

void UIHotCueDrawer::clearHotCues()
{
    for (UIHotCueButton* button : m_cueButtons) {
        // The pad's setActive also hides its lock and resets its cue type.
        button->setActive(false);
    }
}

void UIHotCueDrawer::setEditMode(bool editMode)
{
    m_editMode = editMode;
    if (m_trash != nullptr) {
        m_trash->setActive(editMode);
    }
    updateEditAppearance(true);
}

bool UIHotCueDrawer::isAnyButtonPressed() const
{
    return std::any_of(
        m_cueButtons.begin(), m_cueButtons.end(), [](const UIHotCueButton* button) { return button->isPressed(); });
}

void UIHotCueDrawer::setVisibleCount(const int& count)
{
    // With eight pads, 10 becomes 8 and -1 becomes 0, which keeps the index loops in
    // layoutContents within the list.
    m_visibleCount = std::clamp(count, 0, static_cast<int>(m_cueButtons.size()));
    layoutContents();
}

void UIHotCueDrawer::updateEditAppearance(const bool& animate)
{
    // The shorter list sets the limit, so an unpaired pad or mark is not indexed here.
    const std::size_t marks = std::min(m_clearImages.size(), m_cueButtons.size());
    for (std::size_t i = 0; i < marks; ++i) {
        UIHotCueButton* button = m_cueButtons[i];
        const bool lockedGrid = button->cueType() == UIHotCueButton::kGridCueType && m_gridLocked;
        const bool shows = m_editMode && static_cast<int>(i) < m_visibleCount && button->isActive() && !lockedGrid;
        zo::vekit::UIImage* mark = m_clearImages[i];
        // Uses the drawer's own alpha, so a mark is no more opaque than the drawer it lies on.
        const float target = shows ? getAlpha() : 0.0f;
        if (animate) {
            mark->animateAlpha(target, 0.25f, 3, false, 0.0f);
        } else {
            mark->setAlpha(target);
        }
    }
    // Covers pads without a mark and hidden pads too, so their state is right when they are shown
    // again.
    for (UIHotCueButton* button : m_cueButtons) {
        button->updateEditState(m_editMode, m_gridLocked, animate);
    }
}

void UIHotCueDrawer::layoutContents()
{
    if (m_cueButtons.size() < 2) {
        return;
    }
    // Measures how much wider the first pad is than the second, once, as soon as the second has a
    // width. Measuring later could go wrong: with one visible pad only the first is resized.
    if (m_firstLayout && m_cueButtons[1]->getWidth() > 0) {
        m_surplus = m_cueButtons[0]->getWidth() - m_cueButtons[1]->getWidth();
        m_firstLayout = false;
    }
    const int count = m_visibleCount;
    // Also protects the division by count below.
    if (count < 1 || m_trash == nullptr) {
        return;
    }
    const float left = m_cueButtons[0]->getOrigin().x;
    // Each pad counts one gap, the last one lying before the trash button. With left 10, trash at
    // 440, surplus 6, spacing 6 and four pads, w is (440 - 10 - 6 - 24) / 4 = 100; the first pad
    // is 106 wide and the last ends at 434.
    const float w = (m_trash->getOrigin().x - left - m_surplus - count * m_spacing) / count;
    auto placeMark = [this](std::size_t i) {
        if (i < m_clearImages.size()) {
            m_clearImages[i]->setCenterAndSize(m_cueButtons[i]->getCenter(), m_cueButtons[i]->getSize());
        }
    };
    UIHotCueButton* first = m_cueButtons[0];
    first->setOriginAndSize(first->getOrigin(), zo::vekit::Size<float>(w + m_surplus, first->getHeight()));
    placeMark(0);
    for (int j = 1; j < count; ++j) {
        UIHotCueButton* button = m_cueButtons[j];
        UIHotCueButton* previous = m_cueButtons[j - 1];
        button->setHidden(false);
        // Builds on the previous pad's new frame, so the pads must be placed from left to right.
        const float x = previous->getOrigin().x + previous->getWidth() + m_spacing;
        button->setOriginAndSize(
            zo::vekit::UIPoint(x, button->getOrigin().y), zo::vekit::Size<float>(w, button->getHeight()));
        placeMark(j);
    }
    for (std::size_t j = count; j < m_cueButtons.size(); ++j) {
        m_cueButtons[j]->setHidden(true);
    }
    // Fades out the marks of pads that are now beyond the visible count.
    updateEditAppearance(true);
}

} // namespace zo::kesk
