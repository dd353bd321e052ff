#include <string>

#include "core/robot/DeckArgument.h"
#include "core/robot/RobotModule.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk::test {

void MixerModule::setupKeywords(zo::robot::server& server, const RobotTestContext& context)
{
    server.make_keyword()
        .name("Set Fader")
        .doc("Moves the crossfader. value: position from -1 (first deck only) through 0 (both decks) to 1 (second "
             "deck only).",
            { "value" })
        .body([context](double value) {
            Command command(kCmdSetCrossfader);
            command.setParam(CommandKey::kDeckId, 1);
            command.setParam(CommandKey::kCrossfader, static_cast<float>(value));
            command.setParam(CommandKey::kFinalUpdate, true);
            context.runCommand(command);
        });
    server.make_keyword()
        .name("Get Fader")
        .doc("Answers the crossfader position, from -1 (first deck only) to 1 (second deck only).")
        .body([context] {
            return static_cast<double>(
                context.onMainThread([](RobotSession& session) { return session.crossfader(); }));
        });
    // Band 1 is key 70, band 2 key 71, any other band key 72.
    server.make_keyword()
        .name("EQ Fader")
        .doc("Sets one equaliser band of a deck. deck: deck position, from 0; band: 1 low, 2 high or 3 mid (any "
             "other number is 3); value: band level from 0 (cut) through 0.5 (flat) to 1 (boost).",
            { "deck", "band", "value" })
        .body([context](int deck, int band, double value) {
            uint32_t deckId
                = context.onMainThread([deck](RobotSession& session) { return requireDeckAt(session, deck); });
            Command command(kCmdSelectDeckFx);
            command.setParam(Command::kKeyDeckId, static_cast<int>(deckId));
            command.setParam(CommandKey::kFxSlot, 3);
            command.setParam(band == 1 ? 70 : band == 2 ? 71 : 72, static_cast<float>(value));
            command.setParam(CommandKey::Fx::kOn, true);
            context.runCommand(command);
        });
}

} // namespace zo::kesk::test
