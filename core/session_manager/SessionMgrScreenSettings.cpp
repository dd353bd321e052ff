// Settings the root screen reads and writes directly: whether the user
// dismissed the content-sync dialog, and where the help article lives (a
// setting, so no address is compiled in).

#include "core/session_manager/SessionMgr.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

constexpr const char* kDropboxDialogDismissed = "Dropbox Dialog Dismissed";
constexpr const char* kHelpUrl = "Help URL";

} // namespace

bool SessionMgr::isDropboxDialogDismissed() const
{
    return m_settings && m_settings->getInt(kDropboxDialogDismissed, 0) != 0;
}

void SessionMgr::setDropboxDialogDismissed(bool dismissed)
{
    if (!m_settings)
        return;
    m_settings->setInt(kDropboxDialogDismissed, dismissed ? 1 : 0);
    m_settings->save();
}

String SessionMgr::getHelpUrl() const
{
    return m_settings ? m_settings->getString(kHelpUrl, String(), 0) : String();
}

} // namespace zo::kesk
