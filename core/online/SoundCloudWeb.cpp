/*
 * Turns queued requests into transfers and their answers into delegate calls. executeNextRequest
 * takes the oldest request and passes it to buildRequest, while poll gives waiting transfers to
 * idle workers and sends finished ones to handleFinished. Most handlers start the next request
 * themselves, so answers drive the queue forward. Sign-in is a chain of token, profile and
 * picture, after which the import pages through three kinds in turn. Call initialize before
 * polling, because it configures the workers.
 */
#include "core/online/SoundCloudWeb.h"

#include <boost/filesystem/operations.hpp>
#include <memory>

#include "vekit/base/AddOwned.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

using zo::vekit::SimplePtrArray;
using zo::vekit::String;

namespace zo::kesk {

namespace {

// Transfer kinds whose answer is a page of a browser list.
bool isListPageKind(int kind)
{
    // Kind 21 also fills a list but is left out, because handleFinished gives it a handler that
    // asks for favourite states as well.
    return kind == 7 || kind == 8 || kind == 17 || kind == 18 || kind == 20 || kind == 24 || kind == 25;
}

} // namespace

bool isSoundCloudEnabled()
{
    return static_cast<bool>(zo::vekit::FeatureToggle(8));
}

SoundCloudWeb::SoundCloudWeb(const SoundCloudConfig& config)
    : m_config(config)
    , m_profile(std::make_unique<SoundCloudProfile>())
{
}

SoundCloudWeb::~SoundCloudWeb() = default;

void SoundCloudWeb::initialize(std::shared_ptr<DirectoryMap> map)
{
    m_map = std::move(map);
    // Lets the import run again after the client is initialized anew.
    m_importStarted = false;
    if (m_map) {
        // A folder that cannot be created does not stop the setup; the error code also keeps these
        // calls from throwing on file system errors.
        boost::system::error_code ignored;
        boost::filesystem::create_directories(m_map->getTempPath().c_str(), ignored);
        boost::filesystem::create_directories(
            zo::vekit::joinPath(m_map->getHomePath(), String("Library/Caches")).c_str(), ignored);
    }
    CurlParams headers;
    headers[String("Accept")] = String("application/json");
    for (SoundCloudWebWorker& worker : m_workers) {
        worker.configure(m_config, m_map, headers);
    }
    m_escaper.setCertificateAuthorityFile(m_config.certificateAuthorityFile);
}

// Afterwards profile() returns null, and the handlers check for that before they store or read a
// profile.
void SoundCloudWeb::releaseProfile()
{
    m_profile.reset();
}

void SoundCloudWeb::queueRequest(int kind, const String& first, const String& second, bool startNow, int listId)
{
    auto* request = zo::vekit::addOwned(m_requests, std::make_unique<SoundCloudWebRequest>());
    request->m_kind = kind;
    request->m_first = first;
    request->m_second = second;
    request->m_listId = listId;
    // Looks at the front of the queue, which is what would start, not at the request just added. A
    // search waiting there is held back while another is in flight, so that later ones can
    // collapse into it.
    if (startNow && !(m_requests.first()->m_kind == 13 && m_searchInFlight)) {
        executeNextRequest();
    }
}

void SoundCloudWeb::queueRequestWithIds(int kind, const SimplePtrArray<String*>& ids, bool startNow, int listId)
{
    auto* request = zo::vekit::addOwned(m_requests, std::make_unique<SoundCloudWebRequest>());
    request->m_kind = kind;
    request->m_listId = listId;
    for (const String* id : ids) {
        // Copies the texts, so the caller keeps ownership of its list.
        zo::vekit::addOwned(request->m_ids, std::make_unique<String>(*id));
    }
    if (startNow) {
        executeNextRequest();
    }
}

void SoundCloudWeb::executeNextRequest()
{
    if (m_requests.empty()) {
        return;
    }
    // Kinds from 6 up need a signed-in user, and a missing delegate counts as not signed in. The
    // import flag is cleared so that the import runs again once the login is restored.
    if (m_requests.first()->m_kind >= 6 && (m_delegate == nullptr || m_delegate->needsSoundCloudLogin())) {
        m_importStarted = false;
        restoreLogin();
    }
    std::unique_ptr<SoundCloudWebRequest> request(m_requests.takeAt(0));
    if (request->m_kind == 13) {
        m_searchInFlight = true;
        // Searches typed quickly collapse into one transfer for the newest text.
        bool newestTaken = false;
        // Going from the end meets the newest search first and makes removal during the walk
        // possible. With "a" taken and "ab" and "abc" waiting, the text becomes "abc" and both
        // waiting requests go.
        for (size_t i = m_requests.count(); i-- > 0;) {
            if (m_requests[i]->m_kind != 13) {
                continue;
            }
            if (!newestTaken) {
                request->m_first = m_requests[i]->m_first;
                newestTaken = true;
            }
            m_requests.removeAt(i);
        }
    }
    buildRequest(*request);
}

// Finishes before it starts: a worker freed in the first loop can take a waiting transfer in the
// second, within the same call.
void SoundCloudWeb::poll()
{
    for (SoundCloudWebWorker& worker : m_workers) {
        if (!worker.isDone()) {
            continue;
        }
        int result = worker.resultCode();
        if (result == 0) {
            // An answer that arrived but was refused by its handler becomes -1, so it counts as a
            // failed transfer below.
            result = handleFinished(worker) ? 0 : -1;
        } else if (worker.getKind() == 3 || worker.getKind() == 5) {
            zo::logger::Logger::instance().logf(
                "SoundCloud sign-in failed: the token exchange failed (transfer error %d)\n", result);
            signInFailed();
        } else if (worker.getKind() == 13) {
            // A failed search must not hold back every later search.
            m_searchInFlight = false;
        } else if (worker.getKind() == 19) {
            // No picture (refused address, dead server): the sign-in and the import go on without it.
            zo::logger::Logger::instance().logf(
                "SoundCloud: profile picture not fetched (transfer error %d)\n", result);
            onProfilePictureReceived(worker);
        }
        // Comes after the handlers, which still read the worker's kind, list id and records.
        worker.reset();
        m_lastTransferSucceeded = result == 0;
    }
    for (SoundCloudWebWorker& worker : m_workers) {
        if (m_transfers.empty()) {
            break;
        }
        if (!worker.isRunning()) {
            std::unique_ptr<CurlRequestItem> transfer(m_transfers.takeAt(0));
            if (m_transferObserver) {
                reportTransfer(*transfer);
            }
            // The transfer is destroyed at the end of this pass, so the worker must not keep a
            // reference to it.
            worker.start(*transfer);
        }
    }
}

// Not a plain query: with a delegate set, it replaces the stored token by the delegate's, which
// later addresses then use.
bool SoundCloudWeb::isLoggedIn()
{
    if (m_delegate != nullptr) {
        m_accessToken = m_delegate->getSoundCloudToken();
    }
    return !m_accessToken.isEmpty();
}

void SoundCloudWeb::signInFailed()
{
    // The profile asked for after the exchange would go out without a token.
    for (size_t i = m_requests.count(); i-- > 0;) {
        if (m_requests[i]->m_kind == 6) {
            m_requests.removeAt(i);
        }
    }
    // Cleared before the delegate is called, so that it finds no login pending if it asks.
    m_loginPending = false;
    if (m_delegate != nullptr) {
        m_delegate->onSoundCloudLoggedOut();
    }
}

bool SoundCloudWeb::handleFinished(SoundCloudWebWorker& worker)
{
    const int kind = worker.getKind();
    switch (kind) {
    case 3:
    case 5:
        if (worker.m_accessToken.isEmpty() || worker.m_accessToken == "null") {
            // An empty or unreadable answer is no sign-in: nothing follows it.
            zo::logger::Logger::instance().log("SoundCloud sign-in failed: the token answer holds no access token\n");
            signInFailed();
            return false;
        }
        // The token is stored and passed on before the queue moves, because the profile request
        // that follows is sent with it.
        m_accessToken = worker.m_accessToken;
        if (m_delegate != nullptr) {
            m_delegate->setSoundCloudToken(m_accessToken);
        }
        executeNextRequest();
        break;
    case 6: {
        if (m_profile) {
            *m_profile = worker.m_profile;
        }
        if (m_delegate != nullptr) {
            m_delegate->onSoundCloudLoggedIn(m_loginPending);
        }
        const String avatar = worker.m_profile.m_avatarURL;
        // With a picture address the chain goes on through kind 19; without one, the last step is
        // called directly so that the import still starts.
        if (avatar != "null" && !avatar.isEmpty()) {
            queueRequestWithId(19, avatar, true, 0);
        } else {
            onProfilePictureReceived(worker);
        }
        break;
    }
    case 9:
    case 11: {
        SimplePtrArray<AssetResID*> ids;
        collectResultIds(worker, ids, true);
        if (m_delegate != nullptr) {
            m_delegate->onSoundCloudTracksResolved(ids, worker.getListId());
        }
        executeNextRequest();
        break;
    }
    case 10:
        // Does not move the queue: onExploreCategoryReceived already did so when it asked for
        // these states.
        onFavoriteStatesReceived(worker);
        break;
    case 12:
        // Merges without giving resource ids; the next collect call does that, as it covers all
        // known records.
        worker.mergeTracks(m_knownTracks, true);
        executeNextRequest();
        break;
    case 13: {
        // Cleared before the delegate is told, so a search it queues in response is not held back
        // by queueRequest.
        m_searchInFlight = false;
        SimplePtrArray<AssetResID*> ids;
        collectResultIds(worker, ids, true);
        if (m_delegate != nullptr) {
            m_delegate->onSoundCloudTrackList(ids, worker.getListId());
        }
        executeNextRequest();
        break;
    }
    case 19:
        onProfilePictureReceived(worker);
        break;
    case 21:
        onExploreCategoryReceived(worker);
        break;
    case 26:
    case 27:
    case 28:
        onImportPageReceived(worker);
        break;
    default:
        if (isListPageKind(kind)) {
            onListPageReceived(worker);
        }
        break;
    }
    return true;
}

bool SoundCloudWeb::hasMore(const SimplePtrArray<AssetResID*>& ids) const
{
    // Tracks that cannot be streamed are missing from ids, so a full page of 50 may count only 48.
    // The next-page address kept with the first record then decides.
    if (ids.count() == static_cast<size_t>(kPageSize)) {
        return true;
    }
    if (ids.empty()) {
        return false;
    }
    StreamObject first;
    return findTrack(*ids.first(), first) && !first.m_nextPageURL.isEmpty();
}

void SoundCloudWeb::onListPageReceived(SoundCloudWebWorker& worker)
{
    SimplePtrArray<AssetResID*> ids;
    collectResultIds(worker, ids, true);
    if (m_delegate != nullptr) {
        m_delegate->onSoundCloudDataSetUpdate(ids, worker.getListId(), hasMore(ids));
    }
    executeNextRequest();
}

void SoundCloudWeb::onExploreCategoryReceived(SoundCloudWebWorker& worker)
{
    SimplePtrArray<AssetResID*> ids;
    // Passes false for clear because the worker's records are merged a second time below.
    collectResultIds(worker, ids, false);
    if (m_delegate != nullptr) {
        m_delegate->onSoundCloudDataSetUpdate(ids, worker.getListId(), hasMore(ids));
    }
    if (m_accessToken.isEmpty()) {
        return;
    }
    // Ask for the favourite states of the page's tracks.
    SimplePtrArray<StreamObject*> records;
    worker.mergeTracks(records, true);
    SimplePtrArray<String*> trackIds;
    for (const StreamObject* record : records) {
        zo::vekit::addOwned(trackIds, std::make_unique<String>(record->m_id));
    }
    queueRequestWithIds(10, trackIds, true, worker.getListId());
    executeNextRequest();
}

// The received records serve only as carriers: their flags are copied to the known tracks, and the
// records go away with the local list.
void SoundCloudWeb::onFavoriteStatesReceived(SoundCloudWebWorker& worker)
{
    SimplePtrArray<StreamObject*> records;
    worker.mergeTracks(records, true);
    for (const StreamObject* record : records) {
        setTrackFavorite(record->m_id, record->m_favorite);
    }
}

void SoundCloudWeb::onImportPageReceived(SoundCloudWebWorker& worker)
{
    const int kind = worker.getKind();
    std::vector<StreamObject*> tracks;
    collectImportedTracks(worker, tracks, true);
    // Decided before the delegate is called, as the pointers lead into m_knownTracks and should
    // not be relied on after foreign code has run.
    const bool more = tracks.size() == static_cast<size_t>(kImportPageSize)
        || (!tracks.empty() && !tracks.front()->m_nextPageURL.isEmpty());
    if (m_delegate != nullptr) {
        const std::vector<StreamObject*> copy = tracks;
        m_delegate->onSoundCloudTracksImported(copy);
    }
    if (more) {
        // A full page 0 of 200 tracks asks for page 1 of the same kind.
        ++m_importPage;
        queueRequestWithId(kind, String(m_importPage), true, 0);
    } else if (kind == 26 || kind == 27) {
        m_importPage = 0;
        // Kind 26 leads to 27 and 27 to 28, each starting at page 0; after 28 the import is
        // complete.
        queueRequestWithId(kind + 1, String("0"), true, 0);
    } else {
        m_importPage = 0;
        if (m_delegate != nullptr) {
            // Tracks on the decks are fetched anew, so their records are current.
            SimplePtrArray<AssetResID*> loaded;
            m_delegate->getLoadedTrackIds(loaded);
            for (const AssetResID* id : loaded) {
                // Resource ids are turned back into track ids through the known pairs. A loaded
                // track without a pair is skipped, and the first match ends the search.
                for (const StreamIDPair* pair : m_knownIds) {
                    if (pair->m_resID == *id) {
                        queueRequest(9, String("0"), pair->m_trackId, true, 0);
                        break;
                    }
                }
            }
        }
    }
    executeNextRequest();
}

void SoundCloudWeb::reportTransfer(const CurlRequestItem& transfer)
{
    // Indexed by the transfer's method number, so 1 gives "POST" and 3 gives "GET"; the range test
    // below keeps other numbers out of the table.
    static const char* const kMethods[] = { "", "POST", "", "GET", "PUT", "DELETE" };
    const int kind = transfer.m_kind;
    // Kinds 19 and 25 carry a whole address as their path, so their base is empty.
    m_escaper.setBaseURL(kind == 20 || kind == 21 ? m_config.v2Base
            : kind == 19 || kind == 25            ? String()
                                                  : m_config.restBase);
    const bool post = transfer.m_method == CurlRequestItem::kPost;
    // A POST is reported without its parameters; for other methods they are part of the address.
    const String address
        = post ? m_escaper.makeURL(transfer.m_path) : m_escaper.appendQuery(transfer.m_path, transfer.m_params);
    m_transferObserver(transfer.m_method >= 1 && transfer.m_method <= 5 ? kMethods[transfer.m_method] : "", address);
}

void SoundCloudWeb::startImportOnce()
{
    // The flag is reset by initialize and when executeNextRequest restores a login, so a new
    // session imports again, while a repeated profile answer does not.
    if (!m_importStarted) {
        queueRequestWithId(26, String("0"), true, 0);
        m_importStarted = true;
    }
}

} // namespace zo::kesk
