#pragma once

#include <map>
#include <memory>
#include <string>

namespace zo::kesk {

class DirectoryMap;

// The application's feature ids.
enum AppFeature {
    kFeatureRobot = 0,
    kFeatureImportSongsFromDocuments = 1,
    kFeatureLayoutDebuggingOverlay = 2,
    kFeatureHardwareEmulationOverlay = 3,
    kFeatureDisableTrackAnalysis = 4,
    kFeatureEnableLowBatteryTrackAnalysis = 5,
    kFeatureSuppressRatingsDialog = 6,
    kFeatureEnableWebsocketLogging = 7,
    kFeatureSoundcloud = 8,
};

// The names "features.xml" uses for the ids above.
const std::map<int, std::string>& appFeatureNames();

// Loads and installs the application's toggles; a file that cannot be read
// is logged (its text and path) and leaves only the defaults ({8: off}).
void installAppFeatureToggles(std::shared_ptr<DirectoryMap> map);

} // namespace zo::kesk
