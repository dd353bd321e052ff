#pragma once

#include <xmlrpc-c/base.hpp>

#include "core/robot/Value.h"

namespace zo::platform::robot {

// Conversions between wire values and the keyword server's values. Struct
// members keep their order on the way out.
zo::robot::Value fromXmlRpc(const xmlrpc_c::value& value);
xmlrpc_c::value toXmlRpc(const zo::robot::Value& value);

} // namespace zo::platform::robot
