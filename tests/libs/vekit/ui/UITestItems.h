#pragma once

// Small items and helpers shared by the toolkit-core tests.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ui/TestClock.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/UIAnimationClock.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit::testing {

// A shared journal of calls, so tests can assert on their order.
using Journal = std::vector<std::string>;

// Records what the toolkit tells it.
class RecordingItem : public UIItem {
public:
    explicit RecordingItem(Journal* journal = nullptr, const char* label = "")
        : m_journal(journal)
        , m_label(label)
    {
    }
    ~RecordingItem() override { log("deleted"); }

    void draw(const UIRect& clip) override
    {
        log("draw");
        UIItem::draw(clip);
    }
    void childRemoved(int serial) override { log("childRemoved " + std::to_string(serial)); }
    void animationFinished(int serial) override { log("animationFinished " + std::to_string(serial)); }
    bool handleMessage(const UIMessage& message) override
    {
        log("handleMessage " + std::to_string(message.getType()));
        return message.getType() == m_consumes;
    }
    void touchBegan(const UIPoint& p, int id, UIItem** handler) override
    {
        log("began " + std::to_string(id));
        UIItem::touchBegan(p, id, handler);
    }
    void touchMoved(const UIPoint&, int id) override { log("moved " + std::to_string(id)); }
    void touchEnded(const UIPoint&, int id) override { log("ended " + std::to_string(id)); }
    void applyAlpha(const float& alpha) override
    {
        ++applyAlphaCalls;
        UIItem::applyAlpha(alpha);
    }

    void consume(uint32_t type) { m_consumes = type; }
    void log(const std::string& what)
    {
        if (m_journal) {
            m_journal->push_back(std::string(m_label) + ": " + what);
        }
    }

    int applyAlphaCalls = 0;

private:
    Journal* m_journal;
    const char* m_label;
    uint32_t m_consumes = 0;
};

// The hand-stepped clock behind both the widgets' timing and animations.
using ManualClock = testing_support::TestClock;

// Every message queued on a root, oldest first, as "type" or "type name=value"
// texts are too loose: tests read the records themselves.
inline std::vector<UIMessage> drainMessages(UIItem& root)
{
    std::vector<UIMessage> out;
    UIMessage message;
    while (root.popMessage(message)) {
        out.push_back(message);
    }
    return out;
}

inline std::vector<uint32_t> messageTypes(const std::vector<UIMessage>& messages)
{
    std::vector<uint32_t> types;
    for (const UIMessage& m : messages) {
        types.push_back(m.getType());
    }
    return types;
}

// An item with a frame given by centre and size.
template <typename T = UIItem> T* makeItem(float cx, float cy, float w, float h)
{
    T* item = new T();
    item->setCenterAndSize(UIPoint(cx, cy), Size<float>(w, h));
    return item;
}

} // namespace zo::vekit::testing
