/*
 * Keeps a small model of two decks and a crossfader that handleCommand alone changes and the
 * session getters read back. Gestures and UI messages leave that model as it is and end as printed
 * lines; taps and swipes first pass through touch, which looks the name up among the screen's
 * items. The deck state has no lock and relies on staying on one thread, while print serialises
 * its output.
 */
#include "HeadlessRobotHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vekit/base/CommandId.h"
#include "vekit/base/LoggableText.h"

namespace robot_server_tool {

namespace {
// Guards the two-element deck arrays; the -1 that handleCommand starts from fails here.
bool isDeckPosition(int position)
{
    return position == 0 || position == 1;
}
} // namespace

std::optional<uint32_t> HeadlessRobotHost::deckIdAtPosition(int position) const
{
    if (!isDeckPosition(position))
        return std::nullopt;
    // The effect command reverses this with deckId - 1, so both must change together.
    return static_cast<uint32_t>(position + 1);
}

uint64_t HeadlessRobotHost::deckSongId(int position) const
{
    // Songs count from 1, so 0 can stand for an empty deck or an unknown position.
    return isDeckPosition(position) ? m_loadedSong[position] : 0;
}

bool HeadlessRobotHost::isDeckPlaying(int position) const
{
    return isDeckPosition(position) && m_playing[position];
}

int32_t HeadlessRobotHost::deckEffectType(int deckIndex, int slot) const
{
    if (!isDeckPosition(deckIndex) || slot < 0 || slot >= kEffectSlots)
        return -1;
    // An empty slot reads 0, distinct from the -1 for a bad deck or slot.
    return m_effectTypes[deckIndex][slot];
}

std::optional<std::string> HeadlessRobotHost::refusalOfLoad(int song, int position) const
{
    // Songs 1 and 100 pass, 0 and 101 are refused. The position is only quoted, not checked.
    if (song < 1 || song > kLibrarySongs)
        return "No song " + std::to_string(song) + " in the library: deck " + std::to_string(position)
            + " keeps its track";
    return std::nullopt;
}

void HeadlessRobotHost::postUIMessage(const zo::vekit::UIMessage& message)
{
    print("ui message " + std::to_string(message.getType()));
}

void HeadlessRobotHost::postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool)
{
    // Printed at once; the delay appears only in the text.
    print("ui message " + std::to_string(message.getType()) + " in " + std::to_string(frames) + " frames");
}

void HeadlessRobotHost::touch(const std::string& what, const std::string& name)
{
    if (m_screenItems.count(name) == 0) {
        ++m_missedItems;
        print("no item \"" + zo::vekit::loggableText(name) + "\"");
        return;
    }
    print(what);
}

void HeadlessRobotHost::tap(const std::string& name, int id, int tag, int)
{
    touch("tap \"" + name + "\" id " + std::to_string(id) + " tag " + std::to_string(tag), name);
}

void HeadlessRobotHost::tapShort(const std::string& name, int, int, int)
{
    touch("short tap \"" + name + "\"", name);
}

void HeadlessRobotHost::doubleTap(const std::string& name, int, int, int)
{
    touch("double tap \"" + name + "\"", name);
}

void HeadlessRobotHost::swipe(const std::string& name, int direction, int speed, int id, int tag, int)
{
    touch("swipe \"" + name + "\" direction " + std::to_string(direction) + " speed " + std::to_string(speed) + " id "
            + std::to_string(id) + " tag " + std::to_string(tag),
        name);
}

void HeadlessRobotHost::pinchOut(float x, float y)
{
    print("pinch out at " + std::to_string(x) + "," + std::to_string(y));
}

void HeadlessRobotHost::pinchIn(float x, float y)
{
    print("pinch in at " + std::to_string(x) + "," + std::to_string(y));
}

void HeadlessRobotHost::handleCommand(Command& command)
{
    int position = -1;
    command.getParam(Command::kKeyDeckPosition, position);
    switch (command.getType()) {
    case kCmdLoadTrack: {
        int song = 0;
        // A refused song leaves the old track in place. An accepted one does not touch m_playing,
        // so a playing deck stays playing.
        if (isDeckPosition(position) && command.getParam(CommandKey::kDatabaseIndex, song)
            && !refusalOfLoad(song, position))
            m_loadedSong[position] = static_cast<uint64_t>(song);
        break;
    }
    case kCmdPlayPause:
        if (isDeckPosition(position) && m_loadedSong[position] != 0)
            m_playing[position] = !m_playing[position];
        break;
    case kCmdPauseDecks:
        m_playing[0] = m_playing[1] = false;
        break;
    case kCmdSetCrossfader: {
        // As the application: a value past an end is that end; not a number is ignored.
        float value = 0;
        // std::clamp would let NaN through, hence the finite check first; 1.5 is stored as 1.
        if (command.getParam(CommandKey::kCrossfader, value) && std::isfinite(value))
            m_crossfader = std::clamp(value, -1.0f, 1.0f);
        break;
    }
    case kCmdChangeFxType: {
        // Deck ids are positions + 1; a deck's mixer channel keeps its
        // effects whatever it holds.
        int deckId = 0;
        int type = 0;
        int slot = -1;
        command.getParam(Command::kKeyDeckId, deckId);
        command.getParam(CommandKey::kFxType, type);
        command.getParam(CommandKey::kFxSlot, slot);
        // Deck id 2 with slot 4 writes m_effectTypes[1][4]; id 0 becomes position -1 and changes
        // nothing.
        if (isDeckPosition(deckId - 1) && slot >= 0 && slot < kEffectSlots)
            m_effectTypes[deckId - 1][slot] = type;
        break;
    }
    default:
        break;
    }
    // Reached by ignored and unknown commands too, after any state change.
    print("command " + std::to_string(command.getType()));
}

void HeadlessRobotHost::print(const std::string& line) const
{
    // Held through the flush, so lines from different threads cannot mix.
    std::lock_guard<std::mutex> lock(m_printMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace robot_server_tool
