#include "tools/command_line/OptionErrors.h"

#include <cstdio>
#include <cstring>

namespace command_line {

int optionError(const char* program, const std::string& what)
{
    const char* slash = std::strrchr(program, '/');
    std::fprintf(stderr, "%s: %s (see --help)\n", slash ? slash + 1 : program, what.c_str());
    return kOptionErrorStatus;
}

int unknownOption(const char* program, const std::string& option)
{
    return optionError(program, "unknown option " + option);
}

int missingValue(const char* program, const std::string& option)
{
    return optionError(program, option + " needs a value");
}

} // namespace command_line
