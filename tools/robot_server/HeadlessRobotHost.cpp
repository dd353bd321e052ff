#include "HeadlessRobotHost.h"

#include <cstdio>

#include "vekit/base/CommandId.h"

namespace robot_server_tool {

namespace {
bool isDeckPosition(int position)
{
    return position == 0 || position == 1;
}
} // namespace

std::optional<uint32_t> HeadlessRobotHost::deckIdAtPosition(int position) const
{
    if (!isDeckPosition(position))
        return std::nullopt;
    return static_cast<uint32_t>(position + 1);
}

uint64_t HeadlessRobotHost::deckSongId(int position) const
{
    return isDeckPosition(position) ? m_loadedSong[position] : 0;
}

bool HeadlessRobotHost::isDeckPlaying(int position) const
{
    return isDeckPosition(position) && m_playing[position];
}

void HeadlessRobotHost::postUIMessage(const zo::vekit::UIMessage& message)
{
    print("ui message " + std::to_string(message.getType()));
}

void HeadlessRobotHost::postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool)
{
    print("ui message " + std::to_string(message.getType()) + " in " + std::to_string(frames) + " frames");
}

void HeadlessRobotHost::tap(const std::string& name, int id, int tag, int)
{
    print("tap \"" + name + "\" id " + std::to_string(id) + " tag " + std::to_string(tag));
}

void HeadlessRobotHost::tapShort(const std::string& name, int, int, int)
{
    print("short tap \"" + name + "\"");
}

void HeadlessRobotHost::doubleTap(const std::string& name, int, int, int)
{
    print("double tap \"" + name + "\"");
}

void HeadlessRobotHost::swipe(const std::string& name, int direction, int speed, int id, int tag, int)
{
    print("swipe \"" + name + "\" direction " + std::to_string(direction) + " speed " + std::to_string(speed) + " id "
        + std::to_string(id) + " tag " + std::to_string(tag));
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
        if (isDeckPosition(position) && command.getParam(CommandKey::kDatabaseIndex, song))
            m_loadedSong[position] = static_cast<uint64_t>(song);
        break;
    }
    case kCmdPlayPause:
        if (isDeckPosition(position))
            m_playing[position] = !m_playing[position];
        break;
    case kCmdPauseDecks:
        m_playing[0] = m_playing[1] = false;
        break;
    case kCmdSetCrossfader:
        command.getParam(CommandKey::kCrossfader, m_crossfader);
        break;
    default:
        break;
    }
    print("command " + std::to_string(command.getType()));
}

void HeadlessRobotHost::print(const std::string& line) const
{
    std::lock_guard<std::mutex> lock(m_printMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace robot_server_tool
