// The reset to a first start's state (command 103) and the notices counted
// as undiscovered again (command 111). Main thread.

#include <stdexcept>
#include <vector>

#include "core/session/NotificationFile.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/SettingItem.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// Puts tempo, mix, decks, history and settings back to their defaults and tells the screens, and
// keeps track of which notices count as discovered. resetToDefaults works from the mix outwards:
// the session file goes first, then two empty decks are loaded, then the settings are wiped and
// read again. The notices come after the wipe, so they are judged by the emptied settings. The
// discovered features are settings named by the ids in NotificationFile.xml, which
// readNotificationItems collects for the other two methods.
constexpr float kResetDefaultBpm = 120.0f;
} // namespace

void SessionMgr::resetToDefaults()
{
    m_master->resetTempo(kResetDefaultBpm);
    m_mixSet.reset();
    m_mixSet.m_bpm = kResetDefaultBpm;
    m_sessionFile->removeSessionFile();
    applyMixSetToEngine();
    m_decks.clear();
    loadTrack(0, AssetResID());
    loadTrack(1, AssetResID());
    postUIMessageId(kUIMsgDecksChanged);
    UIMessage tempo(kUIMsgMasterTempo);
    tempo.setFloat("fvalue", masterClock().GetBpm());
    postUIMessage(tempo);
    UIMessage crossfader(kUIMsgCrossfader);
    crossfader.setFloat("xfade", m_mixSet.getCrossfader());
    postUIMessage(crossfader);
    if (m_folders)
        zo::vekit::removeFile(zo::vekit::joinPath(m_folders->getPrivatePath(), String("uistate.xml")));
    postUIMessageId(kUIMsgSessionLoaded);
    if (m_folders) {
        m_assetMgr.history().clear(*m_folders);
        m_assetMgr.history().load(*m_folders);
    }
    if (m_settings) {
        // The names are copied first, because removing a setting changes the list that the loop
        // above walks.
        std::vector<String> names;
        for (const SettingItem* item : m_settings->items())
            names.push_back(item->name);
        for (const String& name : names)
            m_settings->remove(name);
        m_settings->save();
        // The wiped settings are read back here, so that values already held in memory follow
        // them.
        m_preferences->readSettings();
        m_cueAndSlicer->readSlicerSetting();
    }
    resetDiscoveredFeatures();
    m_notices->postLibraryNotices();
    m_notices->postWhatsNew();
    if (m_settings) {
        // Written after the wipe, which would have removed them. The text has the form
        // rerouteOutputs stores: "10" is main pair 1 and cue pair 0, kept at index 0 for normal
        // mode; "12" at index 1 is for external-mixer mode.
        m_settings->setString("Turnova Larkin", String("10"), 0);
        m_settings->setString("Turnova Vesper", String("10"), 0);
        m_settings->setString("Turnova Larkin", String("12"), 1);
        m_settings->setString("Turnova Vesper", String("12"), 1);
        m_settings->save();
    }
    m_routing->forgetInterface();
    refreshHardware(true);
    m_notices->postStartupHints();
}

// Appends to ids without clearing it. On false nothing was appended, since the ids are taken only
// after the whole file was read.
bool SessionMgr::readNotificationItems(std::vector<String>& ids) const
{
    if (!m_folders)
        return false;
    String path;
    try {
        path = m_folders->findResource(String("NotificationFile.xml"));
    } catch (const std::runtime_error&) {
        return false; // not installed
    }
    SimplePtrArray<UINotifySection*> sections;
    if (!readNotificationFile(path, sections))
        return false;
    for (const UINotifySection* section : sections)
        for (const UINotifyItem* item : section->items)
            ids.push_back(item->id);
    return true;
}

void SessionMgr::resetDiscoveredFeatures()
{
    std::vector<String> ids;
    if (!m_settings || !readNotificationItems(ids))
        return;
    static const char* const kWhatsNewKeys[] = { "newfeaturedriftmode", "newfeaturemixcloud" };
    // Noted before the removal below, which may take these very keys; afterwards it could not be
    // told which of them had been set.
    bool existed[2] = { false, false };
    for (size_t k = 0; k < 2; ++k)
        existed[k] = m_settings->exists(String(kWhatsNewKeys[k]));
    for (const String& id : ids)
        if (m_settings->exists(id))
            m_settings->remove(id);
    postUIMessageId(kUIMsgReloadNotifications);
    for (size_t k = 0; k < 2; ++k) {
        if (!existed[k])
            continue;
        UIMessage flag(kUIMsgWhatsNewFlag);
        flag.setString("textstring", String(kWhatsNewKeys[k]));
        flag.setBool("enable", false);
        postUIMessage(flag);
    }
}

void SessionMgr::postDiscoveredFeatures()
{
    std::vector<String> ids;
    if (!m_settings || !readNotificationItems(ids))
        return;
    for (const String& id : ids) {
        // A missing setting reads as 0, so a feature never seen and one stored as 0 are both
        // passed over.
        if (m_settings->getInt(id, 0) == 0)
            continue;
        UIMessage discovered(kUIMsgFeatureDiscovered);
        discovered.setString("Name", id);
        postUIMessage(discovered);
    }
}

} // namespace zo::kesk
