#pragma once

#include <cstdint>

#include "vekit/base/Size.h"
#include "vekit/base/String.h"

namespace zo::vekit {

// What a table's data source tells about one row. The data source creates
// it (subclasses allowed); the table's row record owns it from then on.
class UITableRowInfo {
public:
    UITableRowInfo() = default;
    virtual ~UITableRowInfo() = default;

    // Subclass cells choose their look by this name; the plain cell ignores it.
    virtual void setCellType(const String& type) { cellType = type; }

    String cellType;
    String title;
    String detail;
    // The data source's id of the row.
    int32_t rowId = 0;
    // Icon size in cell style 1, in points.
    Size<float> iconSize;
    // Set by the table before the info is shown.
    int32_t cellMode = 0;
    int32_t checkState = 0;
    // The row shows its alternate controls (the cell's overlay).
    bool alternate = false;
    // The table asks its delegate for content when a cell first shows the row.
    bool needsContent = false;
};

} // namespace zo::vekit
