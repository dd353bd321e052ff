/*
 * Names a value's type for error texts by its index in the variant, so the case numbers must
 * follow the order of the alternatives in the header.
 */
#include "core/robot/Value.h"

namespace zo::robot {

std::string Value::typeName() const
{
    switch (m_data.index()) {
    case 0:
        return "nil";
    case 1:
        return "boolean";
    case 2:
        return "int";
    case 3:
        return "i8";
    case 4:
        return "double";
    case 5:
        return "string";
    case 6:
        return "array";
    case 7:
        return "struct";
    default:
        return asOther().typeName;
    }
}

} // namespace zo::robot
