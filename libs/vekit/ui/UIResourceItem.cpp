/*
 * Defaults the constructor and the destructor here, outside the class definition.
 */
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

UIResourceItem::UIResourceItem() = default;

UIResourceItem::~UIResourceItem() = default;

} // namespace zo::vekit
