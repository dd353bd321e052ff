#pragma once

#include <functional>
#include <string>

#include "vekit/base/AlertService.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// "Open In" for a recording (the native pump's `kOpenInMenu`): a named copy in the private
// hand-over folder is opened with the default application, and
// `kUIMsgOpenInMenuDismissed` tells the core the hand-over is over. Main thread.
class RecordingHandOver {
public:
    // Opens a file:// address with the default application; false when none can.
    using FileOpener = std::function<bool(const std::string& fileAddress)>;
    using MessagePoster = std::function<void(const zo::vekit::UIMessage&)>;

    // recordingsFolder is where the user finds the recordings when there is
    // no file to hand over.
    RecordingHandOver(std::string handOverFolder, std::string recordingsFolder, zo::vekit::AlertService& alerts,
        FileOpener openFile, MessagePoster post);

    void handle(const zo::vekit::UIMessage& request);

    // "file://" and the path with everything but unreserved characters and "/" percent-encoded.
    static std::string fileAddress(const std::string& path);

private:
    std::string m_handOverFolder;
    std::string m_recordingsFolder;
    zo::vekit::AlertService& m_alerts;
    FileOpener m_openFile;
    MessagePoster m_post;
};

} // namespace zo::kesk
