#pragma once

#include "vekit/base/ScreenInfoSource.h"

struct SDL_Window;

namespace zo::platform::ui {

// Screen metrics of an SDL window: the window's size in points, the scale
// from its drawable's pixels, and the idiom from its size (tablet layouts
// for a window at least 768 points tall, the height of a tablet held in
// landscape; phone layouts below).
class WindowScreen : public zo::vekit::ScreenInfoSource {
public:
    static constexpr float kTabletMinimumHeight = 768.0f;

    explicit WindowScreen(SDL_Window* window);
    zo::vekit::ScreenMetrics metrics() const override;

    // The metrics of a window of this size in points and pixels.
    static zo::vekit::ScreenMetrics metricsFor(int widthPoints, int heightPoints, int widthPixels);

private:
    SDL_Window* m_window;
};

} // namespace zo::platform::ui
