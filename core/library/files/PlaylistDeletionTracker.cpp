/*
 * Keeps a list of deleted playlists and moves it to and from a small XML file. The tracker's
 * methods hold the list and turn exceptions into log lines or a false result; the free functions
 * below do the parsing and formatting and throw on failure. Both ways of writing, directly or
 * through a background writer, take their bytes from the same formatting function, so the files
 * come out alike.
 */
#include "core/library/files/PlaylistDeletionTracker.h"

#include <cerrno>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

namespace ptree = boost::property_tree;

// Nothing looks for an earlier entry, so deleting the same playlist twice leaves two records. The
// node must not be null.
void PlaylistDeletionTracker::recordDeletion(const std::shared_ptr<PlaylistData>& node)
{
    m_records.push_back({ node->m_uuid, utcNow() });
}

// Adds to what is already held, so reading the same file twice doubles its records unless clear is
// called between. A file that is unreadable, refused or not parseable fails before its first
// record is added.
void PlaylistDeletionTracker::read(const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (path == nullptr || !zo::vekit::fileExists(zo::vekit::String(path))) {
        return;
    }
    try {
        readDeletionFile(path, m_records);
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf(
            "### PlaylistDeletionTracker: read file failed (%s)! No data is restored.\n", error.what());
    }
}

bool PlaylistDeletionTracker::write(const char* path, zo::vekit::BackgroundFileWriter* writer)
{
    // With nothing to record, a file already on disk stays as it is.
    if (m_records.empty() || path == nullptr) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (writer != nullptr) {
        // The text is made here, under the lock, so later changes to the list do not reach the
        // queued write. True means queued, not yet written.
        writer->submit(zo::vekit::String(path), deletionFileText(m_records), "PlaylistDeletionTracker");
        return true;
    }
    try {
        writeDeletionFile(path, m_records);
    } catch (const std::exception&) {
        zo::logger::Logger::instance().logf(
            "### PlaylistDeletionTracker: write file failed! No data is saved @: %s", path);
        return false;
    }
    return true;
}

void readDeletionFile(const std::string& path, std::vector<PlaylistDeletionRecord>& records)
{
    // Direct callers get the same treatment as the tracker's: a missing file is no error and
    // leaves records alone.
    if (!zo::vekit::fileExists(zo::vekit::String(path))) {
        return;
    }
    // Through the guard first: the property tree's XML parser recurses once
    // per element level.
    std::string bytes;
    if (!zo::vekit::readRegularFile(path, bytes)) {
        throw std::runtime_error("cannot read " + path + ": " + zo::vekit::describeOpenError(errno));
    }
    const std::optional<std::vector<char>> checked = zo::vekit::XmlGuard::check(bytes, path);
    if (!checked) {
        throw std::runtime_error("refused " + path);
    }
    // The checked buffer ends in kSpareBytes bytes that are not part of the document; they are cut
    // off so that the XML parser does not take them for content.
    std::istringstream text(std::string(checked->data(), checked->size() - zo::vekit::XmlGuard::kSpareBytes));
    ptree::ptree tree;
    ptree::read_xml(text, tree);
    // get_child throws when there is no "EVENTS" root, which rejects the whole file. Children with
    // other names, comments among them, are passed over.
    for (const auto& child : tree.get_child("EVENTS")) {
        if (child.first != "DELETION") {
            continue;
        }
        // These defaults stand when an attribute is missing; the record is still added, with a nil
        // UUID or no valid time.
        PlaylistDeletionRecord record { boost::uuids::nil_uuid(), boost::posix_time::not_a_date_time };
        if (const auto uuid = child.second.get_optional<std::string>("<xmlattr>.UUID")) {
            // Resets whatever a failed parse may have left in the UUID.
            if (!parseUuid(*uuid, record.m_uuid)) {
                record.m_uuid = boost::uuids::nil_uuid();
            }
        }
        if (const auto time = child.second.get_optional<std::string>("<xmlattr>.TIME")) {
            record.m_time = parseDefaultFormat(*time);
        }
        records.push_back(record);
    }
}

std::string deletionFileText(const std::vector<PlaylistDeletionRecord>& records)
{
    ptree::ptree tree;
    // The reference must be to the child inside the tree, as the records are added through it.
    ptree::ptree& events = tree.add_child("EVENTS", ptree::ptree());
    for (const PlaylistDeletionRecord& record : records) {
        ptree::ptree& deletion = events.add_child("DELETION", ptree::ptree());
        // "<xmlattr>" is the property tree's own key for attributes: what is put below it is
        // written as UUID="..." on the element, not as a child.
        deletion.put("<xmlattr>.UUID", boost::uuids::to_string(record.m_uuid));
        deletion.put("<xmlattr>.TIME", defaultFormatText(record.m_time));
    }
    std::ostringstream text;
    ptree::write_xml(text, tree, ptree::xml_writer_make_settings<std::string>('\t', 1, "utf-8"));
    return text.str();
}

void writeDeletionFile(const std::string& path, const std::vector<PlaylistDeletionRecord>& records)
{
    const std::string bytes = deletionFileText(records);
    // A short fwrite, as on a full disk, makes the callback answer false. bytes is captured by
    // reference and outlives the call, which has to finish before its result can be tested.
    const bool written = zo::vekit::writeFileAtomically(zo::vekit::String(path),
        [&bytes](std::FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); });
    if (!written) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace zo::kesk
