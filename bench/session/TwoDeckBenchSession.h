#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DirectoryMap.h"
#include "zolibs/gp/Init_GP.h"

namespace bench_session {

// A session on a fresh temporary home (/tmp/turnova-<name>-XXXXXX) with two
// (empty) decks, run for two frames so that start-up work is done.
struct TwoDeckBenchSession {
    explicit TwoDeckBenchSession(const std::string& name)
    {
        std::string pattern = "/tmp/turnova-" + name + "-XXXXXX";
        home = mkdtemp(pattern.data());
        std::filesystem::create_directories(home + "/Music");
        session = std::make_unique<zo::kesk::SessionMgr>();
        session->initialize(
            std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.c_str()), zo::vekit::String("")));
        for (int position = 0; position < 2; ++position) {
            auto player = std::make_unique<zo::kesk::DeckPlayer>(session->engine());
            player->SetDeckIndex(position);
            session->adoptDeckController(std::make_unique<zo::kesk::DeckController>(std::move(player)));
        }
        frame();
        frame();
    }
    ~TwoDeckBenchSession()
    {
        session.reset();
        ZO::GP::Exit_GP();
        std::filesystem::remove_all(home);
    }
    void frame()
    {
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
        session->update(out);
    }
    std::string home;
    std::unique_ptr<zo::kesk::SessionMgr> session;
};

} // namespace bench_session
