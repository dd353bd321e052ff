/*
 * Drives the two deck button groups and the crossfader from engine messages and switches the bar
 * between its full and mini forms. handleEngineMessage finds the group through targetGroup, which
 * relies on the ids given by setDeckGroupId, and passes the state on; crossfader messages act on
 * the slider instead. Both forms use the same children: setMini applies the other layout to them,
 * and layoutContents then corrects what a layout cannot express, such as shadow heights and the
 * disabled look. update has to be called regularly for button holds and slider momentum to
 * progress.
 */
#include "UIControlBar.h"

#include <cmath>

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "UIControlBtnGroup.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UIStretchImage.h"

namespace zo::kesk {

const bool kUIControlBarRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIControlBar> registrar("uicontrolbar");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "ControlBar.xml";
constexpr const char* kMiniLayoutFile = "ControlBarMini.xml";
constexpr int kEaseInOut = 3;
constexpr float kDisabledSliderAlpha = 0.7f;

// A crossfader position from the engine: finite and within -1..1.
float crossfaderValue(float value)
{
    // This has to come before the clamp: comparisons with NaN are false, so NaN would pass through
    // it unchanged.
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

} // namespace

UIControlBar::UIControlBar()
{
    // Both layouts are loaded, but only the full one creates children; the mini one is later
    // applied to those same children.
    m_fullLayout.load(kLayoutFile);
    m_miniLayout.load(kMiniLayoutFile);
    m_fullLayout.instantiate(this);
    m_top = findLayoutChild<UIControlBtnGroup>(this, "top", kLayoutFile, true);
    m_bottom = findLayoutChild<UIControlBtnGroup>(this, "bottom", kLayoutFile, true);
    m_slider = findLayoutChild<zo::vekit::UISlider>(this, "xslider", kLayoutFile, true);
    m_sliderPad = findLayoutChild<zo::vekit::UIImage>(this, "sliderpad", kLayoutFile, true);
    m_shadowTop = findLayoutChild<zo::vekit::UIStretchImage>(this, "dropshadowtop", kLayoutFile, true);
    m_shadowBottom = findLayoutChild<zo::vekit::UIStretchImage>(this, "dropshadowbtm", kLayoutFile, true);
    m_disableSlider = findLayoutChild<zo::vekit::UIImage>(this, "disableslider", kLayoutFile, true);
    if (m_slider != nullptr) {
        m_slider->setRange(-1.0f, 1.0f);
        m_slider->m_detentEnabled = true;
        // Zero is the middle of the -1 to 1 range, the crossfader's centre.
        m_slider->m_defaultValue = 0.0f;
        m_slider->m_handOver = true;
        m_slider->m_momentum = true;
    }
    if (m_disableSlider != nullptr) {
        m_disableSlider->setAlpha(0.0f);
    }
}

void UIControlBar::update()
{
    for (UIControlBtnGroup* group : { m_top, m_bottom }) {
        if (group != nullptr) {
            group->update();
        }
    }
    if (m_slider != nullptr) {
        m_slider->updateMomentum();
    }
}

void UIControlBar::setDeckGroupId(const int& id, const int& deckIndex)
{
    UIControlBtnGroup* group = deckIndex == 0 ? m_top : (deckIndex == 1 ? m_bottom : nullptr);
    if (group != nullptr) {
        // The group's id doubles as its deck id: targetGroup matches engine messages against it,
        // and the group puts it into the messages it sends.
        group->setId(id);
    }
}

UIControlBtnGroup* UIControlBar::targetGroup(const zo::vekit::UIMessage& message) const
{
    int deckId = 0;
    readParam(message, UIKey::kDeckId, deckId);
    // Deck id 0 counts as no deck. An id that matches neither group is not an error; the screen
    // position decides then.
    if (deckId != 0) {
        for (UIControlBtnGroup* group : { m_top, m_bottom }) {
            if (group != nullptr && group->getId() == deckId) {
                return group;
            }
        }
    }
    int position = 0;
    if (readParam(message, UIKey::kDeckScreenPosition, position)) {
        // Position 0 is the top group and any other value the bottom one.
        return position == 0 ? m_top : m_bottom;
    }
    return nullptr;
}

void UIControlBar::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    UIControlBtnGroup* group = targetGroup(message);
    switch (message.getType()) {
    case kUIMsgDeckPaused:
    case kUIMsgDeckPlaying:
        if (group != nullptr) {
            group->setPlayActive(message.getType() == kUIMsgDeckPlaying);
        }
        break;
    case kUIMsgLoopActive: {
        bool enable = false;
        // Without an enable value the loop button keeps its state.
        if (group != nullptr && readParam(message, UIKey::kEnable, enable)) {
            group->setLoopActive(enable);
        }
        break;
    }
    case kUIMsgLoopText: {
        zo::vekit::String text;
        readParam(message, UIKey::kText, text);
        if (group != nullptr) {
            group->setLoopText(text);
        }
        break;
    }
    case kUIMsgFxPaneState:
    case kUIMsgEqPaneState: {
        if (group == nullptr) {
            break;
        }
        // The FX and EQ panes share this code. Level and enable are read separately, so a message
        // that carries just one of them leaves the other as it was.
        const bool fx = message.getType() == kUIMsgFxPaneState;
        float level = 0.0f;
        if (readParam(message, UIKey::kFloatValue, level)) {
            fx ? group->setFxLevel(level) : group->setEqLevel(level);
        }
        bool enable = false;
        if (readParam(message, UIKey::kEnable, enable)) {
            fx ? group->setFxActive(enable) : group->setEqActive(enable);
        }
        break;
    }
    case kUIMsgCrossfader: {
        float xfade = 0.0f;
        readParam(message, UIKey::kCrossfader, xfade);
        if (m_slider != nullptr) {
            // The clamp comes before the sign change: 0.25 puts the slider at -0.25, and 3 becomes
            // 1 and then -1. A value that is not finite centres the slider.
            m_slider->setValue(-crossfaderValue(xfade));
        }
        break;
    }
    case kUIMsgExtMixerMode: {
        bool mode = false;
        if (!readParam(message, UIKey::kExternalMixerMode, mode)) {
            break;
        }
        // Remembered because layoutContents sets the alpha of the disabled look again after a
        // layout pass.
        m_externalMixer = mode;
        if (m_slider != nullptr) {
            m_slider->setTouchable(!mode);
            // With an external mixer the slider is locked, so it is parked at the centre rather
            // than left at its last position.
            if (mode) {
                m_slider->setValue(0.0f);
            }
        }
        if (m_disableSlider != nullptr) {
            m_disableSlider->setAlpha(mode ? kDisabledSliderAlpha : 0.0f);
        }
        break;
    }
    case kUIMsgSliderInertia: {
        // Starting from true means a message without an enable value turns momentum on.
        bool enable = true;
        readParam(message, UIKey::kEnable, enable);
        if (m_slider != nullptr) {
            m_slider->m_momentum = enable;
        }
        break;
    }
    case kUIMsgDeckTrackState: {
        if (group == nullptr) {
            break;
        }
        int state = 0;
        float progress = 0.0f;
        readParam(message, UIKey::kIntValue, state);
        readParam(message, UIKey::kFloatValue, progress);
        // State 2 shows analysis progress, 1 blocks the group while loading, and any other state
        // clears both. Clearing goes through setAnalysisProgress because setLoading(false) does
        // nothing.
        if (state == 2) {
            group->setAnalysisProgress(true, progress);
        } else if (state == 1) {
            group->setLoading(true);
        } else {
            group->setAnalysisProgress(false, 0.0f);
        }
        break;
    }
    default:
        break;
    }
}

void UIControlBar::setMini(bool mini, zo::vekit::IUIAnimationDelegate* delegate, int tag)
{
    // Asking for the current form returns before the delegate is used, so the caller must not
    // count on an animation ending in that case.
    if (mini == m_mini) {
        return;
    }
    // Only tablet groups have a mini form; on a phone just the bar's own layout changes.
    if (zo::vekit::Device::instance().isPad()) {
        for (UIControlBtnGroup* group : { m_top, m_bottom }) {
            if (group != nullptr) {
                group->setMini(mini);
            }
        }
    }
    Resource& layout = mini ? m_miniLayout : m_fullLayout;
    layout.applyLayout(this);
    // A layout pass moves the crossfader but leaves its handle as it was
    // made; each form's handle fits its own track.
    zo::vekit::UIResourceItem* sliderItem = nullptr;
    // The handle changes only when the layout gives both a positive width and a positive height;
    // otherwise it keeps its size.
    if (m_slider != nullptr && layout.findItem("xslider", sliderItem) && sliderItem->markerWidth > 0.0f
        && sliderItem->markerHeight > 0.0f) {
        m_slider->setHandleSize(zo::vekit::Size<float>(sliderItem->markerWidth, sliderItem->markerHeight));
    }
    // layoutContents reads this flag to place the lower group, so it has to be set before the
    // relayout.
    m_mini = mini;
    if (delegate != nullptr) {
        relayoutWithDelegate(delegate, tag);
    } else {
        relayoutAnimated(0.0f, kEaseInOut);
    }
    layoutContents();
}

// Covers the crossfader and the lower group's play and loop buttons; the upper group is not
// tested.
bool UIControlBar::containsControlPoint(const zo::vekit::UIPoint& p) const
{
    if (m_slider != nullptr && m_slider->containsPoint(p)) {
        return true;
    }
    return m_bottom != nullptr && m_bottom->containsControlPoint(p);
}

void UIControlBar::layoutContents()
{
    const zo::vekit::UIPoint origin = getOrigin();
    const zo::vekit::Size<float> size = getSize();
    const float barBottom = origin.y;
    // The y axis points up here: the origin is the bar's lower edge and the top is origin plus
    // height.
    const float barTop = origin.y + size.height;
    const float padY = m_sliderPad != nullptr ? m_sliderPad->getCenter().y : origin.y + size.height / 2;
    // Measured once the bar has its first real frame: a bar of no height has
    // its children still piled up at its origin.
    if (m_measureShadows && size.height > 0.0f) {
        // The gaps are taken once and then kept. Later passes stretch the shadows between bar edge
        // and slider pad, so their changed frames must not become the new reference.
        m_measureShadows = false;
        if (m_shadowTop != nullptr) {
            const zo::vekit::UIPoint shadow = m_shadowTop->getOrigin();
            // For a bar from 0 to 200 with the pad centre at 100, a shadow from 130 to 190 gives a
            // top gap of 10 and a pad gap of 30.
            m_topGap = barTop - (shadow.y + m_shadowTop->getHeight());
            m_topPadGap = shadow.y - padY;
        }
        if (m_shadowBottom != nullptr) {
            const zo::vekit::UIPoint shadow = m_shadowBottom->getOrigin();
            m_bottomGap = shadow.y - barBottom;
            m_bottomPadGap = padY - (shadow.y + m_shadowBottom->getHeight());
        }
    }
    if (m_shadowTop != nullptr) {
        // The shadow fills what is left between the two gaps. With gaps of 10 and 30, a bar top at
        // 140 and the pad at 90, it runs from 120 to 130, so h is 10. With the pad at 105, h is -5
        // and the shadow is hidden instead of getting a negative height.
        const float h = (barTop - m_topGap) - (padY + m_topPadGap);
        m_shadowTop->setHidden(h < 0.0f);
        if (h >= 0.0f) {
            m_shadowTop->setOriginAndSize(zo::vekit::UIPoint(m_shadowTop->getOrigin().x, padY + m_topPadGap),
                zo::vekit::Size<float>(m_shadowTop->getWidth(), h));
        }
    }
    if (m_shadowBottom != nullptr) {
        // The same sum mirrored: from the bar's lower edge plus its gap up to the pad minus its
        // gap.
        const float h = (padY - m_bottomPadGap) - (barBottom + m_bottomGap);
        m_shadowBottom->setHidden(h < 0.0f);
        if (h >= 0.0f) {
            m_shadowBottom->setOriginAndSize(zo::vekit::UIPoint(m_shadowBottom->getOrigin().x, barBottom + m_bottomGap),
                zo::vekit::Size<float>(m_shadowBottom->getWidth(), h));
        }
    }
    const zo::vekit::UIRect bounds(origin, size);
    for (UIControlBtnGroup* group : { m_top, m_bottom }) {
        if (group != nullptr) {
            // Clipping to the bar keeps a group from drawing outside it while the bar is small.
            group->setClipRect(bounds);
        }
    }
    // The group is placed by its top edge, so its own height is subtracted: in a bar 140 points
    // high, a group of 50 gets its origin 10 points above the bar's bottom.
    if (m_mini && m_bottom != nullptr) {
        m_bottom->setOrigin(zo::vekit::UIPoint(
            m_bottom->getOrigin().x, barBottom + size.height * kMiniBottomGroupTop - m_bottom->getHeight()));
    }
    if (m_disableSlider != nullptr && m_slider != nullptr) {
        // The disabled look follows the slider's size, which differs between the forms, and gets
        // its alpha back from the stored mixer mode.
        m_disableSlider->setSize(m_slider->getSize());
        m_disableSlider->setAlpha(m_externalMixer ? kDisabledSliderAlpha : 0.0f);
    }
}

} // namespace zo::kesk
