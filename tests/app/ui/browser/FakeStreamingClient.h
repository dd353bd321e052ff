/*
 * Answers the browser's account and request calls from plain public members that a test fills or
 * reads. Constructing the object installs it as both the global account and the global request
 * queue, and destroying it clears both, so only one should be alive at a time. Requests are
 * recorded and never answered. Track lookups go in two steps: rowTrack turns a list and row into
 * an asset, and the text getters then find that asset's strings by resid.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/ui/browser/IStreamingAccount.h"
#include "app/ui/browser/IStreamingRequests.h"

namespace browser_test {

// The streaming client as the browser sees it: an account that is signed
// in or not, the requests queued, and streamed tracks by list row.
class FakeStreamingClient : public zo::kesk::IStreamingAccount, public zo::kesk::IStreamingRequests {
public:
    struct Request {
        int kind;
        std::string first;
        std::string second;
        int listId;
        // All four fields have to match, which lets a test compare a whole request in one
        // expectation.
        bool operator==(const Request& other) const
        {
            return kind == other.kind && first == other.first && second == other.second && listId == other.listId;
        }
    };
    struct Track {
        std::string nextPage;
        std::string id;
        std::string title;
    };

    FakeStreamingClient()
    {
        zo::kesk::setStreamingAccount(this);
        zo::kesk::setStreamingRequests(this);
    }
    ~FakeStreamingClient() override
    {
        // Clearing the globals keeps later code from calling into a destroyed object.
        zo::kesk::setStreamingAccount(nullptr);
        zo::kesk::setStreamingRequests(nullptr);
    }

    bool isLoggedIn() override { return loggedIn; }
    bool isFavorite(const AssetResID&) override { return false; }
    void queueRequest(int kind, const zo::vekit::String& first, const zo::vekit::String& second, int listId) override
    {
        // The texts are copied into std::string, so a recorded request does not depend on the
        // caller's strings.
        requests.push_back({ kind, first.c_str(), second.c_str(), listId });
    }
    bool rowTrack(int listId, int rowId, AssetResID& track) override
    {
        auto found = rowTracks.find({ listId, rowId });
        // An unknown row returns false and leaves the caller's track untouched.
        if (found == rowTracks.end()) {
            return false;
        }
        track = found->second;
        return true;
    }
    bool trackNextPage(const AssetResID& track, zo::vekit::String& out) override
    {
        return field(track, &Track::nextPage, out);
    }
    bool trackIdText(const AssetResID& track, zo::vekit::String& out) override { return field(track, &Track::id, out); }
    bool trackTitle(const AssetResID& track, zo::vekit::String& out) override
    {
        return field(track, &Track::title, out);
    }

    bool loggedIn = true;
    std::vector<Request> requests;
    std::map<std::pair<int, int>, AssetResID> rowTracks;
    std::map<int, Track> tracks; // by resid

private:
    // Shared lookup of the three text getters, with the member pointer choosing which string to
    // copy. Only resid is used as the key, so two assets that differ in the other part get the
    // same track. On a miss, out keeps its old value.
    bool field(const AssetResID& track, std::string Track::*member, zo::vekit::String& out)
    {
        auto found = tracks.find(track.resid);
        if (found == tracks.end()) {
            return false;
        }
        out = (found->second.*member).c_str();
        return true;
    }
};

} // namespace browser_test
