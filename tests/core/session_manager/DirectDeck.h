#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "DeckSessionSupport.h"
#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/ClipPlayer.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckSettings.h"

namespace deck_test {

using session_test::DeckHome;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;
using zo::vekit::UIMessage;

// A started session's deck A holding an analysed 120-BPM track of ten
// seconds, stopped, with a controller of the given feature
// bits. Commands go straight to the deck controller so that its reply can
// be read.
struct DirectDeck {
    explicit DirectDeck(uint32_t bits = 0)
        : home({}, static_cast<const SessionMgr*>(nullptr), true)
        , session(*home.session)
        , features(bits)
    {
        home.load(0, home.prepareFirstTrack(120.0f));
        home.update();
        settings.masterClock = &session.masterClock();
        settings.features = &features;
    }

    DeckController* deck() { return home.deckAt(0); }
    DeckPlayer* player() { return deck()->getPlayer(); }
    void loop(int64_t fromTicks, int64_t lengthTicks)
    {
        player()->SetLoopFromTimes(session.masterClock(), 0, player()->TicksToTime(fromTicks),
            player()->TicksToTime(fromTicks + lengthTicks), false);
    }
    Command& send(int id, std::initializer_list<std::pair<int, int>> ints = {})
    {
        Command out(id);
        for (const auto& [key, value] : ints)
            out.setParam(key, value);
        return send(out);
    }
    Command& send(Command out)
    {
        out.setDeckId(static_cast<int>(player()->GetDeckId()));
        reply = Command(0);
        deck()->handleCommand(out, settings, reply);
        return reply;
    }
    // The playing slice in ticks.
    std::pair<int64_t, int64_t> slice()
    {
        const auto* clip = player()->GetClip(0);
        return { clip->GetSliceStart(), clip->GetSliceEnd() };
    }
    std::pair<int64_t, int64_t> columnsInTicks(int first, int last)
    {
        return { player()->TimeToTicks(deck()->coldCues().getScreenColdCue(first).start),
            player()->TimeToTicks(deck()->coldCues().getScreenColdCue(last).end) };
    }
    // The messages the deck queued since the last call.
    std::vector<UIMessage> messages(uint32_t type)
    {
        home.delivered.clear();
        home.update();
        return home.messagesOf(type);
    }
    // The deck controller's own queued messages of that type, taken before
    // the session sees them (it consumes some, such as feature use).
    std::vector<UIMessage> drained(uint32_t type)
    {
        zo::vekit::SimplePtrArray<UIMessage*> out;
        deck()->collectUIMessages(out);
        std::vector<UIMessage> found;
        while (!out.empty()) {
            std::unique_ptr<UIMessage> m(out.takeAt(0));
            if (m->getType() == type)
                found.push_back(*m);
        }
        return found;
    }
    // Plays through the session, as the screen's play button does.
    void play()
    {
        Command command(kCmdPlayPause);
        command.setDeckId(static_cast<int>(player()->GetDeckId()));
        session.handleCommand(command);
    }

    DeckHome home;
    SessionMgr& session;
    ControllerFeatures features;
    zo::kesk::DeckSettings settings;
    Command reply { 0 };
};

} // namespace deck_test
