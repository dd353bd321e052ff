#pragma once

namespace zo::vekit {

// What the platform layer tells about the device and its main screen.
struct ScreenMetrics {
    enum Idiom { kPhone = 0, kTablet = 1, kDesktop = 2 };

    int idiom = kPhone;
    // The main screen's bounds in points.
    float widthPoints = 0.0f;
    float heightPoints = 0.0f;
    // Pixels per point.
    float scale = 1.0f;
};

// The platform layer's source of screen metrics, read anew on every query.
class ScreenInfoSource {
public:
    virtual ~ScreenInfoSource() = default;
    virtual ScreenMetrics metrics() const = 0;
};

} // namespace zo::vekit
