#pragma once

#include "vekit/ui/UIImage.h"

namespace zo::vekit {

// An image turning continuously about its centre, once per second.
class UISpinningImage : public UIImage {
public:
    UISpinningImage();
    ~UISpinningImage() override = default;

    void draw(const UIRect& clip) override;

    double angle() const { return m_angle; }

private:
    float m_speed = 1.0f; // revolutions per second
    bool m_spinning = true;
    int32_t m_direction = 0; // 0 counter-clockwise (growing angle), otherwise clockwise
    double m_lastTime = 0; // wall-clock seconds
    double m_angle = 0; // radians
};

} // namespace zo::vekit
