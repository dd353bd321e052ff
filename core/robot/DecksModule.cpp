#include <string>

#include "core/robot/RobotModule.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk::test {

namespace {

// Deck id of a position; a position without a deck fails the keyword.
uint32_t deckIdOrFail(RobotSession& session, int position)
{
    std::optional<uint32_t> id = session.deckIdAtPosition(position);
    if (!id)
        throw std::out_of_range("No deck at position " + std::to_string(position));
    return *id;
}

std::vector<RobotHotCue> hotCues(const RobotTestContext& context, int deck)
{
    return context.onMainThread([deck](RobotSession& session) { return session.deckHotCues(deck); });
}

} // namespace

void DecksModule::setupKeywords(zo::robot::server& server, const RobotTestContext& context)
{
    server.make_keyword().name("Load Song To Deck").doc("").body([context](int song, int deck) {
        Command command(kCmdLoadTrack);
        command.setParam(Command::kKeyDeckPosition, deck);
        command.setParam(98, song);
        context.runCommand(command);
    });
    server.make_keyword().name("Get Song From Deck").doc("").body([context](int deck) {
        uint64_t id = context.onMainThread([deck](RobotSession& session) { return session.deckSongId(deck); });
        return id == 0 ? -1 : static_cast<int>(id);
    });
    server.make_keyword().name("Has Deck Finished Loading").doc("").body([context](int deck) {
        return context.onMainThread([deck](RobotSession& session) { return session.hasDeckFinishedLoading(deck); });
    });
    server.make_keyword().name("Global App Reset").doc("").body([context] {
        context.runCommand(Command(kCmdResetToDefaults));
    });
    server.make_keyword().name("Toggle Playback Of Deck").doc("").body([context](int deck) {
        Command command(kCmdPlayPause);
        command.setParam(Command::kKeyDeckPosition, deck);
        context.runCommand(command);
    });
    server.make_keyword().name("Stop All Decks").doc("").body([context] {
        context.runCommand(Command(kCmdPauseDecks));
    });
    server.make_keyword().name("Is Deck Playing").doc("").body([context](int deck) {
        return context.onMainThread([deck](RobotSession& session) { return session.isDeckPlaying(deck); });
    });
    server.make_keyword().name("Load Effect").doc("").body([context](int deck, int type, int slot) {
        uint32_t deckId = context.onMainThread([deck](RobotSession& session) { return deckIdOrFail(session, deck); });
        Command command(kCmdChangeFxType);
        command.setParam(Command::kKeyDeckId, static_cast<int>(deckId));
        command.setParam(76, type);
        command.setParam(77, slot);
        context.runCommand(command);
    });
    // Unlike the others, deck is an index into the session's deck list here.
    server.make_keyword().name("Get Effect Loaded").doc("").body([context](int deck, int type, int slot) {
        return context.onMainThread([deck, type, slot](RobotSession& session) {
            if (deck < 0 || deck >= session.deckCount())
                throw std::out_of_range("No deck at index " + std::to_string(deck));
            return session.deckEffectType(deck, slot) == type;
        });
    });
    server.make_keyword().name("Get Hotcue Count For Deck").doc("").body([context](int deck) {
        return static_cast<int>(hotCues(context, deck).size());
    });
    server.make_keyword().name("Get Hotcue Type For Index").doc("").body([context](int deck, int index) {
        std::vector<RobotHotCue> cues = hotCues(context, deck);
        if (index < 0 || static_cast<size_t>(index) >= cues.size())
            throw std::out_of_range(
                "No hot cue at index " + std::to_string(index) + " of deck " + std::to_string(deck));
        return static_cast<int>(cues[static_cast<size_t>(index)].type);
    });
    server.make_keyword().name("Get Hotcue Indexes").doc("").body([context](int deck) {
        std::string indexes;
        for (const RobotHotCue& cue : hotCues(context, deck))
            indexes += std::to_string(cue.index);
        return indexes;
    });
}

} // namespace zo::kesk::test
