#pragma once

#include <array>
#include <map>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIStretchImage;
class UIXYPad;
} // namespace zo::vekit

namespace zo::kesk {

class UIEQFader;

// The mixer panel of one deck. EQ mode shows the bass, mid and treble
// faders (effect slot 3) and the deck volume; filter mode shows the filter
// pad (slot 4, x cutoff, y resonance) with its hold button. The pane sends
// `kUIMsgFxSlotTouch` up to the deck view and shows the engine's answers
// (`kUIMsgFxSlotState`) it relays.
class UIEQPane : public zo::vekit::UIItem {
public:
    static constexpr int kBassId = 800;
    static constexpr int kMidId = 801;
    static constexpr int kTrebleId = 802;
    static constexpr int kVolumeId = 803;

    UIEQPane();
    ~UIEQPane() override = default;

    void handleEngineMessage(const zo::vekit::UIMessage& message);
    void stepFaderInertia();
    bool isTouched() const { return !m_touches.empty(); }
    void cancelAllTouches();
    bool isEqMode() const;

    UIEQFader* volumeFader() const { return m_volume; }
    UIEQFader* eqFader(int i) const { return m_eqFaders[static_cast<size_t>(i)]; }
    zo::vekit::UIXYPad* xyPad() const { return m_xyPad; }

    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

private:
    struct Touch {
        zo::vekit::UIPoint point;
        int childSerial = 0;
    };

    void setEqMode(bool eq);
    void handleFader(const zo::vekit::UIMessage& message);
    void handlePad(const zo::vekit::UIMessage& message);
    void sendFilterOff();
    void handleSlotState(const zo::vekit::UIMessage& message);
    zo::vekit::UIItem* childOf(const Touch& touch);

    zo::vekit::UIButton* m_eqButton = nullptr;
    zo::vekit::UIButton* m_filterButton = nullptr;
    zo::vekit::UIButton* m_filterHold = nullptr;
    zo::vekit::UIButton* m_filterHoldAux = nullptr;
    std::array<UIEQFader*, 3> m_eqFaders {};
    UIEQFader* m_volume = nullptr;
    zo::vekit::UIXYPad* m_xyPad = nullptr;
    zo::vekit::UIStretchImage* m_eqBackground = nullptr;
    zo::vekit::UIStretchImage* m_filterBackground = nullptr;
    std::map<int, Touch> m_touches;
};

} // namespace zo::kesk
