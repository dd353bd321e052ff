// The browser's commands, each answered with the UI messages the screens
// wait for.

#include "core/session_manager/library/LibraryCommands.h"

#include "core/library/records/AssetProperties.h"
#include "core/library_manager/AssetMgr.h"
#include "core/online/SoundCloudWeb.h"
#include "core/online/StreamObject.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/library/LibraryRequests.h"
#include "core/session_manager/library/LibrarySessionLink.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/Guid.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// SoundCloud requests: add the track to the favourites, or remove it.
constexpr int kLibrarySoundCloudFavorite = 22;
constexpr int kLibrarySoundCloudUnfavorite = 23;

// Keys the screens send as unsigned or as int (ids, rows).
int libraryKey(const Command& command, int key, int fallback)
{
    // The unsigned reading is tried first and cast, so a stored 4294967295 comes back as -1. A key
    // sent as int is caught by the second reading, and the fallback stands when neither finds the
    // key, as long as getParam leaves its output alone on failure.
    unsigned int unsignedValue = 0;
    if (command.getParam(key, unsignedValue))
        return static_cast<int>(unsignedValue);
    int value = fallback;
    command.getParam(key, value);
    return value;
}

// An absent key reads as false, so callers can't tell a flag that was left out from one sent as
// false.
bool libraryFlag(const Command& command, int key)
{
    bool value = false;
    command.getParam(key, value);
    return value;
}

// Both parts fall back to 0, so a command that names no track gives AssetResID(0, 0). Callers test
// for that before they use the result.
AssetResID libraryTrackOf(const Command& command)
{
    return AssetResID(libraryKey(command, CommandKey::kResId, 0), libraryKey(command, CommandKey::kResType, 0));
}

} // namespace

// Only references are kept, so all five objects must outlive this one.
LibraryCommands::LibraryCommands(SessionServices& session, AssetMgr& assets, SoundCloudWeb& soundCloud,
    LibraryRequests& requests, LibrarySessionLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_soundCloud(soundCloud)
    , m_requests(requests)
    , m_link(link)
{
}

// True means the id belongs to this family, not that the command had an effect: a tooltip for an
// unknown track also returns true. The deck id and the preselected deck are not used.
bool LibraryCommands::handleLibraryCommand(Command& command, uint32_t, DeckPlayer*)
{
    // Read once for all the cases below. With 0 as fallback, a command without a list id acts on
    // list 0, and one without a row on row 0.
    const int list = libraryKey(command, CommandKey::kListId, 0);
    const int row = libraryKey(command, CommandKey::kRowId, 0);
    switch (command.getType()) {
    case kCmdRemoveListItem:
        m_requests.deletePlaylistAtRow(list, row);
        m_session.postUIMessageId(kUIMsgTrackListsChanged);
        break;
    case kCmdRemoveFromPrepList:
        removeFromPrepList(command);
        break;
    case kCmdMoveListItems:
        // The target index is passed before the source index. The queue test runs only after a
        // move that succeeded, so a failed move, or one in any other list, refreshes and posts
        // nothing here.
        if (m_assets.movePlaylistEntry(list, row, libraryKey(command, CommandKey::Library::kToIndex, 0),
                libraryKey(command, CommandKey::Library::kFromIndex, 0))
            && m_assets.isNowPlayingList(list)) {
            // The automatic player takes the queue in its new order, and
            // the browser shows the queue as it now is.
            m_link.refreshCruiseList();
            m_session.postUIMessageId(kUIMsgTrackListsChanged);
        }
        break;
    case kCmdQueryListFlag: {
        UIMessage flag(kUIMsgQueryListFlag);
        flag.set(UIKey::kEnable, m_assets.isPlaylistEditable(list, row));
        m_session.postUIMessage(flag);
        break;
    }
    case kCmdQueryDataSetCount: {
        UIMessage count(kUIMsgDataSetCount);
        count.set(UIKey::kDataSetId, list);
        // Whatever the message's name suggests, the value sent is the list's sort mode, not a
        // number of entries.
        count.set(UIKey::kIntValue, m_assets.getSortMode(list));
        m_session.postUIMessage(count);
        break;
    }
    case kCmdQueryTableAsset:
        queryTableAsset(command);
        break;
    case kCmdBrowserBack: {
        UIMessage back(kUIMsgBrowserBack);
        // The key is set only when the flag is true; a receiver must take its absence as false.
        // The scroll message differs, as it carries the key either way.
        if (libraryFlag(command, CommandKey::Library::kPreviousPane))
            back.set(UIKey::kPreviousPane, true);
        m_session.postUIMessage(back);
        break;
    }
    case kCmdBrowserScroll:
        browserScroll(command);
        break;
    case kCmdSelectDeckForLoad:
        selectDeckForLoad(command);
        break;
    case kCmdQueryBrowserFocus:
        m_session.postUIMessageId(kUIMsgToggleBrowser);
        break;
    case kCmdQuerySearchHistory:
        postSearchHistory();
        break;
    case kCmdShowTrackInfo:
        showTrackInfo(command);
        break;
    case kCmdQueryListState: {
        UIMessage state(kUIMsgListState);
        state.set(UIKey::kDataSetId, list);
        // The row is only echoed back to the asker; the flag below depends on the list alone.
        state.set(UIKey::kSelectedRowId, row);
        state.set(UIKey::kEnable, m_assets.isListFlagSet(list));
        m_session.postUIMessage(state);
        break;
    }
    case kCmdShowTrackTooltip:
        showTrackTooltip(command);
        break;
    case kCmdSoundCloudTrackAction:
        soundCloudTrackAction(command);
        break;
    case kCmdAssetMgrRefresh:
        m_assets.recreateFixedLists();
        break;
    default:
        return false;
    }
    return true;
}

void LibraryCommands::removeFromPrepList(const Command& command)
{
    const int list = libraryKey(command, CommandKey::kListId, 0);
    // Asked before the removal: the list is the same one after it.
    const bool queue = list == 0 || m_assets.isNowPlayingList(list);
    m_assets.removePlaylistEntry(list, libraryKey(command, CommandKey::kRowId, 0));
    // List 0 and the lists of the queue's entries are "Now Playing", the
    // automatic player's list.
    if (queue)
        m_link.refreshCruiseList();
    m_session.postUIMessageId(kUIMsgTrackListsChanged);
    m_session.postUIMessageId(kUIMsgTrackListsChanged);
}

// An answer goes out for every row asked about, with asset id 0 when there is no recording, so the
// asker can rely on getting one.
void LibraryCommands::queryTableAsset(const Command& command)
{
    // The row is a history playlist; its identifier is the session that
    // may have been recorded.
    const int row = libraryKey(command, CommandKey::kRowId, 0);
    int32_t recording = 0;
    zo::vekit::Guid session;
    // The recording is looked up only when the row gave an identifier. The reset to 0 discards
    // anything a failed lookup may have left in the variable.
    if (!m_assets.getPlaylistGuid(row, session) || !m_assets.findRecordingBySessionUID(session, recording))
        recording = 0;
    UIMessage asset(kUIMsgTableAsset);
    asset.set(UIKey::kAssetId, recording);
    asset.set(UIKey::kSelectedRowId, row);
    m_session.postUIMessage(asset);
}

// Scrolls of the current pane are posted at once, one message per command. Those of the previous
// pane go through a deferred message that later commands can still change before it is delivered.
void LibraryCommands::browserScroll(const Command& command)
{
    int steps = 0;
    command.getParam(CommandKey::kSteps, steps);
    const bool previousPane = libraryFlag(command, CommandKey::Library::kPreviousPane);
    UIMessage scroll(kUIMsgBrowserScroll);
    scroll.set(UIKey::kIntValue, steps);
    scroll.set(UIKey::kPreviousPane, previousPane);
    if (!previousPane) {
        m_session.postUIMessage(scroll);
        return;
    }
    // A wheel on the previous pane sends many small steps: they add up in
    // the message still waiting.
    UIMessage* queued = m_session.findDeferredUIMessage(kUIMsgBrowserScroll);
    // Starts as false, so a waiting scroll that lacks the key is not merged into.
    bool queuedPreviousPane = false;
    if (queued && readParam(*queued, UIKey::kPreviousPane, queuedPreviousPane) && queuedPreviousPane) {
        int queuedSteps = 0;
        readParam(*queued, UIKey::kIntValue, queuedSteps);
        // Steps are signed and simply summed: 2 waiting and 3 new make 5, while 2 and -2 leave a
        // message with 0 steps. Returning here keeps a single message waiting, and nothing in this
        // branch restarts its wait.
        queued->set(UIKey::kIntValue, queuedSteps + steps);
        return;
    }
    // Reached when no previous-pane scroll is waiting. This message becomes the one that the
    // following commands add to.
    m_session.postDeferredUIMessage(scroll, kScrollMergeFrames, true);
}

void LibraryCommands::selectDeckForLoad(const Command& command)
{
    UIMessage load(kUIMsgBrowserLoadToDeck);
    int position = 0;
    // Without a position no load is blocked, and the message goes out with no deck position in it.
    if (command.getParam(CommandKey::kDeckPosition, position)) {
        m_link.blockLoadAt(position);
        // The link gets the position as sent, but the screens get only 0 or 1: a position of 3 is
        // posted as 1.
        load.set(UIKey::kDeckScreenPosition, position != 0 ? 1 : 0);
    }
    m_session.postUIMessage(load);
}

void LibraryCommands::postSearchHistory()
{
    int index = 0;
    // One message per string, numbered from 0 in the link's order, so three strings arrive as 0, 1
    // and 2. An empty history posts nothing, not even an end mark.
    for (const String& text : m_link.recentSearchStrings()) {
        UIMessage item(kUIMsgSearchHistoryItem);
        item.set(UIKey::kText, text);
        item.set(UIKey::kIntValue, index++);
        m_session.postUIMessage(item);
    }
}

void LibraryCommands::showTrackInfo(const Command& command)
{
    AssetResID track = libraryTrackOf(command);
    // A track id in the command wins; the list and row are consulted only when it is 0. The row
    // falls back to -1 here, so that a missing row is not mistaken for the first one.
    if (track.resid == 0) {
        AssetResID resolved;
        if (m_assets.resolveListRow(
                libraryKey(command, CommandKey::kListId, 0), libraryKey(command, CommandKey::kRowId, -1), resolved))
            track = resolved;
    }
    // Called even when the row could not be resolved; the track then still has the id 0, and the
    // link has to cope with it.
    m_link.postTrackInfo(track, true);
}

void LibraryCommands::showTrackTooltip(const Command& command)
{
    AssetProperties properties(false);
    const AssetResID track = libraryTrackOf(command);
    // The null test comes first, so the library is not asked about a missing track. On either
    // failure no message is posted.
    if (track.isNull() || !m_assets.getAssetProperties(track, properties))
        return;
    float x = 0.0f;
    float y = 0.0f;
    command.getParam(CommandKey::kScreenX, x);
    command.getParam(CommandKey::kScreenY, y);
    // The tooltip travels as kUIMsgOpenInMenu: the track's file path as text, and the command's
    // screen coordinates, each 0 when not sent.
    UIMessage tooltip(kUIMsgOpenInMenu);
    tooltip.set(UIKey::kText, properties.getFilePath());
    tooltip.set(UIKey::kXPos, x);
    tooltip.set(UIKey::kYPos, y);
    m_session.postUIMessage(tooltip);
}

void LibraryCommands::soundCloudTrackAction(const Command& command)
{
    const AssetResID track = libraryTrackOf(command);
    StreamObject record;
    // The order matters: the record is filled by findTrack, so its id can be tested only
    // afterwards. A track without an online id has nothing to send a request for.
    if (track.isNull() || !m_soundCloud.findTrack(track, record) || record.m_id.isEmpty())
        return;
    // A command without the favourite flag counts as a removal.
    const int kind = libraryFlag(command, CommandKey::Library::kFavorite) ? kLibrarySoundCloudFavorite
                                                                          : kLibrarySoundCloudUnfavorite;
    m_soundCloud.queueRequestWithId(kind, record.m_id, true, 0);
}

} // namespace zo::kesk
