/*
 * Runs a real SongLibProcess for a test and lets the test steer it through its own interface.
 * Messages reach the test only when it collects: each collection appends copies to one growing
 * list, and the queries search that list without changing it. The list has no lock, so collecting
 * and querying must not overlap between threads.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordingCapture.h"
#include "core/library/records/AssetProperties.h"
#include "core/processing/SongLibProcess.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/UIMessageType.h"

// A started processing thread over a scratch home folder, with a recording
// capture, and the UI messages it produced so far.
struct ProcessFixture {
    // The order of these members matters: map is built from home's path, and process, given map
    // and capture at its start, is destroyed before them.
    testing_support::ScratchFolder home;
    std::shared_ptr<zo::kesk::DirectoryMap> map
        = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path()), zo::vekit::String(""));
    RecordingCapture capture;
    zo::kesk::SongLibProcess process;
    std::vector<zo::vekit::UIMessage> messages;

    explicit ProcessFixture(bool enabled = true)
    {
        if (!enabled) {
            process.setProcessingEnabled(false); // served before anything else
        }
        // A failed start marks the test failed but does not end it, as EXPECT does not return.
        EXPECT_TRUE(process.start(map, capture));
    }
    ~ProcessFixture() { process.stop(); }

    // Collects once per 2 ms until done() holds for the messages so far.
    bool collectUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < limit) {
            // Collecting comes before the test of done(), so done() sees the newest messages. A
            // done() that always returns false makes this a plain wait that keeps collecting until
            // limit.
            collect();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void collect()
    {
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
        process.collectMessages(out);
        for (const zo::vekit::UIMessage* message : out) {
            messages.push_back(*message);
        }
    }

    // The pointers lead into messages, so a later collect() that grows the vector may leave them
    // dangling: ask again after collecting. Their addresses rise in the order of collection, so
    // comparing two tells which message came first.
    std::vector<const zo::vekit::UIMessage*> ofType(uint32_t type) const
    {
        std::vector<const zo::vekit::UIMessage*> found;
        for (const auto& message : messages) {
            if (message.getType() == type) {
                found.push_back(&message);
            }
        }
        return found;
    }
    bool has(uint32_t type, int resid = -1) const
    {
        for (const auto* message : ofType(type)) {
            // A negative resid matches any message of the type, so the default asks for the type
            // alone.
            if (resid < 0 || intOf(*message, "resid") == resid) {
                return true;
            }
        }
        return false;
    }
    // The resids of the progress messages of started tracks, in order.
    std::vector<int> startedTracks() const
    {
        std::vector<int> resids;
        for (const auto* message : ofType(kUIMsgAnalysisProgress)) {
            // Resid 0 marks the end of a queue run, not a track: progress for 2, 3, 9, 0 gives {2,
            // 3, 9}.
            if (intOf(*message, "resid") != 0) {
                resids.push_back(intOf(*message, "resid"));
            }
        }
        return resids;
    }
    static int intOf(const zo::vekit::UIMessage& message, const char* name)
    {
        // Stays -1 unless getInt() writes a value, which keeps a missing number apart from the
        // resid 0 that ends a run.
        int value = -1;
        message.getInt(name, value);
        return value;
    }
    static bool boolOf(const zo::vekit::UIMessage& message, const char* name)
    {
        bool value = false;
        message.getBool(name, value);
        return value;
    }
};

// A track record of the local library (type 1) or SoundCloud (type 11).
inline zo::kesk::AssetProperties makeTrack(int resid, int restype, const std::string& path, uint64_t persistentID,
    int seconds = 0, const std::string& cachePath = "")
{
    zo::kesk::AssetProperties track(true);
    track.m_resID = AssetResID(resid, restype);
    track.m_persistentID = persistentID;
    if (restype == kResTypeSoundCloudTrack) {
        // Sixteen hex digits and the terminating null: 0xC5 becomes "00000000000000C5".
        char guid[17];
        std::snprintf(guid, sizeof(guid), "%016llX", static_cast<unsigned long long>(persistentID));
        track.m_guid = guid;
    }
    track.setFilePath(zo::vekit::String(path));
    track.setCacheFilePath(zo::vekit::String(cachePath));
    track.setDurationSeconds(seconds);
    return track;
}
