/*
 * Builds a slider's look from an XML layout plus ticks and a bar made in code, and places them
 * again in each layoutContents. The range, default value and detent flag choose the thick tick,
 * and the handle's position sets the bar's length. Changes to the label side or the deviation look
 * are read at the next layout. A touch switches the render cache off until it ends or is
 * cancelled.
 */
#include "UIEQFader.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIEQFaderRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIEQFader> registrar("uieqfader");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "EQFader.xml";
constexpr float kLabelWidth = 128.0f;
constexpr float kLabelHeight = 32.0f;
// Tick geometry (points): plain ticks inset 16 and 1 thick; the detent tick
// inset 6, 6 thick and lowered 2.5 so it centres on its line.
constexpr float kTickInset = 16.0f;
constexpr float kDetentInset = 6.0f;
constexpr float kDetentThickness = 6.0f;
constexpr float kDetentDrop = 2.5f;
constexpr float kLabelGap = 4.0f;
constexpr float kTickAlpha = 0.1f;
constexpr float kIndicatorAlpha = 0.4f;
constexpr float kIndicatorGap = 2.0f;

} // namespace

UIEQFader::UIEQFader()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_label = findLayoutChild<zo::vekit::UITextLabel>(this, "fadelabel", kLayoutFile, true);
    if (m_label != nullptr) {
        m_label->setAlignLeft(true);
        m_label->setTextAreaSize(kLabelWidth, kLabelHeight);
    }
    for (auto& tick : m_ticks) {
        tick = new zo::vekit::UIImage();
        tick->setImage("white.png", false);
        addChild(tick);
    }
    // Made after the ticks, because layoutContents takes a null indicator to mean that they may
    // not exist yet.
    m_indicator = new zo::vekit::UIImage();
    m_indicator->setImage("effects/eq_fader_indic.png", false);
    addChild(m_indicator);
    setCacheEnabled(true);
}

int UIEQFader::detentTick() const
{
    if (!m_detentEnabled || m_rangeMax == m_rangeMin) {
        return -1;
    }
    return static_cast<int>(m_defaultValue * 10.0f / (m_rangeMax - m_rangeMin));
}

void UIEQFader::configure(const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UISlider::configure(item, folders);
    m_labelOnLeft = !item.alignRight;
    if (m_label != nullptr && !item.text.isEmpty()) {
        m_label->setText(item.text);
    }
}

void UIEQFader::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    claimTouch(handler);
    setCacheEnabled(false);
    UISlider::touchBegan(p, touchId, handler);
}

// Ending and cancelling must both restore the cache, or the fader would go on drawing live after
// the finger has left.
void UIEQFader::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    setCacheEnabled(true);
    UISlider::touchEnded(p, touchId);
}

void UIEQFader::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    setCacheEnabled(true);
    UISlider::touchCancelled(p, touchId);
}

void UIEQFader::layoutContents()
{
    UISlider::layoutContents();
    if (m_indicator == nullptr) {
        return; // still being built
    }
    const zo::vekit::UIPoint origin = getOrigin();
    const float w = getWidth();
    const float h = getHeight();
    const float labelWidth = m_label != nullptr ? kLabelWidth : 0.0f;
    const float labelHeight = m_label != nullptr ? kLabelHeight : 0.0f;
    const int detent = detentTick();
    for (int i = 0; i < kTicks; ++i) {
        const bool isDetent = i == detent;
        const float inset = isDetent ? kDetentInset : kTickInset;
        const float thickness = isDetent ? kDetentThickness : 1.0f;
        // Ticks stand at twelfths of the height: in a fader 240 high they are 20, 40 and so on up
        // to 220 above the origin.
        float y = origin.y + (h / 12.0f) * static_cast<float>(i + 1);
        if (isDetent) {
            // A plain tick's centre lies 0.5 above its y and the detent's lies 3 above, so the
            // drop of 2.5 lines them up.
            y -= kDetentDrop;
        }
        float x = origin.x + inset;
        float width = w - 2 * inset;
        // The top tick gives up room for the label: at width 200 its 168 points lose 132 and leave
        // 36. With the label on the left, the tick also starts 132 further right.
        if (i == kTicks - 1) {
            width -= labelWidth + kLabelGap;
            if (m_labelOnLeft) {
                x += labelWidth + kLabelGap;
            }
        }
        zo::vekit::UIImage* tick = m_ticks[static_cast<size_t>(i)];
        tick->setOriginAndSize(snapToPixels(zo::vekit::UIPoint(x, y)), zo::vekit::Size<float>(width, thickness));
        tick->setAlpha(kTickAlpha);
    }
    if (handle() != nullptr) {
        bringChildToFront(handle());
    }
    if (m_label != nullptr) {
        const float x = m_labelOnLeft ? m_ticks[0]->getOrigin().x : origin.x + w - kTickInset - labelWidth;
        m_label->setOrigin(zo::vekit::UIPoint(x, m_ticks[kTicks - 1]->getCenter().y - 0.75f * labelHeight));
    }
    m_indicator->setAlpha(kIndicatorAlpha);
    float bottom = origin.y + kIndicatorGap;
    float top = handle() != nullptr ? handle()->getOrigin().y : bottom;
    // The bar spans the space between handle and detent tick, whichever is higher, less a gap at
    // each end. A handle from 50 to 80 under a mark starting at 118 gives a bar from 82 to 116, 34
    // high.
    if (m_deviation && detent >= 0 && handle() != nullptr) {
        const zo::vekit::UIImage* mark = m_ticks[static_cast<size_t>(detent)];
        if (handle()->getCenter().y < mark->getCenter().y) {
            bottom = handle()->getOrigin().y + handle()->getHeight() + kIndicatorGap;
            top = mark->getOrigin().y;
        } else {
            bottom = mark->getOrigin().y + mark->getHeight() + kIndicatorGap;
            top = handle()->getOrigin().y;
        }
    }
    const float height = top - kIndicatorGap - bottom;
    // A handle on or close to the detent leaves no room, so the height can come out negative; the
    // bar is then hidden and given a height of 0.
    m_indicator->setHidden(height <= 0.0f);
    m_indicator->setOriginAndSize(zo::vekit::UIPoint(m_ticks[0]->getOrigin().x, bottom),
        zo::vekit::Size<float>(m_ticks[0]->getWidth(), height > 0.0f ? height : 0.0f));
    // A resting fader draws from the cache, so the new layout wouldn't show until that is renewed.
    invalidateCache();
}

} // namespace zo::kesk
