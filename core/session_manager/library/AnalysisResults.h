#pragma once

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

class AnalysisResultsLink;
class AssetMgr;
class SessionServices;

// The track processor's results for a track: a finished analysis read from
// the profiles folder and merged into the library under the user's own
// values, which the decks holding the track take over; a file no decoder
// opens marked as not playable.
class AnalysisResults {
public:
    AnalysisResults(SessionServices& services, AssetMgr& assets, AnalysisResultsLink& link);

    // Nothing changes without a readable profile, or when the library's
    // analysis of a local track is already complete.
    void onTrackAnalysed(const AssetResID& track);
    // A track whose file no decoder opens is shown as not playable (until the
    // library is read again).
    void markUnplayable(const AssetResID& track);

private:
    SessionServices& m_services;
    AssetMgr& m_assets;
    AnalysisResultsLink& m_link;
};

} // namespace zo::kesk
