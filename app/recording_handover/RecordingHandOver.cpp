/*
 * Answers a request to open a recording in another application. The path is read from the request,
 * HandOverCopy picks the file to give away, and its path goes to the opener as a file address. A
 * request ends either in an alert, when it names no recording or nothing opens the file, or in the
 * dismissed message.
 */
#include "app/recording_handover/RecordingHandOver.h"

#include <cctype>
#include <cstdio>

#include "app/recording_handover/HandOverCopy.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

namespace {
constexpr int kOpenInAlertTag = 7;

zo::vekit::Alert openInAlert(std::string title, std::string message)
{
    return { std::move(title), std::move(message), { { 0, "OK" } }, kOpenInAlertTag };
}
} // namespace

RecordingHandOver::RecordingHandOver(std::string handOverFolder, std::string recordingsFolder,
    zo::vekit::AlertService& alerts, FileOpener openFile, MessagePoster post)
    : m_handOverFolder(std::move(handOverFolder))
    , m_recordingsFolder(std::move(recordingsFolder))
    , m_alerts(alerts)
    , m_openFile(std::move(openFile))
    , m_post(std::move(post))
{
}

std::string RecordingHandOver::fileAddress(const std::string& path)
{
    std::string address = "file://";
    for (unsigned char c : path) {
        // Works byte by byte, so a UTF-8 character becomes several escapes: "é" gives "%C3%A9",
        // and a space gives "%20".
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            address += static_cast<char>(c);
        } else {
            // Room for "%", two hex digits and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            address += escaped;
        }
    }
    return address;
}

void RecordingHandOver::handle(const zo::vekit::UIMessage& request)
{
    zo::vekit::String recording;
    // An empty text is treated like a missing one.
    if (!readParam(request, UIKey::kText, recording) || std::string(recording.c_str()).empty()) {
        const std::string where = m_recordingsFolder.empty() ? "your recordings folder" : m_recordingsFolder;
        m_alerts.raise(
            openInAlert("Open In Unavailable", "Please go to " + where + " to retrieve your Recording."), nullptr);
        return;
    }
    const std::string path = HandOverCopy::prepare(recording.c_str(), m_handOverFolder);
    // An empty opener counts as no application, since calling an empty std::function would throw.
    if (!m_openFile || !m_openFile(fileAddress(path))) {
        zo::logger::Logger::instance().logf("Open In: no application opens %s\n", path.c_str());
        m_alerts.raise(
            openInAlert("No Compatible Apps", "You do not have any Apps installed that can open a WAV file."), nullptr);
        return;
    }
    // The default application took the file: the hand-over is done.
    m_post(zo::vekit::UIMessage(kUIMsgOpenInMenuDismissed));
}

} // namespace zo::kesk
