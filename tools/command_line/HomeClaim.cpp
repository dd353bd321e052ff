/*
 * Takes the instance lock of a home folder for a command-line tool, or says which program holds
 * it.
 */
#include "tools/command_line/HomeClaim.h"

#include <cstdio>
#include <cstring>

namespace command_line {

std::unique_ptr<zo::kesk::InstanceLock> claimHome(const char* program, const std::string& home)
{
    const char* slash = std::strrchr(program, '/');
    // The lock is given the tool's name without its folder, so bin/tool becomes tool.
    auto claim = std::make_unique<zo::kesk::InstanceLock>(home, slash ? slash + 1 : program);
    if (!claim->heldElsewhere())
        return claim;
    std::fprintf(stderr, "%s: %s is running on the home folder %s; quit it first\n", slash ? slash + 1 : program,
        claim->holder().c_str(), home.c_str());
    return nullptr;
}

} // namespace command_line
