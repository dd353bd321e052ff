/*
 * Records which track played on which deck and keeps that record across runs. onTrackLoaded opens
 * an entry in the deck's slot, tick adds play time and links mixed tracks, and the next load on
 * that deck moves a played entry to this run's list. save filters that list and writes it behind
 * the entries read from the file; the two lists stay separate, so repeated saves do not duplicate
 * entries. beginLoading starts a background read that takeLoaded collects, and save writes nothing
 * until then. The caller must advance the shared time stamp with setLastActivity after a frame's
 * decks have ticked.
 */
#include "core/library/history/UserHistory.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include <tinyxml.h>

#include "core/library/files/UnfinishedSaves.h"
#include "core/library/files/XmlAttributes.h"
#include "core/library/records/LibraryUuid.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// Entries shorter than this (seconds) are no transition.
constexpr int32_t kMinTransitionPlayTime = 10;

// A track that was loaded but never gained a full second of play time is not open and leaves no
// trace in the history.
bool isOpen(const UserHistoryEntry& entry)
{
    return entry.trackID != 0 && entry.playTime != 0;
}

} // namespace

String UserHistory::filePath(const DirectoryMap& folders)
{
    return folders.getProfilesPath() + String("/") + String(kFileName);
}

void UserHistory::onTrackLoaded(const String& trackIDText, int32_t now, int32_t deck)
{
    m_lastStamp = now;
    UserHistoryEntry& current = m_current[deck == 1 ? 1 : 0];
    if (isOpen(current)) {
        // Copied before the slot is overwritten, so the closed entry keeps its play time and good
        // match.
        m_new.push_back(current);
    }
    // The new track starts without a partner: the previous track's good
    // match must not carry over to it.
    current = UserHistoryEntry { idFromText(trackIDText.c_str()), now, 0, deck == 1 ? 1 : 0, 0 };
    m_mixCounter = 0;
    m_mixer.trackLoaded = 1;
}

void UserHistory::tick(int32_t deck, int32_t now)
{
    const int32_t index = deck == 1 ? 1 : 0;
    // The stamp is shared by both decks and not moved here. With a stamp of 100 and now 101, each
    // deck gains 1 second; moving the stamp between the two ticks would give the second deck 0,
    // and never moving it would add the same span again.
    m_current[index].playTime += now - m_lastStamp;
    // Only deck 0's tick goes on to the counter, so a frame with both decks playing counts once.
    if (index != 0 || m_allDecksPlaying == 0 || !(std::fabs(m_mixer.crossfader) < 0.5f)) {
        return;
    }
    // The value is compared before it is incremented: the first 1200 ticks only count, and the
    // next one links the tracks. Leaving the middle pauses the count without resetting it; a new
    // load or a stopped deck resets it.
    if (m_mixCounter++ >= kGoodMatchFrames) {
        m_current[0].goodMatchID = m_current[1].trackID;
        m_current[1].goodMatchID = m_current[0].trackID;
    }
}

void UserHistory::setAllDecksPlaying(bool playing)
{
    m_allDecksPlaying = playing ? 1 : 0;
    if (!playing) {
        m_mixCounter = 0;
    }
}

std::vector<UserHistoryEntry> UserHistory::keepTransitions(const std::vector<UserHistoryEntry>& entries)
{
    std::vector<UserHistoryEntry> kept;
    // A single entry has no neighbour to compare with, and the access to the second last entry
    // below needs at least two.
    if (entries.size() < 2) {
        return kept;
    }
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        // Compares neighbours in the full list, so a short entry that is dropped still counts as
        // one. Decks 0, 0, 1 with 200, 300 and 5 seconds keep only the second: the first is
        // followed by its own deck and the last is too short. Exactly 10 seconds is also too
        // short.
        if (entries[i].deckIndex != entries[i + 1].deckIndex && entries[i].playTime > kMinTransitionPlayTime) {
            kept.push_back(entries[i]);
        }
    }
    const UserHistoryEntry& last = entries.back();
    if (last.deckIndex != entries[entries.size() - 2].deckIndex && last.playTime > kMinTransitionPlayTime) {
        kept.push_back(last);
    }
    return kept;
}

bool UserHistory::save(const DirectoryMap& folders, zo::vekit::BackgroundFileWriter* writer)
{
    if (!takeLoaded()) {
        return false; // the next save writes it, with what the file held
    }
    // The tracks still on the decks are written as they stand now and stay
    // open, so the next save writes them again with their later play time.
    std::vector<UserHistoryEntry> closed = m_new;
    for (const UserHistoryEntry& current : m_current) {
        if (isOpen(current)) {
            closed.push_back(current);
        }
    }
    // Only this run's entries are filtered; the loaded ones are passed on unchanged.
    return writeUserHistoryFile(filePath(folders), m_loaded, keepTransitions(closed), writer);
}

namespace {

// Works on its arguments alone, because beginLoading runs it on another thread where the object's
// members must not be touched. The reader's result is not used: a failed read yields whatever
// entries it delivered, normally none.
std::vector<UserHistoryEntry> readFile(
    const String& profiles, const String& path, const UserHistory::FileReader& reader)
{
    // Temporaries of saves killed mid-write.
    removeUnfinishedSaves(
        profiles, [](const std::string& name) { return name == UserHistory::kFileName; }, "UserHistory");
    std::vector<UserHistoryEntry> read;
    if (reader) {
        reader(path, read);
    } else {
        readUserHistoryFile(path, read);
    }
    return read;
}

} // namespace

// Appends without clearing, so loading the same file twice holds its entries twice, and the next
// save would write them so.
void UserHistory::load(const DirectoryMap& folders)
{
    const std::vector<UserHistoryEntry> read = readFile(folders.getProfilesPath(), filePath(folders), m_reader);
    m_loaded.insert(m_loaded.end(), read.begin(), read.end());
}

void UserHistory::beginLoading(const DirectoryMap& folders)
{
    if (m_pendingRead.valid()) {
        return; // one read at a time; its entries come once it is taken
    }
    m_dropPendingRead = false;
    // The lambda holds its own paths and reader, so later changes to the object do not reach the
    // running read. A future from std::async waits in its destructor, so destroying the history
    // during a read blocks until the read ends.
    m_pendingRead = std::async(
        std::launch::async, [profiles = folders.getProfilesPath(), path = filePath(folders), reader = m_reader] {
            return readFile(profiles, path, reader);
        });
}

bool UserHistory::takeLoaded(std::chrono::milliseconds wait)
{
    if (!m_pendingRead.valid()) {
        return true;
    }
    if (m_pendingRead.wait_for(wait) != std::future_status::ready) {
        return false;
    }
    // get leaves the future invalid, which is what makes isLoading false and lets beginLoading
    // start another read.
    const std::vector<UserHistoryEntry> read = m_pendingRead.get();
    if (!m_dropPendingRead) {
        m_loaded.insert(m_loaded.end(), read.begin(), read.end());
    }
    m_dropPendingRead = false;
    return true;
}

void UserHistory::clear(const DirectoryMap& folders, zo::vekit::BackgroundFileWriter* writer)
{
    m_new.clear();
    m_loaded.clear();
    // A running read cannot be cancelled, so it is marked and its entries are thrown away in
    // takeLoaded. The slots of the two decks are not cleared, so tracks still loaded can appear in
    // a later save.
    m_dropPendingRead = m_pendingRead.valid();
    if (writer != nullptr)
        writer->submitRemoval(filePath(folders));
    else
        zo::vekit::removeFile(filePath(folders));
}

// Searches only the loaded entries, from the oldest on, and stops at the first match; tracks
// played in this run are not found here.
void UserHistory::findNeighbours(
    const String& trackIDText, std::array<uint64_t, 4>& neighbours, uint64_t& goodMatchID) const
{
    const uint64_t id = idFromText(trackIDText.c_str());
    for (std::size_t i = 0; i < m_loaded.size(); ++i) {
        if (m_loaded[i].trackID != id) {
            continue;
        }
        if (i >= 2) {
            neighbours[0] = m_loaded[i - 1].trackID;
        }
        if (i + 1 < m_loaded.size()) {
            neighbours[1] = m_loaded[i + 1].trackID;
        }
        if (i >= 3) {
            neighbours[2] = m_loaded[i - 2].trackID;
        }
        if (i + 2 < m_loaded.size()) {
            neighbours[3] = m_loaded[i + 2].trackID;
        }
        goodMatchID = m_loaded[i].goodMatchID;
        return;
    }
}

// The result 0 can mean deck 0 or no deck at all, and callers cannot tell them apart. If both
// decks hold the track, deck 0 is returned.
int32_t UserHistory::getLoadedDeck(uint64_t trackID) const
{
    for (const UserHistoryEntry& current : m_current) {
        if (current.trackID == trackID) {
            return current.deckIndex;
        }
    }
    return 0;
}

bool writeUserHistoryFile(const String& path, const std::vector<UserHistoryEntry>& loaded,
    const std::vector<UserHistoryEntry>& added, zo::vekit::BackgroundFileWriter* writer)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "no"));
    auto* root = new TiXmlElement("hist");
    document.LinkEndChild(root);
    auto writeEntry = [root](const UserHistoryEntry& entry) {
        auto* element = new TiXmlElement("entry");
        element->SetAttribute("trackID", idToText(entry.trackID).c_str());
        element->SetAttribute("trackLoadTime", entry.loadTime);
        element->SetAttribute("trackPlayTime", entry.playTime);
        element->SetAttribute("trackDeckID", entry.deckIndex);
        element->SetAttribute("trackGoodMatchID", idToText(entry.goodMatchID).c_str());
        root->LinkEndChild(element);
    };
    const std::size_t total = loaded.size() + added.size();
    // Drops the oldest loaded entries first. With 480 loaded and 50 added, 30 are skipped and 450
    // + 50 = 500 are written; with 100 loaded and 600 added, the minimum caps the skip at 100 and
    // all 600 are written. The comparison comes first because the unsigned subtraction would wrap
    // for smaller totals.
    const std::size_t skipped = total > UserHistory::kMaxWrittenEntries
        ? std::min(loaded.size(), total - UserHistory::kMaxWrittenEntries)
        : 0;
    for (std::size_t i = skipped; i < loaded.size(); ++i) {
        writeEntry(loaded[i]);
    }
    // Added entries go last, which keeps the file oldest first, the order the backward walk over
    // recent plays depends on after the next read.
    for (const UserHistoryEntry& entry : added) {
        writeEntry(entry);
    }
    return saveDocument(document, path, "UserHistory", writer);
}

bool readUserHistoryFile(const String& path, std::vector<UserHistoryEntry>& out)
{
    TiXmlDocument document;
    const auto state = zo::vekit::XmlGuard::loadFile(document, path.c_str());
    if (state != zo::vekit::XmlGuard::Load::loaded) {
        // A missing file is normal before the first save, so it returns false without a log line
        // here.
        if (state == zo::vekit::XmlGuard::Load::malformed) {
            zo::logger::Logger::instance().logf(
                "UserHistory: %s is not well-formed; no history loaded\n", path.c_str());
        }
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    // Checked before the first entry is appended, so a foreign file leaves out unchanged.
    if (root == nullptr || String(root->Value()) != String("hist")) {
        zo::logger::Logger::instance().logf("UserHistory: %s is not a history file; no history loaded\n", path.c_str());
        return false;
    }
    for (const TiXmlElement* element = root->FirstChildElement("entry"); element != nullptr;
         element = element->NextSiblingElement("entry")) {
        UserHistoryEntry entry;
        entry.trackID = idFromText(readTextAttribute(element, "trackID").c_str());
        entry.goodMatchID = idFromText(readTextAttribute(element, "trackGoodMatchID").c_str());
        readIntAttribute(element, "trackLoadTime", entry.loadTime);
        readIntAttribute(element, "trackPlayTime", entry.playTime);
        readIntAttribute(element, "trackDeckID", entry.deckIndex);
        out.push_back(entry);
    }
    return true;
}

} // namespace zo::kesk
