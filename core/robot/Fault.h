#pragma once

#include <stdexcept>
#include <string>

namespace zo::robot {

// An XML-RPC fault answered on the wire with this code and text. It is not
// caught by "run_keyword" (which turns other standard exceptions into FAIL).
class Fault : public std::runtime_error {
public:
    static constexpr int kInvalidParams = -32602;
    static constexpr int kMethodNotFound = -32601;

    Fault(int code, const std::string& text)
        : std::runtime_error(text)
        , m_code(code)
    {
    }
    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace zo::robot
