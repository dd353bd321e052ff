#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "core/session/ControlState.h"

// The controller states the link host publishes in the session manager's
// place, read from a small script: one change a line ("playing 0 1",
// "level 1 -3.5", "browser 1"), "pause MS" between them, "#" comments.
// kSyntax lists every line the script takes.
class ControlStateScript {
public:
    static const char* const kSyntax;

    // False, with the line and why in error, for a line it cannot take.
    bool parse(std::istream& in, std::string& error);

    // Applies to state every change due within elapsedMs of the start;
    // true when any was.
    bool applyDue(double elapsedMs, ControlState& state);
    bool finished() const { return m_next >= m_steps.size(); }

private:
    struct Step {
        double atMs;
        std::function<void(ControlState&)> apply;
    };
    std::vector<Step> m_steps;
    size_t m_next = 0;
};
