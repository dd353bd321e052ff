/*
 * Builds the pad from its layout file, then finds the controls by name and gives three of the
 * switches the ids by which their messages are told apart. The quantise rows are gathered into
 * vectors, whose buttons are later matched by tag. Lookups have to follow the instantiation, as
 * the children do not exist before it.
 */
#include "UIOptionsPad.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIOptionsPadRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIOptionsPad> registrar("uioptionspad");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "OptionsPad.xml";
constexpr int kQuantizeButtons = 4;

// Tries the numbers 0 to 3 in the name. A missing button leaves no gap: without number 1 the
// vector holds 0, 2 and 3, so a place in the vector need not match the number in the name.
void collectRow(zo::vekit::UIItem* pad, const char* format, std::vector<zo::vekit::UIButton*>& out)
{
    for (int i = 0; i < kQuantizeButtons; ++i) {
        const zo::vekit::String name = zo::vekit::String::format(format, i);
        if (auto* button = findLayoutChild<zo::vekit::UIButton>(pad, name.c_str(), kLayoutFile, false)) {
            out.push_back(button);
        }
    }
}

void giveId(zo::vekit::UIButton* button, int id)
{
    if (button != nullptr) {
        button->setId(id);
    }
}

} // namespace

UIOptionsPad::UIOptionsPad()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    // The layout may leave any of these out; the pad then works without it.
    m_jumpBack = findLayoutChild<zo::vekit::UIButton>(this, "jumpback", kLayoutFile, false);
    m_debugTouch = findLayoutChild<zo::vekit::UIButton>(this, "debugtouch", kLayoutFile, false);
    m_slicer = findLayoutChild<zo::vekit::UIButton>(this, "slicer", kLayoutFile, false);
    m_twoFinger = findLayoutChild<zo::vekit::UIButton>(this, "twofinger", kLayoutFile, false);
    m_zoom = findLayoutChild<zo::vekit::UITextLabel>(this, "zoomstring", kLayoutFile, false);
    collectRow(this, "posquant%d", m_positionQuantize);
    collectRow(this, "playquant%d", m_playQuantize);
    giveId(m_debugTouch, kDebugTouchId);
    giveId(m_slicer, kSlicerId);
    giveId(m_twoFinger, kTwoFingerId);
}

void UIOptionsPad::setPositionQuantize(int tag)
{
    for (zo::vekit::UIButton* button : m_positionQuantize) {
        // Compared by tag, so a value that no button carries switches the whole row off.
        button->setActive(button->getTag() == tag);
    }
}

void UIOptionsPad::setZoomText(float zoom)
{
    if (m_zoom != nullptr) {
        m_zoom->setText(zo::vekit::String::format("Zoom %.3f", static_cast<double>(zoom)));
    }
}

} // namespace zo::kesk
