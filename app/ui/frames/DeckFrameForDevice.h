#pragma once

namespace zo::kesk {

class IDeckFrameSession;
class UIDeckFrameBase;

// The deck screen for the device class the window gave at start: the
// tablet screen on a tablet (a window at least 768 points tall, which its
// browser slide needs: the browser's edge stops 490 and 584 points above the
// bottom), the phone screen on every other. The caller owns the frame.
UIDeckFrameBase* makeDeckFrame(IDeckFrameSession& session);

} // namespace zo::kesk
