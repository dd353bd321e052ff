/*
 * Writes and reads a recording's track list as XML. writeTracklistFile builds the whole document
 * in memory, one element per entry in the given order, before it saves. readTracklistFile loads
 * through XmlGuard, checks the root and only then appends records to the caller's array. Both must
 * agree on the attribute names and the restype mapping, since a change to one alone would lose
 * that field on the next read.
 */
#include "core/library/history/TracklistFile.h"

#include <memory>
#include <string>

#include <tinyxml.h>

#include "core/library/files/XmlAttributes.h"
#include "core/library/records/LibraryUuid.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

using zo::vekit::String;

namespace zo::kesk {

bool writeTracklistFile(const String& path, const std::vector<MixRecordItem>& entries, bool logFailure)
{
    TiXmlDocument document;
    TiXmlElement* root = startDocument(document);
    root->SetAttribute("vendor", "Corvane");
    root->SetAttribute("type", "tracklist");
    // LinkEndChild takes ownership, so elements made with new are freed with the document and must
    // not be deleted here.
    auto* list = new TiXmlElement("tracklist");
    root->LinkEndChild(list);
    for (const MixRecordItem& entry : entries) {
        auto* track = new TiXmlElement("track");
        track->SetAttribute("name", entry.m_name.c_str());
        track->SetAttribute("artist", entry.m_artist.c_str());
        track->SetAttribute("guid", idToText(entry.m_guid).c_str());
        track->SetAttribute("starttime", entry.m_startTime);
        // Only types 1 and 11 have a name; another value is written as empty text and comes back
        // as 0.
        track->SetAttribute("restype", entry.m_resType == 1 ? "local" : (entry.m_resType == 11 ? "soundcloud" : ""));
        list->LinkEndChild(track);
    }
    return saveDocumentAtomically(document, path, logFailure ? "writeTracklistFile" : nullptr);
}

bool readTracklistFile(const String& path, zo::vekit::SimplePtrArray<MixRecordItem*>& out)
{
    TiXmlDocument document;
    const zo::vekit::XmlGuard::Load loaded = zo::vekit::XmlGuard::loadFile(document, path.c_str());
    if (loaded != zo::vekit::XmlGuard::Load::loaded) {
        // The guard has logged what it refused or could not read.
        if (loaded == zo::vekit::XmlGuard::Load::missing || loaded == zo::vekit::XmlGuard::Load::malformed) {
            // ErrorDesc describes a parse failure, so a missing file gets a text of its own.
            zo::logger::Logger::instance().logf("readTracklistFile: cannot read %s: %s\n", path.c_str(),
                loaded == zo::vekit::XmlGuard::Load::missing ? "no such file" : document.ErrorDesc());
        }
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    // Checked before anything is appended, so a refusal leaves out as it was. The vendor and type
    // attributes are not looked at.
    if (root == nullptr || std::string(root->Value()) != "document") {
        return false; // another kind of file
    }
    // Accepts several lists, although the writer makes one. A document without any still returns
    // true with nothing appended.
    for (const TiXmlElement* list = root->FirstChildElement("tracklist"); list != nullptr;
         list = list->NextSiblingElement("tracklist")) {
        for (const TiXmlElement* track = list->FirstChildElement("track"); track != nullptr;
             track = track->NextSiblingElement("track")) {
            auto* item = zo::vekit::addOwned(out, std::make_unique<MixRecordItem>());
            item->m_name = readTextAttribute(track, "name");
            item->m_artist = readTextAttribute(track, "artist");
            item->m_guid = idFromText(track->Attribute("guid"));
            readIntAttribute(track, "starttime", item->m_startTime);
            const String type = readTextAttribute(track, "restype");
            item->m_resType = type == "soundcloud" ? 11 : (type == "local" ? 1 : 0);
        }
    }
    return true;
}

} // namespace zo::kesk
