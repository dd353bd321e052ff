#pragma once

#include <set>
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

// For a tool whose options all take a value: 0 when argv[at] is one of
// valueOptions and a value follows it, else the option is named as unknown
// or as lacking its value and kOptionErrorStatus returned.
int valueOptionError(const char* program, const std::set<std::string>& valueOptions, int argc, char** argv, int at);

} // namespace command_line
