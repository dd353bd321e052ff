#pragma once

#include <memory>
#include <string>

#include "vekit/base/InstanceLock.h"

namespace command_line {

// The claim a tool that writes a home folder holds while it writes: the
// application's own instance lock, so that neither writes over the other's
// files and the application does not start under the tool. Null, after one
// line on standard error ("<tool>: Turnova DJ (process 41) is running on the
// home folder HOME; quit it first"), when another program holds the home.
// A home where the lock cannot be made (read-only, missing) is claimed
// without it: the tool's own write then fails and says so.
std::unique_ptr<zo::kesk::InstanceLock> claimHome(const char* program, const std::string& home);

} // namespace command_line
