#pragma once

#include "UIMediaBrowser.h"

namespace zo::kesk {

// The phone's browser: one pane at a time right of the mode bar. The panes
// of the chain lie on top of each other in one slot; the last one on screen
// is the visible one, and a swipe slides it off to uncover the one below.
class UIMediaBrowserPhone : public UIMediaBrowser {
public:
    UIMediaBrowserPhone() = default;

    void swipePane(int index, bool finalUpdate, float moveX) override;
    zo::vekit::UIPoint paneOrigin(int level, int index) const override;
    void revealAsset(const AssetResID& asset) override;
    void popPane() override;
    zo::vekit::Size<float> paneSize() const override;
};

} // namespace zo::kesk
