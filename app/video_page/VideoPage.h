#pragma once

#include <functional>
#include <string>

#include "app/alerts/AppAlerts.h"
#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// Help and promotion videos (`kUIMsgOpenVideo`): the decks pause and the
// address opens in the system browser (http and https only), after which
// the video counts as finished (`kUIMsgVideoFinished`). Main thread.
class VideoPage {
public:
    struct Hooks {
        std::function<void(Command&)> handleCommand;
        std::function<void(const zo::vekit::UIMessage&)> postUIMessage;
        std::function<bool(const std::string& address)> openAddress;
        std::function<bool()> networkReachable;
    };

    VideoPage(AppAlerts& alerts, Hooks hooks);

    void handleOpenVideo(const zo::vekit::UIMessage& request);
    bool isVideoPlaying() const { return m_videoIsPlaying; }

private:
    void showVideo(const std::string& address);
    void videoFinished();

    AppAlerts& m_alerts;
    Hooks m_hooks;
    bool m_videoIsPlaying = false;
    bool m_showVideoUnavailableAlert = false;
};

} // namespace zo::kesk
