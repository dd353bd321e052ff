#pragma once

#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class IUIAnimationDelegate;
class UIImage;
class UISlider;
class UIStretchImage;
} // namespace zo::vekit

namespace zo::kesk {

class UIControlBtnGroup;

// The tablet's transport bar: deck A's button group ("top"), deck B's
// ("bottom") and the crossfader between them, with a compact mini form. The
// slider shows the crossfader negated (crossfader x is slider value -x).
// The bar consumes no UI messages: its groups' and its slider's messages go
// on to the owner, which also routes the engine's deck messages here.
class UIControlBar : public zo::vekit::UIItem {
public:
    static constexpr int kSliderId = 8000;
    // The top edge of the mini form's lower group, as a fraction of the bar's
    // height above its bottom: in the 140-point bar beside the browser, 60
    // points, clear of the crossfader above it.
    static constexpr float kMiniBottomGroupTop = 60.0f / 140.0f;

    UIControlBar();
    ~UIControlBar() override = default;

    void update();
    // Deck index 0 is "top", 1 "bottom"; other indexes change nothing.
    void setDeckGroupId(const int& id, const int& deckIndex);
    void handleEngineMessage(const zo::vekit::UIMessage& message);
    // With a delegate the children move through relayoutWithDelegate (tag);
    // without one they move at once.
    void setMini(bool mini, zo::vekit::IUIAnimationDelegate* delegate = nullptr, int tag = 0);
    bool containsControlPoint(const zo::vekit::UIPoint& p) const;
    void layoutContents() override;

    bool isMini() const { return m_mini; }
    bool isExternalMixerMode() const { return m_externalMixer; }
    UIControlBtnGroup* topGroup() const { return m_top; }
    UIControlBtnGroup* bottomGroup() const { return m_bottom; }
    zo::vekit::UISlider* slider() const { return m_slider; }

private:
    // The group a deck message names by "deckid", else by "DeckUIPos"; null
    // when it names neither.
    UIControlBtnGroup* targetGroup(const zo::vekit::UIMessage& message) const;

    Resource m_fullLayout;
    Resource m_miniLayout;
    UIControlBtnGroup* m_top = nullptr;
    UIControlBtnGroup* m_bottom = nullptr;
    zo::vekit::UISlider* m_slider = nullptr;
    zo::vekit::UIImage* m_sliderPad = nullptr;
    zo::vekit::UIStretchImage* m_shadowTop = nullptr;
    zo::vekit::UIStretchImage* m_shadowBottom = nullptr;
    zo::vekit::UIImage* m_disableSlider = nullptr;
    bool m_mini = false;
    bool m_externalMixer = false;
    bool m_measureShadows = true;
    // Gaps the layout file gives the shadows, in points.
    float m_topGap = 0.0f;
    float m_topPadGap = 0.0f;
    float m_bottomGap = 0.0f;
    float m_bottomPadGap = 0.0f;
};

} // namespace zo::kesk
