/*
 * Runs one web request at a time on a thread of its own and merges the records it brings into a
 * caller's list. configure comes first; start then copies a transfer and wakes threadMain, which
 * calls performRequest to pick base address, headers and address rule by the transfer's kind, send
 * it and parse a good answer. The result fields carry no lock, so the main thread leaves them
 * alone between start and isDone, reads them, then calls reset. m_mutex guards only the two wake
 * flags, m_hasWork and m_quit.
 */
#include "core/online/SoundCloudWebWorker.h"

#include "core/online/TrackIdIndex.h"
#include "vekit/base/Logger.h"

#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zo::kesk {

namespace {

// Nice value of the transfer threads: below the main thread, no privilege needed.
constexpr int kWorkerNice = 10;

} // namespace

// Nothing is trimmed or converted: "0123" passes, while "-5", "1.0" and " 7" fail on their first
// byte that is no digit.
bool isDecimalId(const zo::vekit::String& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const char* c = text.c_str(); *c != 0; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

SoundCloudWebWorker::SoundCloudWebWorker()
    : m_transfer(std::make_unique<CurlRequestItem>())
    , m_net(std::make_unique<CurlNetworking>())
{
    // The networking gets a pointer to the flag the destructor raises, which is how a transfer on
    // the worker's thread is told to stop from outside.
    m_net->setCancelFlag(&m_stopping);
}

SoundCloudWebWorker::~SoundCloudWebWorker()
{
    if (m_thread.joinable()) {
        {
            // Set under the mutex, so the change cannot fall between the thread's test of its wait
            // condition and its going to sleep. The notify would be lost there and the join below
            // would hang.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_stopping = true; // ends a transfer in progress within a second
        m_wake.notify_one();
        m_thread.join();
    }
}

void SoundCloudWebWorker::configure(
    const SoundCloudConfig& config, std::shared_ptr<DirectoryMap> map, const CurlParams& headers)
{
    m_config = config;
    m_map = std::move(map);
    m_headers = headers;
    m_net->setCertificateAuthorityFile(config.certificateAuthorityFile);
}

void SoundCloudWebWorker::start(const CurlRequestItem& transfer)
{
    m_running = true;
    // Cleared before the thread is woken: a done left from the previous transfer would let the
    // main thread read results while the new transfer writes them.
    m_done.store(false, std::memory_order_relaxed);
    *m_transfer = transfer;
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { threadMain(); });
    }
    {
        // The thread takes this mutex before it reads the transfer, so it sees the whole copy made
        // above.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hasWork = true;
    }
    m_wake.notify_one();
}

void SoundCloudWebWorker::threadMain()
{
    // Linux keeps a nice value per thread, so the kernel's thread id is passed and the other
    // threads keep their priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
    while (true) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_hasWork || m_quit; });
            if (m_quit) {
                return;
            }
            m_hasWork = false;
        }
        performRequest();
    }
}

void SoundCloudWebWorker::reset()
{
    m_running = false;
    m_done.store(false, std::memory_order_relaxed);
    m_accessToken.clear();
    m_refreshToken.clear();
    m_picturePath.clear();
    m_expiresIn = 0;
    m_net->m_headers.clear();
    m_resultCode = 0;
}

void SoundCloudWebWorker::performRequest()
{
    const int32_t kind = m_transfer->m_kind;
    if (kind == 20 || kind == 21) {
        m_net->setBaseURL(m_config.v2Base);
    } else if (kind == 19 || kind == 25) {
        m_net->setBaseURL(zo::vekit::String()); // the path is a whole address
    } else {
        m_net->setBaseURL(m_config.restBase);
    }
    // The picture request carries none of the configured headers. Clearing them matters because
    // m_net still holds those of an earlier transfer.
    if (!m_headers.empty() && kind != 19) {
        m_net->m_headers = m_headers;
    } else {
        m_net->m_headers.clear();
    }
    const zo::vekit::String& path = m_transfer->m_path;
    const CurlParams& params = m_transfer->m_params;
    // The picture's address comes from the profile answer: only a public one is fetched.
    if (kind == 19) {
        m_net->setPictureAddressRule(path.toStdString(), m_config.restBase.toStdString());
    } else {
        m_net->setPublicAddressesOnly(false);
    }
    switch (m_transfer->m_method) {
    case CurlRequestItem::kPost:
        m_resultCode = m_net->post(path, params);
        break;
    case CurlRequestItem::kGet:
        m_resultCode = m_net->get(path, params);
        break;
    case CurlRequestItem::kPut:
        m_net->put(path, params);
        break;
    case CurlRequestItem::kDelete:
        m_net->del(path, params);
        break;
    default:
        break;
    }
    // A token only from a successful answer: an error page's "access_token"
    // would sign in with whatever it holds.
    const bool tokenExchange = kind == 3 || kind == 5;
    // A transfer can succeed and still bring an error page: with status 401 the result becomes
    // kHttpError, and the parse below is skipped.
    if (tokenExchange && m_resultCode == CurlNetworking::kOk
        && (m_net->httpStatus() < 200 || m_net->httpStatus() > 299)) {
        m_resultCode = CurlNetworking::kHttpError;
    }
    const CurlResponseBuffer& response = m_net->response();
    // Answers hold the account's data: the log gets their size and status only.
    if (m_net->httpStatus() != 0) {
        zo::logger::Logger::instance().logf("SoundCloud: request %d answered: %zu bytes, HTTP status %ld\n", kind,
            response.data != nullptr ? response.size : std::size_t { 0 }, m_net->httpStatus());
    }
    if (m_resultCode == CurlNetworking::kOk && response.data != nullptr && response.size != 0) {
        parseResponse(response.data, response.size);
    }
    m_done.store(true, std::memory_order_release);
}

// Appends a copy of each record, repeated ids included. If destination holds id 7 as liked and two
// new records have id 7, the first copy takes the flag from the known record and the second from
// the first copy. Records without an id are copied as they are. Returns the number of records
// copied.
size_t SoundCloudWebWorker::mergeTracks(zo::vekit::SimplePtrArray<StreamObject*>& destination, bool clear)
{
    // The newest record of each id in destination, kept up to date as copies join it.
    TrackIdIndex<const StreamObject*> newest;
    for (const StreamObject* known : destination) {
        if (!known->m_id.isEmpty()) {
            newest.addLast(known->m_id.toStdString(), known);
        }
    }
    const size_t count = m_records.count();
    for (StreamObject* record : m_records) {
        auto copy = std::make_unique<StreamObject>(*record);
        if (!record->m_id.isEmpty()) {
            const std::string id = record->m_id.toStdString();
            if (const StreamObject* const* earlier = newest.find(id)) {
                copy->m_liked = copy->m_liked || (*earlier)->m_liked;
                if (!(*earlier)->m_resID.isNull()) {
                    copy->m_resID = (*earlier)->m_resID;
                }
            }
            // The index keeps a plain pointer; release below hands over the object without moving
            // it, so the pointer still holds for later records.
            newest.addLast(id, copy.get());
        }
        destination.add(copy.release());
    }
    m_mergeWork += destination.count() + newest.comparisons();
    if (clear) {
        m_records.clear();
    }
    return count;
}

} // namespace zo::kesk
