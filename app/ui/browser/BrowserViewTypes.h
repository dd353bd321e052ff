#pragma once

namespace zo::kesk {

// The browser's views register their item types from their own object
// files, and layouts name them only as text. A program that loads layouts
// naming them calls this once, which makes the linker keep those files.
extern const bool kUIMediaModeBarRegistered;
extern const bool kUIMediaPaneFocusPanelRegistered;

inline bool browserViewTypesRegistered()
{
    return kUIMediaModeBarRegistered && kUIMediaPaneFocusPanelRegistered;
}

} // namespace zo::kesk
