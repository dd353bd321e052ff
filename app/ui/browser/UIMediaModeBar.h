#pragma once

#include "UIModeBarButton.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/ui/UIItem.h"

namespace zo::kesk {

// The column of mode buttons at the side of the track browser. It shows
// which mode is active, lays its buttons out from the top and remembers,
// per mode, the chosen row and scroll position; the browser handles the
// presses. Registered as "uimediamodebar".
class UIMediaModeBar : public zo::vekit::UIItem {
public:
    // Mode tags (the buttons' ids).
    static constexpr int kModePlaylists = 258;
    static constexpr int kModeLibrary = 259; // the default mode
    static constexpr int kModeHistory = 260;
    static constexpr int kModeRecordings = 261;
    static constexpr int kModeTrackList = 263;
    static constexpr int kModeSearch = 264;
    static constexpr int kModeStreaming = 265;

    UIMediaModeBar();
    ~UIMediaModeBar() override = default;

    void layoutContents() override;

    // Every button is active exactly when its id equals mode.
    void setMode(int mode);
    // The id of the first active button; 0 when none is.
    int mode() const;
    // Shows or hides the first button of that id, then lays the bar out.
    void setButtonShown(int mode, bool shown);
    void setActiveModeRow(int rowId);
    // -1 for a mode without a button.
    int modeRow(int mode) const;
    void setActiveModeScroll(float scrollRow);
    // 0 for a mode without a button.
    float modeScroll(int mode) const;

    const zo::vekit::SimplePtrArray<UIModeBarButton*>& buttons() const { return m_buttons; }

private:
    UIModeBarButton* firstWithId(int mode) const;
    UIModeBarButton* firstActive() const;

    zo::vekit::SimplePtrArray<UIModeBarButton*> m_buttons;
};

} // namespace zo::kesk
