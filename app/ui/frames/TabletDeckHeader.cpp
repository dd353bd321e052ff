/*
 * Turns UI messages about tempo, clock and battery into label texts and images, and derives the
 * notification badge from a stored count and a stored on/off setting. Item pointers may be null,
 * which the small setters at the top absorb. m_batteryLevel remembers the level of the last charge
 * reading, both to skip setting the same image again and to restore it after charging.
 */
#include "app/ui/frames/TabletDeckHeader.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UITriStateButton.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

constexpr float kDefaultTempo = 120.0f; // BPM
// Counts above this take the wider badge.
constexpr int kOneDigitBadgeMax = 9;

void setText(zo::vekit::UITextLabel* label, const String& text)
{
    if (label != nullptr) {
        label->setText(text);
    }
}

void setShown(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

void setImage(zo::vekit::UIImage* image, const String& name)
{
    if (image != nullptr) {
        image->setImage(name, false);
    }
}

int clampLevel(int index)
{
    if (index < TabletDeckHeader::kFullBattery) {
        return TabletDeckHeader::kFullBattery;
    }
    return index > TabletDeckHeader::kLowBattery ? TabletDeckHeader::kLowBattery : index;
}

} // namespace

String TabletDeckHeader::batteryPercentText(float charge)
{
    // Written as a negation so that NaN, too, gives an empty text.
    if (!(charge >= 0.0f)) {
        return String();
    }
    // In float, as the meter always did: 0.9 shows 90, not 89.
    const float percent = charge * 100.0f;
    // Capped before the cast, as converting a float beyond the int range is undefined.
    const int whole = percent >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(percent);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", whole);
    return String(text);
}

int TabletDeckHeader::batteryLevelIndex(float charge)
{
    // Runs from 1 at full charge to 5 at empty; within the bounds the cast truncates, so a charge
    // of 0.6 gives 2.6 and then 2.
    const float raw = 5.0f - 4.0f * charge;
    // NaN fails the comparison as well and takes the full index, so it never reaches the cast.
    if (!(raw >= static_cast<float>(kFullBattery))) {
        return kFullBattery;
    }
    return raw >= static_cast<float>(kLowBattery) ? kLowBattery : static_cast<int>(raw);
}

String TabletDeckHeader::batteryImageName(int index)
{
    char name[48];
    std::snprintf(name, sizeof name, "frame/batterymeter_%d_.png", index);
    return String(name);
}

void TabletDeckHeader::showTempo(const UIMessage& message)
{
    float tempo = kDefaultTempo;
    readParam(message, UIKey::kFloatValue, tempo);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(tempo));
    setText(m_items.tempoText, String(text));
    setText(m_items.tempoGlowText, String(text));
}

void TabletDeckHeader::showClock(const UIMessage& message)
{
    String text;
    readParam(message, UIKey::kText, text);
    setText(m_items.clockText, text);
}

void TabletDeckHeader::showBattery(const UIMessage& message, bool& pluggedIn)
{
    float charge = 0.0f;
    // NaN is no reading at all; a negative charge is an unknown one, shown
    // without a number while the meter keeps its last image.
    if (readParam(message, UIKey::kFloatValue, charge) && !std::isnan(charge)) {
        setText(m_items.batteryText, batteryPercentText(charge));
        if (charge >= 0.0f) {
            const int index = batteryLevelIndex(charge);
            if (index != m_batteryLevel) {
                setImage(m_items.batteryImage, batteryImageName(index));
                m_batteryLevel = index;
            }
        }
    }
    bool plugged = false;
    if (readParam(message, UIKey::kEnable, plugged)) {
        // The caller's flag keeps its value when the message has no such parameter.
        pluggedIn = plugged;
        // Comes after the charge, so the plugged image wins when one message carries both.
        // m_batteryLevel is left alone, so unplugging brings back the image of the last level.
        setImage(m_items.batteryImage, plugged ? String(kPluggedImage) : batteryImageName(clampLevel(m_batteryLevel)));
    }
}

void TabletDeckHeader::setBadgeCount(int count)
{
    // Stored even while notifications are switched off, so switching them on shows the current
    // count.
    m_badgeCount = count;
    updateBadge();
}

void TabletDeckHeader::setShowNotifications(bool show)
{
    m_showNotifications = show;
    updateBadge();
}

void TabletDeckHeader::updateBadge()
{
    const bool shown = m_badgeCount >= 1 && m_showNotifications;
    if (shown) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_badgeCount);
        setText(m_items.notifyText, String(text));
    }
    setShown(m_items.notifyText, shown);
    // At most one badge shows: a count of 9 takes the narrow one, 10 the wider one.
    setShown(m_items.notifyBadge2, shown && m_badgeCount > kOneDigitBadgeMax);
    setShown(m_items.notifyBadge, shown && m_badgeCount <= kOneDigitBadgeMax);
}

void TabletDeckHeader::showNotificationBlock(bool shown)
{
    setShown(m_items.notifyBlock, shown);
}

void TabletDeckHeader::showWarnings(bool active)
{
    if (m_items.notifyButton != nullptr) {
        m_items.notifyButton->setThirdState(active);
    }
}

} // namespace zo::kesk
