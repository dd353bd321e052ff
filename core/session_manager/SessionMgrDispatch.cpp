// Command dispatch: resolves the addressed deck, hands deck-touch commands to
// the deck's controller and executes its reply, and sends every other id to
// the family that executes it.

#include <array>

#include "core/analysis/TapTempo.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandQueue.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {

constexpr int kLastCommandId = 211;
// Keys the dispatcher reads or writes.
constexpr int kKeyLoopBeats = 34; // float
constexpr int kKeyForce = 65; // bool
constexpr int kKeyReplyValue = 87; // float
constexpr int kKeyAudibleSyncedDecks = 110; // int

struct FamilyRange {
    int first;
    int last;
};

} // namespace

SessionMgr::CommandFamily SessionMgr::familyOf(int id)
{
    using F = CommandFamily;
    static const std::array<F, kLastCommandId + 1> table = [] {
        std::array<F, kLastCommandId + 1> t {};
        t.fill(F::kNone);
        auto set = [&t](F family, std::initializer_list<FamilyRange> ranges) {
            for (const FamilyRange& r : ranges)
                for (int id = r.first; id <= r.last; ++id)
                    t[static_cast<size_t>(id)] = family;
        };
        set(F::kForward,
            { { 21, 21 }, { 23, 23 }, { 32, 32 }, { 38, 38 }, { 41, 42 }, { 44, 49 }, { 65, 66 }, { 126, 126 },
                { 138, 162 }, { 164, 172 }, { 175, 178 }, { 194, 199 } });
        set(F::kBeatLoop, { { 43, 43 } });
        set(F::kTransport, { { 24, 24 }, { 39, 40 }, { 163, 163 }, { 180, 180 }, { 182, 182 } });
        set(F::kTempo, { { 7, 10 }, { 28, 28 }, { 31, 31 }, { 34, 35 }, { 117, 118 }, { 132, 132 } });
        set(F::kBeatGrid, { { 53, 54 }, { 56, 61 }, { 97, 97 }, { 100, 100 }, { 131, 131 } });
        set(F::kMixer, { { 1, 3 }, { 5, 6 }, { 13, 15 }, { 26, 27 }, { 29, 30 }, { 101, 101 }, { 112, 112 } });
        set(F::kEffects, { { 52, 52 }, { 85, 86 }, { 88, 90 }, { 92, 92 } });
        set(F::kLibrary,
            { { 67, 70 }, { 73, 78 }, { 80, 80 }, { 82, 82 }, { 96, 96 }, { 108, 108 }, { 183, 183 }, { 203, 203 },
                { 209, 209 }, { 211, 211 } });
        set(F::kPreferences,
            { { 33, 33 }, { 79, 79 }, { 81, 81 }, { 83, 83 }, { 91, 91 }, { 98, 99 }, { 102, 107 }, { 109, 111 },
                { 113, 116 }, { 133, 134 }, { 136, 137 }, { 202, 202 }, { 204, 204 }, { 206, 208 } });
        set(F::kRecording, { { 11, 11 }, { 71, 72 }, { 186, 191 }, { 201, 201 } });
        set(F::kSlicer, { { 192, 192 }, { 200, 200 }, { 205, 205 } });
        return t;
    }();
    if (id < 1 || id > kLastCommandId)
        return CommandFamily::kNone;
    return table[static_cast<size_t>(id)];
}

void SessionMgr::handleCommand(Command& command)
{
    const int id = command.getType();
    uint32_t deckId = 0;
    DeckPlayer* preselected = nullptr;
    int key = 0;
    if (command.getParam(Command::kKeyDeckId, key)) {
        deckId = static_cast<uint32_t>(key);
    } else if (command.getParam(Command::kKeyDeckPosition, key)) {
        if (DeckController* deck = findDeckAtPosition(key)) {
            preselected = deck->getPlayer();
            deckId = preselected->GetDeckId();
        }
    }

    switch (familyOf(id)) {
    case CommandFamily::kNone:
        break;
    case CommandFamily::kForward:
        forwardToDeck(command, deckId, preselected);
        break;
    case CommandFamily::kBeatLoop:
        forwardBeatLoop(command, deckId);
        break;
    case CommandFamily::kTransport:
        handleTransportCommand(command, deckId, preselected);
        break;
    case CommandFamily::kTempo:
        handleTempoCommand(command, deckId, preselected);
        break;
    case CommandFamily::kBeatGrid:
        handleBeatGridCommand(command, deckId, preselected);
        break;
    case CommandFamily::kMixer:
        handleMixerCommand(command, deckId, preselected);
        break;
    case CommandFamily::kEffects:
        handleEffectCommand(command, deckId, preselected);
        break;
    case CommandFamily::kLibrary:
        handleLibraryCommand(command, deckId, preselected);
        break;
    case CommandFamily::kPreferences:
        handlePreferenceCommand(command, deckId, preselected);
        break;
    case CommandFamily::kRecording:
        handleRecordingCommand(command, deckId, preselected);
        break;
    case CommandFamily::kSlicer:
        handleSlicerCommand(command, deckId, preselected);
        break;
    }
}

void SessionMgr::forwardToDeck(Command& command, uint32_t deckId, DeckPlayer* preselected)
{
    const int id = command.getType();
    DeckController* deck = findDeck(deckId);
    if (id >= kCmdSlicerPadDown && id <= kCmdSlicerReleaseAll) {
        // Slicer pads snap to the grid while something plays in sync.
        DeckPlayer* player = deck ? deck->getPlayer() : nullptr;
        if (player) {
            const bool quantize = countAudibleSyncedDecks() > 0 || player->IsPlaying();
            m_deckSettings.slicerQuantized = quantize && m_settings && m_settings->getInt("Slicer quantized", 1) != 0;
        }
        preselected = player;
    }
    Command reply;
    command.setParam(kKeyAudibleSyncedDecks, static_cast<int>(countAudibleSyncedDecks()));
    if (deck) {
        m_deckSettings.masterTick = getMasterTick();
        deck->handleCommand(command, m_deckSettings, reply);
    }
    executeReply(command, reply, deckId, preselected);
}

void SessionMgr::forwardBeatLoop(Command& command, uint32_t deckId)
{
    Command copy = command;
    float beats = 0.0f;
    if (!copy.getParam(kKeyLoopBeats, beats))
        copy.setParam(kKeyLoopBeats, static_cast<float>(m_defaultLoopSize));
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    Command reply;
    m_deckSettings.masterTick = getMasterTick();
    deck->handleCommand(copy, m_deckSettings, reply);
    if (reply.getType() == kCmdResyncDeck && isSyncReference(deckId))
        resyncDeck(deckId, false, true, false);
}

void SessionMgr::executeReply(Command& command, Command& reply, uint32_t deckId, DeckPlayer* preselected)
{
    int replyDeck = 0;
    reply.getParam(Command::kKeyDeckId, replyDeck);
    switch (reply.getType()) {
    case kCmdReplyQuantizedStart: {
        bool force = false;
        reply.getParam(kKeyForce, force);
        quantizedCueStart(static_cast<uint32_t>(replyDeck), force);
        break;
    }
    case kCmdReplyStopAt:
        stopAtCue(static_cast<uint32_t>(replyDeck));
        break;
    case kCmdReplyTapOrFixBeat:
    case kCmdQueryDeckTap:
    case kCmdLockBeatgrid:
    case kCmdReplyTapFromTimes:
        handleBeatGridReply(reply, deckId, preselected);
        break;
    case kCmdClearTapTempo:
        m_tapTempo->clear();
        break;
    case kCmdReplyDeckValue: {
        float value = 0.0f;
        reply.getParam(kKeyReplyValue, value);
        UIMessage message(kUIMsgHotCueValue);
        message.setInt("deckid", static_cast<int>(deckId));
        message.setFloat("fvalue", value);
        postUIMessage(message);
        [[fallthrough]];
    }
    case kCmdResyncIfSynced: {
        const DeckController* deck = findDeck(deckId);
        const DeckPlayer* player = deck ? deck->getPlayer() : nullptr;
        if (player && isSyncReference(deckId) && player->IsSyncOn() && !player->IsDriftModeOn()
            && countAudibleSyncedDecks() <= 1)
            resyncDeck(deckId, false, true, false);
        break;
    }
    case kCmdCueAction:
        cueAction(reply);
        break;
    case kCmdReplySaveCues:
    case kCmdSlicerRowMode:
        handleSlicerReply(command, reply, deckId);
        break;
    case kCmdPlay:
        playDeck(static_cast<uint32_t>(replyDeck));
        Analytics::logEvent("Press Track Play", false);
        break;
    case kCmdPause:
        pauseDeck(static_cast<uint32_t>(replyDeck));
        Analytics::logEvent("Press Track Pause", false);
        break;
    case kCmdResyncDeck:
        if (isSyncReference(deckId))
            resyncDeck(deckId, false, true, false);
        break;
    default:
        break;
    }
}

unsigned SessionMgr::countAudibleSyncedDecks()
{
    unsigned count = 0;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (player->IsPlaying() && isDeckAudible(player->GetDeckIndex()) && player->IsSyncOn())
            ++count;
    }
    return count;
}

std::shared_ptr<CommandQueue> SessionMgr::getCommandQueue()
{
    if (!m_commandQueue)
        m_commandQueue = std::make_shared<CommandQueue>(this);
    return m_commandQueue;
}

} // namespace zo::kesk
