#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "vekit/base/BackgroundFileWriter.h"

namespace {

using namespace session_test;

// The help address comes only from the stored settings; the dialog's
// dismissal is saved at once so it survives a crash.
TEST(ScreenSettingsTest, HelpAddressAndDismissedDialogLiveInTheSettings)
{
    {
        zo::kesk::SessionMgr bare;
        EXPECT_FALSE(bare.preferences().isDropboxDialogDismissed());
        EXPECT_TRUE(bare.preferences().getHelpUrl().isEmpty()) << "no address is built in";
        bare.preferences().setDropboxDialogDismissed(true); // no settings yet: nothing to store
        EXPECT_FALSE(bare.preferences().isDropboxDialogDismissed());
    }
    SessionHome home;
    home.store([](zo::kesk::SettingsMgr& s) { s.setString("Help URL", String("https://help.example/turnova"), 0); });
    home.make();
    home.initialize();
    EXPECT_STREQ(home.session->preferences().getHelpUrl().c_str(), "https://help.example/turnova");
    EXPECT_FALSE(home.session->preferences().isDropboxDialogDismissed());
    home.session->preferences().setDropboxDialogDismissed(true);
    EXPECT_TRUE(home.session->preferences().isDropboxDialogDismissed());
    home.session->fileWriter()->flush(); // the settings are written on a thread of their own
    zo::kesk::SettingsMgr saved(home.folders);
    EXPECT_EQ(saved.getInt("Dropbox Dialog Dismissed", 0), 1);
}

} // namespace
