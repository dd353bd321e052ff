/*
 * Builds the one-line refusals of a bad command line: the narrower helpers choose the wording and
 * hand it to optionError, which prints it and supplies the exit status.
 */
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

int valueOptionError(const char* program, const std::set<std::string>& valueOptions, int argc, char** argv, int at)
{
    if (valueOptions.count(argv[at]) == 0)
        return unknownOption(program, argv[at]);
    // The name is checked first, so an unknown option at the end of the line is reported as
    // unknown, not as lacking a value.
    if (at + 1 >= argc)
        return missingValue(program, argv[at]);
    return 0;
}

} // namespace command_line
