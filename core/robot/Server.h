#pragma once

#include <memory>
#include <string>

#include "core/robot/KeywordBuilder.h"
#include "core/robot/Transport.h"

namespace zo::robot {

// The text "get_keyword_documentation" answers for "__init__": how a test
// script connects to a remote library.
extern const std::string kConnectionHelp;

// Serves keywords to a test host over the remote-library interface:
// "get_keyword_names", "run_keyword", "get_keyword_documentation" and
// "get_keyword_arguments" on the given XML-RPC transport, as a test host's
// Remote library calls them: arguments by position and by the names
// "get_keyword_arguments" announces, texts read as the parameter's type, and
// an unknown keyword answered as a failed keyword. Keywords are
// registered before the first work() call; every method and keyword runs on
// the thread that calls work().
class server {
public:
    explicit server(std::unique_ptr<Transport> transport);
    ~server();
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    keyword_builder make_keyword();
    // Throws std::runtime_error "can't bind to port for robotframework".
    void bind(const std::string& address, unsigned port);
    void work(int milliseconds);
    std::string boundAddress() const;
    unsigned boundPort() const;

    class implementation;

private:
    std::unique_ptr<implementation> m_implementation;
};

} // namespace zo::robot
