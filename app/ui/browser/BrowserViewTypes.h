#pragma once

namespace zo::kesk {

// The browser's views register their item types from their own object
// files, and layouts name them only as text. A program that loads layouts
// naming them calls this once, which makes the linker keep those files.
extern const bool kUIMediaModeBarRegistered;
extern const bool kUIMediaPaneFocusPanelRegistered;
extern const bool kUIMediaBrowserTabletRegistered;
extern const bool kUIMediaBrowserPopupRegistered;
extern const bool kUIMediaBrowserTextEntryRegistered;

inline bool browserViewTypesRegistered()
{
    return kUIMediaModeBarRegistered && kUIMediaPaneFocusPanelRegistered && kUIMediaBrowserTabletRegistered
        && kUIMediaBrowserPopupRegistered && kUIMediaBrowserTextEntryRegistered;
}

} // namespace zo::kesk
