/*
 * Builds the texts and buttons of the application's alerts and hands them to the AlertService.
 * Most are notices raised with a null callback, so nothing happens here when they are closed. Only
 * the rating offer and the SoundCloud logout act on the answer: their callback gets the button's
 * id later and calls AlertActions through the captured this, so the AppAlerts object must still
 * exist by then. Two notices limit their own repetition, one with a member flag for the life of
 * the object and one with a key kept in UserDefaults.
 */
#include "app/alerts/AppAlerts.h"

#include "vekit/base/FeatureToggle.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UserDefaults.h"

namespace zo::kesk {

namespace {
// While this toggle is on, the rating offer is not shown.
constexpr int kToggleSuppressRatingsDialog = 6;
// Must be on for a confirmed logout to be carried out.
constexpr int kToggleSoundCloud = 8;

// Passed along with each alert. The two disk space warnings share one tag, and kTagNone goes with
// the alerts that have no tag of their own.
enum AlertTag {
    kTagNone = 0,
    kTagDiskSpace = 1,
    kTagRate = 2,
    kTagFirmware = 3,
    kTagVideo = 4,
    kTagLogout = 8,
    kTagConnectionLost = 9,
    kTagMusicLibrary = 10
};
// The chosen value comes back to the callback as a plain int, so the ids are distinct across all
// alerts and not just within one.
enum ButtonId { kOk = 0, kCancel = 1, kYes = 2, kRateNow = 3, kNoThanks = 4, kLater = 5, kDismiss = 6 };

zo::vekit::Alert okAlert(std::string title, std::string message, int tag)
{
    return { std::move(title), std::move(message), { { kOk, "OK" } }, tag };
}

// A path as one word of a shell command the user may copy.
std::string shellQuoted(const std::string& text)
{
    // Inside single quotes a shell takes every character literally except the single quote itself.
    // Each one is therefore written as '\'' which closes the quoting, adds an escaped quote and
    // opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
} // namespace

AppAlerts::AppAlerts(
    zo::vekit::AlertService& service, AlertActions& actions, Settings settings, zo::vekit::UserDefaults* userDefaults)
    : m_service(service)
    , m_actions(actions)
    , m_settings(std::move(settings))
    , m_userDefaults(userDefaults)
{
}

void AppAlerts::showRateThisPopup()
{
    if (zo::vekit::FeatureToggle(kToggleSuppressRatingsDialog))
        return;
    if (m_settings.storeUrl.empty()) {
        zo::logger::Logger::instance().log("Rating offer left out: no store address (setting \"Store URL\")\n");
        return;
    }
    // Both "Rate Now!" and "No Thanks" end the offer for good by passing false; only "Later" keeps
    // it eligible. An id other than these three changes nothing.
    m_service.raise({ "Love TurnovaDJ?", "Share the love with a rating!",
                        { { kRateNow, "Rate Now!" }, { kNoThanks, "No Thanks" }, { kLater, "Later" } }, kTagRate },
        [this](int button) {
            if (button == kRateNow) {
                m_actions.openAddress(m_settings.storeUrl);
                m_actions.handleRatePopup(false);
            } else if (button == kNoThanks) {
                m_actions.handleRatePopup(false);
            } else if (button == kLater) {
                m_actions.handleRatePopup(true);
            }
        });
}

void AppAlerts::showLowMemoryRecordWarning()
{
    m_service.raise(
        okAlert("Running low on disk space", "Turnova DJ will stop recording soon", kTagDiskSpace), nullptr);
}

void AppAlerts::showRecordExitWarning()
{
    m_service.raise(
        okAlert("No more disk space available", "Turnova DJ has stopped your recording", kTagDiskSpace), nullptr);
}

void AppAlerts::showSoundCloudLogoutWarning()
{
    m_service.raise({ "Confirm Logout", "Are you sure you want to logout of SoundCloud?",
                        { { kCancel, "Cancel" }, { kYes, "Yes" } }, kTagLogout },
        [this](int button) {
            // The toggle is read when the answer arrives, not when the alert is raised, so a "Yes"
            // has no effect if the toggle is off at that moment.
            if (button == kYes && zo::vekit::FeatureToggle(kToggleSoundCloud))
                m_actions.logoutSoundCloud();
        });
}

void AppAlerts::showMediaPlayerAuthorizationNeeded()
{
    // The folder is missing or unreadable: there is nothing to open, so the
    // alert only tells where the music is looked for and how to change that.
    m_service.raise({ "Music Library Access", musicFolderMessage(m_settings.musicFolder, m_settings.home),
                        { { kDismiss, "Dismiss" } }, kTagMusicLibrary },
        nullptr);
}

// Builds one sentence that reads on in both cases. With a home folder it contains a command to
// copy, with the home path quoted by shellQuoted; with an empty home the command is left out and a
// comma leads straight to "then start Turnova DJ again."
std::string AppAlerts::musicFolderMessage(const std::string& musicFolder, const std::string& home)
{
    const std::string where = musicFolder.empty() ? "your music folder" : "the folder " + musicFolder;
    std::string text = "Turnova DJ plays your music from " + where
        + ", which is missing or cannot be read. Create it, or quit Turnova DJ and choose another folder with the "
          "setting \"Music Folder\"";
    if (!home.empty())
        text += ":\n\nturnova-config settings " + shellQuoted(home) + " 'Music Folder=/path/to/your/music'\n\n";
    else
        text += ", ";
    return text + "then start Turnova DJ again.";
}

std::string AppAlerts::firmwareMessage(const std::string& model, const std::string& firmwareUpdateUrl)
{
    // Only these two models get the download instructions. Any other name, including an empty one,
    // gets the general line, which contains no address.
    if (model != "Orrin" && model != "Bellac")
        return "A newer version firmware is available";
    return "A new firmware is available for your " + model + ". Using your desktop computer, go to:\n\n"
        + firmwareUpdateUrl + "/\nturnova-firmware-update-mac\n\n- Or -\n\n" + firmwareUpdateUrl
        + "/\nturnova-firmware-update-win\n\nFollow the instructions which will guide you through downloading and "
          "using the Firmware Updater.";
}

void AppAlerts::showFirmwareNotice(const std::string& model)
{
    m_service.raise(
        okAlert("New Firmware Available", firmwareMessage(model, m_settings.firmwareUpdateUrl), kTagFirmware), nullptr);
}

void AppAlerts::showConnectionLost()
{
    m_service.raise(
        okAlert("Connection lost", "You have lost connection to the Internet, and the track cannot complete loading.",
            kTagConnectionLost),
        nullptr);
}

void AppAlerts::showVideoError(const std::string& message)
{
    m_service.raise(okAlert("No Internet Connection", message, kTagVideo), nullptr);
}

void AppAlerts::showConnectionError(const std::string& service)
{
    // The flag is set before the alert is raised and is not cleared when the alert closes. After
    // the first error, later calls show nothing, even for a different service.
    if (m_serviceConnectionErrorShowing)
        return;
    m_serviceConnectionErrorShowing = true;
    // The service name is data: it is joined in, never used as a format.
    m_service.raise(
        okAlert("Problem Connecting to " + service,
            "There was a problem connecting to " + service + ". Please check your internet connection and try again.",
            kTagNone),
        nullptr);
}

void AppAlerts::unsupportedHardwareConnected(bool unsupported, const std::string& name)
{
    if (!unsupported)
        return;
    // Logged on each unsupported connection, also when the alert below is held back. The log gets
    // the name through loggableText, while the alert shows it as it came.
    zo::logger::Logger::instance().log(zo::vekit::loggableText(name) + " is incompatible with the JACK output\n");
    // A missing key counts as not yet shown. Without a UserDefaults object nothing can be
    // remembered, so the alert then appears on each call.
    if (m_userDefaults && m_userDefaults->getBool(kHardwareNoticeShownKey).value_or(false))
        return;
    m_service.raise(okAlert("Hardware incompatible with JACK output",
                        name
                            + " is incompatible with the JACK output. Please close the application that receives "
                              "Turnova DJ's JACK output, or disconnect your "
                            + name + " to resume playback.",
                        kTagNone),
        nullptr);
    if (m_userDefaults)
        m_userDefaults->setBool(kHardwareNoticeShownKey, true);
}

} // namespace zo::kesk
