#include "vekit/base/BackgroundFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/Logger.h"

namespace zo::vekit {

BackgroundFileWriter::BackgroundFileWriter()
    : m_thread([this] { run(); })
{
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void BackgroundFileWriter::submit(const String& path, std::string bytes, const char* owner)
{
    {
        std::lock_guard lock(m_mutex);
        const std::string key = path.toStdString();
        const auto queued = std::find_if(
            m_queue.begin(), m_queue.end(), [&key](const Job& job) { return job.path == key && job.bytes; });
        if (queued != m_queue.end()) {
            queued->bytes = std::move(bytes);
            queued->owner = owner;
            ++m_replaced;
            return;
        }
        m_queue.push_back(Job { key, std::move(bytes), owner });
    }
    m_wake.notify_one();
}

void BackgroundFileWriter::submitRemoval(const String& path)
{
    {
        std::lock_guard lock(m_mutex);
        const std::string key = path.toStdString();
        const auto before = m_queue.size();
        std::erase_if(m_queue, [&key](const Job& job) { return job.path == key; });
        m_replaced += before - m_queue.size();
        m_queue.push_back(Job { key, std::nullopt, "" });
    }
    m_wake.notify_one();
}

std::optional<BackgroundFileWriter::Outcome> BackgroundFileWriter::takeOutcome(const String& path)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_outcomes.find(path.toStdString());
    if (found == m_outcomes.end()) {
        return std::nullopt;
    }
    const Outcome outcome = found->second;
    m_outcomes.erase(found);
    return outcome;
}

bool BackgroundFileWriter::isPending(const String& path) const
{
    std::lock_guard lock(m_mutex);
    const std::string key = path.toStdString();
    return m_current == key
        || std::any_of(m_queue.begin(), m_queue.end(), [&key](const Job& job) { return job.path == key; });
}

bool BackgroundFileWriter::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    const bool done = m_idle.wait_for(lock, bound, [this] { return m_queue.empty() && m_current.empty(); });
    if (!done) {
        zo::logger::Logger::instance().logf(
            "BackgroundFileWriter: files still unwritten after %lld ms: %zu; they are written when the disk answers\n",
            static_cast<long long>(bound.count()), m_queue.size() + (m_current.empty() ? 0 : 1));
    }
    return done;
}

unsigned long BackgroundFileWriter::writesEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

unsigned long BackgroundFileWriter::writesReplaced() const
{
    std::lock_guard lock(m_mutex);
    return m_replaced;
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, and everything queued is written
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_current = job.path;
        lock.unlock();
        const Outcome outcome = perform(job);
        lock.lock();
        m_current.clear();
        if (job.bytes) {
            m_outcomes[job.path] = outcome;
        }
        ++m_ended;
        if (m_queue.empty()) {
            m_idle.notify_all();
        }
    }
}

BackgroundFileWriter::Outcome BackgroundFileWriter::perform(const Job& job)
{
    Outcome outcome;
    errno = 0;
    if (!job.bytes) {
        outcome.written = std::remove(job.path.c_str()) == 0 || errno == ENOENT;
    } else {
        outcome.written = writeTextFileAtomically(String(job.path.c_str()), *job.bytes);
    }
    if (!outcome.written) {
        outcome.error = errno != 0 ? errno : EIO;
        zo::logger::Logger::instance().logf("%s: unable to %s %s: %s\n", job.bytes ? job.owner : "BackgroundFileWriter",
            job.bytes ? "write" : "remove", job.path.c_str(), std::strerror(outcome.error));
    }
    return outcome;
}

} // namespace zo::vekit
