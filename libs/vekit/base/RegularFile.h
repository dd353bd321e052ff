#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

namespace zo::vekit {

// Every file the system opens by name goes through these, so that what
// stands at the path can never block it: a named pipe waits for its other
// end, a device may wait for hardware, and neither ever ends like a file.
// Such an entry (or a folder) is refused before it is used: the open fails
// with errno set to kNotRegularFile (EISDIR for a folder), which
// describeOpenError names. A regular file opens as open(2) or fopen would.

// errno after a refusal of a pipe, socket or device.
constexpr int kNotRegularFile = ENXIO; // as open(2) answers for a socket

// open(2) with flags (O_CLOEXEC is added) and, with O_CREAT, mode. The file
// is opened without waiting (O_NONBLOCK, O_NOCTTY) and looked at before
// anything is read or written; the descriptor handed back blocks as usual.
// -1 on failure, errno set.
int openRegularFile(const std::string& path, int flags, unsigned mode = 0666);

// fopen through openRegularFile: "r", "w", "a" with "+" and "b" as fopen
// takes them. Null on failure, errno set.
std::FILE* openRegularStdioFile(const std::string& path, const char* mode);

// Reads the whole regular file at path into out. False on failure (out
// unspecified), errno set.
bool readRegularFile(const std::string& path, std::string& out);

// strerror's text, or what was refused, for a log line.
std::string describeOpenError(int error);

// For tests: while a path is held, its open by name waits here, as an open
// on a disk that does not answer, until the path is let go.
class OpenGate {
public:
    static void hold(const std::string& path);
    static void release();
    // Opens waiting at the gate now.
    static int waitingOpens();
    // Called by every open by name; returns at once unless path is held.
    static void pass(const std::string& path);
};

} // namespace zo::vekit
