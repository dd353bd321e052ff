#pragma once

#include <cstdint>
#include <memory>

#include "vekit/ui/UITableRowInfo.h"

namespace zo::vekit {

// A table's record of one row.
struct UITableDataItem {
    // Null until the row is first needed.
    std::unique_ptr<UITableRowInfo> rowInfo;
    uint8_t selected = 0;
    uint8_t highlighted = 0;
    // Unique per record for the life of the process; cells follow rows by it.
    int32_t key = 0;
    // Points.
    float height = 0;
    // Points from the content top down to the top of this row.
    float offset = 0;
};

} // namespace zo::vekit
