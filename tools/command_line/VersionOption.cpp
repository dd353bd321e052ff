/*
 * Answers the version request and prints the help lines that the tools share.
 */
#include "tools/command_line/VersionOption.h"

#include <cstdio>
#include <cstring>

namespace command_line {

bool answeredVersion(int argc, char** argv)
{
    // The count must be exactly two, so --version beside other arguments is left to the tool's own
    // parsing.
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0)
        return false;
    const char* slash = std::strrchr(argv[0], '/');
    std::printf("%s %s\n", slash ? slash + 1 : argv[0], TURNOVA_VERSION);
    return true;
}

void printStandardOptions()
{
    std::fputs("  --help         prints this text\n"
               "  --version      prints the tool's name and version\n",
        stdout);
}

} // namespace command_line
