#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace testing_support {

// Sends standard error (or standard output) to an unnamed temporary file
// while it lives, at the file descriptor, so it also catches what other
// threads and C or C++ streams write there. The text can be read at any time
// from any thread; the stream is restored by stop() or on destruction.
class OutputCapture {
public:
    // stream is stderr or stdout. Throws std::runtime_error when the stream
    // cannot be redirected.
    explicit OutputCapture(std::FILE* stream = stderr);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Everything written to the stream so far.
    std::string text() const;

    // Waits until the text holds needle, for reports written by other
    // threads; false when timeout passes first.
    bool waitFor(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Restores the stream and returns everything written to it; later calls
    // return the same text.
    std::string stop();

private:
    void flush() const;

    std::FILE* m_stream;
    int m_target;
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

} // namespace testing_support
