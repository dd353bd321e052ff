#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

// The browser's load slider: a vertical knob at rest in the middle. Released
// near the upper end it asks to load the focused track onto deck A, near the
// lower end onto deck B (`kUIMsgLoadSelectedTrack` {"DeckUIPos"}), and parks there. The
// ends glow while they are valid targets, and a stop sign shows for a second
// when a load onto a playing deck was refused.
class UILoadSlider : public zo::vekit::UIItem {
public:
    // How near the knob's centre (points, vertically) a touch must land.
    static constexpr float kGrabDistance = 20.0f;

    UILoadSlider();
    ~UILoadSlider() override = default;

    // True when it changed.
    bool setEnabled(bool enabled);
    // deck 0 A, 1 B; true when the lit state changed.
    bool setDeckTarget(const int& deck, const bool& lit);
    void flashTargets();
    void resetKnob();
    // The "DeckUIPos" of a refused load.
    void showDeckLoadLocked(int deckPosition);

    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    // Applies as usual, then hides the glows and stop signs.
    void applyAlpha(const float& alpha) override;

    bool isEnabled() const { return m_enabled; }
    bool isDeckLit(int deck) const { return deck == 0 ? m_deckALit : (deck == 1 && m_deckBLit); }
    // 0 free, 1 parked at the upper end, 2 at the lower end.
    int parking() const { return m_parking; }
    int followedTouch() const { return m_touchId; }

private:
    zo::vekit::UIImage* glowOf(int deck) const { return deck == 0 ? m_flashA : m_flashB; }
    zo::vekit::UIImage* stopSignOf(int deck) const { return deck == 0 ? m_stopA : m_stopB; }
    void lightGlow(zo::vekit::UIImage* glow);
    void centreKnob();
    float travelBottom() const;
    float travelTop() const;

    zo::vekit::UIImage* m_background = nullptr;
    zo::vekit::UIImage* m_flashA = nullptr;
    zo::vekit::UIImage* m_flashB = nullptr;
    zo::vekit::UIImage* m_stopA = nullptr;
    zo::vekit::UIImage* m_stopB = nullptr;
    zo::vekit::UIImage* m_knob = nullptr;
    bool m_deckALit = false;
    bool m_deckBLit = false;
    bool m_enabled = false;
    int m_touchId = 0;
    int m_parking = 0;
};

} // namespace zo::kesk
