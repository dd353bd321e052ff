/*
 * Walks through the Mixcloud sign-in, profile, picture and upload steps as a queue of actions,
 * holding one HTTP request at a time. A start method queues its steps and runs the first; poll,
 * which must be called regularly, then delivers the request's outcome to contentIsReady or
 * uploadFailed, and these tell the steps apart by the request's key. In the profile chain each
 * good answer stores what the next step needs and starts it: first the user name, then the picture
 * address. A failed profile step clears the queue, so the rest of the chain does not run.
 */
#include "core/online/LOMA_MixCloudHTTPManager.h"

#include "core/library/history/TracklistFile.h"
#include "core/online/JsonHandle.h"
#include "core/online/LogLine.h"
#include "core/online/PercentEncoding.h"
#include "core/online/ProfilePicture.h"
#include "core/online/ReturnAddress.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Guid.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UrlOpener.h"

using zo::vekit::String;

namespace zo::kesk {

namespace {

// Each key travels with its request and comes back with the answer, where it selects the branch in
// contentIsReady. kKeyUploadSong also marks a held request that may be sent again.
constexpr const char* kKeyGetUserProfileInfo = "kLOMA_KeyGetUserProfileInfo";
constexpr const char* kKeyAccessToken = "kLOMA_KeyAccessToken";
constexpr const char* kKeyUploadSong = "kLOMA_KeyUploadSong";
constexpr const char* kKeyGetUserMetadata = "kLOMA_KeyGetUserMetadata";
constexpr const char* kKeyGetMixcloudUserPicture = "kLOMA_KeyGetMixcloudUserPicture";

std::string textPart(const std::string& name, const std::string& value)
{
    // The blank line ends the part's header and the value follows unchanged; packBody adds the
    // delimiter before it and the line breaks after it.
    return "content-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
}

// A file name put into a part header: no quote or line break may end the header early.
std::string headerSafe(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        if (c != '"' && c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// The members of a JSON object as texts, nested objects as "outer/inner".
void flatten(JsonNode* object, const std::string& prefix, std::map<std::string, std::string>& out, int depth)
{
    // In {"result":{"success":true}} the inner member gets the name "result/success". Objects are
    // opened up to four levels below the root; a deeper one is stored as a single text, which
    // bounds the recursion.
    for (JsonNode** it = jsonBegin(object); it != nullptr && it != jsonEnd(object); ++it) {
        const std::string name = prefix + jsonName(*it).toStdString();
        if (jsonGetType(*it) == kJsonObject && depth < 4) {
            flatten(*it, name + "/", out, depth + 1);
        } else {
            out[name] = jsonText(*it).toStdString();
        }
    }
}

// The object's members, or nothing when data is no JSON object.
std::map<std::string, std::string> decodeObject(const std::string& data)
{
    // Unreadable data, an array and an empty object all give an empty map, so callers need only
    // look for the member they want.
    std::map<std::string, std::string> members;
    JsonHandle root(jsonParseBytes(data.data(), data.size()));
    if (root && jsonGetType(root.get()) == kJsonObject) {
        flatten(root.get(), std::string(), members, 0);
    }
    return members;
}

} // namespace

LOMA_MixCloudHTTPManager::LOMA_MixCloudHTTPManager(const MixcloudConfig& config, std::shared_ptr<DirectoryMap> map)
    : m_config(config)
    , m_map(std::move(map))
{
    reset();
}

LOMA_MixCloudHTTPManager::~LOMA_MixCloudHTTPManager() = default;

// Releasing a request that still runs cancels it and waits for its thread, so this may block. The
// action queue and m_signInState are left as they are.
void LOMA_MixCloudHTTPManager::reset()
{
    m_oAuthCode.clear();
    m_accessToken.clear();
    m_filePath.clear();
    m_httpContentPull.reset();
    m_profileName.clear();
    m_metadataFilePath.clear();
    m_cloudcastName.clear();
}

void LOMA_MixCloudHTTPManager::cancelRequest()
{
    // The request is kept, so a cancelled upload can be sent again by startMixcloudUploadWorkflow.
    if (m_httpContentPull) {
        m_httpContentPull->cancelRequest();
    }
}

void LOMA_MixCloudHTTPManager::startMixcloudLoginWorkflow()
{
    // Leftover steps are dropped first, otherwise executeNextAction would take one of them instead
    // of opening the page.
    m_actions.clear();
    m_actions.push_back(kOpenAuthorizationPage);
    executeNextAction();
}

void LOMA_MixCloudHTTPManager::startMixcloudAccessTokenGenerationWithURL(const String& url)
{
    const std::string address = url.toStdString();
    if (address.size() > kMaxReturnAddressBytes) {
        zo::logger::Logger::instance().logf(
            "Mixcloud: return address of %zu bytes dropped (longer than any sign-in answer)\n", address.size());
        return;
    }
    // Any program can open the scheme: only the return of our own sign-in page counts.
    const std::optional<std::string> state = queryParameter(address, "state");
    // The empty check matters when no sign-in is pending: an address with an empty state parameter
    // would otherwise equal the empty stored one.
    if (m_signInState.isEmpty() || !state || *state != m_signInState.toStdString()) {
        logLine("%s\n", "Mixcloud: return address without the expected state dropped");
        return;
    }
    // Each state is good for one return, so the same address delivered twice starts only one token
    // request.
    m_signInState.clear();
    m_actions.push_back(kAccessToken);
    // The code is the run of letters and digits the parameter starts with.
    std::string code = queryParameter(address, "code").value_or(std::string());
    // Cuts at the first other character: in Ab12#x that is position 4, which leaves Ab12. When
    // there is none, min turns npos into the length and erase removes nothing; npos itself would
    // make erase throw.
    code.erase(std::min(
        code.size(), code.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
    if (!code.empty()) {
        m_oAuthCode = String(code);
        logLine("Mixcloud: OAuth code received (%s)\n", "********");
    }
    executeNextAction();
}

void LOMA_MixCloudHTTPManager::startMixcloudUserMetadataWorkflow(const String& token)
{
    m_accessToken = token;
    // The order follows from the data: the profile answer gives the name for the metadata address,
    // and the metadata answer gives the picture address. Only the first step starts here;
    // contentIsReady starts the others.
    m_actions.push_back(kGetUserProfileInfo);
    m_actions.push_back(kGetUserMetadata);
    m_actions.push_back(kGetUserPicture);
    executeNextAction();
}

void LOMA_MixCloudHTTPManager::startMixcloudProfilePictureWorkflow(const String& token)
{
    m_accessToken = token;
    // Needs the members that an earlier metadata step left in m_uProfileInfo; without a picture
    // address there, the step ends with status 0.
    m_actions.push_back(kGetUserPicture);
    executeNextAction();
}

void LOMA_MixCloudHTTPManager::startMixcloudUploadWorkflow()
{
    m_actions.push_back(kUploadSong);
    executeNextAction();
}

void LOMA_MixCloudHTTPManager::uploadSong(
    const String& recordingPath, const String& metadataPath, const String& cloudcastName, const String& token)
{
    m_filePath = recordingPath;
    m_metadataFilePath = metadataPath;
    m_cloudcastName = cloudcastName;
    m_accessToken = token;
    m_actions.push_back(kUploadSong);
    executeNextAction();
}

std::string LOMA_MixCloudHTTPManager::escape(const String& text) const
{
    return percentEncode(text.toStdString());
}

bool LOMA_MixCloudHTTPManager::openURL(const std::string& address)
{
    zo::vekit::UrlOpener* opener = m_urlOpener != nullptr ? m_urlOpener : zo::vekit::UrlOpener::installed();
    return opener != nullptr && opener->open(String(address));
}

void LOMA_MixCloudHTTPManager::startRequest(
    const std::string& url, const char* key, const std::optional<std::string>& pictureServiceBase)
{
    const String bodyFile = m_map ? m_map->getUploadStreamerPath() : String();
    // Assigning releases the former request, whose destructor cancels it and waits for its thread,
    // so its answer is never delivered.
    m_httpContentPull
        = std::make_unique<LOMA_HTTPContentPull>(String(url), String(key), bodyFile, m_config.certificateAuthorityFile);
    if (pictureServiceBase) {
        m_httpContentPull->setPictureServiceBase(*pictureServiceBase);
    }
    setupHTTPPullerDelegates();
    m_httpContentPull->sendRequest();
}

void LOMA_MixCloudHTTPManager::setupHTTPPullerDelegates()
{
    if (m_progressDelegate != nullptr) {
        m_httpContentPull->setProgressDelegate(m_progressDelegate);
    }
    // Failures come here first, so every step can report them.
    m_httpContentPull->setErrorDelegate(this);
    m_httpContentPull->setDelegate(this);
}

void LOMA_MixCloudHTTPManager::executeNextAction()
{
    if (m_actions.empty()) {
        return;
    }
    const int action = m_actions.front();
    // Taken off before it runs, so the next call, made when the answer comes, gets the following
    // step.
    m_actions.pop_front();
    const std::string api = m_config.apiBase.toStdString();
    switch (action) {
    case kOpenAuthorizationPage: {
        // A new value for every sign-in, kept for comparison when the browser returns. Opening the
        // page again replaces it, so only the page opened last can complete the sign-in. No
        // request starts here; the workflow waits for startMixcloudAccessTokenGenerationWithURL.
        m_signInState = zo::vekit::Guid::create().toString();
        openURL(m_config.authBase.toStdString() + "/oauth/authorize?client_id=" + escape(m_config.clientId)
            + "&redirect_uri=" + escape(String(MixcloudConfig::kRedirectURI)) + "&state=" + escape(m_signInState));
        break;
    }
    case kGetUserProfileInfo:
        startRequest(api + "/me/?access_token=" + escape(m_accessToken), kKeyGetUserProfileInfo);
        break;
    case kAccessToken:
        startRequest(m_config.authBase.toStdString() + "/oauth/access_token?client_id=" + escape(m_config.clientId)
                + "&redirect_uri=" + escape(String(MixcloudConfig::kRedirectURI))
                + "&client_secret=" + escape(m_config.clientSecret) + "&code=" + escape(m_oAuthCode),
            kKeyAccessToken);
        break;
    case kGetUserMetadata:
        startRequest(api + "/" + escape(m_profileName) + "/", kKeyGetUserMetadata);
        break;
    case kGetUserPicture: {
        const auto picture = m_uProfileInfo.find("pictures/320wx320h");
        if (m_uProfileInfo.empty() || picture == m_uProfileInfo.end()) {
            // The queue is emptied before the delegate is called, because the delegate may start a
            // new workflow whose steps must stay. The other failure paths keep the same order.
            endWorkflow();
            if (m_delegate != nullptr) {
                m_delegate->userMetadataFinishedWithStatus(0, String("FAILED on step 4"));
            }
            break;
        }
        // The address comes from the answer: the picture rule decides where it may lead.
        startRequest(picture->second, kKeyGetMixcloudUserPicture, m_config.apiBase.toStdString());
        break;
    }
    case kUploadSong:
        // Only a held upload is sent again as it is; anything else gives way to a new upload.
        if (m_httpContentPull && m_httpContentPull->key() == kKeyUploadSong) {
            // An answered upload is released in contentIsReady, so one still held has failed, was
            // cancelled or is running. In the last case sendRequest waits for its thread to end
            // before sending again.
            setupHTTPPullerDelegates();
            m_httpContentPull->sendRequest();
        } else {
            buildUpload();
        }
        break;
    default:
        break;
    }
}

void LOMA_MixCloudHTTPManager::buildUpload()
{
    const String bodyFile = m_map ? m_map->getUploadStreamerPath() : String();
    m_httpContentPull = std::make_unique<LOMA_HTTPContentPull>(
        String(m_config.apiBase.toStdString() + "/upload/?access_token=" + escape(m_accessToken)),
        String(kKeyUploadSong), bodyFile, m_config.certificateAuthorityFile);
    LOMA_HTTPContentPull& request = *m_httpContentPull;

    zo::vekit::SimplePtrArray<MixRecordItem*> entries;
    readTracklistFile(m_metadataFilePath, entries);
    // The track list is the user's own: the log says how long it is, not what it holds.
    zo::logger::Logger::instance().logf("Upload: a track list of %zu entries\n", static_cast<size_t>(entries.size()));
    int index = 0;
    for (const MixRecordItem* entry : entries) {
        // Tracks are numbered from 0: the second one gives sections-1-song, sections-1-artist and
        // sections-1-start_time. An empty list adds no such parts, and the upload still goes out.
        const std::string i = std::to_string(index++);
        request.setMultipartData(textPart("sections-" + i + "-song", entry->m_name.toStdString()));
        request.setMultipartData(textPart("sections-" + i + "-artist", entry->m_artist.toStdString()));
        request.setMultipartData(textPart("sections-" + i + "-start_time", std::to_string(entry->m_startTime)));
    }
    // Added whatever the track list holds, so there is at least one text part, which the request
    // needs to become multipart.
    request.setMultipartData(textPart("name", m_cloudcastName.toStdString()));
    request.setMultipartData(textPart("percentage_music", "100"));
    request.setMultipartData(textPart("tags-0-tag", "TurnovaDJ"));

    const auto bundle = zo::vekit::Bundle::main();
    // Without a bundle the path is empty; setFileData then ignores the part and the upload goes
    // without a picture.
    const String picture
        = bundle ? bundle->pathForResource(String("QVX_Mixcloud_Artwork_1024"), String("png")) : String();
    request.setFileData(picture,
        "Content-Disposition: form-data; name=\"picture\"; filename=\"picture.png\"\r\nContent-Type: "
        "image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n");
    request.setFileData(m_filePath,
        "Content-Disposition: form-data; name=\"mp3\"; filename=\""
            + headerSafe(zo::vekit::getFileName(m_filePath).toStdString())
            + "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
    setupHTTPPullerDelegates();
    request.sendRequest();
}

void LOMA_MixCloudHTTPManager::poll()
{
    if (m_httpContentPull) {
        // Delivering an answer may release the request, so nothing may use it after this call.
        m_httpContentPull->poll();
    }
}

void LOMA_MixCloudHTTPManager::endWorkflow()
{
    // Actions of a workflow that stopped must not run before the next workflow's.
    m_actions.clear();
}

void LOMA_MixCloudHTTPManager::uploadFailed()
{
    // The request is kept here, unlike in contentIsReady: its poll may still be going through the
    // reports, and a failed upload can be sent again later.
    const std::string key = m_httpContentPull ? m_httpContentPull->key().toStdString() : std::string();
    endWorkflow();
    if (key == kKeyUploadSong) {
        if (m_errorDelegate != nullptr) {
            m_errorDelegate->uploadFailed();
        }
    } else if (key == kKeyAccessToken) {
        if (m_delegate != nullptr) {
            m_delegate->loginFinishedWithStatus(0, String("FAILED on step kLOMA_KeyAccessToken"));
        }
    } else if (m_delegate != nullptr) {
        m_delegate->userMetadataFinishedWithStatus(0, String("FAILED on " + key));
    }
}

void LOMA_MixCloudHTTPManager::contentIsReady(const std::string& data, const std::vector<std::string>&,
    const std::map<std::string, std::string>&, const String& key)
{
    const std::string name = key.toStdString();
    // Answers hold the account's data: the log gets their size and status,
    // never their text.
    const long status = m_httpContentPull ? m_httpContentPull->responseStatus() : 0;
    // The status has to be read before the branches below, since they release the request.
    const std::string logged = std::to_string(data.size()) + " bytes, HTTP status " + std::to_string(status);
    if (name == kKeyAccessToken) {
        logLine("Mixcloud token: an answer of %s\n", logged.c_str());
        const auto members = decodeObject(data);
        const auto token = members.find("access_token");
        // A token from an earlier sign-in never makes an empty answer a success.
        m_accessToken = String();
        if (token != members.end() && !token->second.empty() && token->second != "null") {
            m_accessToken = String(token->second);
        } else {
            logLine("%s\n", "Mixcloud sign-in failed: the token answer holds no access token");
        }
        // Released before the delegate is called: the delegate may start the next workflow at
        // once, and a later reset would destroy that new request. The other branches keep this
        // order too.
        m_httpContentPull.reset();
        if (m_delegate != nullptr) {
            if (!m_accessToken.isEmpty()) {
                m_delegate->loginFinishedWithStatus(1, String("OK on kLOMA_KeyAccessToken"));
            } else {
                endWorkflow();
                m_delegate->loginFinishedWithStatus(0, String("FAILED on step kLOMA_KeyAccessToken"));
            }
        }
    } else if (name == kKeyGetUserProfileInfo) {
        logLine("Mixcloud profile: an answer of %s\n", logged.c_str());
        const auto members = decodeObject(data);
        const auto username = members.find("username");
        // The name goes into the metadata address, so an answer without it, such as an error
        // object, ends the chain here.
        m_profileName = username != members.end() ? String(username->second) : String();
        m_httpContentPull.reset();
        if (m_profileName.isEmpty()) {
            endWorkflow();
            if (m_delegate != nullptr) {
                m_delegate->userMetadataFinishedWithStatus(0, String("FAILED on kLOMA_KeyGetUserProfileInfo"));
            }
            return;
        }
        executeNextAction();
    } else if (name == kKeyGetUserMetadata) {
        logLine("Mixcloud metadata: an answer of %s\n", logged.c_str());
        // Kept as a member because the picture step looks up its address there, also when that
        // step is started on its own later. An answer without a username counts as failed.
        m_uProfileInfo = decodeObject(data);
        m_httpContentPull.reset();
        if (m_uProfileInfo.find("username") == m_uProfileInfo.end()) {
            endWorkflow();
            if (m_delegate != nullptr) {
                m_delegate->userMetadataFinishedWithStatus(0, String("FAILED on kLOMA_KeyGetUserMetadata"));
            }
            return;
        }
        executeNextAction();
    } else if (name == kKeyGetMixcloudUserPicture) {
        logLine("Mixcloud picture: an answer of %s\n", logged.c_str());
        m_uProfilePictureData = data;
        const String path = m_map ? m_map->getMixcloudProfilePicPath() : String();
        if (ProfilePicture::writeRound(data.data(), data.size(), path, false)) {
            logLine("%s\n", "OK: Profile picture successfully saved");
        } else {
            logLine("%s\n", "ERROR: Profile picture could not be saved");
            // Removes what a failed write or an earlier picture may have left under that path, so
            // no outdated picture stays there.
            zo::vekit::removeFile(path);
        }
        m_httpContentPull.reset();
        if (m_delegate != nullptr) {
            m_delegate->userMetadataFinishedWithStatus(1, String("SUCCESSFULLY OBTAINED PROFILE PICTURE"));
        }
    } else if (name == kKeyUploadSong) {
        logLine("Mixcloud upload: an answer of %s\n", logged.c_str());
        const auto members = decodeObject(data);
        // Success is read from the answer's text and not from the HTTP status: only result/success
        // with the text true counts, so an unreadable answer or a missing member means failure.
        const auto success = members.find("result/success");
        const bool succeeded = success != members.end() && success->second == "true";
        logLine("Result says: %s\n", succeeded ? "YES" : "NO");
        m_httpContentPull.reset();
        if (!succeeded) {
            endWorkflow();
        }
        if (m_delegate != nullptr) {
            m_delegate->uploadFinishedWithStatus(
                succeeded ? 1 : 0, String(succeeded ? "SUCCESSFULLY UPLOADED FILE" : "FAILED on step 4"));
        }
    } else {
        logLine("%s\n", "Unhandled key");
    }
}

} // namespace zo::kesk
