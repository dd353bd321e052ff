#pragma once

#include "UIMediaBrowser.h"

namespace zo::kesk {

// The tablet's browser: two panes side by side right of the mode bar, a
// peek slot between them and a slot under the mode bar. Registered as
// "uimediabrowser" (the tablet deck screen's layouts create it).
class UIMediaBrowserTablet : public UIMediaBrowser {
public:
    static constexpr float kPeekOffset = 118.0f; // points from the first slot to the peek slot

    UIMediaBrowserTablet() = default;

    void swipePane(int index, bool finalUpdate, float moveX) override;
    zo::vekit::UIPoint paneOrigin(int level, int index) const override;
    void revealAsset(const AssetResID& asset) override;
    void popPane() override;
    zo::vekit::Size<float> paneSize() const override;

private:
    void dragRight(int index);
    void dragLeft(int index);
    void settle(int index, float x);
};

} // namespace zo::kesk
