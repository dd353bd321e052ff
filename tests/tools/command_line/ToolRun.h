#pragma once

#include <cstddef>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace tool_run {

struct ToolResult {
    int status = -1; // the exit status; -1 when the tool did not exit (a crash, a kill)
    std::string out;
    std::string err;
};

// The folder of the built tools.
inline const std::string kToolsDir = TOOLS_DIR;

std::string readAll(const std::string& path);

std::size_t lineCount(const std::string& text);

// Runs a shell command line, its standard output and error captured in files
// of dir, with no standard input.
ToolResult run(const testing_support::ScratchFolder& dir, const std::string& command);

} // namespace tool_run
