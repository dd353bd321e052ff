/*
 * Registers the keywords with which a remote test moves and reads the crossfader and sets a deck's
 * equaliser bands. The setting keywords check their ranges first and then hand a Command to the
 * context, while reads of the session go through onMainThread. Each body captures the context by
 * value, because it runs on later calls, after setupKeywords has returned. A refused value is
 * thrown as std::out_of_range, which ends the keyword as a FAIL with that text.
 */
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/robot/DeckArgument.h"
#include "core/robot/RobotModule.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk::test {

namespace {
// A number as a script wrote it: 5, 0.25, 1e+39.
std::string numberText(double value)
{
    // %g keeps six significant digits, so 0.123456789 reads 0.123457, and even the longest double
    // fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
} // namespace

void MixerModule::setupKeywords(zo::robot::server& server, const RobotTestContext& context)
{
    server.make_keyword()
        .name("Set Fader")
        .doc("Moves the crossfader. value: position from -1 (first deck only) through 0 (both decks) to 1 (second "
             "deck only).",
            { "value" })
        .body([context](double value) {
            // The application would move the crossfader to the nearer end.
            if (value < -1 || value > 1)
                throw std::out_of_range("Crossfader value " + numberText(value) + " refused: the range is -1 to 1");
            // NaN would pass both comparisons above, but the double converter has already refused
            // it, so value is within -1 to 1 here.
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
            // The cast is needed because wrap_result accepts double but not float.
            return static_cast<double>(
                context.onMainThread([](RobotSession& session) { return session.crossfader(); }));
        });
    // Band 1 is key 70, band 2 key 71, band 3 key 72.
    server.make_keyword()
        .name("EQ Fader")
        .doc("Sets one equaliser band of a deck. deck: deck position, from 0; band: 1 low, 2 high or 3 mid; "
             "value: band level from 0 (cut) through 0.5 (flat) to 1 (boost).",
            { "deck", "band", "value" })
        .body([context](int deck, int band, double value) {
            if (band < 1 || band > 3)
                throw std::out_of_range(
                    "Equaliser band " + std::to_string(band) + " refused: the bands are 1 low, 2 high and 3 mid");
            if (value < 0 || value > 1)
                throw std::out_of_range("Equaliser value " + numberText(value) + " refused: the range is 0 to 1");
            // The script names a deck by position while the command wants its id, and the session
            // may be asked only on the main thread. Both range checks come before this hop, so a
            // refused call never reaches the session.
            uint32_t deckId
                = context.onMainThread([deck](RobotSession& session) { return requireDeckAt(session, deck); });
            Command command(kCmdSelectDeckFx);
            command.setParam(Command::kKeyDeckId, static_cast<int>(deckId));
            command.setParam(CommandKey::kFxSlot, 3);
            // The check above leaves 3 as the only band for the last branch. Band 2 with value 0.5
            // sets key 71 to 0.5.
            command.setParam(band == 1 ? 70 : band == 2 ? 71 : 72, static_cast<float>(value));
            command.setParam(CommandKey::Fx::kOn, true);
            context.runCommand(command);
        });
}

} // namespace zo::kesk::test
