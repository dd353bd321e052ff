#include "vekit/base/UserDefaults.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

using zo::vekit::UserDefaults;

TEST(UserDefaults, ValuesSurviveAReloadAndRemoveDeletes)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / UserDefaults::kFileName;
    {
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.setString("LastUbiquityToken", "a <b> & \"c\""));
        EXPECT_TRUE(defaults.setInteger("count", -42));
        EXPECT_TRUE(defaults.setFloat("gain", 0.1));
        EXPECT_TRUE(defaults.setBool("flag", true));
        EXPECT_TRUE(defaults.setString("gone", "x"));
        EXPECT_TRUE(defaults.remove("gone"));
    }
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.getString("LastUbiquityToken"), "a <b> & \"c\"");
    EXPECT_EQ(reloaded.getInteger("count"), -42);
    EXPECT_EQ(reloaded.getFloat("gain"), 0.1);
    EXPECT_EQ(reloaded.getBool("flag"), true);
    EXPECT_FALSE(reloaded.getString("gone"));
    EXPECT_FALSE(reloaded.getInteger("LastUbiquityToken")); // another type
}

TEST(UserDefaults, DamagedFileIsIgnored)
{
    testing_support::ScratchFolder scratch;
    UserDefaults defaults(scratch.write(UserDefaults::kFileName, "<userdefaults><item key="));
    EXPECT_FALSE(defaults.getString("x"));
    EXPECT_TRUE(defaults.setString("x", "y"));
    EXPECT_EQ(UserDefaults(defaults.path()).getString("x"), "y");
}
