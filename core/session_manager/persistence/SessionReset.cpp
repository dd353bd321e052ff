/*
 * Puts the session back to a first start's state, and forgets or announces the notices a user has
 * discovered. The reset empties the tempo, set and session file first, then passes that state to
 * the engine and the decks, and only then tells the screens, so they read values already reset.
 * History, settings and hardware follow. The settings link the two jobs: a notice counts as
 * discovered while its id holds a non-zero setting, so wiping the settings forgets the notices
 * too. Without folders or settings, the steps that need them are skipped.
 */
#include "core/session_manager/persistence/SessionReset.h"

#include <stdexcept>

#include "core/audio/engine/BeatClock.h"
#include "core/library/sets/MixSet.h"
#include "core/library_manager/AssetMgr.h"
#include "core/session/NotificationFile.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/persistence/ResetLink.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/SettingItem.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr float kResetDefaultBpm = 120.0f;
} // namespace

SessionReset::SessionReset(SessionServices& session, AssetMgr& assets, SessionFile& file, ResetLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_file(file)
    , m_link(link)
{
}

void SessionReset::resetToDefaults()
{
    // Every removal is queued on the session's writer, after the saves
    // queued before it: the main thread waits for no disk.
    zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter();
    MixSet& mixSet = m_session.mixSet();
    SettingsMgr* settings = m_session.settings();
    const std::shared_ptr<DirectoryMap>& folders = m_session.folders();
    m_link.resetMasterTempo(kResetDefaultBpm);
    mixSet.reset();
    // The tempo is kept both in the master clock and in the set. Assigned after reset(), 120 holds
    // whatever reset() left here.
    mixSet.m_bpm = kResetDefaultBpm;
    m_file.removeSessionFile();
    m_link.applyMixSetToEngine();
    m_link.dropDecks();
    // A null asset id gives the position an empty deck, as the restore does for a position without
    // a track.
    m_link.loadTrack(0, AssetResID(), nullptr);
    m_link.loadTrack(1, AssetResID(), nullptr);
    m_session.postUIMessageId(kUIMsgDecksChanged);
    UIMessage tempo(kUIMsgMasterTempo);
    tempo.set(UIKey::kFloatValue, m_link.masterClock().GetBpm());
    m_session.postUIMessage(tempo);
    UIMessage crossfader(kUIMsgCrossfader);
    crossfader.set(UIKey::kCrossfader, mixSet.getCrossfader());
    m_session.postUIMessage(crossfader);
    if (folders) {
        const String uiState = zo::vekit::joinPath(folders->getPrivatePath(), String("uistate.xml"));
        if (writer != nullptr)
            writer->submitRemoval(uiState);
        else
            zo::vekit::removeFile(uiState);
    }
    m_session.postUIMessageId(kUIMsgSessionLoaded);
    if (folders)
        m_assets.history().clear(*folders, writer);
    if (settings) {
        // The names are copied first because remove() changes the list being walked.
        std::vector<String> names;
        for (const SettingItem* item : settings->items())
            names.push_back(item->name);
        for (const String& name : names)
            settings->remove(name);
        settings->save();
        // Preferences are read again only after the wipe, so they come from the emptied settings.
        // The slicer switch follows the same way: a missing entry reads as 0, which is off.
        m_link.readPreferences();
        m_link.setSlicerSwitch(settings->getInt("ChopGrid Enabled", 0) != 0);
    }
    resetDiscoveredFeatures();
    m_link.postLibraryNotices();
    m_link.postWhatsNew();
    // Written after the wipe, which would remove them, and saved again because the save above ran
    // before they were set.
    if (settings) {
        settings->setString("Turnova Larkin", String("10"), 0);
        settings->setString("Turnova Vesper", String("10"), 0);
        settings->setString("Turnova Larkin", String("12"), 1);
        settings->setString("Turnova Vesper", String("12"), 1);
        settings->save();
    }
    m_link.forgetOutputDevice();
    m_link.refreshHardware(true);
    m_link.postStartupHints();
}

// Appends to ids without clearing it, so callers pass an empty vector. Sections are flattened in
// file order. True with no ids is possible when the file has no items.
bool SessionReset::readNotificationItems(std::vector<String>& ids) const
{
    const std::shared_ptr<DirectoryMap>& folders = m_session.folders();
    if (!folders)
        return false;
    String path;
    try {
        path = folders->findResource(String("NotificationFile.xml"));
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

void SessionReset::resetDiscoveredFeatures()
{
    SettingsMgr* settings = m_session.settings();
    std::vector<String> ids;
    if (!settings || !readNotificationItems(ids))
        return;
    static const char* const kWhatsNewKeys[] = { "newfeaturedriftmode", "newfeaturemixcloud" };
    bool existed[2] = { false, false };
    // Noted before the removal, since afterwards a removed key can no longer be told from one that
    // was never set. If only the first key was there, existed is { true, false } and one flag
    // message goes out below.
    for (size_t k = 0; k < 2; ++k)
        existed[k] = settings->exists(String(kWhatsNewKeys[k]));
    for (const String& id : ids)
        if (settings->exists(id))
            settings->remove(id);
    m_session.postUIMessageId(kUIMsgReloadNotifications);
    for (size_t k = 0; k < 2; ++k) {
        if (!existed[k])
            continue;
        UIMessage flag(kUIMsgWhatsNewFlag);
        flag.set(UIKey::kText, String(kWhatsNewKeys[k]));
        flag.set(UIKey::kEnable, false);
        m_session.postUIMessage(flag);
    }
}

void SessionReset::postDiscoveredFeatures()
{
    SettingsMgr* settings = m_session.settings();
    std::vector<String> ids;
    if (!settings || !readNotificationItems(ids))
        return;
    for (const String& id : ids) {
        // A missing id reads as 0, so a notice never seen and one stored as 0 are both passed
        // over.
        if (settings->getInt(id, 0) == 0)
            continue;
        UIMessage discovered(kUIMsgFeatureDiscovered);
        discovered.set(UIKey::kName, id);
        m_session.postUIMessage(discovered);
    }
}

} // namespace zo::kesk
