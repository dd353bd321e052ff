/*
 * Loads the feature toggles through the names table and the directory map, then installs them.
 * When loading throws a standard exception, the failure is logged if nobody has done so yet and a
 * default set is installed instead, so either way the program ends up with a toggle set.
 */
#include "vekit/base/AppFeatureToggles.h"

#include <exception>

#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

const std::map<int, std::string>& appFeatureNames()
{
    static const std::map<int, std::string> names = {
        { kFeatureRobot, "robot" },
        { kFeatureImportSongsFromDocuments, "import_songs_from_documents" },
        { kFeatureLayoutDebuggingOverlay, "layout_debugging_overlay" },
        { kFeatureHardwareEmulationOverlay, "hardware_emulation_overlay" },
        { kFeatureDisableTrackAnalysis, "disable_track_analysis" },
        { kFeatureEnableLowBatteryTrackAnalysis, "enable_low_battery_track_analysis" },
        { kFeatureSuppressRatingsDialog, "suppress_ratings_dialog" },
        { kFeatureEnableWebsocketLogging, "enable_websocket_logging" },
        { kFeatureSoundcloud, "soundcloud" },
    };
    return names;
}

void installAppFeatureToggles(std::shared_ptr<DirectoryMap> map)
{
    using zo::vekit::FeatureToggles;
    // Used only when loading fails; a successful load is handed the names and the map alone.
    const std::map<int, bool> defaults = { { kFeatureSoundcloud, false } };
    try {
        FeatureToggles::install(FeatureToggles::load(appFeatureNames(), map));
    } catch (const FeatureToggles::LoadError& e) {
        // One line per damaged file: a refused or unreadable one has had its
        // line from the reader.
        if (!e.reported()) {
            // The map may be null here, and the path is then logged as empty. The cause is added
            // after a second colon only when there is one, as in "text: path: cause".
            const std::string path = map ? FeatureToggles::featureFilePath(*map) : std::string();
            zo::logger::Logger::instance().logf(
                "%s: %s%s%s\n", e.what(), path.c_str(), e.cause().empty() ? "" : ": ", e.cause().c_str());
        }
        FeatureToggles::install(FeatureToggles(appFeatureNames(), defaults));
    } catch (const std::exception& e) {
        // Failures of other kinds carry no reported() mark, so each gets its log line here.
        const std::string path = map ? FeatureToggles::featureFilePath(*map) : std::string();
        zo::logger::Logger::instance().logf("%s: %s\n", e.what(), path.c_str());
        FeatureToggles::install(FeatureToggles(appFeatureNames(), defaults));
    }
}

} // namespace zo::kesk
