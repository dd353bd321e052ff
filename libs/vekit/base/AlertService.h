#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zo::vekit {

// A platform alert: title, message and buttons, each with an id that comes
// back in the answer (ids, not positions, so the order of the buttons on
// screen does not matter to the handler).
struct Alert {
    struct Button {
        int id = 0;
        std::string label;
    };
    std::string title;
    std::string message;
    std::vector<Button> buttons;
    // Which alert this is, for logs and tests.
    int tag = 0;
};

// Shows alerts without blocking the caller: one at a time, first in first
// out; the answer arrives later as a main-loop task, so frames, commands and
// robot waits keep running while an alert is open.
class AlertService {
public:
    // The answer when the alert was closed without a button (or could not be shown).
    static constexpr int kClosed = -1;
    using Answer = std::function<void(int buttonId)>;

    virtual ~AlertService() = default;
    // Main thread. answer may be empty.
    virtual void raise(const Alert& alert, Answer answer) = 0;
};

} // namespace zo::vekit
