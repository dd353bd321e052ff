#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "core/robot/RobotGestures.h"
#include "core/robot/RobotSession.h"
#include "vekit/base/CommandQueue.h"

namespace zo::kesk {

// What the keywords need of the application; copied into every keyword.
// session and gestures are not owned and outlive the robot server.
struct RobotTestContext {
    RobotSession* session = nullptr;
    std::shared_ptr<CommandQueue> commandQueue;
    RobotGestures* gestures = nullptr;

    // Posts the command and returns once the main thread ran it. A queue
    // closed by shutdown ends the keyword with FAIL instead of a hang.
    void runCommand(const Command& command) const
    {
        commandQueue->postAndWait(command);
        if (commandQueue->isClosed())
            throw std::runtime_error("The application is shutting down: command not run");
    }

    // Runs read on the main thread (session state belongs to it) and
    // answers its result; its exceptions reach the keyword.
    template <typename F> auto onMainThread(F read) const -> std::invoke_result_t<F, RobotSession&>
    {
        using Result = std::invoke_result_t<F, RobotSession&>;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<Result>, int, Result> result {};
        bool ran = commandQueue->postAndWait([&] {
            try {
                if constexpr (std::is_void_v<Result>)
                    read(*session);
                else
                    result = read(*session);
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (!ran)
            throw std::runtime_error("The application is shutting down: keyword not run");
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<Result>)
            return result;
    }
};

} // namespace zo::kesk
