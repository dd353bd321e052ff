#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/robot/RobotGestures.h"
#include "core/robot/RobotSession.h"
#include "vekit/base/ICCommandHandler.h"

namespace robot_server_tool {

// A stand-in for the application behind the keywords: two empty decks at
// positions 0 and 1 (ids 1 and 2), a library of the songs 1 to kLibrarySongs,
// a centred crossfader, a screen holding the items of the given names, and
// every command, message and gesture printed on standard output as it
// arrives. Gestures count as played at once; one on a name the screen does
// not hold is missed, as the application's are.
class HeadlessRobotHost : public zo::kesk::RobotSession, public zo::kesk::RobotGestures, public ICCommandHandler {
public:
    static constexpr int kLibrarySongs = 100;

    explicit HeadlessRobotHost(std::set<std::string> screenItems = {})
        : m_screenItems(std::move(screenItems))
    {
    }

    // RobotSession
    int deckCount() const override { return 2; }
    std::optional<uint32_t> deckIdAtPosition(int position) const override;
    uint64_t deckSongId(int position) const override;
    bool hasDeckFinishedLoading(int) const override { return true; }
    bool isDeckPlaying(int position) const override;
    int32_t deckEffectType(int deckIndex, int slot) const override;
    std::vector<zo::kesk::RobotHotCue> deckHotCues(int) const override { return {}; }
    float crossfader() const override { return m_crossfader; }
    std::optional<std::string> refusalOfLoad(int song, int position) const override;
    void postUIMessage(const zo::vekit::UIMessage& message) override;
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override;

    // RobotGestures
    void tap(const std::string& name, int id, int tag, int matchIndex) override;
    void tapShort(const std::string& name, int id, int tag, int matchIndex) override;
    void doubleTap(const std::string& name, int id, int tag, int matchIndex) override;
    void swipe(const std::string& name, int direction, int speed, int id, int tag, int matchIndex) override;
    void pinchOut(float x, float y) override;
    void pinchIn(float x, float y) override;
    bool waitUntilDone() override { return true; }
    unsigned missedItems() const override { return m_missedItems.load(); }

    // ICCommandHandler (the main loop drains the command queue into it)
    void handleCommand(Command& command) override;

private:
    static constexpr int kEffectSlots = 5;

    void print(const std::string& line) const;
    // A gesture on an item: printed when the screen holds it, missed otherwise.
    void touch(const std::string& what, const std::string& name);

    mutable std::mutex m_printMutex;
    // Main thread only (commands and session reads run there).
    uint64_t m_loadedSong[2] = { 0, 0 };
    bool m_playing[2] = { false, false };
    float m_crossfader = 0.0f;
    // The effect type in each slot of each deck, 0 for none.
    int32_t m_effectTypes[2][kEffectSlots] = {};
    const std::set<std::string> m_screenItems;
    std::atomic<unsigned> m_missedItems { 0 };
};

} // namespace robot_server_tool
