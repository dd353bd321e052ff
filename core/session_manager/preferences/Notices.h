#pragma once

#include "vekit/base/String.h"

namespace zo::kesk {

class NoticesLink;
class SessionServices;

// The short notices the screens show: feature-discovery hints, new-feature
// badges, what's-new flags, the library's warnings, the streaming service's
// introduction and the rate prompt; and the battery rule for background
// analysis. Every decision is taken from the stored flags at the moment of
// the call; the rate prompt and the battery state are the only state kept.
class Notices {
public:
    Notices(SessionServices& session, NoticesLink& link);

    // --- Start-up and library notices --------------------------------------------
    void postStartupHints();
    void postDriftModeNotice();
    void postDriftModeAvailable();
    void postMixcloudNotice();
    void postEffectsDiscoveryHint();
    void checkSoundCloudIntro();
    void postLibraryNotices();
    void postWhatsNew();
    void postChopGridFeatureFlag();

    // --- What the user saw or used ------------------------------------------------
    // The analytics title of a feature's first use ("stripenavigate",
    // "loadrecommend", "freezecue"); null for other keys.
    static const char* featureEventTitle(const zo::vekit::String& key);
    // A feature's first use is announced (UI "Name") and stored; the
    // features of the analytics table are logged at every use.
    void onFeatureUsed(const zo::vekit::String& feature);
    // Stores key := 1 and saves.
    void storeFeatureSeen(const zo::vekit::String& key);
    void markFeatureSeen(const zo::vekit::String& key);
    void markFeatureDismissed(const zo::vekit::String& key);
    void markNewFeatureSeen(const zo::vekit::String& key);

    // --- Rate prompt ---------------------------------------------------------------
    void setRatePopupAllowed(bool allowed) { m_ratePopup = allowed; }
    bool isRatePopupAllowed() const { return m_ratePopup; }
    void handleRatePopup(bool later);

    // --- Battery -------------------------------------------------------------------
    void onBatteryState(bool analysisAllowed);
    void setBatteryAllowsAnalysis(bool allows) { m_batteryAllowsAnalysis = allows; }
    bool batteryAllowsAnalysis() const { return m_batteryAllowsAnalysis; }
    void postUIMessage250();

private:
    SessionServices& m_session;
    NoticesLink& m_link;
    bool m_ratePopup = false;
    bool m_batteryAllowsAnalysis = true;
};

} // namespace zo::kesk
