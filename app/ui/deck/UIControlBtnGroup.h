#pragma once

#include "vekit/base/String.h"
#include "vekit/base/UIParamKey.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIFrameAnimator;
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

// One deck's row of transport buttons: play, beat loop, the FX and EQ pane
// buttons with their level glows, an overlay that blocks the row while the
// track cannot be played, and an analysis progress animation with a stand-in
// play button. The item id is the deck id; every message the group sends
// carries it. On tablets the row switches between a full and a mini button
// set; phones only ever use the full set.
class UIControlBtnGroup : public zo::vekit::UIItem {
public:
    static constexpr int kPlayId = 370;
    static constexpr int kLoopId = 371;
    static constexpr int kFxId = 372;
    static constexpr int kEqId = 373;

    UIControlBtnGroup();
    ~UIControlBtnGroup() override = default;

    void setMini(bool mini);
    void setPlayActive(bool active);
    void setLoopActive(bool active);
    // An empty text returns the row to the plain loop button.
    void setLoopText(const zo::vekit::String& text);
    void setFxLevel(const float& level);
    void setEqLevel(const float& level);
    void setFxActive(bool active);
    void setEqActive(bool active);
    // Blocked: the overlay shows and no button takes touches.
    void setLoading(bool blocked);
    // progress 0..1; inactive also leaves the blocked state.
    void setAnalysisProgress(bool active, float progress);
    void setFxEqTouchable(bool touchable);
    // Once per frame: hold detection of the EQ and FX buttons.
    void update();
    bool containsControlPoint(const zo::vekit::UIPoint& p) const;

    void layoutContents() override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    bool isMini() const { return m_mini; }
    bool isAnalysisBlockShown() const { return m_analysisBlockShown; }
    bool isMiniLayoutLoaded() const { return m_miniLayout.isLoaded(); }

private:
    void send(uint32_t type, zo::vekit::UIParamKey<int> parameter);
    static void show(zo::vekit::UIItem* item, bool shown);
    static void touchable(zo::vekit::UIItem* item, bool on);

    Resource m_normalLayout;
    LoadOnce<Resource> m_miniLayout;
    // Children of the normal layout; null when absent or of another type.
    zo::vekit::UIButton* m_play = nullptr;
    zo::vekit::UIButton* m_loop = nullptr;
    zo::vekit::UIButton* m_loopHw = nullptr;
    zo::vekit::UIButton* m_playMini = nullptr;
    zo::vekit::UIButton* m_loopMini = nullptr;
    zo::vekit::UIButton* m_loopMiniHw = nullptr;
    zo::vekit::UIButton* m_fx = nullptr;
    zo::vekit::UIButton* m_eq = nullptr;
    zo::vekit::UIImage* m_fxGlow = nullptr;
    zo::vekit::UIImage* m_eqGlow = nullptr;
    zo::vekit::UIImage* m_divider = nullptr;
    zo::vekit::UIImage* m_overlay = nullptr;
    zo::vekit::UIFrameAnimator* m_analysisFrame = nullptr;
    zo::vekit::UIButton* m_playLoadBg = nullptr;
    bool m_mini = false;
    bool m_hasLoopText = false;
    bool m_analysisBlockShown = false;
    float m_fxLevel = 0.0f;
    float m_eqLevel = 0.0f;
};

} // namespace zo::kesk
