#include "zolibs/gp/Assertion.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "zolibs/gp/MessageBox.h"

// Every text here is cut to its 1024-byte area on purpose (a GCC warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace ZO::GP {

namespace {

constexpr std::size_t kTextLimit = 1024;

std::atomic<bool> g_throwOnFailure { false };
// Starts at 1; the first failure takes it, any later one finds 0 and waits.
std::atomic<int> g_failureCounter { 1 };

// The text when it is 7-bit ASCII and shorter than 1024 bytes, else null.
const char* usable(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    std::size_t length = 0;
    for (; text[length] != '\0'; ++length) {
        if (length + 1 >= kTextLimit || (static_cast<unsigned char>(text[length]) & 0x80) != 0) {
            return nullptr;
        }
    }
    return text;
}

void copyText(char* destination, const char* text)
{
    std::snprintf(destination, kTextLimit, "%s", text ? text : "");
}

} // namespace

namespace Assertion {

exception::exception(const char* file, int line, const char* message)
    : m_line(line)
{
    copyText(m_file, file);
    copyText(m_message, message);
    if (message != nullptr && message[0] != '\0') {
        std::snprintf(m_text, sizeof m_text, "Assertion in %s:%d %s", m_file, line, m_message);
    } else {
        std::snprintf(m_text, sizeof m_text, "Assertion in %s:%d", m_file, line);
    }
}

void setThrowOnFailure(bool enabled)
{
    g_throwOnFailure.store(enabled);
}

bool throwsOnFailure()
{
    return g_throwOnFailure.load();
}

} // namespace Assertion

void reportFailure(const char* file, int line, const char* message)
{
    file = usable(file);
    message = usable(message);
    if (g_throwOnFailure.load()) {
        throw Assertion::exception(file, line, message);
    }
    if (g_failureCounter.fetch_sub(1) <= 0) {
        for (;;) {
            pause();
        }
    }
    char text[kTextLimit];
    if (message != nullptr) {
        std::snprintf(text, sizeof text, "Error %s:%d\n\n%s", file ? file : "", line, message);
    } else {
        std::snprintf(text, sizeof text, "Error %s:%d", file ? file : "", line);
    }
    MessageBox::show(text, MessageBox::kOk, nullptr);
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace ZO::GP
