/*
 * Checks how the device idiom is chosen and which window size follows from it. The environment
 * value comes first, then the stored user default, then "phone"; the resulting name is looked up
 * for a size in points.
 */
#include <gtest/gtest.h>

#include "app/shell/application/WindowIdiom.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/UserDefaults.h"

namespace {

using zo::kesk::WindowIdiom;

TEST(WindowIdiomTest, TheSettingChoosesTheDefaultWindowSize)
{
    testing_support::LogCapture logs;
    struct Case {
        const char* idiom;
        int width;
        int height;
        int logLines;
    };
    // Names are matched by exact case: "Tablet" gets the phone size and one log entry.
    const Case cases[] = {
        { "tablet", 1024, 768, 0 },
        { "phone", 1136, 640, 0 },
        { "Tablet", 1136, 640, 1 },
        { "", 1136, 640, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idiom);
        // Clears the previous case's entries; otherwise the last case would count two.
        logs.take();
        const WindowIdiom::Size size = WindowIdiom::windowSize(c.idiom);
        EXPECT_EQ(size.widthPoints, c.width);
        EXPECT_EQ(size.heightPoints, c.height);
        EXPECT_EQ(logs.count("unknown device idiom"), c.logLines);
    }
}

TEST(WindowIdiomTest, TheEnvironmentOverridesTheUserDefault)
{
    testing_support::ScratchFolder home;
    zo::vekit::UserDefaults defaults(home / "userdefaults.xml");
    EXPECT_EQ(WindowIdiom::chosen(nullptr, defaults), "phone");
    defaults.setString(WindowIdiom::kDefaultsKey, "tablet");
    EXPECT_EQ(WindowIdiom::chosen(nullptr, defaults), "tablet");
    // An empty environment value counts as unset, so the stored "tablet" stands.
    EXPECT_EQ(WindowIdiom::chosen("", defaults), "tablet");
    EXPECT_EQ(WindowIdiom::chosen("phone", defaults), "phone");
}

} // namespace
