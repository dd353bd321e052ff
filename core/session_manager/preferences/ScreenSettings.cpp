// Settings the root screen reads and writes directly: whether the user
// dismissed the content-sync dialog, where the help article lives (a
// setting, so no address is compiled in) and whether the introduction video
// is still to be shown.

#include "core/session_manager/SessionServices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

constexpr const char* kScreenDropboxDialogDismissed = "Dropbox Dialog Dismissed";
constexpr const char* kScreenHelpUrl = "Help URL";
constexpr const char* kScreenShowIntroVideo = "Show Intro Video";

} // namespace

bool Preferences::isDropboxDialogDismissed() const
{
    const SettingsMgr* settings = m_session.settings();
    return settings && settings->getInt(kScreenDropboxDialogDismissed, 0) != 0;
}

void Preferences::setDropboxDialogDismissed(bool dismissed)
{
    SettingsMgr* settings = m_session.settings();
    if (!settings)
        return;
    settings->setInt(kScreenDropboxDialogDismissed, dismissed ? 1 : 0);
    settings->save();
}

String Preferences::getHelpUrl() const
{
    const SettingsMgr* settings = m_session.settings();
    return settings ? settings->getString(kScreenHelpUrl, String(), 0) : String();
}

bool Preferences::shouldShowIntroVideo() const
{
    const SettingsMgr* settings = m_session.settings();
    return !settings || settings->getInt(kScreenShowIntroVideo, 1) != 0;
}

} // namespace zo::kesk
