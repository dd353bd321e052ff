#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/robot/RobotGestures.h"
#include "core/robot/RobotSession.h"
#include "vekit/base/ICCommandHandler.h"

namespace robot_server_tool {

// A stand-in for the application behind the keywords: two empty decks at
// positions 0 and 1 (ids 1 and 2), a centred crossfader, and every command,
// message and gesture printed on standard output as it arrives. Gestures
// count as played at once.
class HeadlessRobotHost : public zo::kesk::RobotSession, public zo::kesk::RobotGestures, public ICCommandHandler {
public:
    // RobotSession
    int deckCount() const override { return 2; }
    std::optional<uint32_t> deckIdAtPosition(int position) const override;
    uint64_t deckSongId(int position) const override;
    bool hasDeckFinishedLoading(int) const override { return true; }
    bool isDeckPlaying(int position) const override;
    int32_t deckEffectType(int, int) const override { return 0; }
    std::vector<zo::kesk::RobotHotCue> deckHotCues(int) const override { return {}; }
    float crossfader() const override { return m_crossfader; }
    void postUIMessage(const zo::vekit::UIMessage& message) override;
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override;

    // RobotGestures
    void tap(const std::string& name, int id, int tag, int matchIndex) override;
    void tapShort(const std::string& name, int id, int tag, int matchIndex) override;
    void doubleTap(const std::string& name, int id, int tag, int matchIndex) override;
    void swipe(const std::string& name, int direction, int speed, int id, int tag, int matchIndex) override;
    void pinchOut(float x, float y) override;
    void pinchIn(float x, float y) override;
    void waitUntilDone() override { }

    // ICCommandHandler (the main loop drains the command queue into it)
    void handleCommand(Command& command) override;

private:
    void print(const std::string& line) const;

    mutable std::mutex m_printMutex;
    // Main thread only (commands and session reads run there).
    uint64_t m_loadedSong[2] = { 0, 0 };
    bool m_playing[2] = { false, false };
    float m_crossfader = 0.5f;
};

} // namespace robot_server_tool
