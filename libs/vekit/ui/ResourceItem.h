#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/ui/ResourcePickerItem.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::kesk {

// A layout item of the application's resources: the toolkit's item plus the
// picker choices listed inside it, in document order.
class ResourceItem : public zo::vekit::UIResourceItem {
public:
    ResourceItem() = default;

    zo::vekit::SimplePtrArray<ResourcePickerItem*> pickerItems;
};

} // namespace zo::kesk
