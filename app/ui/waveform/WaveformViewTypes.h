#pragma once

namespace zo::kesk {

// The waveform views' item types register themselves from their own object
// files, and layouts name them only as text. A program that loads layouts
// naming them calls this once, which makes the linker keep those files.
extern const bool kUIPlotThumbnailRegistered;
extern const bool kUIScrollingPlotRegistered;

inline bool waveformViewTypesRegistered()
{
    return kUIPlotThumbnailRegistered && kUIScrollingPlotRegistered;
}

} // namespace zo::kesk
