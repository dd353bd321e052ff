// The two UI message lists: immediate messages leave with the next update,
// deferred ones after their "defercount" has been counted down to 0.

#include "core/library_manager/CoverArtLoader.h"

#include "core/session_manager/SessionMgr.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include <memory>

namespace zo::kesk {

using zo::vekit::UIMessage;

void SessionMgr::postUIMessage(const UIMessage& message)
{
    zo::vekit::addOwned(m_immediateMessages, std::make_unique<UIMessage>(message));
}

void SessionMgr::postUIMessageId(int type)
{
    zo::vekit::addOwned(m_immediateMessages, std::make_unique<UIMessage>(static_cast<uint32_t>(type)));
}

void SessionMgr::postDeferredUIMessage(const UIMessage& message, const int& count, const bool& keepDuplicates)
{
    auto copy = std::make_unique<UIMessage>(message);
    copy->set(UIKey::kDeferCount, count);
    if (!keepDuplicates) {
        std::erase_if(m_deferredMessages,
            [&](const std::unique_ptr<UIMessage>& queued) { return queued->getType() == copy->getType(); });
    }
    m_deferredMessages.push_back(std::move(copy));
}

UIMessage* SessionMgr::findDeferredUIMessage(int type)
{
    for (const std::unique_ptr<UIMessage>& queued : m_deferredMessages)
        if (queued->getType() == static_cast<uint32_t>(type))
            return queued.get();
    return nullptr;
}

void SessionMgr::postDeckUIPos(int deckPosition, bool enable)
{
    UIMessage message(kUIMsgLoadBlocked);
    message.set(UIKey::kDeckScreenPosition, deckPosition);
    message.set(UIKey::kEnable, enable);
    postUIMessage(message);
}

bool SessionMgr::update(zo::vekit::SimplePtrArray<UIMessage*>& out)
{
    // A large library enters over many frames; the frames draw meanwhile.
    if (!stepLibraryLoad())
        return false;
    processCommands();
    // Inter-app triggers noted by the JACK thread run their handlers here.
    m_engine.GetAudiobusManager().PollTriggers();
    // Controllers plugged in or out since the last frame.
    m_accessories.pollAccessories();
    if (m_deviceChangePending.exchange(false, std::memory_order_acq_rel))
        refreshHardware(true);
    updateControlState();
    serviceFrame(false);
    // Damaged files kept aside by the library's reads, here or on a worker.
    m_storage->postUnreadableFiles();

    bool appended = m_coverArt->takeUIMessages(out);
    for (auto it = m_deferredMessages.begin(); it != m_deferredMessages.end();) {
        int count = 0;
        readParam(**it, UIKey::kDeferCount, count);
        if (count != 0) {
            (*it)->set(UIKey::kDeferCount, count - 1);
            ++it;
            continue;
        }
        out.add(it->release());
        it = m_deferredMessages.erase(it);
        appended = true;
    }
    if (m_immediateMessages.count() == 0)
        return appended;
    while (!m_immediateMessages.empty())
        out.add(m_immediateMessages.takeAt(0));
    return true;
}

} // namespace zo::kesk
