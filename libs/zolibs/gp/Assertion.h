#pragma once

#include <exception>

namespace ZO::GP {

// The fatal assertion: shows "Error <file>:<line>" (followed by an empty line
// and the message when there is one) in an OK message box, then ends the
// process with exit status 1. File and message count only when they are 7-bit
// ASCII and shorter than 1024 bytes; the text is cut to 1023 characters. A
// failure on any thread while another is being shown blocks that thread for
// good. With the throw switch on it throws Assertion::exception instead.
[[noreturn]] void reportFailure(const char* file, int line, const char* message);

namespace Assertion {

class exception : public std::exception {
public:
    exception(const char* file, int line, const char* message);
    // "Assertion in <file>:<line> <message>", or without the message.
    const char* what() const noexcept override { return m_text; }
    const char* file() const { return m_file; }
    int line() const { return m_line; }
    const char* message() const { return m_message; }

private:
    char m_file[1024];
    int m_line;
    char m_message[1024];
    char m_text[1024];
};

// Off by default; nothing in the application turns it on.
void setThrowOnFailure(bool enabled);
bool throwsOnFailure();

} // namespace Assertion

} // namespace ZO::GP
