/*
 * Turns AssetItem objects into an XML tree of the shape document/assetlist/asset/cue and back,
 * using TinyXML. Writing builds the whole tree in memory before saveDocumentAtomically gets it;
 * reading loads the whole tree and makes one heap item per asset element. Attribute names and
 * scale factors are used by both directions, so a change on one side needs the same change on the
 * other. The "online" attribute decides how much of a track is written and read.
 * probeAssetListFile looks only at the shape and makes no items.
 */
#include "core/library/AssetListFile.h"

#include <cstring>

#include <tinyxml.h>

#include "core/library/AssetItem.h"
#include "core/library/LibraryTime.h"
#include "core/library/LibraryUuid.h"
#include "core/library/XmlAttributes.h"
#include "vekit/base/FileUtils.h"

namespace zo::kesk {

using zo::vekit::String;
namespace pt = boost::posix_time;

namespace {

constexpr double kUnitsPerSecond = 10000000.0; // 100-ns units
constexpr double kTicksPerBeat = 4096.0;

// A value outside the enum comes out as "std", just like a plain cue, so after one save and load
// it is kCuePointCue.
const char* cueTypeText(uint32_t type)
{
    switch (type) {
    case kCuePointLoop:
        return "loop";
    case kCuePointFadeIn:
        return "fadein";
    case kCuePointFadeOut:
        return "fadeout";
    case kCuePointLoad:
        return "load";
    case kCuePointGrid:
        return "grid";
    default:
        return "std";
    }
}

// Missing or unknown text gives a plain cue rather than an error, which is also how "std" is read
// back.
uint32_t cueTypeFromText(const String& text)
{
    if (text == "loop") {
        return kCuePointLoop;
    }
    if (text == "fadein") {
        return kCuePointFadeIn;
    }
    if (text == "fadeout") {
        return kCuePointFadeOut;
    }
    if (text == "grid") {
        return kCuePointGrid;
    }
    if (text == "load") {
        return kCuePointLoad;
    }
    return kCuePointCue;
}

// Empty text writes no attribute, so the file does not tell an empty title from an absent one.
void setTextIfAny(TiXmlElement* element, const char* name, const String& text)
{
    if (!text.isEmpty()) {
        element->SetAttribute(name, text.c_str());
    }
}

// An unset time writes no attribute; readPresentTrack tests for the attribute first and then
// leaves the item's own time alone.
void setTimeIfStored(TiXmlElement* element, const char* name, const pt::ptime& time)
{
    if (isStoredTime(time)) {
        element->SetAttribute(name, isoExtendedText(time).c_str());
    }
}

// The cue's m_name and m_id are not written. readCue therefore returns a cue with an empty name
// and a fresh id from the process-wide counter.
void writeCue(TiXmlElement* asset, const CuePoint& cue)
{
    auto* element = new TiXmlElement("cue");
    // Positions are kept as integers in memory and as seconds in the file: 15000000 units are
    // written as 1.5.
    setDoubleAttribute(element, "time", static_cast<double>(cue.m_position) / kUnitsPerSecond);
    element->SetAttribute("index", cue.m_hotCueIndex);
    element->SetAttribute("type", cueTypeText(cue.m_type));
    // Both lengths of a loop are stored, one in beats and one in seconds: 16384 ticks become 4
    // beats.
    if (cue.m_type == kCuePointLoop) {
        setDoubleAttribute(element, "loopmus", static_cast<double>(cue.m_loopLengthTicks) / kTicksPerBeat);
        setDoubleAttribute(element, "loopmed", static_cast<double>(cue.m_loopLength) / kUnitsPerSecond);
    }
    // LinkEndChild hands the element over to its parent, which deletes it with the tree.
    asset->LinkEndChild(element);
}

// The returned element belongs to the caller until it is linked into a document. Ids and texts
// come first because a track without extended properties ends after them.
TiXmlElement* writeAsset(const AssetItem& item)
{
    const AssetProperties& p = item.m_properties;
    auto* element = new TiXmlElement("asset");
    element->SetAttribute("filename", item.m_filename.c_str());
    // The session id pointer is what marks a recording here. Both attributes go together, since
    // readAsset looks at "histsessionuid" only when "recording" is not 0.
    if (item.m_historySessionUID) {
        element->SetAttribute("recording", 1);
        element->SetAttribute("histsessionuid", item.m_historySessionUID->toString().c_str());
    }
    element->SetAttribute("online", p.hasExtendedProperties() ? 1 : 0);
    setTextIfAny(element, "name", p.m_title);
    setTextIfAny(element, "artist", p.m_artist);
    setTextIfAny(element, "album", p.m_album);
    if (p.m_persistentID != 0) {
        element->SetAttribute("uid", idToText(p.m_persistentID).c_str());
    }
    setTextIfAny(element, "turnovaid", p.getTurnovaIDString());
    if (p.m_zoUIDState != 0) {
        element->SetAttribute("tidstate", static_cast<int>(p.m_zoUIDState));
    }
    setTextIfAny(element, "guid", p.m_guid);
    // Matches the reader, which skips readPresentTrack when "online" is 0; anything written below
    // this point is read for online tracks only.
    if (p.lacksExtendedProperties()) {
        return element;
    }
    element->SetAttribute("author", static_cast<int>(p.getAuthorType()));
    setTimeIfStored(element, "timestamp", p.getModificationTime());
    if (p.getDurationMs() != 0) {
        element->SetAttribute("tracktimems", static_cast<int>(p.getDurationMs()));
    }
    if (p.getYear() != 0) {
        element->SetAttribute("year", static_cast<int>(p.getYear()));
    }
    setTimeIfStored(element, "alocktime", p.getLockModificationTime());
    element->SetAttribute("alock", p.isLocked() ? 1 : 0);
    const TrackAnalysisInfo info = p.getAnalysisInfo();
    // The whole analysis block hangs on the automatic tempo: without one, the user's tempo,
    // downbeat and key are not written either.
    if (info.hasAutoBPM()) {
        setDoubleAttribute(element, "abpm", info.getAutoBPM());
        element->SetAttribute("adownbeat", static_cast<int>(info.getAutoDownbeat()));
        if (info.getUserBPM() != 0.0f) {
            setDoubleAttribute(element, "ubpm", info.getUserBPM());
        }
        // Here -1 stands for no user downbeat, because 0 is a real value and has to be written.
        // For the tempo above, 0 stands for none.
        if (info.getUserDownbeat() != -1) {
            element->SetAttribute("udownbeat", static_cast<int>(info.getUserDownbeat()));
        }
        setDoubleAttribute(element, "sourcelen", static_cast<double>(info.getSourceLength()));
        setDoubleAttribute(element, "replaygain", info.getReplayGain());
        element->SetAttribute("key", info.getAutoKey());
        element->SetAttribute("keyuser", info.getUserKey());
        element->SetAttribute("headerpad", static_cast<int>(info.getHeaderPad()));
    }
    for (std::size_t i = 0; i < p.getCuePointCount(); ++i) {
        writeCue(element, p.getCuePoint(i));
    }
    return element;
}

// The ISO parser first, then the fallback text form.
pt::ptime readTime(const String& text)
{
    pt::ptime time = parseIsoExtended(text.toStdString());
    // Text that neither parser accepts stays not-a-date-time, and readPresentTrack then does not
    // call the setter.
    if (time.is_not_a_date_time()) {
        time = ptimeFromString(text.toStdString());
    }
    return time;
}

// Starts from a default-constructed cue, so a missing "time" leaves position 0. Constructing it
// draws an id from the cue counter.
CuePoint readCue(const TiXmlElement* element)
{
    CuePoint cue;
    double seconds = 0.0;
    if (readDoubleAttribute(element, "time", seconds)) {
        // The reverse of writeCue: 1.5 seconds times 10000000 gives position 15000000.
        scaledToInt64(seconds, kUnitsPerSecond, cue.m_position);
    }
    readIntAttribute(element, "index", cue.m_hotCueIndex);
    cue.m_type = cueTypeFromText(readTextAttribute(element, "type"));
    // Loop lengths on a cue of another type are ignored and stay 0, as writeCue writes them for
    // loops only.
    if (cue.m_type == kCuePointLoop) {
        double beats = 0.0;
        if (readDoubleAttribute(element, "loopmus", beats)) {
            scaledToInt64(beats, kTicksPerBeat, cue.m_loopLengthTicks);
        }
        double length = 0.0;
        if (readDoubleAttribute(element, "loopmed", length)) {
            scaledToInt64(length, kUnitsPerSecond, cue.m_loopLength);
        }
    }
    return cue;
}

// Calls a setter only when its attribute was read, so absent values keep the defaults of
// TrackAnalysisInfo. The shared temporaries may hold a number from an earlier attribute, which is
// why none of them is used outside its own test.
TrackAnalysisInfo readAnalysis(const TiXmlElement* element)
{
    TrackAnalysisInfo info;
    double number = 0.0;
    float real = 0.0f;
    int32_t integer = 0;
    if (readFloatAttribute(element, "abpm", real)) {
        info.setAutoBPM(real);
    }
    if (readFloatAttribute(element, "ubpm", real)) {
        info.setUserBPM(real);
    }
    if (readIntAttribute(element, "adownbeat", integer)) {
        info.setAutoDownbeat(integer);
    }
    if (readIntAttribute(element, "udownbeat", integer)) {
        info.setUserDownbeat(integer);
    }
    int64_t samples = 0;
    // The length is written as a floating-point number, so it is read as one and converted with a
    // factor of 1. When the conversion fails, the length is not set.
    if (readDoubleAttribute(element, "sourcelen", number) && scaledToInt64(number, 1.0, samples)) {
        info.setSourceLength(samples);
    }
    if (readFloatAttribute(element, "replaygain", real)) {
        info.setReplayGain(real);
    }
    if (readIntAttribute(element, "key", integer)) {
        info.setAutoKey(integer);
    }
    if (readIntAttribute(element, "keyuser", integer)) {
        info.setKeyUser(integer);
    }
    if (readIntAttribute(element, "headerpad", integer)) {
        info.setHeaderPad(integer);
    }
    return info;
}

// Fills in what only an online track has. item.m_filename must be set before the call, because the
// file path is built from it.
void readPresentTrack(const TiXmlElement* element, AssetItem& item, bool recording, const String& recordingsFolder,
    const String& mediaFolder)
{
    AssetProperties& p = item.m_properties;
    // Without a file name there is nothing to join, and the folder alone would be no track's path.
    if (!item.m_filename.isEmpty()) {
        p.setFilePath(zo::vekit::joinPath(recording ? recordingsFolder : mediaFolder, item.m_filename));
    }
    // "timestamp" wins when both names are present. The writer uses that name only, so a file with
    // the second name changes over at its next save.
    const char* stampName = hasAttribute(element, "timestamp") ? "timestamp" : "modifiedtimestamp2";
    if (hasAttribute(element, stampName)) {
        const pt::ptime time = readTime(readTextAttribute(element, stampName));
        if (!time.is_not_a_date_time()) {
            p.setModificationTime(time);
        }
    }
    if (hasAttribute(element, "alocktime")) {
        const pt::ptime time = readTime(readTextAttribute(element, "alocktime"));
        if (!time.is_not_a_date_time()) {
            p.setLockModificationTime(time);
        }
    }
    int32_t integer = 0;
    if (readIntAttribute(element, "alock", integer)) {
        p.setLock(integer != 0, false);
    }
    int32_t seconds = 0;
    // Whole seconds are set first, as 0 when absent, and the millisecond value afterwards, so the
    // finer one has the last word. With "tracktime" 215 and "tracktimems" 215480, the duration set
    // last is 215480 ms.
    readIntAttribute(element, "tracktime", seconds);
    p.setDurationSeconds(seconds);
    if (readIntAttribute(element, "tracktimems", integer)) {
        p.setDurationMs(static_cast<uint32_t>(integer));
    }
    int32_t year = 0;
    readIntAttribute(element, "year", year);
    p.setYear(static_cast<uint32_t>(year));
    // The second name is tried only when "author" could not be read.
    if (readIntAttribute(element, "author", integer) || readIntAttribute(element, "modificationauthor", integer)) {
        p.setAuthorType(static_cast<uint32_t>(integer));
    }
    p.setAnalysisInfo(readAnalysis(element), false);
    for (const TiXmlElement* cue = element->FirstChildElement("cue"); cue != nullptr;
         cue = cue->NextSiblingElement("cue")) {
        p.addCuePoint(readCue(cue), false);
    }
}

// The caller owns the returned item. Ids and texts are read for every track, the remaining
// properties only when "online" is not 0.
AssetItem* readAsset(const TiXmlElement* element, const String& recordingsFolder, const String& mediaFolder)
{
    // An asset without the attribute counts as online and is read in full.
    int32_t online = 1;
    readIntAttribute(element, "online", online);
    auto* item = new AssetItem(online != 0);
    AssetProperties& p = item->m_properties;
    item->m_filename = readTextAttribute(element, "filename");
    int32_t recording = 0;
    readIntAttribute(element, "recording", recording);
    if (recording != 0) {
        // The guid object is made even when "histsessionuid" is absent, so that writeAsset still
        // sees a recording at the next save.
        item->m_historySessionUID = std::make_unique<zo::vekit::Guid>(readTextAttribute(element, "histsessionuid"));
    }
    p.m_title = readTextAttribute(element, "name");
    p.m_artist = readTextAttribute(element, "artist");
    p.m_album = readTextAttribute(element, "album");
    p.m_persistentID = idFromText(element->Attribute("uid"));
    int32_t state = 0;
    readIntAttribute(element, "tidstate", state);
    // SetZoUID takes the id and its state together, so the state is read first and is dropped when
    // there is no id.
    const String turnovaID = readTextAttribute(element, "turnovaid");
    if (!turnovaID.isEmpty()) {
        p.SetZoUID(turnovaID, static_cast<uint32_t>(state));
    }
    p.m_guid = readTextAttribute(element, "guid");
    if (online != 0) {
        readPresentTrack(element, *item, recording != 0, recordingsFolder, mediaFolder);
    }
    return item;
}

// TiXmlHandle carries a null through the chain, so a missing level at any depth simply ends in a
// null pointer.
const TiXmlElement* firstAsset(TiXmlDocument& document)
{
    TiXmlHandle root(&document);
    return root.FirstChild("document").FirstChild("assetlist").FirstChild("asset").ToElement();
}

} // namespace

// The items stay the caller's and must not be null, as each one is dereferenced.
bool writeAssetListFile(const String& path, const std::vector<AssetItem*>& items)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("document");
    // Nodes are linked as soon as they are made, so the document frees the whole tree on return,
    // whether the save worked or not.
    document.LinkEndChild(root);
    auto* list = new TiXmlElement("assetlist");
    root->LinkEndChild(list);
    for (const AssetItem* item : items) {
        list->LinkEndChild(writeAsset(*item));
    }
    return saveDocumentAtomically(document, path, "writeAssetListFile");
}

// Also answers false for a well-formed list without assets; telling that from a damaged file takes
// probeAssetListFile. Parsing is finished before the first item is appended, so a file that does
// not parse adds nothing.
bool readAssetListFile(
    const String& path, const String& recordingsFolder, const String& mediaFolder, std::vector<AssetItem*>& items)
{
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str())) {
        return false;
    }
    bool visited = false;
    for (const TiXmlNode* node = firstAsset(document); node != nullptr; node = node->NextSibling("asset")) {
        const TiXmlElement* element = node->ToElement();
        // NextSibling matches by node value, which a text or comment node can share; only real
        // elements are read.
        if (element == nullptr) {
            continue;
        }
        items.push_back(readAsset(element, recordingsFolder, mediaFolder));
        visited = true;
    }
    return visited;
}

// Goes from the cheap tests to the full parse. An assetlist element without assets counts as
// Readable here, although readAssetListFile answers false for it.
AssetListFileState probeAssetListFile(const String& path)
{
    if (!zo::vekit::fileExists(path)) {
        return AssetListFileState::Missing;
    }
    if (zo::vekit::getFileSize(path) == 0) {
        return AssetListFileState::Missing; // nothing in it to lose
    }
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str())) {
        return AssetListFileState::Unreadable;
    }
    TiXmlHandle root(&document);
    return root.FirstChild("document").FirstChild("assetlist").ToElement() != nullptr ? AssetListFileState::Readable
                                                                                      : AssetListFileState::Unreadable;
}

} // namespace zo::kesk
