#pragma once

#include <cstdint>

#include "vekit/base/Command.h"

namespace zo::kesk {

struct CueActionRecord;
class DeckAudibility;
class DecksSessionLink;
class DeckTransport;
class SessionServices;

// The quantized cue actions: a deck moved to a time (and a loop there) and
// started in step with the master clock (`kCmdCueAction` and its reply), the cue
// button's quantized start (reply `kCmdReplyQuantizedStart`) and its release (reply `kCmdReplyStopAt`).
class CueActions {
public:
    CueActions(SessionServices& services, DecksSessionLink& link, DeckAudibility& audibility, DeckTransport& transport);

    // `kCmdCueAction`; false for another id.
    bool handleCueActionCommand(Command& command);
    void cueAction(const Command& command);
    void executeCueAction(CueActionRecord& action);
    void quantizedCueStart(uint32_t deckId, bool force);
    void stopAtCue(uint32_t deckId);

private:
    SessionServices& m_services;
    DecksSessionLink& m_link;
    DeckAudibility& m_audibility;
    DeckTransport& m_transport;
};

} // namespace zo::kesk
