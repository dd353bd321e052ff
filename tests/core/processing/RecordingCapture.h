#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/processing/CaptureSink.h"

// A capture sink that records every call: "begin <path> deckB=<0|1>",
// "append <frames>" (0 for the final empty call) and "end <0|1>".
class RecordingCapture : public zo::kesk::CaptureSink {
public:
    bool BeginCapture(const zo::vekit::String& path, const AssetResID&, const bool& deckB, double) override
    {
        record("begin " + path.toStdString() + " deckB=" + (deckB ? "1" : "0"));
        return m_accept;
    }
    void AppendCapture(const int16_t* frames, int64_t count) override
    {
        record("append " + std::to_string(frames == nullptr ? 0 : count));
    }
    void EndCapture(bool keep) override { record(std::string("end ") + (keep ? "1" : "0")); }
    bool IsCacheFileClosing(const zo::vekit::String&) override { return m_closing.load(); }

    void refuse() { m_accept = false; }
    // The cache file's earlier copy is still being deleted while set.
    void setClosing(bool closing) { m_closing.store(closing); }
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The frame counts of the appends that carried frames.
    std::vector<int64_t> blocks() const
    {
        std::vector<int64_t> sizes;
        for (const std::string& call : calls()) {
            if (call.rfind("append ", 0) == 0 && call != "append 0") {
                sizes.push_back(std::stoll(call.substr(7)));
            }
        }
        return sizes;
    }

private:
    void record(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    bool m_accept = true;
    std::atomic<bool> m_closing { false };
};
