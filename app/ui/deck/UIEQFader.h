#pragma once

#include <array>

#include "vekit/ui/UISlider.h"

namespace zo::vekit {
class UIImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// A mixer fader: a slider with eleven tick marks (the detent tick drawn
// thicker), a label by the top tick and an indicator bar from the detent
// (or, without the deviation look, from the bottom) to the handle. A resting
// fader draws from its render cache; one under a finger draws live.
class UIEQFader : public zo::vekit::UISlider {
public:
    static constexpr int kTicks = 11;

    UIEQFader();
    ~UIEQFader() override = default;

    void setDeviationIndicator(bool on) { m_deviation = on; }
    // The slider's range, kept here too for the detent tick.
    void setFaderRange(float min, float max)
    {
        m_rangeMin = min;
        m_rangeMax = max;
        setRange(min, max);
    }
    // -1 without a detent.
    int detentTick() const;
    zo::vekit::UIImage* tick(int i) const { return m_ticks[static_cast<size_t>(i)]; }
    zo::vekit::UIImage* indicator() const { return m_indicator; }
    zo::vekit::UITextLabel* label() const { return m_label; }

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;

private:
    zo::vekit::UITextLabel* m_label = nullptr;
    std::array<zo::vekit::UIImage*, kTicks> m_ticks {};
    bool m_labelOnLeft = true;
    zo::vekit::UIImage* m_indicator = nullptr;
    bool m_deviation = true;
    float m_rangeMin = 0.0f;
    float m_rangeMax = 1.0f;
};

} // namespace zo::kesk
