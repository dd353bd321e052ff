#pragma once

namespace zo::kesk {

// The slicer cells being played: columns first..last of one row.
struct SlicerSelection {
    int firstColumn = 0;
    int lastColumn = 0;
    int row = 0;
    int mode = 2; // 0 highlight, 2 nothing highlighted
    double value = 1.0; // unused by the overlay
    double timeStamp = 0; // seconds; unused by the overlay
};

} // namespace zo::kesk
