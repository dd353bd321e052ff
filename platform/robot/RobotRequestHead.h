#pragma once

#include <cstddef>
#include <string>

namespace zo::platform::robot {

// What the robot server lets through its door: a POST to "/<secret>/RPC2"
// (or "/<secret>/", "/<secret>") for this port, from a client that is not a
// web page (no Origin header) and does not pretend another host (a DNS
// rebinding page sends its own name as Host).
struct RequestRules {
    std::string secret;
    unsigned port = 0;
    // The bound address, accepted as Host next to 127.0.0.1, localhost and [::1].
    std::string boundHost;
    size_t maxBodyBytes = 0;
};

struct HeadVerdict {
    // The HTTP status to refuse with ("403 Forbidden"); empty when accepted.
    std::string refusal;
    size_t contentLength = 0;
    bool expectContinue = false;
};

// Judges the request line and headers (the text before the blank line).
HeadVerdict judgeRequestHead(const std::string& head, const RequestRules& rules);

} // namespace zo::platform::robot
