// The root screen's requests, forwarded to the one session manager.

#include "app/shell/session/SessionMgrShellSession.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

using zo::vekit::String;

// Apart from the asset data source, each method passes its arguments unchanged to m_session or to
// a part it hands out, such as its library, notices or preferences, and returns the answer as it
// comes. Ids, rows and keys are not checked on the way, so an out-of-range value reaches the part
// that answers. The asset data source is the one object made here: it is built on demand and kept
// between calls.
void SessionMgrShellSession::handleCommand(Command& command)
{
    m_session.handleCommand(command);
}

AssetDataSource* SessionMgrShellSession::assetDataSource()
{
    // Built at the first call, so the asset manager and cover art loader are read from the session
    // then and not again. m_dataSource keeps ownership: callers must not delete the pointer.
    if (!m_dataSource)
        m_dataSource = std::make_unique<AssetDataSource>(&m_session.assetMgr(), m_session.coverArtLoader());
    return m_dataSource.get();
}

String SessionMgrShellSession::getListEntryDetail(int listId, int row)
{
    return m_session.library().getListEntryDetail(listId, row);
}

String SessionMgrShellSession::getAssetTitle(const AssetResID& asset)
{
    return m_session.library().getAssetTitle(asset);
}

void SessionMgrShellSession::prepareMixUpload(const AssetResID& recording, const String& name)
{
    m_session.mixUpload().prepareMixUpload(recording, name);
}

void SessionMgrShellSession::markFeatureSeen(const String& key)
{
    m_session.notices().markFeatureSeen(key);
}

void SessionMgrShellSession::markNewFeatureSeen(const String& key)
{
    m_session.notices().markNewFeatureSeen(key);
}

void SessionMgrShellSession::markFeatureDismissed(const String& key)
{
    m_session.notices().markFeatureDismissed(key);
}

void SessionMgrShellSession::addRecentSearchString(const String& text)
{
    m_session.streaming().addRecentSearchString(text);
}

bool SessionMgrShellSession::isDropboxDialogDismissed()
{
    return m_session.preferences().isDropboxDialogDismissed();
}

void SessionMgrShellSession::setDropboxDialogDismissed(bool dismissed)
{
    m_session.preferences().setDropboxDialogDismissed(dismissed);
}

int SessionMgrShellSession::getCollectionSyncState()
{
    return m_session.getCollectionSyncState();
}

String SessionMgrShellSession::getHelpUrl()
{
    return m_session.preferences().getHelpUrl();
}

} // namespace zo::kesk
