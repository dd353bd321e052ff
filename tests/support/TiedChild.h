#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Where a started child's standard output and error go: a file (made, or
// emptied), or, when empty, where this process's go.
struct ChildOutput {
    ChildOutput() = default;
    ChildOutput(std::string output, std::string errors = {}, bool errorsJoinOutput = false)
        : standardOutput(std::move(output))
        , standardError(std::move(errors))
        , errorsToOutput(errorsJoinOutput)
    {
    }
    std::string standardOutput;
    std::string standardError;
    // Standard error goes where standard output goes.
    bool errorsToOutput = false;
};

// Starts arguments[0] (a path) with the given arguments and this process's
// environment, its life tied to the thread that started it: the kernel kills
// the child (SIGKILL) when that thread ends, so a test killed at its time
// limit leaves no program behind holding the test runner's pipe. Call it from
// the test's own thread, since a helper thread's end would end the child too.
// The child's pid, or -1 when it could not be started (errno tells why).
pid_t startTiedChild(const std::vector<std::string>& arguments, const ChildOutput& output = {});

} // namespace testing_support
