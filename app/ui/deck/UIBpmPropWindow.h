#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
} // namespace zo::vekit

namespace zo::kesk {

class UIBpmTapper;

// A deck's tempo popup: the tempo, the beat-grid lock, halve, double and
// reset buttons (the deck view handles their messages) and the tap button
// that opens and closes the tap pad. Sends 156 {"enable"} when the tap
// button toggles the pad and 155 when the pad has faded out while tapping
// is allowed, so the deck can fix the tapped beat.
class UIBpmPropWindow : public zo::vekit::UIItem {
public:
    static constexpr int kTapButtonId = 130;

    UIBpmPropWindow();
    ~UIBpmPropWindow() override = default;

    void setBpm(const float& bpm);
    void setLocked(bool locked);
    bool isLocked() const;
    // Lights the key-lock button (its presses reach the deck as 7752).
    void setKeylock(bool on);
    void setTapEnabled(const bool& enabled);
    // Hides the pad at once, without a fade and so without 155.
    void hideTapper();
    // `kUIMsgTapCount`.
    void handleTapCount(const zo::vekit::UIMessage& message);
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    void animationFinished(int childSerial) override;

    UIBpmTapper* tapper() const { return m_tapper; }
    float bpm() const { return m_bpm; }

private:
    void updateHalfAndDouble();
    void updateTapAllowed();
    void fadeTapper(float alpha);

    zo::vekit::UIButton* m_lock = nullptr;
    zo::vekit::UIButton* m_half = nullptr;
    zo::vekit::UIButton* m_double = nullptr;
    zo::vekit::UIButton* m_reset = nullptr;
    zo::vekit::UIButton* m_root = nullptr;
    zo::vekit::UIButton* m_tap = nullptr;
    zo::vekit::UIButton* m_keylock = nullptr; // optional
    UIBpmTapper* m_tapper = nullptr;
    float m_bpm = 0.0f;
    bool m_tapEnabled = false;
};

} // namespace zo::kesk
