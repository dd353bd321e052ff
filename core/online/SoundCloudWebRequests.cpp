// The SoundCloud request kinds: what each kind's builder puts on the
// transfer queue, and the sign-in, which works without a transfer.
#include <map>
#include <memory>
#include <string>

#include "core/online/LogLine.h"
#include "core/online/LoggableAddress.h"
#include "core/online/SoundCloudWeb.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Guid.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UrlOpener.h"

using zo::vekit::SimplePtrArray;
using zo::vekit::String;

namespace zo::kesk {

namespace {

String decimal(int value)
{
    return String(value);
}

// True when address lies below base (scheme, host and port equal).
bool isBelow(const String& address, const String& base)
{
    // An empty base would be a prefix of any text and let every address through.
    if (base.isEmpty()) {
        return false;
    }
    const std::string text = address.toStdString();
    const std::string prefix = base.toStdString();
    // The character after the base must end the host part. With base "abc", "abc/x" and "abc?x"
    // pass, while "abcd/x" does not. The size test before it keeps this index inside the text and
    // also refuses "abc" alone.
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0
        && (text[prefix.size()] == '/' || text[prefix.size()] == '?');
}

} // namespace

// Puts one transfer at the end of m_transfers, numbered by a counter that is raised first, so each
// transfer gets a number of its own. The kind given here is what the item carries, and it may
// differ from the kind the caller requested.
void SoundCloudWeb::addTransfer(int kind, int method, const String& path, const CurlParams& params, int listId)
{
    ++m_requestCounter;
    zo::vekit::addOwned(
        m_transfers, std::make_unique<CurlRequestItem>(path, kind, params, m_requestCounter, method, listId));
}

// For requests that also work signed out: they carry the user's token if there is one, else the
// application's client id, never both.
void SoundCloudWeb::addTokenOrClientId(CurlParams& params) const
{
    if (!m_accessToken.isEmpty()) {
        params[String("oauth_token")] = m_accessToken;
    } else {
        params[String("client_id")] = m_config.clientId;
    }
}

String SoundCloudWeb::pathWithId(const char* prefix, const String& id) const
{
    // Ids come from callers and answers: one escaped path segment, never more.
    return String(prefix) + m_escaper.escape(id);
}

// Turns one queued request into a transfer or a direct action. What m_first and m_second mean
// depends on the kind: an offset, a page number, an id, a search text or an address.
void SoundCloudWeb::buildRequest(const SoundCloudWebRequest& request)
{
    const int kind = request.m_kind;
    const int listId = request.m_listId;
    const String& first = request.m_first;
    const String& second = request.m_second;
    CurlParams params;
    const String token(m_accessToken);
    // A request of the signed-in user goes out only with a token: without
    // one it would ask the service for "oauth_token=" (nothing), logged once.
    auto withToken = [&] {
        // Returning false tells the case to skip its transfer, so each user-only kind must test
        // the result before calling addTransfer.
        if (token.isEmpty()) {
            zo::logger::Logger::instance().logf("SoundCloud: request %d not sent: not signed in\n", kind);
            return false;
        }
        params[String("oauth_token")] = token;
        return true;
    };
    // Here the text is a page number and the offset is worked out from it: page 2 with a size of
    // 50 gives offset 100. Kinds 7, 8, 9 and 24 do not use this and take the offset itself.
    auto page = [&](int size, const String& pageText) {
        params[String("limit")] = decimal(size);
        params[String("offset")] = decimal(pageText.toInt() * size);
        params[String("linked_partitioning")] = String("1");
    };
    switch (kind) {
    case 0:
        requestConnect();
        break;
    case 1:
        logout();
        break;
    case 2:
        handleAuthorizationCallback(first);
        break;
    case 3:
        // Here first is the authorization code from the sign-in callback; for kind 5 below it is
        // the refresh token.
        requestAccessToken(first, false);
        break;
    case 4:
        restoreLogin();
        break;
    case 5:
        requestAccessToken(first, true);
        break;
    case 6:
        if (withToken()) {
            addTransfer(6, CurlRequestItem::kGet, String("me"), params, 0);
        }
        break;
    case 7:
        if (!withToken()) {
            break;
        }
        params[String("limit")] = decimal(kPageSize);
        params[String("offset")] = decimal(first.toInt());
        addTransfer(7, CurlRequestItem::kGet, String("me/playlists"), params, listId);
        break;
    case 8:
    case 9:
        // In these two kinds first is the offset and second the id, which pathWithId escapes into
        // the path.
        addTokenOrClientId(params);
        params[String("limit")] = decimal(kPageSize);
        params[String("offset")] = decimal(first.toInt());
        addTransfer(
            kind, CurlRequestItem::kGet, pathWithId(kind == 8 ? "playlists/" : "tracks/", second), params, listId);
        break;
    case 10:
    case 11:
        requestTracksByIds(kind, request.m_ids, listId);
        break;
    case 12:
        addTransfer(12, CurlRequestItem::kGet, pathWithId("users/", first), params, listId);
        break;
    case 13:
    case 14:
    case 15:
    case 16:
        params[String("limit")] = decimal(kPageSize);
        // Kind 13 starts a search at offset 0; kinds 14 to 16 continue it at the offset in second.
        params[String("offset")] = kind == 13 ? String("0") : decimal(second.toInt());
        params[String("q")] = first;
        addTokenOrClientId(params);
        // The kind is fixed at 13 for the four of them, so the answer reaches the one search case
        // in parseResponse.
        addTransfer(13, CurlRequestItem::kGet, String("tracks"), params, listId);
        break;
    case 17:
    case 18:
        if (!withToken()) {
            break;
        }
        page(kPageSize, first);
        addTransfer(kind, CurlRequestItem::kGet, String(kind == 17 ? "me/tracks" : "me/favorites"), params, listId);
        break;
    case 19:
        // The picture address is passed on as it was given, without a token or other parameters.
        addTransfer(19, CurlRequestItem::kGet, first, params, 0);
        break;
    case 20:
        params[String("limit")] = decimal(kPageSize);
        params[String("offset")] = String("0");
        params[String("linked_partitioning")] = String("1");
        addTransfer(20, CurlRequestItem::kGet, String("explore/categories"), params, listId);
        break;
    case 21: {
        page(kPageSize, first);
        // Spaces become plus signs before escaping, matching the form in which category names
        // arrive. Escaping then keeps a name with a slash or ampersand within one path segment.
        const String encoded = m_escaper.escape(second.replace(String(" "), String("+")));
        addTransfer(21, CurlRequestItem::kGet, String("explore/") + encoded, params, listId);
        break;
    }
    case 22:
    case 23:
        requestSetFavorite(first, kind == 22);
        break;
    case 24:
        if (!withToken()) {
            break;
        }
        params[String("limit")] = decimal(kPageSize);
        params[String("offset")] = decimal(first.toInt());
        addTransfer(24, CurlRequestItem::kGet, String("me/activities/tracks/affiliated"), params, listId);
        break;
    case 25:
        // Kind 25 continues the stream of kind 24; first is the next page address taken from a
        // record.
        requestNextPage(first, listId);
        break;
    case 26:
    case 27:
    case 28: {
        // Indexed by kind minus 26, so kind 27 gives "me/favorites". The order must follow the
        // case labels, and a new label needs a new entry.
        static const char* const kPaths[] = { "me/tracks", "me/favorites", "me/playlists" };
        if (!withToken()) {
            break;
        }
        page(kImportPageSize, first);
        // Import pages belong to no list of the caller, hence list id -1 in place of listId.
        addTransfer(kind, CurlRequestItem::kGet, String(kPaths[kind - 26]), params, -1);
        break;
    }
    default:
        break; // unknown kinds are dropped
    }
}

// Asks for several tracks in one transfer, with the ids joined by commas: 12 and 34 give "12,34".
// The entries are dereferenced, so none may be null. An empty list sends nothing.
void SoundCloudWeb::requestTracksByIds(int kind, const SimplePtrArray<String*>& ids, int listId)
{
    if (ids.empty()) {
        return;
    }
    std::string joined;
    for (const String* id : ids) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += id->toStdString();
    }
    CurlParams params;
    params[String("ids")] = String(joined);
    addTokenOrClientId(params);
    addTransfer(kind, CurlRequestItem::kGet, String("tracks"), params, listId);
}

// Adds with PUT and removes with DELETE on the same path. Signed out, it does nothing, not even
// the local change.
void SoundCloudWeb::requestSetFavorite(const String& trackId, bool add)
{
    if (m_accessToken.isEmpty()) {
        return;
    }
    CurlParams params;
    params[String("oauth_token")] = m_accessToken;
    addTransfer(add ? 22 : 23, add ? CurlRequestItem::kPut : CurlRequestItem::kDelete,
        pathWithId("me/favorites/", trackId), params, 0);
    // The local mark changes as soon as the transfer is queued, without waiting for the answer.
    setTrackFavorite(trackId, add);
}

void SoundCloudWeb::requestNextPage(const String& address, int listId)
{
    // The address comes from an answer: the token goes only to the service's own API hosts.
    if (!isBelow(address, m_config.restBase) && !isBelow(address, m_config.v2Base)) {
        logLine(
            "SoundCloud: next page dropped, not on the API host: %s\n", loggableAddress(address.toStdString()).c_str());
        return;
    }
    // The address already carries its query, so the token is appended by hand and has to be
    // escaped here. Params stay empty.
    const String path = address + String("&oauth_token=") + m_escaper.escape(m_accessToken);
    addTransfer(25, CurlRequestItem::kGet, path, CurlParams(), listId);
}

// Trades a sign-in code or a refresh token for an access token. Only the code exchange sends
// client id, secret and redirect address; the refresh path takes the refresh token alone.
void SoundCloudWeb::requestAccessToken(const String& codeOrRefresh, bool refresh)
{
    CurlParams params;
    if (refresh) {
        params[String("refresh_token")] = codeOrRefresh;
    } else {
        params[String("code")] = codeOrRefresh;
        params[String("client_id")] = m_config.clientId;
        params[String("client_secret")] = m_config.clientSecret;
        // OAuth wants the same redirect address here as in the sign-in page's request, so this and
        // requestConnect use one constant.
        params[String("redirect_uri")] = String(SoundCloudConfig::kRedirectURI);
        params[String("grant_type")] = String("authorization_code");
    }
    // Also asks for the profile. Kind 6 goes out only if m_accessToken is set when buildRequest
    // reaches it.
    queueRequest(6, String(), String(), false, 0);
    addTransfer(refresh ? 5 : 3, CurlRequestItem::kPost, String(refresh ? "refresh/ipad" : "oauth2/token"), params, 0);
}

// Opens the service's sign-in page through openURL and queues no transfer. The sign-in goes on in
// handleAuthorizationCallback. A second call replaces m_signInState, so the callback of the
// earlier page is then refused.
void SoundCloudWeb::requestConnect()
{
    // While this is set, restoreLogin returns at once and leaves the sign-in under way alone.
    m_loginPending = true;
    // A fresh random state: only the callback of this sign-in page is taken.
    m_signInState = zo::vekit::Guid::create().toString();
    CurlParams params;
    params[String("client_id")] = m_config.clientId;
    params[String("response_type")] = String("code");
    params[String("redirect_uri")] = String(SoundCloudConfig::kRedirectURI);
    params[String("scope")] = String("non-expiring");
    params[String("display")] = String("popup");
    params[String("state")] = m_signInState;
    // This local object only joins base address, path and escaped parameters; nothing is sent with
    // it.
    CurlNetworking net;
    net.setBaseURL(m_config.webBase);
    openURL(net.appendQuery(String("connect"), params));
}

// Reads the entries of the callback address, checks them in the order error, state, code, and
// queues the token exchange when all is in order. Each refusal leaves m_signInState set, so the
// right callback can still arrive.
void SoundCloudWeb::handleAuthorizationCallback(const String& address)
{
    std::string text = address.toStdString();
    char separator = '#';
    if (text.find('?') != std::string::npos) {
        separator = '?';
        // With a question mark present, hash signs are only noise: "cb?code=7&state=s#" must give
        // the state "s", not "s#", or the comparison below would fail. Without one, the entries
        // follow the last hash sign.
        std::erase(text, '#');
    }
    const size_t at = text.rfind(separator);
    const std::string query = at == std::string::npos ? std::string() : text.substr(at + 1);
    std::map<std::string, std::string> entries;
    size_t start = 0;
    // The end position still counts as a start, so an empty query makes one pass with an empty
    // pair. The loop ends because start then moves past the size.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        // A pair needs a name, a value and exactly one equals sign: "code=", "=7" and "a=b=c" are
        // skipped. If a name comes twice, the later value replaces the earlier.
        if (equals != std::string::npos && equals > 0 && equals + 1 < pair.size()
            && pair.find('=', equals + 1) == std::string::npos) {
            entries[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
        start = end + 1;
    }
    if (const auto error = entries.find("error"); error != entries.end()) {
        logLine("ERROR HandleAuthorizedRespone: %s\n", error->second.c_str());
        return;
    }
    const auto state = entries.find("state");
    // An empty m_signInState means no sign-in is waiting, so a callback is refused even if it
    // brings a state.
    if (m_signInState.isEmpty() || state == entries.end() || state->second != m_signInState.toStdString()) {
        logLine("%s\n", "SoundCloud: sign-in callback without the expected state dropped");
        return;
    }
    const auto code = entries.find("code");
    if (code == entries.end()) {
        logLine("%s\n", "SoundCloud: sign-in callback without a code dropped");
        return;
    }
    // The state works once: a repeat of the same callback finds it empty and is dropped.
    m_signInState.clear();
    queueRequestWithId(3, String(code->second), true, 0);
}

// Takes the token the delegate has stored and, if there is one, asks for the profile with kind 6.
// Without a token the login is marked pending, and further calls return at the first test while
// that mark stands. Without a delegate the current m_accessToken is used.
void SoundCloudWeb::restoreLogin()
{
    if (m_loginPending) {
        return;
    }
    if (m_delegate != nullptr) {
        m_accessToken = m_delegate->getSoundCloudToken();
    }
    if (!m_accessToken.isEmpty()) {
        m_loginPending = false;
        if (m_delegate != nullptr) {
            m_delegate->setSoundCloudToken(m_accessToken);
        }
        queueRequest(6, String(), String(), true, 0);
    } else {
        m_loginPending = true;
    }
}

// Works locally and sends nothing to the service. The delegate gets the emptied token before it is
// told of the logout, so its stored copy is already replaced when onSoundCloudLoggedOut runs.
void SoundCloudWeb::logout()
{
    m_accessToken.clear();
    if (m_delegate != nullptr) {
        m_delegate->setSoundCloudToken(m_accessToken);
        m_delegate->onSoundCloudLoggedOut();
    }
    m_knownTracks.clear();
}

// Only builds the address and queues nothing. It uses the token passed in, not m_accessToken, and
// falls back to the client id when that is empty. Id and credential are escaped because they are
// joined by hand.
String SoundCloudWeb::getStreamURL(const String& token, const String& trackId) const
{
    const String query = token.isEmpty() ? String("client_id=") + m_escaper.escape(m_config.clientId)
                                         : String("oauth_token=") + m_escaper.escape(token);
    return m_config.restBase + String("/tracks/") + m_escaper.escape(trackId) + String("/stream?") + query;
}

bool SoundCloudWeb::openURL(const String& address)
{
    // An opener set on this object goes before the installed one. With neither, the result is
    // false and nothing is opened.
    zo::vekit::UrlOpener* opener = m_urlOpener != nullptr ? m_urlOpener : zo::vekit::UrlOpener::installed();
    return opener != nullptr && opener->open(address);
}

} // namespace zo::kesk
