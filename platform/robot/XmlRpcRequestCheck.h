#pragma once

#include <optional>
#include <string>

namespace zo::platform::robot {

// Why a request body may not reach the XML-RPC library, or nothing when it
// may. xmlrpc-c crashes formatting the fault for an integer it cannot read
// (out of its type's range, or text split by markup), and expands what a
// document type declares; so a body is refused when it carries a document
// type, a comment, CDATA or a processing instruction (other than the leading
// XML declaration), an element with a prefix or attributes, or an integer
// element (i4, int, i8) whose text is not a decimal number inside its type's
// range (an i8's without blanks around it).
std::optional<std::string> refusalOfRequest(const std::string& xml);

} // namespace zo::platform::robot
