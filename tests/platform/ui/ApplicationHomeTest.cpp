/*
 * Points TURNOVADJ_HOME at scratch paths and checks the home folder that results. A scoped guard
 * sets the variable before the path is asked for, and that call creates a missing folder. The mode
 * is therefore read from disk only afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/ui/ApplicationHome.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;
using zo::platform::ui::ApplicationHome;

namespace {

// Sets TURNOVADJ_HOME while it lives.
class HomeVariable {
public:
    explicit HomeVariable(const std::string& value)
    {
        if (const char* old = std::getenv("TURNOVADJ_HOME")) {
            // Copied, because the setenv below may invalidate the pointer from getenv.
            m_old = old;
            m_had = true;
        }
        setenv("TURNOVADJ_HOME", value.c_str(), 1);
    }
    ~HomeVariable()
    {
        if (m_had) {
            setenv("TURNOVADJ_HOME", m_old.c_str(), 1);
        } else {
            unsetenv("TURNOVADJ_HOME");
        }
    }

private:
    std::string m_old;
    // Tells an unset variable from an empty one, so either is restored as it was.
    bool m_had = false;
};

int modeOf(const std::string& path)
{
    struct stat info { };
    // A failed stat gives -1, which no real mode equals.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(ApplicationHomeTest, NewHomeIsPrivateHoweverItIsSpelt)
{
    const std::vector<std::string> names
        = { "home", "home/", "home//", "with space/", "Mötley Crüe ♫", "nested/deeper/home/" };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A fresh folder for each name: "home" and "home/" are one directory, which would
        // otherwise already exist.
        ScratchFolder scratch;
        HomeVariable variable(scratch / name);
        std::string expected = scratch / name;
        while (expected.back() == '/') {
            expected.pop_back();
        }
        EXPECT_EQ(ApplicationHome::path().toStdString(), expected);
        EXPECT_EQ(modeOf(expected), 0700);
    }
}

TEST(ApplicationHomeTest, ExistingHomeKeepsItsModeAndAFileIsRefused)
{
    ScratchFolder scratch;
    const std::string home = scratch / "shared";
    // The umask can clear bits here, 0750 under 077 becoming 0700, so chmod sets the mode again.
    ASSERT_EQ(::mkdir(home.c_str(), 0750), 0);
    ::chmod(home.c_str(), 0750);
    {
        HomeVariable variable(home + "/");
        EXPECT_EQ(ApplicationHome::path().toStdString(), home);
        EXPECT_EQ(modeOf(home), 0750);
    }
    const std::string file = scratch.write("plain-file", "x");
    HomeVariable variable(file);
    testing_support::LogCapture log;
    EXPECT_TRUE(ApplicationHome::path().isEmpty());
    EXPECT_EQ(log.count("cannot create home folder " + file), 1);
}

} // namespace
