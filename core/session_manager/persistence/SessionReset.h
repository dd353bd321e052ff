#pragma once

#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

class AssetMgr;
class ResetLink;
class SessionFile;
class SessionServices;

// The reset to a first start's state (`kCmdResetToDefaults`) and the notices of
// "NotificationFile.xml": counted as undiscovered again (`kCmdResetNotifications`), or
// the discovered ones told to the screens at start. Main thread.
class SessionReset {
public:
    SessionReset(SessionServices& session, AssetMgr& assets, SessionFile& file, ResetLink& link);

    // No session file, settings at their defaults, empty history, two empty
    // decks at 120 BPM; a second reset changes nothing more.
    void resetToDefaults();
    // Every notice of "NotificationFile.xml" counts as undiscovered again.
    void resetDiscoveredFeatures();
    // `kUIMsgFeatureDiscovered` for each notice the settings mark as discovered.
    void postDiscoveredFeatures();

private:
    // The item ids of the installed "NotificationFile.xml"; false when it is
    // missing or unreadable.
    bool readNotificationItems(std::vector<zo::vekit::String>& ids) const;

    SessionServices& m_session;
    AssetMgr& m_assets;
    SessionFile& m_file;
    ResetLink& m_link;
};

} // namespace zo::kesk
