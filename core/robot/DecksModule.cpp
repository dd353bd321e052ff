/*
 * Registers the test keywords that load, play and inspect decks and their effects and hot cues.
 * Session state is read inside onMainThread, while changes go out as commands through runCommand,
 * after the checks have passed. A check fails its keyword by throwing, so the command behind it is
 * never sent. Deck arguments are positions that requireDeckAt verifies before the session is asked
 * about the deck, except in the one keyword that takes a list index.
 */
#include <optional>
#include <stdexcept>
#include <string>

#include "core/robot/DeckArgument.h"
#include "core/robot/RobotModule.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk::test {

namespace {

// Checks the deck and reads its cues in one visit to the main thread, so no other main-thread work
// can come between the two. The list is returned by value, and callers may go through it off the
// main thread.
std::vector<RobotHotCue> hotCues(const RobotTestContext& context, int deck)
{
    return context.onMainThread([deck](RobotSession& session) {
        requireDeckAt(session, deck);
        return session.deckHotCues(deck);
    });
}

// The effect types and slots the application takes.
constexpr int kFirstEffectType = 1;
// Inclusive, unlike kEffectSlots, which is a count: type 29 is the last one taken, and slot 4. The
// keyword's doc text states both ranges in words of its own and has to be changed along with them.
constexpr int kLastEffectType = 29;
constexpr int kEffectSlots = 5;

} // namespace

void DecksModule::setupKeywords(zo::robot::server& server, const RobotTestContext& context)
{
    server.make_keyword()
        .name("Load Song To Deck")
        .doc("Loads a library song onto a deck. song: the song's resource id; deck: deck position, from 0.",
            { "song", "deck" })
        .body([context](int song, int deck) {
            // A load the application would refuse must not reach it: one of
            // no song empties the deck.
            context.onMainThread([song, deck](RobotSession& session) {
                // Goes first, so that a wrong position is reported as such and refusalOfLoad is
                // asked only about a deck that exists.
                requireDeckAt(session, deck);
                // An empty optional means that the load may go ahead; otherwise its text becomes
                // the keyword's failure message.
                if (std::optional<std::string> refusal = session.refusalOfLoad(song, deck))
                    throw std::runtime_error(*refusal);
            });
            // Reached only when the checks above did not throw. This command names the deck by
            // position, so the argument is passed on as it came.
            Command command(kCmdLoadTrack);
            command.setParam(Command::kKeyDeckPosition, deck);
            command.setParam(CommandKey::kDatabaseIndex, song);
            context.runCommand(command);
        });
    server.make_keyword()
        .name("Get Song From Deck")
        .doc("Answers the resource id of the song on a deck, -1 when empty. deck: deck position, from 0.", { "deck" })
        .body([context](int deck) {
            uint64_t id = context.onMainThread([deck](RobotSession& session) {
                requireDeckAt(session, deck);
                return session.deckSongId(deck);
            });
            // The session answers 0 for an empty deck; scripts get -1 instead, and an id such as
            // 57 stays 57.
            return id == 0 ? -1 : static_cast<int>(id);
        });
    server.make_keyword()
        .name("Has Deck Finished Loading")
        .doc("Answers whether a deck has finished loading its song. deck: deck position, from 0.", { "deck" })
        .body([context](int deck) {
            return context.onMainThread([deck](RobotSession& session) {
                // Without this, a wrong position could not be told from a deck that is still
                // loading.
                requireDeckAt(session, deck);
                return session.hasDeckFinishedLoading(deck);
            });
        });
    server.make_keyword()
        .name("Global App Reset")
        .doc("Resets the application to its defaults: decks, mixer, settings and the saved session.")
        .body([context] { context.runCommand(Command(kCmdResetToDefaults)); });
    server.make_keyword()
        .name("Toggle Playback Of Deck")
        .doc("Starts a paused deck or pauses a playing one. deck: deck position, from 0.", { "deck" })
        .body([context](int deck) {
            context.onMainThread([deck](RobotSession& session) {
                requireDeckAt(session, deck);
                // The command is a toggle without an answer used here, so an empty deck is refused
                // up front rather than letting the script go on as if something played.
                if (session.deckSongId(deck) == 0)
                    throw std::runtime_error("Deck " + std::to_string(deck) + " holds no track: nothing to play");
            });
            Command command(kCmdPlayPause);
            command.setParam(Command::kKeyDeckPosition, deck);
            context.runCommand(command);
        });
    server.make_keyword().name("Stop All Decks").doc("Pauses every deck.").body([context] {
        // Names no deck, so there is no position to check and the command goes out at once.
        context.runCommand(Command(kCmdPauseDecks));
    });
    server.make_keyword()
        .name("Is Deck Playing")
        .doc("Answers whether a deck plays. deck: deck position, from 0.", { "deck" })
        .body([context](int deck) {
            return context.onMainThread([deck](RobotSession& session) {
                requireDeckAt(session, deck);
                return session.isDeckPlaying(deck);
            });
        });
    server.make_keyword()
        .name("Load Effect")
        .doc("Loads an effect into a deck's effect slot. deck: deck position, from 0; type: effect type number, "
             "1 to 29; slot: effect slot, 0 to 4.",
            { "deck", "type", "slot" })
        .body([context](int deck, int type, int slot) {
            // Type and slot are checked before the main thread is visited, so a bad number fails
            // whatever the decks hold: types 0 and 30 are refused, 1 and 29 pass.
            if (type < kFirstEffectType || type > kLastEffectType)
                throw std::out_of_range("Effect type " + std::to_string(type) + " refused: the types are "
                    + std::to_string(kFirstEffectType) + " to " + std::to_string(kLastEffectType));
            // The upper bound is a count, hence >= here: slot 5 is refused and 4 passes.
            if (slot < 0 || slot >= kEffectSlots)
                throw std::out_of_range("Effect slot " + std::to_string(slot) + " refused: the slots are 0 to "
                    + std::to_string(kEffectSlots - 1));
            // The effect command names the deck by id, not by position as the load and play
            // commands do, so the position is translated here, and checked by the same call.
            uint32_t deckId
                = context.onMainThread([deck](RobotSession& session) { return requireDeckAt(session, deck); });
            Command command(kCmdChangeFxType);
            command.setParam(Command::kKeyDeckId, static_cast<int>(deckId));
            command.setParam(CommandKey::kFxType, type);
            command.setParam(CommandKey::kFxSlot, slot);
            context.runCommand(command);
        });
    // Unlike the others, deck is an index into the session's deck list here.
    server.make_keyword()
        .name("Get Effect Loaded")
        .doc("Answers whether an effect type is in a deck's effect slot. deck: index into the deck list, from 0; "
             "type: effect type number; slot: effect slot, from 0.",
            { "deck", "type", "slot" })
        .body([context](int deck, int type, int slot) {
            return context.onMainThread([deck, type, slot](RobotSession& session) {
                // Checked against the length of the list, because requireDeckAt looks up positions
                // and this argument is an index: with two decks, 0 and 1 pass.
                if (deck < 0 || deck >= session.deckCount())
                    throw std::out_of_range("Argument deck out of range: no deck at index " + std::to_string(deck));
                // Compares what the slot holds with the asked type, so a different effect answers
                // false rather than failing the keyword.
                return session.deckEffectType(deck, slot) == type;
            });
        });
    server.make_keyword()
        .name("Get Hotcue Count For Deck")
        .doc("Answers how many hot cues a deck's song has. deck: deck position, from 0.", { "deck" })
        .body([context](int deck) { return static_cast<int>(hotCues(context, deck).size()); });
    server.make_keyword()
        .name("Get Hotcue Type For Index")
        .doc("Answers the cue type of one hot cue of a deck. deck: deck position, from 0; index: entry of the "
             "deck's hot-cue list, from 0.",
            { "deck", "index" })
        .body([context](int deck, int index) {
            // The bounds check and the access below use this one copy, so the list cannot change
            // between them.
            std::vector<RobotHotCue> cues = hotCues(context, deck);
            // The negative test comes before the cast, which would turn -1 into a huge number.
            // With three cues, indexes 0 to 2 pass; with none, every index fails.
            if (index < 0 || static_cast<size_t>(index) >= cues.size())
                throw std::out_of_range("Argument index out of range: no hot cue at index " + std::to_string(index)
                    + " of deck " + std::to_string(deck));
            return static_cast<int>(cues[static_cast<size_t>(index)].type);
        });
    server.make_keyword()
        .name("Get Hotcue Indexes")
        .doc("Answers the hot-cue numbers of a deck's song as digits in list order (hot cues 0, 2 and 5 give "
             "025). deck: deck position, from 0.",
            { "deck" })
        .body([context](int deck) {
            std::string indexes;
            // The loop keeps the returned list alive until it ends. It appends each cue's own
            // number, not its place in the list, and a deck without cues gives an empty text.
            for (const RobotHotCue& cue : hotCues(context, deck))
                indexes += std::to_string(cue.index);
            return indexes;
        });
}

} // namespace zo::kesk::test
