#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

// What the root host frame needs of the session: the per-frame update that
// yields the frame's UI messages, and the queues it posts answers to.
class IHostFrameSession {
public:
    virtual ~IHostFrameSession() = default;
    // Appends the frame's messages to out (which owns them); true when any.
    virtual bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out) = 0;
    virtual void postUIMessage(const zo::vekit::UIMessage& message) = 0;
    virtual void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) = 0;
};

} // namespace zo::kesk
