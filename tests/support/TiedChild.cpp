#include "tests/support/TiedChild.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace testing_support {

namespace {

// A file opened for the child's output, closed in this process once the
// child has its own copy.
class OutputFile {
public:
    explicit OutputFile(const std::string& path)
        : m_fd(path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
    }
    ~OutputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Between fork and exec only async-signal-safe calls: the test process has
// threads. A failure is reported through the exec pipe as an errno.
[[noreturn]] void becomeChild(
    pid_t parent, char* const* arguments, int standardOutput, int standardError, bool errorsToOutput, int report)
{
    int error = 0;
    // The parent may have ended before the request took hold.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        error = ECHILD;
    if (error == 0 && standardOutput >= 0 && ::dup2(standardOutput, 1) < 0)
        error = errno;
    if (error == 0 && standardError >= 0 && ::dup2(standardError, 2) < 0)
        error = errno;
    if (error == 0 && errorsToOutput && ::dup2(1, 2) < 0)
        error = errno;
    if (error == 0) {
        ::execve(arguments[0], arguments, environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

} // namespace

pid_t startTiedChild(const std::vector<std::string>& arguments, const ChildOutput& output)
{
    if (arguments.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const OutputFile standardOutput(output.standardOutput);
    const OutputFile standardError(output.standardError);
    if ((!output.standardOutput.empty() && standardOutput.fd() < 0)
        || (!output.standardError.empty() && standardError.fd() < 0))
        return -1;
    // Closed by a successful exec: an empty read means the program runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        becomeChild(parent, argv.data(), standardOutput.fd(), standardError.fd(), output.errorsToOutput, report[1]);
    ::close(report[1]);
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        errno = error;
        return -1;
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        ::waitpid(child, nullptr, 0);
        errno = error;
        return -1;
    }
    return child;
}

} // namespace testing_support
