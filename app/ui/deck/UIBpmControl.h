#pragma once

#include <array>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
class UILabel;
class UIMessage;
class UIStretchImage;
} // namespace zo::vekit

namespace zo::kesk {

// The master tempo wheel: a ring turned with one finger nudges the master
// tempo (`kUIMsgTempoNudge`, more the faster it turns), and a held centre button
// lets the user pick the deck whose tempo becomes the master (`kUIMsgTempoWheelActive`).
// Follows one touch at a time. A cancelled touch ends like a release, so
// the wheel is ready for the next one. The centre shows the master tempo,
// and the tap pad under the wheel (a button of id `kTapPadId`, which the
// deck frames turn into tap-tempo commands) taps the master tempo in.
class UIBpmControl : public zo::vekit::UIItem {
public:
    static constexpr int kTapPadId = 552;

    UIBpmControl();
    ~UIBpmControl() override = default;

    // The master tempo of `kUIMsgMasterTempo` ("fvalue", 120 when absent) in
    // the centre, with one decimal.
    void showTempo(const zo::vekit::UIMessage& message);
    zo::vekit::UILabel* tempoLabel() const { return m_tempoLabel; }

    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;

    // Ends the current touch without a nudge (the drawer hides the page).
    void dismiss();
    // Places the mark under the finger, in the middle of the ring.
    void updateTouchMark();

    bool isRingGrabbed() const { return m_ringGrabbed; }
    bool isCentreHeld() const { return m_centreHeld; }
    int followedTouch() const { return m_touchId; }

protected:
    enum class Area { kRing, kCentre, kElsewhere };

    zo::vekit::UIPoint wheelCentre() const;
    float outerRadius() const;
    float innerRadius() const;
    Area areaOf(const zo::vekit::UIPoint& p) const;
    float angleOf(const zo::vekit::UIPoint& p) const;
    // Starts following a ring grab at p.
    void grabRing(const zo::vekit::UIPoint& p);
    // A ring move to p: the shorter-way angle step (radians) and the mean of
    // the four previous angular speeds; false when p has left the ring.
    bool stepRing(const zo::vekit::UIPoint& p, float& step, float& mean);
    void showMarkOnCentre();
    void hideMark();
    void clearTouch();
    // Ends the followed touch as a release does.
    virtual void endTouch(bool released);
    // What the wheel reports when the ring is grabbed (nothing), turned by
    // step radians at mean speed (a tempo nudge), and when the centre is
    // pressed or left (the tempo wheel's active state).
    virtual void onRingGrabbed() { }
    virtual void onRingTurned(float step, float mean);
    virtual void onCentreHeld(bool held);

    zo::vekit::UIStretchImage* m_background = nullptr;
    zo::vekit::UIImage* m_outer = nullptr;
    zo::vekit::UIImage* m_inner = nullptr;
    zo::vekit::UIImage* m_touchMark = nullptr;
    zo::vekit::UILabel* m_tempoLabel = nullptr;
    int m_touchId = 0;
    bool m_ringGrabbed = false;
    bool m_centreHeld = false;
    float m_angle = 0.0f; // radians, y up
    double m_lastSampleTime = 0.0; // seconds
    std::array<float, 4> m_speeds {}; // radians per second
    unsigned m_sampleCount = 0;
};

// The same wheel standing in for a controller's jog wheel on the hardware
// test page: it reports grab (`kUIMsgJogTouchBegan`), rotation (`kUIMsgJogRotated`) and
// release (`kUIMsgJogTouchEnded`), each with
// "id" and "playPos" 0, and has no centre button message. It shows the
// wheel alone, without the master tempo's texts and tap pad.
class UIJogWheelHWEmul : public UIBpmControl {
public:
    UIJogWheelHWEmul();
    ~UIJogWheelHWEmul() override = default;

protected:
    void endTouch(bool released) override;
    void onRingGrabbed() override;
    void onRingTurned(float step, float mean) override;
    void onCentreHeld(bool) override { }

private:
    void sendJog(uint32_t type, float speed, float rotation, bool withRotation);
};

} // namespace zo::kesk
