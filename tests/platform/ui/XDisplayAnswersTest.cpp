#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/XDisplayAnswers.h"
#include "tests/support/PrivateXServer.h"

namespace {

using testing_support::PrivateXServer;
using zo::platform::ui::xDisplayAnswers;

// DISPLAY as a test sets it, given back on the way out.
class DisplayVariable {
public:
    DisplayVariable()
    {
        if (const char* value = std::getenv("DISPLAY"))
            m_saved = value;
    }
    ~DisplayVariable()
    {
        if (m_saved)
            setenv("DISPLAY", m_saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

    void set(const std::string& display) { setenv("DISPLAY", display.c_str(), 1); }

private:
    std::optional<std::string> m_saved;
};

} // namespace

// A live server answers; once it is killed, or where none ever ran, the
// display does not, and no further GL library is tried on it.
TEST(XDisplayAnswers, OnlyALiveServerAnswers)
{
    if (!PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    DisplayVariable display;
    PrivateXServer server;
    ASSERT_TRUE(server.ready());
    display.set(server.display());
    EXPECT_TRUE(xDisplayAnswers());
    server.stop();
    EXPECT_FALSE(xDisplayAnswers()) << "a killed server";
    display.set(":4097");
    EXPECT_FALSE(xDisplayAnswers()) << "no server on the display";
}
