#pragma once

#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// One saved pane of a browser mode's chain.
struct UIMediaPaneInfo {
    int kind = 0;
    int level = 0;
    int listId = 0;
    int selectedRowId = 0;
    int sortButtonId = 0; // track lists only: the active visible sort button; 0 = none
    // Track lists only: the ids of the sort buttons shown (the queue's, in
    // its own order, shows them with none active).
    std::vector<int> shownSortButtonIds;
    AssetResID asset; // the first selected row's asset; a detail pane's focus asset
    float scrollRow = 0.0f; // the table's fractional top row
};

// The chain of panes a browser mode showed when it was left, left to right.
struct UIMediaPaneStack {
    int mode = 0;
    double savedAt = 0.0; // seconds of zo::vekit::currentTime
    zo::vekit::SimplePtrArray<UIMediaPaneInfo*> panes;
};

} // namespace zo::kesk
