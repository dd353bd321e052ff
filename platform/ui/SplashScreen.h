#pragma once

#include <memory>

#include "vekit/base/UIRect.h"

namespace zo::vekit {
class UIImage;
}

namespace zo::platform::ui {

// The launch picture, shown from the moment the view exists until the
// first frame is drawn: fitted into the view without distortion, on the
// view's clear colour. Main thread, GL context current.
class SplashScreen {
public:
    static constexpr const char* kImage = "Default-Landscape.png";
    static constexpr const char* kWideImage = "Default-Landscape-568h.png";

    // The wide picture for a phone screen at least 568 points wide, the
    // other for tablets and narrower phones.
    static const char* imageName(float screenWidthPoints, bool isPad);

    SplashScreen();
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    // Loads the picture; false (one log line) when it is missing.
    bool show(const char* imageName);
    // Lets the picture go; nothing when none is shown.
    void hide();
    bool isShown() const { return m_image != nullptr; }

    // The picture fitted into bounds (UI points); nothing once hidden.
    void draw(const zo::vekit::UIRect& bounds);
    // The rectangle a picture of that size takes in bounds: as large as fits,
    // centred.
    static zo::vekit::UIRect fit(const zo::vekit::Size<float>& picture, const zo::vekit::UIRect& bounds);

private:
    std::unique_ptr<zo::vekit::UIImage> m_image;
};

} // namespace zo::platform::ui
