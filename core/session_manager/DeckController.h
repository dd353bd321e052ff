#pragma once

#include <memory>

#include "vekit/base/Command.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class DeckPlayer;
struct DeckSettings;

// One loaded deck: owns the deck's player, turns the deck commands the
// session forwards into actions by its touch mode and answers with a reply
// command (id 0: nothing for the session to do). One is made per load.
//
// The touch handling comes with the deck loading; until then a controller
// only owns its player and answers nothing.
class DeckController {
public:
    explicit DeckController(std::unique_ptr<DeckPlayer> player);
    virtual ~DeckController();
    DeckController(const DeckController&) = delete;
    DeckController& operator=(const DeckController&) = delete;

    DeckPlayer* getPlayer() const { return m_player.get(); }
    // 1..12; 0 before the first touch.
    int getTouchMode() const { return m_touchMode; }
    // The touch mode that was active before the current one.
    int getPreviousTouchMode() const { return m_previousTouchMode; }

    // A forwarded deck command; reply starts empty.
    virtual void handleCommand(Command& command, DeckSettings& settings, Command& reply);
    // The per-frame step, before the player's own.
    virtual void service(DeckSettings& settings, Command& reply);
    // Moves the controller's UI messages into out (the caller owns them);
    // false when none were waiting.
    virtual bool collectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);

protected:
    std::unique_ptr<DeckPlayer> m_player;
    int m_touchMode = 0;
    int m_previousTouchMode = 0;
};

} // namespace zo::kesk
