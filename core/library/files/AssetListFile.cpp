#include "core/library/files/AssetListFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include <tinyxml.h>

#include "core/library/files/AssetListReader.h"
#include "core/library/files/LibraryFileValues.h"
#include "core/library/files/ListedAsset.h"
#include "core/library/files/XmlAttributes.h"
#include "core/library/files/XmlStreamWriter.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlayableRange.h"
#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/ProgressBeat.h"
#include "vekit/base/RegularFile.h"
#include "vekit/base/UnreadableFile.h"
#include "vekit/base/XmlGuard.h"
#include "vekit/base/XmlText.h"

namespace zo::kesk {

using zo::vekit::String;
namespace pt = boost::posix_time;

namespace {

constexpr double kUnitsPerSecond = 10000000.0; // 100-ns units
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

uint32_t cueTypeFromText(std::string_view text)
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

void setTextIfAny(XmlStreamWriter& xml, const char* name, const String& text)
{
    if (!text.isEmpty()) {
        xml.attribute(name, text.c_str());
    }
}

void setTimeIfStored(XmlStreamWriter& xml, const char* name, const pt::ptime& time)
{
    if (isStoredTime(time)) {
        xml.attribute(name, isoExtendedText(time).c_str());
    }
}

void writeCue(XmlStreamWriter& xml, const CuePoint& cue)
{
    xml.open("cue");
    xml.attributeDouble("time", static_cast<double>(cue.m_position) / kUnitsPerSecond);
    xml.attribute("index", cue.m_hotCueIndex);
    xml.attribute("type", cueTypeText(cue.m_type));
    if (cue.m_type == kCuePointLoop) {
        xml.attributeDouble("loopmus", static_cast<double>(cue.m_loopLengthTicks) / kFileTicksPerBeat);
        xml.attributeDouble("loopmed", static_cast<double>(cue.m_loopLength) / kUnitsPerSecond);
    }
    xml.close();
}

std::string digestText(const FileDigest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest.bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

void writeAsset(XmlStreamWriter& xml, const AssetItem& item)
{
    const AssetProperties& p = item.m_properties;
    xml.open("asset");
    xml.attribute("filename", item.m_filename.c_str());
    if (item.m_historySessionUID) {
        xml.attribute("recording", 1);
        xml.attribute("histsessionuid", item.m_historySessionUID->toString().c_str());
    }
    xml.attribute("online", p.hasExtendedProperties() ? 1 : 0);
    setTextIfAny(xml, "name", p.m_title);
    setTextIfAny(xml, "artist", p.m_artist);
    setTextIfAny(xml, "album", p.m_album);
    if (p.m_persistentID != 0) {
        xml.attribute("uid", idToText(p.m_persistentID).c_str());
    }
    setTextIfAny(xml, "turnovaid", p.getTurnovaIDString());
    if (p.m_zoUIDState != 0) {
        xml.attribute("tidstate", static_cast<int>(p.m_zoUIDState));
    }
    setTextIfAny(xml, "guid", p.m_guid);
    if (p.lacksExtendedProperties()) {
        xml.close();
        return;
    }
    xml.attribute("author", static_cast<int>(p.getAuthorType()));
    setTimeIfStored(xml, "timestamp", p.getModificationTime());
    if (p.getDurationMs() != 0) {
        xml.attribute("tracktimems", static_cast<int>(p.getDurationMs()));
    }
    if (p.getYear() != 0) {
        xml.attribute("year", static_cast<int>(p.getYear()));
    }
    setTimeIfStored(xml, "alocktime", p.getLockModificationTime());
    xml.attribute("alock", p.isLocked() ? 1 : 0);
    const TrackAnalysisInfo info = p.getAnalysisInfo();
    if (info.hasAutoBPM()) {
        xml.attributeDouble("abpm", info.getAutoBPM());
        xml.attribute("adownbeat", static_cast<int>(info.getAutoDownbeat()));
        if (info.getUserBPM() != 0.0f) {
            xml.attributeDouble("ubpm", info.getUserBPM());
        }
        if (info.getUserDownbeat() != -1) {
            xml.attribute("udownbeat", static_cast<int>(info.getUserDownbeat()));
        }
        xml.attributeDouble("sourcelen", static_cast<double>(info.getSourceLength()));
        xml.attributeDouble("replaygain", info.getReplayGain());
        xml.attribute("key", info.getAutoKey());
        xml.attribute("keyuser", info.getUserKey());
        xml.attribute("headerpad", static_cast<int>(info.getHeaderPad()));
    }
    // What finds the track again after its file moved (RemovedTracks).
    if (const FileContentKey key = p.getContentKey(); key.isKnown()) {
        xml.attribute("filesize", std::to_string(key.size).c_str());
        xml.attribute("contenthash", idToText(key.hash).c_str());
    }
    // What tells the track's audio apart from its tags: a file found
    // elsewhere, or retagged, with the same audio digest is this track's.
    // Older versions ignore it; the whole file's digest they wrote
    // ("filesha256", with its "filemtime") is not read, since it changes with
    // the tags: such a track's audio digest is read after its next scan.
    if (const FileDigest digest = p.getFileDigest(); digest.isKnown()) {
        xml.attribute("audiosha256", digestText(digest).c_str());
        // How those packets play (rate, channels, sample size): a header
        // changed alone is other audio. Not written where not read yet.
        if (digest.format != 0) {
            xml.attribute("audioformat", idToText(digest.format).c_str());
        }
        if (p.getFileModified() != 0) {
            xml.attribute("filectime", std::to_string(p.getFileModified()).c_str());
        }
    }
    for (std::size_t i = 0; i < p.getCuePointCount(); ++i) {
        writeCue(xml, p.getCuePoint(i));
    }
    xml.close();
}

// The ISO parser first, then the fallback text form.
pt::ptime readTime(const char* text)
{
    pt::ptime time = parseIsoExtended(text);
    if (time.is_not_a_date_time()) {
        time = ptimeFromString(text);
    }
    return time;
}

// The text of an attribute, empty when absent.
String textOf(const char* value)
{
    return String(value != nullptr ? value : "");
}

CuePoint readCue(const ListedAsset::Cue& values)
{
    CuePoint cue;
    double seconds = 0.0;
    if (readDoubleText(cueValue(values, CueAttribute::time), seconds)) {
        scaledToInt64(seconds, kUnitsPerSecond, cue.m_position);
    }
    readIntText(cueValue(values, CueAttribute::index), cue.m_hotCueIndex);
    const char* type = cueValue(values, CueAttribute::type);
    cue.m_type = cueTypeFromText(type != nullptr ? type : "");
    if (cue.m_type == kCuePointLoop) {
        double beats = 0.0;
        if (readDoubleText(cueValue(values, CueAttribute::loopmus), beats)) {
            scaledToInt64(beats, kFileTicksPerBeat, cue.m_loopLengthTicks);
        }
        double length = 0.0;
        if (readDoubleText(cueValue(values, CueAttribute::loopmed), length)) {
            scaledToInt64(length, kUnitsPerSecond, cue.m_loopLength);
        }
    }
    return cue;
}

TrackAnalysisInfo readAnalysis(const ListedAsset& asset)
{
    using A = AssetAttribute;
    TrackAnalysisInfo info;
    double number = 0.0;
    float real = 0.0f;
    int32_t integer = 0;
    if (readFloatText(asset[A::abpm], real)) {
        info.setAutoBPM(real);
    }
    if (readFloatText(asset[A::ubpm], real)) {
        info.setUserBPM(real);
    }
    if (readIntText(asset[A::adownbeat], integer)) {
        info.setAutoDownbeat(integer);
    }
    if (readIntText(asset[A::udownbeat], integer)) {
        info.setUserDownbeat(integer);
    }
    int64_t samples = 0;
    if (readDoubleText(asset[A::sourcelen], number) && scaledToInt64(number, 1.0, samples)) {
        info.setSourceLength(samples);
    }
    if (readFloatText(asset[A::replaygain], real)) {
        info.setReplayGain(real);
    }
    if (readIntText(asset[A::key], integer)) {
        info.setAutoKey(integer);
    }
    if (readIntText(asset[A::keyuser], integer)) {
        info.setKeyUser(integer);
    }
    if (readIntText(asset[A::headerpad], integer)) {
        info.setHeaderPad(integer);
    }
    return info;
}

// Sixty-four hexadecimal digits, or not known.
FileDigest readStoredDigest(const ListedAsset& asset)
{
    const char* text = asset[AssetAttribute::audiosha256];
    FileDigest digest;
    if (text == nullptr || std::strlen(text) != 2 * digest.bytes.size()) {
        return {};
    }
    for (std::size_t i = 0; i < digest.bytes.size(); ++i) {
        const char* pair = text + 2 * i;
        if (std::from_chars(pair, pair + 2, digest.bytes[i], 16).ptr != pair + 2) {
            return {};
        }
    }
    if (const char* format = asset[AssetAttribute::audioformat]; format != nullptr) {
        digest.format = idFromText(format);
    }
    return digest;
}

// Both parts or none: a size alone matches too many files.
FileContentKey readContentKey(const ListedAsset& asset)
{
    using A = AssetAttribute;
    const char* size = asset[A::filesize];
    const char* hash = asset[A::contenthash];
    FileContentKey key;
    if (size == nullptr || hash == nullptr) {
        return key;
    }
    const char* end = size + std::strlen(size);
    if (std::from_chars(size, end, key.size).ptr != end) {
        return {};
    }
    key.hash = idFromText(hash);
    return key;
}

// outOfRange counts the tempo and time values that playback could not
// take, read as absent.
void readPresentTrack(const ListedAsset& asset, AssetItem& item, bool recording, const String& recordingsFolder,
    const String& mediaFolder, std::size_t& outOfRange)
{
    using A = AssetAttribute;
    AssetProperties& p = item.m_properties;
    if (!item.m_filename.isEmpty()) {
        p.setFilePath(zo::vekit::joinPath(recording ? recordingsFolder : mediaFolder, item.m_filename));
    }
    const char* stamp = asset[A::timestamp] != nullptr ? asset[A::timestamp] : asset[A::modifiedtimestamp2];
    if (stamp != nullptr) {
        const pt::ptime time = readTime(stamp);
        if (!time.is_not_a_date_time()) {
            p.setModificationTime(time);
        }
    }
    if (asset[A::alocktime] != nullptr) {
        const pt::ptime time = readTime(asset[A::alocktime]);
        if (!time.is_not_a_date_time()) {
            p.setLockModificationTime(time);
        }
    }
    int32_t integer = 0;
    if (readIntText(asset[A::alock], integer)) {
        p.setLock(integer != 0, false);
    }
    int32_t seconds = 0;
    readIntText(asset[A::tracktime], seconds);
    p.setDurationSeconds(seconds);
    if (readIntText(asset[A::tracktimems], integer)) {
        p.setDurationMs(static_cast<uint32_t>(integer));
    }
    int32_t year = 0;
    readIntText(asset[A::year], year);
    p.setYear(static_cast<uint32_t>(year));
    if (readIntText(asset[A::author], integer) || readIntText(asset[A::modificationauthor], integer)) {
        p.setAuthorType(static_cast<uint32_t>(integer));
    }
    p.setContentKey(readContentKey(asset));
    p.setFileDigest(readStoredDigest(asset));
    if (const char* modified = asset[A::filectime]; modified != nullptr) {
        int64_t nanoseconds = 0;
        const char* end = modified + std::strlen(modified);
        if (std::from_chars(modified, end, nanoseconds).ptr == end) {
            p.setFileModified(nanoseconds);
        }
    }
    TrackAnalysisInfo analysis = readAnalysis(asset);
    outOfRange += playable_range::dropOutOfRange(analysis) ? 1 : 0;
    p.setAnalysisInfo(analysis, false);
    p.reserveCuePoints(asset.cues.size());
    for (const ListedAsset::Cue& values : asset.cues) {
        CuePoint cue = readCue(values);
        outOfRange += playable_range::dropOutOfRange(cue) ? 1 : 0;
        p.addCuePoint(cue, false);
    }
}

std::unique_ptr<AssetItem> readAsset(
    const ListedAsset& asset, const String& recordingsFolder, const String& mediaFolder, std::size_t& outOfRange)
{
    using A = AssetAttribute;
    int32_t online = 1;
    readIntText(asset[A::online], online);
    auto item = std::make_unique<AssetItem>(online != 0);
    AssetProperties& p = item->m_properties;
    item->m_filename = textOf(asset[A::filename]);
    int32_t recording = 0;
    readIntText(asset[A::recording], recording);
    if (recording != 0) {
        item->m_historySessionUID = std::make_unique<zo::vekit::Guid>(textOf(asset[A::histsessionuid]));
    }
    p.m_title = textOf(asset[A::name]);
    p.m_artist = textOf(asset[A::artist]);
    p.m_album = textOf(asset[A::album]);
    p.m_persistentID = idFromText(asset[A::uid]);
    int32_t state = 0;
    readIntText(asset[A::tidstate], state);
    const String turnovaID = textOf(asset[A::turnovaid]);
    if (!turnovaID.isEmpty()) {
        p.SetZoUID(turnovaID, static_cast<uint32_t>(state));
    }
    p.m_guid = textOf(asset[A::guid]);
    if (online != 0) {
        readPresentTrack(asset, *item, recording != 0, recordingsFolder, mediaFolder, outOfRange);
    }
    return item;
}

bool readWholeFile(const String& path, std::vector<char>& text)
{
    // Only a regular file: a folder seeks to a size no buffer can hold, a
    // named pipe would never end.
    std::FILE* file = zo::vekit::openRegularStdioFile(path.toStdString(), "rb");
    if (file == nullptr) {
        return false;
    }
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file) : -1;
    read = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        // Room for the guard's spare bytes, so they need no second buffer.
        text.reserve(static_cast<std::size_t>(size) + zo::vekit::XmlGuard::kSpareBytes);
        text.resize(static_cast<std::size_t>(size));
        read = std::fread(text.data(), 1, text.size(), file) == text.size();
    }
    std::fclose(file);
    return read;
}

} // namespace

std::string assetListText(const std::vector<AssetItem*>& items)
{
    // Streamed rather than built as a document: a large library is saved
    // in a fraction of the time, in the same layout.
    std::string text;
    text.reserve(items.size() * 700);
    XmlStreamWriter xml(text);
    xml.declaration();
    xml.open("document");
    xml.open("assetlist");
    // A quit waits for this text: its growth is the end's progress.
    constexpr std::size_t kItemsPerBeat = 256;
    std::size_t written = 0;
    for (const AssetItem* item : items) {
        writeAsset(xml, *item);
        if (++written % kItemsPerBeat == 0)
            zo::vekit::ProgressBeat::beat();
    }
    xml.close();
    xml.close();
    return text;
}

AssetListTextSteps::AssetListTextSteps()
    : m_xml(std::make_unique<XmlStreamWriter>(m_text))
{
    m_xml->declaration();
    m_xml->open("document");
    m_xml->open("assetlist");
}

AssetListTextSteps::~AssetListTextSteps() = default;

void AssetListTextSteps::append(const AssetItem& item)
{
    writeAsset(*m_xml, item);
}

std::string AssetListTextSteps::finish()
{
    m_xml->close();
    m_xml->close();
    return std::move(m_text);
}

bool writeAssetListText(const String& path, const std::string& text)
{
    // An unchanged library (a save at exit, the first periodic save after
    // the start) is not written again.
    const bool saved = zo::vekit::writeTextFileAtomically(path, text);
    if (!saved) {
        zo::logger::Logger::instance().logf("writeAssetListFile: unable to write %s\n", path.c_str());
    }
    return saved;
}

bool writeAssetListFile(const String& path, const std::vector<AssetItem*>& items)
{
    return writeAssetListText(path, assetListText(items));
}

namespace {

// Reads the tracks of the file at path. A catalog written before every
// writer kept to UTF-8 may hold raw bytes of a file name from another
// system; the guard would refuse the whole file for them, so they are read
// as U+FFFD (one line unless quiet) and the next save writes them so.
// repaired tells whether that happened.
bool readAssets(const String& path, const String& recordingsFolder, const String& mediaFolder,
    std::vector<std::unique_ptr<AssetItem>>& items, bool quiet, bool& repaired, const std::atomic<bool>* stop = nullptr)
{
    // One buffer for the file from its read to its parse: a large catalog
    // is tens of megabytes.
    std::vector<char> text;
    if (!readWholeFile(path, text)) {
        return false;
    }
    repaired = !zo::vekit::isXmlText(std::string_view(text.data(), text.size()));
    if (repaired) {
        const std::string readable = zo::vekit::xmlText(std::string_view(text.data(), text.size()));
        text.assign(readable.begin(), readable.end());
        if (!quiet) {
            zo::logger::Logger::instance().logf(
                "readAssetListFile: %s holds bytes that are not UTF-8; read with U+FFFD in their place\n",
                path.c_str());
        }
    }
    // The guard refuses what would take TinyXML's element parser past the
    // text or too deep; what it leaves ends in spare NUL bytes.
    if (!zo::vekit::XmlGuard::prepare(text, path.c_str())) {
        return false;
    }
    std::vector<std::unique_ptr<AssetItem>> read;
    std::size_t outOfRange = 0;
    const bool wellFormed = forEachListedAsset(
        text.data(),
        [&](const ListedAsset& asset) { read.push_back(readAsset(asset, recordingsFolder, mediaFolder, outOfRange)); },
        stop);
    if (outOfRange != 0 && !quiet) {
        zo::logger::Logger::instance().logf(
            "readAssetListFile: %s: tempos or times out of range in %zu records read as absent\n", path.c_str(),
            outOfRange);
    }
    // A file damaged part-way still gives the tracks before the damage.
    std::move(read.begin(), read.end(), std::back_inserter(items));
    return wellFormed && !items.empty();
}

// How many tracks the file gives (0 when it reads as none or is damaged
// part-way); repaired as readAssets sets it.
std::size_t countAssets(const String& path, bool& repaired)
{
    std::vector<std::unique_ptr<AssetItem>> items;
    repaired = false;
    return readAssets(path, String(""), String(""), items, true, repaired) ? items.size() : 0;
}

} // namespace

bool readAssetListFile(const String& path, const String& recordingsFolder, const String& mediaFolder,
    std::vector<AssetItem*>& items, const std::atomic<bool>* stop)
{
    bool repaired = false;
    std::vector<std::unique_ptr<AssetItem>> read;
    const bool whole = readAssets(path, recordingsFolder, mediaFolder, read, false, repaired, stop);
    // The caller takes the new items over, as the database's loading expects.
    for (std::unique_ptr<AssetItem>& item : read) {
        items.push_back(item.release());
    }
    return whole;
}

bool restoreAssetListKeptAsideForUtf8(const String& path, const char* owner)
{
    namespace fs = std::filesystem;
    const fs::path file(path.c_str());
    const std::string prefix = file.filename().string() + ".unreadable-";
    std::error_code error;
    fs::directory_iterator entries(file.parent_path(), error);
    // The kept-aside copy with the most tracks among those that were set
    // aside only for their bytes; others stay for the user to look at.
    std::string best;
    std::size_t bestCount = 0;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || !entries->is_regular_file(error)) {
            continue;
        }
        bool repaired = false;
        const std::size_t count = countAssets(String(entries->path().string()), repaired);
        if (repaired && count > bestCount) {
            best = entries->path().string();
            bestCount = count;
        }
    }
    if (best.empty()) {
        return false;
    }
    bool repaired = false;
    const std::size_t current = countAssets(path, repaired);
    if (current >= bestCount) {
        return false;
    }
    auto& log = zo::logger::Logger::instance();
    if (zo::vekit::fileExists(path)) {
        const String replaced = path + String(".replaced-") + String(ptimeToString(utcNow()));
        if (!zo::vekit::renameFile(path, replaced)) {
            log.logf("%s: could not keep %s aside as %s to restore %s\n", owner, path.c_str(), replaced.c_str(),
                best.c_str());
            return false;
        }
        log.logf("%s: %s (%zu tracks) kept aside as %s\n", owner, path.c_str(), current, replaced.c_str());
    }
    if (!zo::vekit::renameFile(String(best), path)) {
        log.logf("%s: could not restore %s as %s\n", owner, best.c_str(), path.c_str());
        return false;
    }
    log.logf("%s: restored %s (%zu tracks, kept aside for bytes that are not UTF-8) as %s\n", owner, best.c_str(),
        bestCount, path.c_str());
    return true;
}

namespace {

// Why the file at path is not an asset list; empty when it is one or is
// missing.
std::string assetListProblem(const String& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) {
        return std::string();
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    if (info.st_size == 0) {
        return "empty";
    }
    TiXmlDocument document;
    if (zo::vekit::XmlGuard::loadFile(document, path.c_str()) != zo::vekit::XmlGuard::Load::loaded) {
        return "not well-formed or refused";
    }
    TiXmlHandle root(&document);
    if (root.FirstChild("document").FirstChild("assetlist").ToElement() == nullptr) {
        return "no assetlist element inside a document element";
    }
    return std::string();
}

} // namespace

AssetListFileState probeAssetListFile(const String& path)
{
    if (!zo::vekit::fileExists(path)) {
        return AssetListFileState::Missing;
    }
    return assetListProblem(path).empty() ? AssetListFileState::Readable : AssetListFileState::Unreadable;
}

bool keepUnreadableAssetListAside(const String& path, const char* owner)
{
    const std::string problem = assetListProblem(path);
    return !problem.empty() && zo::vekit::keepUnreadableFile(path.toStdString(), owner, problem).moved;
}

} // namespace zo::kesk
