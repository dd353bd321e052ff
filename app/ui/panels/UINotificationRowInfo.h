#pragma once

#include "vekit/ui/UITableRowInfo.h"

namespace zo::kesk {

// A row of the notification table: a topic (kind 0) or the header of one of
// the four section types.
class UINotificationRowInfo : public zo::vekit::UITableRowInfo {
public:
    enum Kind {
        kItem = 0,
        kUndiscoveredHeader = 1,
        kFeaturesHeader = 2,
        kWarningsHeader = 3,
        kNewsfeedHeader = 4,
    };
    int kind = kItem;
};

} // namespace zo::kesk
