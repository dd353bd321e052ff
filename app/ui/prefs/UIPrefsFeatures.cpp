/*
 * Builds the page from its layout and then drives its controls from engine messages. The
 * constructor instantiates the layout first and only then looks the children up by name, keeping
 * plain pointers that are checked for null wherever this code dereferences them. From then on
 * handleEngineMessage is the path by which engine state reaches the controls.
 */
#include "UIPrefsFeatures.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "UIPrefsPickerBkg.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsFeaturesRegistered = [] {
    // The registrar is static so that it outlives the lambda, which runs once while globals are
    // initialised.
    static zo::vekit::UIItemRegistrar<UIPrefsFeatures> registrar("uiprefsfeatures");
    return true;
}();

namespace {
constexpr const char* kLayoutFile = "PrefsFeatures.xml";
constexpr float kBlockAlpha = 0.8f;
constexpr float kDimmedAlpha = 0.5f;
} // namespace

UIPrefsFeatures::UIPrefsFeatures()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_pickerBkg = findPrefsChild<UIPrefsPickerBkg>(this, "pickerbkg", kLayoutFile, true);
    m_driftMode = findPrefsChild<zo::vekit::UISwitch>(this, "driftmode", kLayoutFile, true);
    m_chopGridMode = findPrefsChild<zo::vekit::UISwitch>(this, "chopgridmode", kLayoutFile, true);
    m_chopGridLabel = findPrefsChild<zo::vekit::UITextLabel>(this, "chopgridlabel", kLayoutFile, true);
    m_inactiveBlock = findPrefsChild<zo::vekit::UIImage>(this, "inactiveblock", kLayoutFile, true);
    if (m_pickerBkg != nullptr) {
        m_pickerBkg->setRowCount(2);
    }
    if (m_inactiveBlock != nullptr) {
        m_inactiveBlock->setAlpha(0.0f);
    }
}

void UIPrefsFeatures::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    // Read once for all the cases below; a message without the parameter counts as false.
    const bool enable = boolParam(message, UIKey::kEnable, false);
    switch (message.getType()) {
    case kUIMsgDriftControlOnHardware:
        // With enable true the block goes to 0.8, and the switch dims to 0.5 and stops taking
        // touches; false undoes all three.
        if (m_inactiveBlock != nullptr) {
            m_inactiveBlock->setAlpha(enable ? kBlockAlpha : 0.0f);
        }
        if (m_driftMode != nullptr) {
            m_driftMode->setTouchable(!enable);
            m_driftMode->setAlpha(enable ? kDimmedAlpha : 1.0f);
        }
        break;
    case kUIMsgDriftModeAvailable:
        // This only sets the switch's position; whether it can be touched is decided by the case
        // above.
        turnSwitch(m_driftMode, enable);
        break;
    case kUIMsgSlicerState:
        turnSwitch(m_chopGridMode, enable);
        break;
    default:
        break;
    }
}

} // namespace zo::kesk
