/*
 * Asks SDL for the window's current size at each call and derives the metrics in a static step
 * that needs no window.
 */
#include "platform/ui/WindowScreen.h"

#include <SDL.h>

namespace zo::platform::ui {

WindowScreen::WindowScreen(SDL_Window* window)
    : m_window(window)
{
}

zo::vekit::ScreenMetrics WindowScreen::metrics() const
{
    // The zeros stand when there is no window, giving size 0, scale 1 and the phone idiom.
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    if (m_window != nullptr) {
        SDL_GetWindowSize(m_window, &width, &height);
        SDL_GL_GetDrawableSize(m_window, &pixelWidth, &pixelHeight);
    }
    return metricsFor(width, height, pixelWidth);
}

zo::vekit::ScreenMetrics WindowScreen::metricsFor(int widthPoints, int heightPoints, int widthPixels)
{
    zo::vekit::ScreenMetrics metrics;
    metrics.widthPoints = static_cast<float>(widthPoints);
    metrics.heightPoints = static_cast<float>(heightPoints);
    // Width alone sets the scale: 2560 pixels over 1280 points give 2; the check also avoids
    // dividing by zero.
    metrics.scale = (widthPoints > 0 && widthPixels > 0) ? static_cast<float>(widthPixels) / widthPoints : 1.0f;
    metrics.idiom = metrics.heightPoints >= kTabletMinimumHeight ? zo::vekit::ScreenMetrics::kTablet
                                                                 : zo::vekit::ScreenMetrics::kPhone;
    return metrics;
}

} // namespace zo::platform::ui
