#pragma once

#include <string>

#include "vekit/base/UIMessage.h"

namespace zo::vekit {
class UINavController;
}

namespace zo::kesk {

class IHostFrameSession;
class INativeHost;

// Empties the root frame's queue of messages meant for the platform layer,
// oldest first, and turns each into a platform action; answers go back to
// the session. Ids it does not know are dropped. Main thread only, once per
// core update.
class NativeMessagePump {
public:
    NativeMessagePump(zo::vekit::UINavController& navController, IHostFrameSession& session, INativeHost& host);

    // Until the queue is empty, so everything queued before and during the
    // tick is handled in it.
    void pump();
    void handle(const zo::vekit::UIMessage& message);

    // True for an http or https address with a host and no blanks or
    // control characters: the only texts `kOpenUrl` hands to the system browser.
    static bool isWebAddress(const std::string& text);
    // The layout-debugging overlay's text for `kUIMsgDebugTouchInfo`.
    static std::string debugTouchText(const zo::vekit::UIMessage& message);

private:
    void answerVolume();
    void openVideo(const zo::vekit::UIMessage& message);
    void openUrl(const zo::vekit::UIMessage& message);
    void hardwareConflict(const zo::vekit::UIMessage& message);

    zo::vekit::UINavController& m_navController;
    IHostFrameSession& m_session;
    INativeHost& m_host;
};

} // namespace zo::kesk
