/*
 * Shows an upload as a panel whose labels, frames and buttons follow one state number. The
 * constructor builds the children from the layout, setState picks which of them are seen and where
 * the cancel button sits, and setProgress fills the bar and the percentage. The stored state also
 * steers setProgress and applyAlpha, so a new phase needs setState before its first setProgress.
 */
#include "UIUploadProgressPanel.h"

#include <cmath>
#include <cstdio>

#include "FindLayoutChild.h"
#include "PanelViewTypes.h"
#include "vekit/base/Device.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIProgressBar.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIUploadProgressPanelRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIUploadProgressPanel> registrar("uiuploadprogresspanel");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "UploadProgressPanel.xml";
constexpr float kWaitingRetryAlpha = 0.4f;

// Points between the retry button and "cancel" below it.
float cancelGap()
{
    return zo::vekit::Device::instance().isPad() ? 6.0f : 7.0f;
}

void show(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

} // namespace

UIUploadProgressPanel::UIUploadProgressPanel()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_bigFrame = findLayoutChild<zo::vekit::UIImage>(this, "pane_frame_big", kLayoutFile);
    m_smallFrame = findLayoutChild<zo::vekit::UIImage>(this, "pane_frame_small", kLayoutFile);
    m_progress = findLayoutChild<zo::vekit::UIProgressBar>(this, "progressbar", kLayoutFile);
    m_percent = findLayoutChild<zo::vekit::UITextLabel>(this, "percentcomplete", kLayoutFile);
    m_labels[kEncoding] = findLayoutChild<zo::vekit::UITextLabel>(this, "encodelabel", kLayoutFile);
    m_labels[kUploading] = findLayoutChild<zo::vekit::UITextLabel>(this, "uploadlabel", kLayoutFile);
    m_labels[kFailed] = findLayoutChild<zo::vekit::UITextLabel>(this, "errorlabel", kLayoutFile);
    m_labels[kWaiting] = findLayoutChild<zo::vekit::UITextLabel>(this, "waitinglabel", kLayoutFile);
    m_labels[kComplete] = findLayoutChild<zo::vekit::UITextLabel>(this, "uploadcompletelabel", kLayoutFile);
    m_retry = findLayoutChild<zo::vekit::UIButton>(this, "retry", kLayoutFile);
    m_cancel = findLayoutChild<zo::vekit::UIButton>(this, "cancel", kLayoutFile);
    m_ok = findLayoutChild<zo::vekit::UIButton>(this, "ok", kLayoutFile);
    m_profile = findLayoutChild<zo::vekit::UIButton>(this, "gotomixcloud", kLayoutFile);
    show(m_bigFrame, false);
    show(m_cancel, true);
    show(m_ok, true);
    show(m_profile, true);
}

zo::vekit::UITextLabel* UIUploadProgressPanel::stateLabel(int state) const
{
    // The range check comes before the indexing, so idle and unknown numbers give null.
    return state >= kEncoding && state <= kComplete ? m_labels[state] : nullptr;
}

void UIUploadProgressPanel::setProgress(float fraction)
{
    // NaN counts as nothing done: converting it to int is undefined.
    const float f = std::isnan(fraction) ? 0.0f : (fraction < 0 ? 0.0f : (fraction > 1 ? 1.0f : fraction));
    if (m_progress != nullptr) {
        // Encoding fills the left half of the bar and uploading the right: a fraction of 0.4 sets
        // 0.2 while encoding and 0.7 while uploading. The percentage below counts each phase from
        // 0 to 100 on its own.
        m_progress->setValue(m_state <= kEncoding ? f / 2 : 0.5f + f / 2);
    }
    if (m_percent != nullptr) {
        // In double, so that 0.995 rounds up to 100 as it reads.
        const int percent = static_cast<int>((static_cast<double>(f) + 0.005) * 100);
        char text[32];
        std::snprintf(text, sizeof text, "%d%% Complete", percent);
        m_percent->setText(zo::vekit::String(text));
    }
}

void UIUploadProgressPanel::setState(int state)
{
    m_state = state;
    // The loop runs over the known states, not the argument, so an unknown number hides the labels
    // without indexing outside the array.
    for (int s = kEncoding; s <= kComplete; ++s) {
        show(m_labels[s], s == state);
    }
    const bool failed = state == kFailed || state == kWaiting;
    // Idle and unknown states count as progress here and get the bar and the small frame.
    const bool progress = !failed && state != kComplete;
    show(m_progress, progress);
    show(m_percent, progress);
    show(m_bigFrame, !progress);
    show(m_smallFrame, progress);
    show(m_ok, state == kComplete);
    show(m_profile, state == kComplete);
    const bool retryShown = failed || (state != kEncoding && state != kUploading && state != kComplete);
    show(m_retry, retryShown);
    if (m_retry != nullptr) {
        m_retry->setTouchable(state != kWaiting);
        // Waiting keeps the retry button visible but untouchable and dimmed. The panel's own alpha
        // is multiplied in, so at 0.5 the button gets 0.2.
        m_retry->setAlpha(state == kWaiting ? kWaitingRetryAlpha * getAlpha() : getAlpha());
    }
    show(m_cancel, state != kComplete);
    // Placement starts from the retry button's centre, so it needs both buttons; on completion
    // cancel is hidden and stays where it was.
    if (m_cancel != nullptr && m_retry != nullptr && state != kComplete) {
        const zo::vekit::UIPoint retry = m_retry->getCenter();
        if (failed) {
            // Moves down, towards smaller y, by the retry button's height plus the gap. With retry
            // centred at y 100 and 40 high, a phone puts cancel at 100 - 40 - 7 = 53.
            m_cancel->setCenter(
                zo::vekit::UIPoint(m_cancel->getCenter().x, retry.y - m_retry->getHeight() - cancelGap()));
        } else {
            // Takes retry's place, which also undoes the move made by an earlier failure.
            m_cancel->setCenter(retry);
        }
    }
}

void UIUploadProgressPanel::applyAlpha(const float& alpha)
{
    UIItem::applyAlpha(alpha);
    if (m_retry != nullptr) {
        // Set again after the base call, so that a fade of the panel does not lose the dimming of
        // the waiting state.
        m_retry->setAlpha(m_state == kWaiting ? kWaitingRetryAlpha * alpha : alpha);
    }
}

} // namespace zo::kesk
