/*
 * Translates engine values into the item ids of the page's pickers and into switch positions. The
 * constructor finds the controls after instantiating the layout; handleEngineMessage then handles
 * one setting per message type, going through a small mapping function where the engine's value is
 * not itself an item id. Most of these mappings have a fallback item, so an unexpected value still
 * selects a row.
 */
#include "UIPrefsPlayback.h"

#include "PrefsChildren.h"
#include "PrefsControls.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "PrefsWidgetIds.h"
#include "UIPrefsPicker.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UISwitch.h"

namespace zo::kesk {

const bool kUIPrefsPlaybackRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPrefsPlayback> registrar("uiprefsplayback");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "PrefsPlayback.xml";

int quantizeItem(float beats)
{
    // Comparing floats exactly works here because 0.25, 1 and 4 have exact binary forms. Any other
    // value, including the 0 used for a missing parameter, selects the half beat.
    if (beats == 0.25f) {
        return prefs_widget::kQuantizeQuarterBeat;
    }
    if (beats == 1.0f) {
        return prefs_widget::kQuantize1Beat;
    }
    if (beats == 4.0f) {
        return prefs_widget::kQuantize4Beats;
    }
    return prefs_widget::kQuantizeHalfBeat;
}

int loopSizeItem(int beats)
{
    // Item ids are the base id plus the number of beats, so 16 gives kLoopSize + 16. Values
    // outside the three listed, such as 4 or a missing parameter's 0, select the 4-beat item.
    return (beats == 8 || beats == 16 || beats == 32) ? prefs_widget::kLoopSize + beats : prefs_widget::kLoopSize4Beats;
}

int zoomItem(int value)
{
    // The same scheme: 18 gives kDefaultZoom + 18, and a value not listed selects the normal zoom.
    return (value == 6 || value == 18 || value == 36) ? prefs_widget::kDefaultZoom + value
                                                      : prefs_widget::kDefaultZoomNormal;
}

} // namespace

UIPrefsPlayback::UIPrefsPlayback()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_loopSize = findPrefsChild<UIPrefsPicker>(this, "loopsize", kLayoutFile, true);
    m_quantize = findPrefsChild<UIPrefsPicker>(this, "quantize", kLayoutFile, true);
    // The only lookup here that passes false, in line with the field being optional.
    m_hotCues = findPrefsChild<UIPrefsPicker>(this, "hotcues", kLayoutFile, false);
    m_defaultZoom = findPrefsChild<UIPrefsPicker>(this, "defaultzoom", kLayoutFile, true);
    m_tempoDetect = findPrefsChild<UIPrefsPicker>(this, "tempodetect", kLayoutFile, true);
    m_tempoRange = findPrefsChild<UIPrefsPicker>(this, "temporange", kLayoutFile, true);
    m_freezeOnLoad = findPrefsChild<zo::vekit::UISwitch>(this, "freezeonload", kLayoutFile, true);
    m_slicerQuant = findPrefsChild<zo::vekit::UISwitch>(this, "slicerquant", kLayoutFile, true);
}

void UIPrefsPlayback::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgBeatQuantize:
        selectItem(m_quantize, quantizeItem(floatParam(message, UIKey::kQuantize, 0.0f)));
        break;
    case kUIMsgDefaultLoopSize:
        selectItem(m_loopSize, loopSizeItem(intParam(message, UIKey::kBeats, 0)));
        break;
    case kUIMsgDefaultZoom:
        selectItem(m_defaultZoom, zoomItem(intParam(message, UIKey::kBeats, 0)));
        break;
    case kUIMsgTempoDetectionRange:
        // This value is used as the item id directly, without a mapping.
        selectItem(m_tempoDetect, intParam(message, UIKey::kIntValue, prefs_widget::kTempoDetect68));
        break;
    case kUIMsgFreezeOnLoad:
        turnSwitch(m_freezeOnLoad, boolParam(message, UIKey::kEnable, false));
        break;
    case kUIMsgSlicerQuantized:
        // Unlike the other switch, this one is turned on when the parameter is missing.
        turnSwitch(m_slicerQuant, boolParam(message, UIKey::kEnable, true));
        break;
    case kUIMsgHotCueCount: {
        const int count = intParam(message, UIKey::kIntValue, 0);
        // There is no fallback for this picker: a count other than 4 or 8 leaves the selection as
        // it was.
        if (count == 8 || count == 4) {
            selectItem(m_hotCues, prefs_widget::kHotCues + count);
        }
        break;
    }
    case kUIMsgTempoRangeOption:
        selectItem(m_tempoRange, tempoRangeItem(intParam(message, UIKey::kIntValue, 1)));
        break;
    default:
        break;
    }
}

} // namespace zo::kesk
