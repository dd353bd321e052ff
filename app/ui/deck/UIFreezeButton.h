#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

class UICrossfadeButton;

// A track deck's freeze control: the freeze button, or in back mode the back
// button in its place, each with a strobe that flashes on the master beat
// while the deck is frozen or the back button shows. A release of either
// button reaches the owner as a release of the control itself (its own id
// and serial); other button messages pass on unchanged.
class UIFreezeButton : public zo::vekit::UIItem {
public:
    UIFreezeButton();
    ~UIFreezeButton() override = default;

    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    void setEnabled(const bool& enabled);
    void setBackMode(const bool& back);
    void setFreezeActive(const bool& active);
    void setMiniFraction(const float& m);
    // Once per master beat while the deck plays.
    void pulseStrobe();

    bool isBackMode() const { return m_backMode; }
    float miniFraction() const { return m_miniFraction; }
    UICrossfadeButton* freezeButton() const { return m_freeze; }
    UICrossfadeButton* backButton() const { return m_back; }
    zo::vekit::UIImage* freezeStrobe() const { return m_freezeStrobe; }
    zo::vekit::UIImage* freezeMiniStrobe() const { return m_freezeMiniStrobe; }
    zo::vekit::UIImage* backStrobe() const { return m_backStrobe; }
    zo::vekit::UIImage* backMiniStrobe() const { return m_backMiniStrobe; }

private:
    bool backShown() const;
    void blendStrobes(UICrossfadeButton* button, zo::vekit::UIImage* strobe, zo::vekit::UIImage* mini);

    UICrossfadeButton* m_freeze = nullptr;
    UICrossfadeButton* m_back = nullptr;
    zo::vekit::UIImage* m_freezeStrobe = nullptr;
    zo::vekit::UIImage* m_freezeMiniStrobe = nullptr; // optional
    zo::vekit::UIImage* m_backStrobe = nullptr;
    zo::vekit::UIImage* m_backMiniStrobe = nullptr; // optional
    float m_miniFraction = 0.0f;
    bool m_backMode = false;
};

} // namespace zo::kesk
