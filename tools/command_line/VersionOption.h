#pragma once

// `--version`, answered alike by every tool: "<tool> <version>" on standard
// output, the tool named by argv[0] without its folder.
namespace command_line {

// True, after printing the version line, when the command line is exactly
// `<tool> --version`; the caller then exits 0.
bool answeredVersion(int argc, char** argv);

// The lines every usage text ends with: --help and --version.
void printStandardOptions();

} // namespace command_line
