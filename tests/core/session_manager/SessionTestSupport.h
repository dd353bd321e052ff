#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/session_manager/SessionMgr.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Device.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "zolibs/gp/Init_GP.h"

namespace session_test {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

// A phone or a tablet screen for one test.
class ScreenIdiom {
public:
    explicit ScreenIdiom(bool tablet)
    {
        zo::vekit::ScreenMetrics metrics;
        metrics.idiom = tablet ? zo::vekit::ScreenMetrics::kTablet : zo::vekit::ScreenMetrics::kPhone;
        metrics.widthPoints = tablet ? 768 : 320;
        metrics.heightPoints = tablet ? 1024 : 568;
        metrics.scale = 1.0f;
        zo::vekit::Device::instance().setScreenSource(std::make_shared<FixedScreen>(metrics));
    }
    ~ScreenIdiom() { zo::vekit::Device::instance().setScreenSource(nullptr); }
};

// A session manager on a fresh home folder (with an empty music folder).
// The runtime library is started by initialize and stopped here, so every
// test may make its own session.
class SessionHome {
public:
    SessionHome()
        : folders(std::make_shared<zo::kesk::DirectoryMap>(String(home.path().c_str()), String("")))
    {
        home.write("Music/.keep", "");
    }
    ~SessionHome()
    {
        session.reset();
        if (ZO::GP::isInitialised())
            ZO::GP::Exit_GP();
    }

    // Items stored before the session reads its settings.
    void store(const std::function<void(zo::kesk::SettingsMgr&)>& fill)
    {
        zo::kesk::SettingsMgr settings(folders);
        fill(settings);
        settings.save();
    }

    template <typename Session = zo::kesk::SessionMgr> Session& make() { return adopt(std::make_unique<Session>()); }
    // A session whose music library counts as ready when ready says so.
    zo::kesk::SessionMgr& make(zo::kesk::SessionMgr::LibraryReadiness ready)
    {
        return adopt(std::make_unique<zo::kesk::SessionMgr>(std::move(ready)));
    }

    // Initialised with its library loaded: the frames' update enters a
    // library over several turns and does nothing else meanwhile, which only
    // the load's own tests look at (they call the session's initialize).
    void initialize()
    {
        session->initialize(folders);
        session->loadLibrary();
    }

    // The messages of one update, by type.
    std::vector<uint32_t> update()
    {
        SimplePtrArray<UIMessage*> out;
        session->update(out);
        std::vector<uint32_t> types;
        for (size_t i = 0; i < out.count(); ++i)
            types.push_back(out.get(i)->getType());
        delivered.clear();
        for (size_t i = 0; i < out.count(); ++i)
            delivered.push_back(*out.get(i));
        return types;
    }

    // The notices (`kUIMsgShowDialog`) of the last update, each as "dialog: detail".
    std::vector<std::string> dialogTexts() const
    {
        std::vector<std::string> out;
        for (const UIMessage& m : delivered) {
            if (m.getType() != kUIMsgShowDialog)
                continue;
            zo::vekit::String name;
            zo::vekit::String detail;
            m.getString("textstring", name);
            m.getString("detail", detail);
            out.push_back(name.toStdString() + ": " + detail.toStdString());
        }
        return out;
    }

    testing_support::ScratchFolder home;
    std::shared_ptr<zo::kesk::DirectoryMap> folders;
    std::unique_ptr<zo::kesk::SessionMgr> session;
    std::vector<UIMessage> delivered;

private:
    // The new session, with the music folder stored first.
    template <typename Session> Session& adopt(std::unique_ptr<Session> made)
    {
        store([this](zo::kesk::SettingsMgr& s) {
            if (!s.exists(zo::kesk::SessionMgr::kMusicFolderSetting))
                s.setString(zo::kesk::SessionMgr::kMusicFolderSetting, String((home / "Music").c_str()), 0);
        });
        Session& ref = *made;
        session = std::move(made);
        return ref;
    }
};

// The music library counts as ready from the start: no scan is awaited.
inline zo::kesk::SessionMgr::LibraryReadiness readyLibrary()
{
    return [] { return true; };
}

} // namespace session_test
