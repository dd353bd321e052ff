#pragma once

#include <string>

namespace zo::kesk {

// What the application's command line asks for: a run (with a sign-in
// callback address, as the desktop entry passes one, or none), its usage,
// its version, or something it does not take, which is refused in one line
// rather than started as a run.
struct LaunchArguments {
    enum class Action { Run, PrintUsage, PrintVersion, Refuse };

    static LaunchArguments parse(int argc, const char* const* argv);
    // The usage text, for standard output.
    static std::string usage(const char* program);

    Action action = Action::Run;
    // Run: the callback address, empty when none was given.
    std::string url;
    // Refuse: why, in a few words.
    std::string error;
};

} // namespace zo::kesk
