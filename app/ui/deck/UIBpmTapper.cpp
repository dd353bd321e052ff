/*
 * Builds the tap pad from its layout and turns tap counts into lamp colours and flashes. The
 * constructor creates the children, configure supplies the two lamp colours, and showTap then
 * lights one lamp per message. A lit lamp stays lit until resetLamps, so the owner has to call
 * that to start a fresh round.
 */
#include "UIBpmTapper.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIBpmTapperRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIBpmTapper> registrar("uibpmtapper");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "BpmTapper.xml";
constexpr const char* kLampNames[4] = { "one", "two", "three", "four" };
constexpr int kEaseInOut = 3;
constexpr float kFlashFade = 0.05f; // seconds
constexpr float kActiveFade = 0.15f;

void setLampColour(zo::vekit::UITextLabel* lamp, const zo::vekit::UIColor& colour)
{
    if (lamp != nullptr) {
        lamp->setColorFloats(colour.red, colour.green, colour.blue, colour.alpha);
    }
}

void flash(zo::vekit::UIImage* image, float fade)
{
    if (image != nullptr) {
        // Jumping back to full alpha first gives a tap that lands during the previous fade its
        // full flash.
        image->setAlpha(1.0f);
        image->animateAlpha(0.0f, fade, kEaseInOut, false, 0.0f);
    }
}

} // namespace

UIBpmTapper::UIBpmTapper()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_background = findLayoutChild<zo::vekit::UIStretchImage>(this, "background", kLayoutFile, true);
    m_tapActive = findLayoutChild<zo::vekit::UIImage>(this, "tapactive", kLayoutFile, true);
    m_tapFlash = findLayoutChild<zo::vekit::UIImage>(this, "tapflash", kLayoutFile, true);
    for (int i = 0; i < 4; ++i) {
        m_lamps[i] = findLayoutChild<zo::vekit::UITextLabel>(this, kLampNames[i], kLayoutFile, true);
    }
    if (m_background != nullptr) {
        m_background->setTouchable(true);
    }
}

void UIBpmTapper::configure(const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIItem::configure(item, folders);
    // The colours are only stored here; lamps take them at the next resetLamps or showTap.
    m_offColour = item.textColor;
    m_onColour = item.activeTextColor;
}

void UIBpmTapper::resetLamps()
{
    for (zo::vekit::UITextLabel* lamp : m_lamps) {
        setLampColour(lamp, m_offColour);
    }
}

void UIBpmTapper::showTap(const zo::vekit::UIMessage& message)
{
    int count = 0;
    readParam(message, UIKey::kIntValue, count);
    // Count 5 gives (5 + 3) % 4 = 0, so the round starts again at "one", while 0 lands on index 3.
    // A negative count could index before the array, as (-4 + 3) % 4 is -1, so it lights no lamp
    // but still flashes.
    if (count >= 0) {
        // Counts 1, 2, 3 light "one" to "three"; every fourth lights "four".
        setLampColour(m_lamps[(count + 3) % 4], m_onColour);
    }
    flash(m_tapFlash, kFlashFade);
    flash(m_tapActive, kActiveFade);
}

} // namespace zo::kesk
