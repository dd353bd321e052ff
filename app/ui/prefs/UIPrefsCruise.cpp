/*
 * Builds the automatic-mode page and keeps its slider, length label and switches in step with the
 * user and the engine. A slider message updates the label at once and is passed on as a setting
 * only when it is marked final; engine state messages overwrite the same controls with the values
 * in force. No setting is stored here, so the controls themselves hold what is shown.
 */
#include "UIPrefsCruise.h"

#include <cmath>

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UISlider.h"

namespace zo::kesk {

const bool kUIPrefsCruiseRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsCruise> registrar("uiprefscruise");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "PrefsCruise.xml";
constexpr int kSliderId = 561;

// Seconds truncated towards zero; a value outside int's range (or not a
// number) keeps to the slider's range instead of overflowing.
int wholeSeconds(float value)
{
    // Tested before the cast because converting a float that does not fit an int is undefined in
    // C++. The limit of 1e9 is below int's maximum of about 2.147e9. Not-a-number and infinity
    // give 90, while 125.9 passes and is cut to 125.
    if (!std::isfinite(value) || std::fabs(value) > 1e9f) {
        return static_cast<int>(UIPrefsCruise::kMinSeconds);
    }
    return static_cast<int>(value);
}

} // namespace

UIPrefsCruise::UIPrefsCruise()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_cruiseSwitch = findPrefsChild<zo::vekit::UISwitch>(this, "cruiseswitch", kLayoutFile, true);
    m_cruiseSlider = findPrefsChild<zo::vekit::UISlider>(this, "cruiseslider", kLayoutFile, true);
    m_cruiseDelay = findPrefsChild<zo::vekit::UITextLabel>(this, "cruisedelay", kLayoutFile, true);
    m_touchSwitch = findPrefsChild<zo::vekit::UISwitch>(this, "touchswitch", kLayoutFile, true);
    m_memoryLeft = findPrefsChild<zo::vekit::UITextLabel>(this, "memoryleft", kLayoutFile, true);
    m_emptyQueueHint = findPrefsChild<zo::vekit::UITextLabel>(this, "cruisehint", kLayoutFile, true);
    if (m_emptyQueueHint != nullptr) {
        m_emptyQueueHint->setTextAreaSize(512, 20); // one line
        m_emptyQueueHint->setHidden(true); // until the mode is on with nothing queued
    }
    if (m_cruiseSlider != nullptr) {
        // Done here so that the range is in place before the first engine state sets a value.
        m_cruiseSlider->setRange(kMinSeconds, kMaxSeconds);
    }
}

bool UIPrefsCruise::handleMessage(const zo::vekit::UIMessage& message)
{
    // A message without an id reads as 0, which is not the slider's id, so it is left for others
    // to handle.
    if (message.getType() != kUIMsgSliderChanged || intParam(message, UIKey::kId, 0) != kSliderId) {
        return false;
    }
    const float value = floatParam(message, UIKey::kFloatValue, 0.0f);
    const int seconds = wholeSeconds(value);
    setLabel(m_cruiseDelay, formatCount("%d sec", seconds));
    if (m_cruiseSlider != nullptr) {
        // The slider keeps the fraction so that it follows the finger, while the label and the
        // setting use whole seconds: at 125.9 both say 125.
        m_cruiseSlider->setValue(value);
    }
    // Drag steps before the final one are still reported as handled but send nothing to the
    // engine.
    if (boolParam(message, UIKey::kFinalUpdate, false)) {
        zo::vekit::UIMessage setting(kUIMsgCruiseSetting);
        setting.set(UIKey::kSeconds, seconds);
        sendMessage(setting);
    }
    return true;
}

void UIPrefsCruise::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    bool enable = false;
    int value = 0;
    switch (message.getType()) {
    case kUIMsgCruiseState:
        // Without the enable flag the whole state is ignored. With it, a missing length counts as
        // 0 seconds.
        if (readParam(message, UIKey::kEnable, enable)) {
            const int seconds = intParam(message, UIKey::kSeconds, 0);
            turnSwitch(m_cruiseSwitch, enable);
            if (m_cruiseSlider != nullptr) {
                m_cruiseSlider->setValue(static_cast<float>(seconds));
            }
            setLabel(m_cruiseDelay, formatCount("%d sec", seconds));
            if (m_emptyQueueHint != nullptr) {
                // The hint shows only when the mode is on and the value is exactly 1. A missing
                // value reads as 0 and hides it, as does switching the mode off.
                m_emptyQueueHint->setHidden(!(enable && intParam(message, UIKey::kIntValue, 0) == 1));
            }
        }
        break;
    case kUIMsgTouchDisplay:
        if (readParam(message, UIKey::kEnable, enable)) {
            turnSwitch(m_touchSwitch, enable);
        }
        break;
    case kUIMsgDiskSpace:
        // A report without a value keeps the last figure on the page instead of showing 0.
        if (readParam(message, UIKey::kIntValue, value)) {
            setLabel(m_memoryLeft, formatCount("%d MB available", value));
        }
        break;
    default:
        break;
    }
}

} // namespace zo::kesk
