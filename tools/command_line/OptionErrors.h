#pragma once

#include <string>

// The tools' one way of refusing a command line: a single line on standard
// error that names the tool and the option at fault, and the status a script
// can tell from a failure of the work itself (which exits 1).
namespace command_line {

constexpr int kOptionErrorStatus = 2;

// Prints "<tool>: <what> (see --help)", the tool named by argv[0] without its
// folder, and returns kOptionErrorStatus.
int optionError(const char* program, const std::string& what);

// "<tool>: unknown option --foo (see --help)".
int unknownOption(const char* program, const std::string& option);

// "<tool>: --foo needs a value (see --help)".
int missingValue(const char* program, const std::string& option);

} // namespace command_line
