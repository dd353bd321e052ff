#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {

// A plain container whose children are placed by their layout parameters.
class UIRelativeLayout : public UIItem {
public:
    UIRelativeLayout() = default;

    bool isLayoutContainer() const override;
};

} // namespace zo::vekit
