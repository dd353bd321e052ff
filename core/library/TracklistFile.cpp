/*
 * Stores a list of mix entries as XML of the shape document/tracklist/track. The two directions
 * take different routes: writing streams text into a string and then replaces the file in one go,
 * while reading parses a TinyXML document loaded through XmlGuard. Attribute names and the restype
 * texts must therefore be kept equal by hand on both sides.
 */
#include "core/library/TracklistFile.h"

#include <cstdio>
#include <string>

#include <tinyxml.h>

#include "core/library/LibraryUuid.h"
#include "core/library/XmlAttributes.h"
#include "core/library/XmlStreamWriter.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

using zo::vekit::String;

namespace zo::kesk {

// Returns nothing: a failed write shows up in the log only.
void writeTracklistFile(const String& path, const std::vector<MixRecordItem>& entries)
{
    // Streamed rather than printed by TinyXML, which passes a name holding
    // "&#x" through unescaped: the name would change on the next read, or
    // the file would no longer parse.
    std::string text;
    XmlStreamWriter xml(text);
    xml.declaration();
    xml.open("document");
    xml.attribute("vendor", "Corvane");
    xml.attribute("type", "tracklist");
    xml.open("tracklist");
    for (const MixRecordItem& entry : entries) {
        xml.open("track");
        xml.attribute("name", entry.m_name.c_str());
        xml.attribute("artist", entry.m_artist.c_str());
        xml.attribute("guid", idToText(entry.m_guid).c_str());
        xml.attribute("starttime", entry.m_startTime);
        // Types other than 1 and 11 are written as empty text and come back as 0.
        xml.attribute("restype", entry.m_resType == 1 ? "local" : (entry.m_resType == 11 ? "soundcloud" : ""));
        xml.close();
    }
    // Closes tracklist, then document; the text has to be complete before it goes to the file.
    xml.close();
    xml.close();
    // A short count from fwrite, as on a full disk, makes the callback answer false, so a cut-off
    // text does not pass as written.
    const bool saved = zo::vekit::writeFileAtomically(
        path, [&text](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); });
    if (!saved) {
        zo::logger::Logger::instance().logf("writeTracklistFile: unable to write %s\n", path.c_str());
    }
}

// True means that the file could be parsed, not that it held tracks: a different root element
// gives true and leaves out unchanged.
bool readTracklistFile(const String& path, zo::vekit::SimplePtrArray<MixRecordItem*>& out)
{
    TiXmlDocument document;
    const zo::vekit::XmlGuard::Load loaded = zo::vekit::XmlGuard::loadFile(document, path.c_str());
    if (loaded != zo::vekit::XmlGuard::Load::loaded) {
        // The guard has logged what it refused or could not read.
        if (loaded == zo::vekit::XmlGuard::Load::missing || loaded == zo::vekit::XmlGuard::Load::malformed) {
            zo::logger::Logger::instance().logf("readTracklistFile: cannot read %s: %s\n", path.c_str(),
                loaded == zo::vekit::XmlGuard::Load::missing ? "no such file" : document.ErrorDesc());
        }
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || std::string(root->Value()) != "document") {
        return true;
    }
    // Several tracklist elements are read into the one array, in document order.
    for (const TiXmlElement* list = root->FirstChildElement("tracklist"); list != nullptr;
         list = list->NextSiblingElement("tracklist")) {
        for (const TiXmlElement* track = list->FirstChildElement("track"); track != nullptr;
             track = track->NextSiblingElement("track")) {
            auto* item = new MixRecordItem;
            item->m_name = readTextAttribute(track, "name");
            item->m_artist = readTextAttribute(track, "artist");
            item->m_guid = idFromText(track->Attribute("guid"));
            readIntAttribute(track, "starttime", item->m_startTime);
            const String type = readTextAttribute(track, "restype");
            // The reverse of the writer's mapping; absent or unknown text gives 0.
            item->m_resType = type == "soundcloud" ? 11 : (type == "local" ? 1 : 0);
            out.add(item);
        }
    }
    return true;
}

} // namespace zo::kesk
