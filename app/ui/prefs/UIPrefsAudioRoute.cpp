/*
 * Builds the audio routing page from its layout, turns engine reports into rows, check marks and
 * titles, and turns user picks into routing messages. The channel count and both pair indices
 * change only when the engine reports them; user input just sends a message and leaves them alone.
 * The channel count fixes the row count, from which layoutPickers places the monitor picker below
 * the main one and requiredHeight works out the page height, so a height obtained earlier is out
 * of date after a new count.
 */
#include "UIPrefsAudioRoute.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::kesk {

const bool kUIPrefsAudioRouteRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsAudioRoute> registrar("uiprefsaudioroute");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "PrefsAudioRoute.xml";
constexpr int kMasterPicker = 13000;
constexpr int kMonitorPicker = 13100;
constexpr int kExtMixSwitch = 879;
// Item ids of the output pairs 0-4, after the picker's own id.
constexpr int kPairItems[UIPrefsAudioRoute::kMaxRows] = { 12, 34, 56, 78, 90 };
constexpr const char* kFennelName = "Turnova Fennel";
// Points between the main picker's last row and the monitor title, and the
// closing margin below the monitor picker.
constexpr float kLabelGap = 61.0f;
constexpr float kLabelOverlap = 3.0f;
constexpr float kFrameInset = 4.0f;
constexpr float kCapOverlap = 6.0f;

// The item of a pair index; any index outside 0-3 marks the fifth pair.
int pairItem(int picker, int pair)
{
    // Pair 2 is item 13000 + 56 = 13056 in the main picker and 13100 + 56 = 13156 in the monitor
    // picker. The largest offset, 90, is below the 100 between the two bases, so the pickers share
    // no item id.
    return picker + ((pair >= 0 && pair <= 3) ? kPairItems[pair] : kPairItems[4]);
}

// The pair index of an item; an unknown item is the first pair.
int pairOf(int picker, int item)
{
    // Starts at 1 because pair 0 is also the fallback result: with picker 13100, item 13156 gives
    // 2 and item 13112 falls through to 0.
    for (int k = 1; k < UIPrefsAudioRoute::kMaxRows; ++k) {
        if (item == picker + kPairItems[k]) {
            return k;
        }
    }
    return 0;
}

} // namespace

UIPrefsAudioRoute::UIPrefsAudioRoute()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_masterLabel = findPrefsChild<zo::vekit::UITextLabel>(this, "masterlabel", kLayoutFile, true);
    m_monitorLabel = findPrefsChild<zo::vekit::UITextLabel>(this, "monitorlabel", kLayoutFile, true);
    m_extMixMode = findPrefsChild<zo::vekit::UISwitch>(this, "extmixmode", kLayoutFile, true);
    m_masterOuts = findPrefsChild<UIPrefsPicker>(this, "masterouts", kLayoutFile, true);
    m_monitorOuts = findPrefsChild<UIPrefsPicker>(this, "monitorouts", kLayoutFile, true);
    if (m_masterOuts != nullptr) {
        // The layout's own row names must be read before the first engine report, which may
        // overwrite them in the picker.
        m_savedFirst = m_masterOuts->getItemText(pairItem(kMasterPicker, 0));
        m_savedSecond = m_masterOuts->getItemText(pairItem(kMasterPicker, 1));
    }
    layoutPickers();
}

int UIPrefsAudioRoute::rows() const
{
    // Negative or huge channel counts from the engine clamp to 0-5 rows.
    const int pairs = m_channelCount / 2;
    // Six channels give 3 rows; twelve would give 6 and are cut to 5.
    return pairs < 0 ? 0 : (pairs > kMaxRows ? kMaxRows : pairs);
}

void UIPrefsAudioRoute::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() != kUIMsgExtMixerMode) {
        return;
    }
    // Compared on every report, so the saved names come back as soon as a report carries any other
    // device text.
    const bool fennel = stringParam(message, UIKey::kText) == zo::vekit::String(kFennelName);
    const zo::vekit::String first = fennel ? zo::vekit::String("Main") : m_savedFirst;
    const zo::vekit::String second = fennel ? zo::vekit::String("Headphones") : m_savedSecond;
    for (auto [picker, id] :
        { std::pair { m_masterOuts, kMasterPicker }, std::pair { m_monitorOuts, kMonitorPicker } }) {
        if (picker != nullptr) {
            picker->setItemText(first, pairItem(id, 0));
            picker->setItemText(second, pairItem(id, 1));
        }
    }
    bool external = false;
    if (readParam(message, UIKey::kExternalMixerMode, external)) {
        turnSwitch(m_extMixMode, external);
        setLabel(m_monitorLabel, external ? "Deck B Output" : "Monitor Outputs");
        setLabel(m_masterLabel, external ? "Deck A Output" : "Master Outputs");
    }
    int value = 0;
    if (readParam(message, UIKey::kAudioChannels, value)) {
        m_channelCount = value;
        layoutPickers();
    }
    if (readParam(message, UIKey::kMainChannels, value)) {
        // The index is kept exactly as reported, since the mixer switch sends it back later; only
        // the check mark goes through pairItem's mapping.
        m_mainPair = value;
        selectItem(m_masterOuts, pairItem(kMasterPicker, value));
    }
    if (readParam(message, UIKey::kMonitorChannels, value)) {
        m_monitorPair = value;
        selectItem(m_monitorOuts, pairItem(kMonitorPicker, value));
    }
}

bool UIPrefsAudioRoute::handleMessage(const zo::vekit::UIMessage& message)
{
    int id = 0;
    if (!readParam(message, UIKey::kId, id)) {
        return false;
    }
    const bool external = m_extMixMode != nullptr && m_extMixMode->isOn();
    zo::vekit::UIMessage route(kUIMsgAudioRouteChanged);
    if (message.getType() == kUIMsgPrefsPicked && (id == kMasterPicker || id == kMonitorPicker)) {
        route.set(UIKey::kExternalMixerMode, external);
        // Only the side that was picked goes into the message. A pick without an item value reads
        // as 0, which matches no item and so becomes pair 0.
        route.set(id == kMasterPicker ? UIKey::kMainChannels : UIKey::kMonitorChannels,
            pairOf(id, intParam(message, UIKey::kIntValue, 0)));
        sendMessage(route);
        return true;
    }
    if (message.getType() == kUIMsgSwitchChanged && id == kExtMixSwitch) {
        // Both pairs go along as the engine last reported them, or as -1 before any report. The
        // new mode comes from the message itself, not from the switch.
        route.set(UIKey::kMainChannels, m_mainPair);
        route.set(UIKey::kMonitorChannels, m_monitorPair);
        route.set(UIKey::kExternalMixerMode, boolParam(message, UIKey::kEnable, false));
        sendMessage(route);
        return true;
    }
    return false;
}

float UIPrefsAudioRoute::requiredHeight() const
{
    const float offset = m_masterOuts != nullptr ? topEdge(this) - topEdge(m_masterOuts) : 0.0f;
    // Counts the rows of both pickers plus one more row height: four channels give 2 rows each, so
    // 5 row heights, the gap of 61 and the space above the main picker.
    return offset + UIPrefsPicker::rowHeight() * static_cast<float>(2 * rows() + 1) + kLabelGap;
}

void UIPrefsAudioRoute::layoutContents()
{
    layoutPickers();
}

void UIPrefsAudioRoute::layoutPickers()
{
    const int shown = rows();
    if (m_masterOuts != nullptr) {
        m_masterOuts->setVisibleCount(shown);
    }
    if (m_monitorOuts != nullptr) {
        m_monitorOuts->setVisibleCount(shown);
    }
    if (m_masterOuts == nullptr || m_monitorLabel == nullptr) {
        return;
    }
    // Coordinates grow upwards, so moving down subtracts. The constants add up to -4 + 6 - 61 =
    // -59: the monitor title's origin lies 59 points plus the shown rows below the main picker's
    // top edge.
    const float bottom
        = topEdge(m_masterOuts) - kFrameInset - static_cast<float>(shown) * UIPrefsPicker::rowHeight() + kCapOverlap;
    m_monitorLabel->setOrigin(zo::vekit::UIPoint(m_monitorLabel->getOrigin().x, bottom - kLabelGap));
    if (m_monitorOuts != nullptr) {
        // An origin is the lower edge, so the picker's height is subtracted to put its top 3
        // points above the title's origin. The title must therefore be moved first.
        m_monitorOuts->setOrigin(zo::vekit::UIPoint(
            m_monitorOuts->getOrigin().x, m_monitorLabel->getOrigin().y + kLabelOverlap - m_monitorOuts->getHeight()));
    }
}

} // namespace zo::kesk
