/*
 * Push-parses a collection file with libxml2 and turns it into track records and a playlist tree,
 * which go to the delegate as each is complete. parse pulls chunks from a source, checks them with
 * StartTagLimit and feeds the parser, whose callbacks forward to startElement and endElement.
 * Those call the handler on top of m_handlers: a start pushes the handler for the element's
 * children, the matching end pops it. Costs add up in charge, and once m_refused is set the
 * remaining element events are ignored.
 */
#include "core/sync/WKXRead.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "core/library/records/AssetExtendedProperties.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlayableRange.h"
#include "core/library/records/PlaylistData.h"
#include "core/library/records/RandomID64.h"
#include "core/sync/CollectionFormat.h"
#include "core/sync/LibXmlSetup.h"
#include "core/sync/StartTagLimit.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"

namespace zo::kesk {

namespace {

using namespace collection;

constexpr std::size_t kChunkSize = 64 * 1024;
// What one element costs beyond its names and values: its handler on the
// stack, the parser's own records of it and the work of a call.
constexpr uint64_t kElementCost = 64;

std::string_view text(const xmlChar* bytes)
{
    return bytes != nullptr ? std::string_view(reinterpret_cast<const char*>(bytes)) : std::string_view();
}

// Without entity substitution the parser hands an attribute's "&" (from
// "&amp;" or "&#38;") over as "&#38;" and leaves other entity references
// as written; only the first is turned back into its character. The value
// is assigned into room the string already has.
void assignAttributeValue(std::string& value, const xmlChar* begin, const xmlChar* end)
{
    // The value is bounded by the end pointer, since libxml2 does not end SAX2 attribute values
    // with a zero byte.
    value.assign(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end));
    if (value.find('&') == std::string::npos) {
        return;
    }
    static const std::string ampersand = "&#38;";
    std::string::size_type at = value.find(ampersand);
    while (at != std::string::npos) {
        value.replace(at, ampersand.size(), "&");
        // The search goes on behind the character just restored, so nothing is decoded twice:
        // "&#38;#38;" becomes "&#38;" and stays that way.
        at = value.find(ampersand, at + 1);
    }
}

void onStartElement(void* context, const xmlChar* localName, const xmlChar* /*prefix*/, const xmlChar* /*uri*/,
    int /*namespaceCount*/, const xmlChar** /*namespaces*/, int attributeCount, int /*defaulted*/,
    const xmlChar** attributes)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    auto* reader = static_cast<WKXRead*>(parser->_private);
    std::vector<WKXRead::Attribute>& buffer = reader->attributeBuffer();
    const auto count = static_cast<std::size_t>(attributeCount);
    // The buffer only grows, so its strings keep their room from element to element. After an
    // element with 20 attributes, one with 3 overwrites the first three entries, and the span
    // passed on ends there, hiding the older ones. The contents hold until the next start tag.
    if (buffer.size() < count) {
        buffer.resize(count);
    }
    // Five pointers per attribute: local name, prefix, URI, value start, value end.
    for (std::size_t i = 0; i < count; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        buffer[i].first.assign(text(attribute[0]));
        assignAttributeValue(buffer[i].second, attribute[3], attribute[4]);
    }
    reader->startElement(text(localName), WKXRead::Attributes(buffer.data(), count));
}

void onEndElement(void* context, const xmlChar* localName, const xmlChar* /*prefix*/, const xmlChar* /*uri*/)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<WKXRead*>(parser->_private)->endElement(text(localName));
}

void onWarning(void* /*context*/, const char* message, ...)
{
    zo::logger::Logger::instance().logf("TurnovaImport warning: %s\n", message);
}

// A collection file has no business naming other files: a declaration of an
// external entity (general or parameter) refuses the whole document before
// anything could load it.
void onEntityDecl(void* context, const xmlChar* name, int /*type*/, const xmlChar* publicId, const xmlChar* systemId,
    xmlChar* /*content*/)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (publicId == nullptr && systemId == nullptr) {
        return; // internal: never registered, so never expanded
    }
    // The refusal is recorded before the parser is stopped, so parse sees m_refused and does not
    // add its general failure message to the one logged here.
    static_cast<WKXRead*>(parser->_private)->refuseExternalEntity(std::string(text(name)));
    xmlStopParser(parser);
}

// Element callbacks, and an entity callback that only refuses: no DTD or
// resolver callbacks, so nothing outside the file is ever loaded.
xmlSAXHandler makeHandler()
{
    // Zero-initialised, so each callback not set below stays null. The SAX2 magic number is
    // required: without it libxml2 ignores the namespace-aware element callbacks.
    xmlSAXHandler handler {};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStartElement;
    handler.endElementNs = onEndElement;
    handler.entityDecl = onEntityDecl;
    handler.warning = onWarning;
    return handler;
}

const std::string* find(WKXRead::Attributes attributes, const char* name)
{
    // Two attributes can share a name here although the XML is well-formed, because onStartElement
    // drops their prefixes. The pointer returned leads into the attribute buffer and must not be
    // kept beyond the current element.
    const std::string* found = nullptr;
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            found = &value; // a repeated attribute overrides
        }
    }
    return found;
}

std::string valueOf(WKXRead::Attributes attributes, const char* name)
{
    // A missing attribute and an empty one look the same to the caller; use find where the
    // difference matters.
    const std::string* value = find(attributes, name);
    return value != nullptr ? *value : std::string();
}

int64_t intOf(WKXRead::Attributes attributes, const char* name, int64_t fallback)
{
    // The fallback stands for a missing attribute only; text that is present goes through parseInt
    // whatever it holds.
    const std::string* value = find(attributes, name);
    return value != nullptr ? parseInt(*value) : fallback;
}

// START or LEN in 100-ns ticks; 0 (with a log line) for a value that is not
// a usable number of ticks.
int64_t ticksOf(WKXRead::Attributes attributes, const char* name)
{
    const std::string* value = find(attributes, name);
    // Missing and empty values give 0 without a log line; only text that cannot be converted is
    // logged.
    if (value == nullptr || value->empty()) {
        return 0;
    }
    const std::optional<double> milliseconds = parseReal(*value);
    const std::optional<int64_t> ticks = milliseconds ? fileMillisecondsToTicks(*milliseconds) : std::nullopt;
    if (!ticks) {
        zo::logger::Logger::instance().logf(
            "Collection file: ignoring %s=\"%s\"\n", name, zo::vekit::loggableText(*value).c_str());
        return 0;
    }
    return *ticks;
}

} // namespace

WKXRead::WKXRead(WKXReadDelegate* delegate)
    : m_delegate(delegate)
{
    // Must come before the first parser context is created. The delegate may be null: each call on
    // it is guarded, and the file is then parsed without handing anything over.
    ensureLibXmlInitialised();
}

bool WKXRead::parseFile(const zo::vekit::String& path)
{
    std::FILE* file = zo::vekit::openRegularStdioFile(path.toStdString(), "rb");
    if (file == nullptr) {
        if (!m_busy) {
            zo::logger::Logger::instance().logf(
                " *** Failed to open file %s\n", zo::vekit::loggableText(path.c_str()).c_str());
        }
        return false;
    }
    const bool ok = parse(path.c_str(), [file](char* buffer, std::size_t capacity) {
        const std::size_t got = std::fread(buffer, 1, capacity, file);
        // fread returns 0 both at the end and on an error, and parse takes 0 for the end, so an
        // error has to be told apart by throwing. parse catches the exception and returns false,
        // which means fclose below is still reached.
        if (got == 0 && std::ferror(file) != 0) {
            throw std::runtime_error("could not read the file");
        }
        return got;
    });
    std::fclose(file);
    return ok;
}

bool WKXRead::parse(const std::string& name, const Source& read)
{
    // The parse state lives in members, so a nested call, such as one from a delegate callback, is
    // turned away before it touches the running parse.
    if (m_busy) {
        return false;
    }
    m_root.reset();
    m_busy = true;
    m_count = 0;
    m_total = 0;
    m_nodeStack.clear();
    m_handlers.clear();
    // The bottom entry stays for the whole parse: an end tag pops only what its own start tag
    // pushed, so endElement finds a handler left to call.
    m_handlers.push_back(&WKXRead::onDocumentElement);
    m_refused = false;
    m_outOfRange = 0;
    // The cost starts again for each file, while the budget set beforehand through setMemoryBudget
    // stays.
    m_cost = 0;
    m_path = name;
    resetCurrent();

    bool ok = false;
    xmlSAXHandler handler = makeHandler();
    // With null user data libxml2 passes the parser context itself to the callbacks, which is why
    // they cast their context to xmlParserCtxtPtr and find this object through _private.
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, name.c_str());
    if (parser != nullptr) {
        // No entity substitution and no DTD loading (entities are never
        // expanded, external ones refuse the file); no network, and the
        // built-in depth and expansion limits stay in force.
        xmlCtxtUseOptions(parser, XML_PARSE_NONET);
        parser->_private = this;
        // Lets charge stop the parser from inside a callback.
        m_parser = parser;
        std::vector<char> chunk(kChunkSize);
        StartTagLimit startTags;
        bool failed = false;
        try {
            for (;;) {
                // The stop flag is looked at once per chunk, so a cancelled parse ends after at
                // most 64 KiB more of text. It returns false without a log line.
                if (m_stop != nullptr && m_stop->load()) {
                    failed = true;
                    break;
                }
                // A short read is not the end: a decompressing source hands
                // over what one block of input gives.
                const std::size_t got = read(chunk.data(), chunk.size());
                if (!startTags.feed(chunk.data(), got)) {
                    zo::logger::Logger::instance().logf(
                        "Collection file %s refused: an element has more than %zu attributes\n",
                        zo::vekit::loggableText(name.c_str()).c_str(), StartTagLimit::kMaxAttributes);
                    failed = true;
                    m_refused = true;
                    break;
                }
                // Only an empty read marks the end. The parser then gets a last call with its
                // terminate flag set, which makes it check that the document is complete, so a
                // file cut off in the middle fails.
                const bool last = got == 0;
                if (xmlParseChunk(parser, chunk.data(), static_cast<int>(got), last ? 1 : 0) != 0 || m_refused) {
                    failed = true;
                    break;
                }
                if (last) {
                    break;
                }
            }
        } catch (const std::exception& error) {
            zo::logger::Logger::instance().logf(
                "Collection file %s: %s\n", zo::vekit::loggableText(name.c_str()).c_str(), error.what());
            failed = true;
            m_refused = true; // said already
        }
        // Cleared before the context is freed, so charge cannot reach a dead parser.
        m_parser = nullptr;
        ok = !failed && !m_refused && parser->wellFormed != 0;
        // The parser keeps a DOCTYPE's declarations in a document of its own.
        if (parser->myDoc != nullptr) {
            xmlFreeDoc(parser->myDoc);
            parser->myDoc = nullptr;
        }
        xmlFreeParserCtxt(parser);
    }
    // The general message is for failures nobody has explained yet: a refusal or an exception has
    // logged its own line, and a requested stop is not an error.
    if (!ok && !m_refused && !(m_stop != nullptr && m_stop->load())) {
        zo::logger::Logger::instance().logf(
            " *** Failed to open file %s\n", zo::vekit::loggableText(name.c_str()).c_str());
    }
    if (m_outOfRange != 0) {
        zo::logger::Logger::instance().logf(
            "Collection file %s: tempos or times out of range in %llu records read as absent\n",
            zo::vekit::loggableText(name.c_str()).c_str(), static_cast<unsigned long long>(m_outOfRange));
    }
    m_handlers.clear();
    m_busy = false;
    return ok;
}

void WKXRead::charge(uint64_t bytes)
{
    m_cost += bytes;
    // A budget of 0 means no limit, and a cost equal to the budget still passes. The check of
    // m_refused keeps the message to one per file. Costs are not given back when a record is done,
    // so the budget covers the whole parse.
    if (m_budget == 0 || m_cost <= m_budget || m_refused) {
        return;
    }
    zo::logger::Logger::instance().logf("Collection file %s refused: reading it would take more than %llu bytes "
                                        "of memory, 1 KB per byte of the file as it came\n",
        zo::vekit::loggableText(m_path.c_str()).c_str(), static_cast<unsigned long long>(m_budget));
    m_refused = true;
    if (m_parser != nullptr) {
        xmlStopParser(m_parser);
    }
}

void WKXRead::refuseExternalEntity(const std::string& name)
{
    if (!m_refused) {
        zo::logger::Logger::instance().logf("Collection file %s refused: it declares the external entity \"%s\"\n",
            m_path.c_str(), zo::vekit::loggableText(name).c_str());
    }
    m_refused = true;
}

void WKXRead::startElement(std::string_view name, Attributes attributes)
{
    if (m_refused) {
        return;
    }
    // Every element costs its place on the handler stack and its attributes'
    // strings, whether or not the format knows it.
    uint64_t cost = kElementCost + name.size();
    for (const auto& [key, value] : attributes) {
        cost += sizeof(Attribute) + key.size() + value.size();
    }
    // Charged before the handler runs, so an element beyond the budget creates nothing. An element
    // with a 5-byte name and one attribute of 4 and 10 bytes costs 64 + 5 + 14 = 83 bytes plus
    // sizeof(Attribute).
    charge(cost);
    // Checked again because charge may just have refused the file.
    if (m_refused) {
        return;
    }
    // A copy: the handler pushes onto the same stack.
    const ElementHandler handler = m_handlers.back();
    (this->*handler)(name, attributes, true);
}

void WKXRead::endElement(std::string_view name)
{
    if (m_refused) {
        return;
    }
    // Removes the handler for the element's children, which brings back the one that saw its start
    // tag. At the end of a collection entry, onEntryChild is popped and onCollectionChild is
    // called with start false, which runs finishEntry. This holds only while each handler pushes
    // exactly one entry for a start tag and none for an end tag.
    m_handlers.pop_back();
    const ElementHandler handler = m_handlers.back();
    (this->*handler)(name, Attributes(), false);
}

void WKXRead::onDocumentElement(std::string_view name, Attributes /*attributes*/, bool start)
{
    if (!start) {
        return;
    }
    if (name == kRoot) {
        m_handlers.push_back(&WKXRead::onRootChild);
        return;
    }
    // A document with another root is skipped as a whole, yet parse still returns true if it is
    // well-formed; it just delivers no records.
    m_handlers.push_back(&WKXRead::onIgnoredElement);
    zo::logger::Logger::instance().log("Failed to parse File. Did not find WKX Element\n");
}

void WKXRead::onRootChild(std::string_view name, Attributes attributes, bool start)
{
    if (!start) {
        return;
    }
    if (name == kHead) {
        m_handlers.push_back(&WKXRead::onIgnoredElement);
        readHead(attributes);
    } else if (name == kCollection) {
        m_handlers.push_back(&WKXRead::onCollectionChild);
        readCollection(attributes);
    } else if (name == kPlaylists && m_readPlaylists) {
        m_handlers.push_back(&WKXRead::onPlaylistsChild);
    } else {
        // With m_readPlaylists off the playlist tree lands here too, so no nodes are built and
        // onPlaylists is not called.
        m_handlers.push_back(&WKXRead::onIgnoredElement);
    }
}

void WKXRead::onCollectionChild(std::string_view name, Attributes attributes, bool start)
{
    if (name != kEntry) {
        if (start) {
            m_handlers.push_back(&WKXRead::onIgnoredElement);
        }
        return;
    }
    if (!start) {
        // The entry's children have all been read by now, so the steps that need several of them
        // together can run.
        finishEntry();
        return;
    }
    m_handlers.push_back(&WKXRead::onEntryChild);
    readEntry(attributes);
    // Counted before the report: with a total of 200 the first entry gives 0.005 and the 50th
    // gives 0.25. The total is the file's own claim, so a file with more entries than it states
    // reports fractions above 1.
    ++m_count;
    if (m_delegate != nullptr) {
        // Without a total the fraction is reported as 0.
        const float fraction = m_total > 0 ? static_cast<float>(m_count) / static_cast<float>(m_total) : 0.0f;
        m_delegate->onProgress(fraction, static_cast<float>(m_total));
    }
}

void WKXRead::onEntryChild(std::string_view name, Attributes attributes, bool start)
{
    if (!start) {
        return;
    }
    // An entry's children carry their data in attributes, read at the start tag; whatever is
    // nested inside them is skipped.
    m_handlers.push_back(&WKXRead::onIgnoredElement);
    readEntryChild(name, attributes);
}

void WKXRead::onPlaylistsChild(std::string_view name, Attributes attributes, bool start)
{
    if (name != kNode) {
        if (start) {
            m_handlers.push_back(&WKXRead::onIgnoredElement);
        }
        return;
    }
    if (start) {
        m_handlers.push_back(&WKXRead::onNodeChild);
        readNode(attributes);
    } else {
        // Pairs with readNode, which puts exactly one item on m_nodeStack for each node,
        // placeholders included.
        finishNode();
    }
}

void WKXRead::onNodeChild(std::string_view name, Attributes /*attributes*/, bool start)
{
    if (!start) {
        return;
    }
    if (name == kSubnodes) {
        m_handlers.push_back(&WKXRead::onSubnodesChild);
    } else if (name == kPlaylist) {
        m_handlers.push_back(&WKXRead::onPlaylistChild);
    } else {
        m_handlers.push_back(&WKXRead::onIgnoredElement);
    }
}

void WKXRead::onSubnodesChild(std::string_view name, Attributes attributes, bool start)
{
    // Nested nodes follow the same rules as top-level ones; readNode tells them apart by whether
    // m_nodeStack is empty.
    onPlaylistsChild(name, attributes, start);
}

void WKXRead::onPlaylistChild(std::string_view name, Attributes /*attributes*/, bool start)
{
    if (start) {
        // These entries are references to tracks, not records, so they get a handler of their own
        // and do not reach readEntry.
        m_handlers.push_back(name == kEntry ? &WKXRead::onPlaylistEntryChild : &WKXRead::onIgnoredElement);
    }
}

void WKXRead::onPlaylistEntryChild(std::string_view name, Attributes attributes, bool start)
{
    if (!start) {
        return;
    }
    m_handlers.push_back(&WKXRead::onIgnoredElement);
    if (name == kPrimaryKey) {
        readPrimaryKey(attributes);
    }
}

void WKXRead::onIgnoredElement(std::string_view /*name*/, Attributes /*attributes*/, bool start)
{
    if (start) {
        // Pushes itself, so a whole subtree is skipped while the stack keeps the depth of the
        // document.
        m_handlers.push_back(&WKXRead::onIgnoredElement);
    }
}

void WKXRead::readHead(Attributes attributes)
{
    if (const std::string* company = find(attributes, kCompany)) {
        m_company = *company;
    }
    if (const std::string* program = find(attributes, kProgram)) {
        m_program = *program;
    }
    if (m_delegate != nullptr) {
        m_delegate->onHead(m_program);
    }
}

void WKXRead::readCollection(Attributes attributes)
{
    const int64_t total = intOf(attributes, kEntries, 0);
    // A missing, zero or negative count becomes 0, which onCollectionChild treats as an unknown
    // total.
    m_total = total > 0 ? static_cast<uint64_t>(total) : 0;
}

void WKXRead::resetCurrent()
{
    m_cues.clear();
    // finishEntry may have switched the extended block off or moved the record away, so it is
    // enabled again for the next entry.
    m_current.enableExtendedProperties(true);
    m_current.clear();
}

void WKXRead::readEntry(Attributes attributes)
{
    resetCurrent();
    m_currentHasUuid = false;
    const std::string uuid = valueOf(attributes, kUuid);
    const int64_t uuidState = intOf(attributes, kUuidState, 0);
    m_current.setLock(intOf(attributes, kLock, 0) != 0, false);
    if (const std::string* lockTime = find(attributes, kLockModificationTime)) {
        m_current.setLockModificationTime(storableTime(ptimeFromString(*lockTime)));
    }
    if (const std::string* title = find(attributes, kTitle)) {
        m_current.m_title = *title;
    }
    if (const std::string* artist = find(attributes, kArtist)) {
        m_current.m_artist = *artist;
    }
    if (!uuid.empty()) {
        boost::uuids::uuid parsed;
        // A UUID that cannot be parsed is logged and dropped, and its state with it. The record
        // itself goes on and can still be kept for its persistent id or title.
        if (parseUuid(uuid, parsed)) {
            m_current.setZoUIDBytes(parsed);
            m_current.setZoUIDState(static_cast<uint32_t>(uuidState));
            m_currentHasUuid = true;
        } else {
            zo::logger::Logger::instance().logf(
                "Collection file: ignoring UUID \"%s\"\n", zo::vekit::loggableText(uuid).c_str());
        }
    }
    m_current.setModificationTime(
        parseModifiedDateTime(valueOf(attributes, kModifiedDate), valueOf(attributes, kModifiedTime)));
}

void WKXRead::readEntryChild(std::string_view name, Attributes attributes)
{
    // A working copy: a branch that changes it must write it back with setAnalysisInfo. It is
    // fetched anew for each child element, so a key read from one child survives the tempo read
    // from the next.
    TrackAnalysisInfo info = m_current.getAnalysisInfo();
    if (name == kItunes) {
        if (const std::string* id = find(attributes, kPersistentId)) {
            m_current.m_persistentID = idFromText(id->c_str());
        }
        // Tested for presence first, so a missing attribute leaves the field alone instead of
        // writing 0.
        if (find(attributes, kPlaytime) != nullptr) {
            m_current.setDurationMs(static_cast<uint32_t>(intOf(attributes, kPlaytime, 0)));
        }
    } else if (name == kModificationInfo) {
        m_current.setAuthorType(authorTypeFromText(valueOf(attributes, kAuthorType)));
    } else if (name == kAlbum) {
        if (const std::string* album = find(attributes, kTitle)) {
            m_current.m_album = *album;
        }
        if (find(attributes, kTrack) != nullptr) {
            m_current.setTrackNumber(static_cast<uint32_t>(intOf(attributes, kTrack, 0)));
        }
        if (find(attributes, kOfTracks) != nullptr) {
            m_current.setTrackCount(static_cast<uint32_t>(intOf(attributes, kOfTracks, 0)));
        }
    } else if (name == kMusicalKey) {
        if (find(attributes, kValue) != nullptr) {
            info.setUserKey(static_cast<int32_t>(intOf(attributes, kValue, 0)));
            m_current.setAnalysisInfo(info, false);
        }
    } else if (name == kInfo) {
        if (const std::string* genre = find(attributes, kGenre)) {
            m_current.setGenre(*genre);
        }
        if (const std::string* release = find(attributes, kReleaseDate)) {
            // Only the leading year is used: "2014/3/7" gives 2014. Shorter text is passed on as
            // it is, since substr stops at the end.
            m_current.setYear(static_cast<uint32_t>(parseInt(release->substr(0, 4))));
        }
    } else if (name == kTempo) {
        if (const std::string* bpm = find(attributes, kBpm)) {
            const std::optional<double> value = parseReal(*bpm);
            // Keeps the conversion to float within its range, and also rejects NaN, for which the
            // comparison is false. The narrower playable range is applied later, in finishEntry.
            if (value && std::fabs(*value) < 1.0e30) {
                info.setUserBPM(static_cast<float>(*value));
                m_current.setAnalysisInfo(info, false);
            } else if (!bpm->empty()) {
                zo::logger::Logger::instance().logf(
                    "Collection file: ignoring BPM=\"%s\"\n", zo::vekit::loggableText(*bpm).c_str());
            }
        }
    } else if (name == kLoudness) {
        if (const std::string* gain = find(attributes, kPerceivedDb)) {
            const std::optional<double> value = parseReal(*gain);
            if (value && std::fabs(*value) < 1.0e30) {
                info.setReplayGain(static_cast<float>(*value));
                m_current.setAnalysisInfo(info, false);
            }
        }
    } else if (name == kCue) {
        readCue(attributes);
    }
    // LOCATION is read by the format but nothing of it reaches the record.
}

void WKXRead::readCue(Attributes attributes)
{
    CuePoint cue; // takes the next cue-point id
    if (const std::string* name = find(attributes, kName); name != nullptr && !name->empty()) {
        cue.m_name = *name;
    }
    // A cue without the attribute gets index -1, which keeps it distinct from index 0.
    cue.m_hotCueIndex = static_cast<int32_t>(intOf(attributes, kHotcue, -1));
    cue.m_type = recordCueType(intOf(attributes, kType, 0));
    cue.m_position = ticksOf(attributes, kStart);
    // Only loops take a length; the attribute is not looked at for other cue types.
    if (cue.m_type == kCuePointLoop) {
        cue.m_loopLength = ticksOf(attributes, kLen);
    }
    // The musical length depends on the tempo, which may stand in a later child of the entry, so
    // finishEntry works it out.
    cue.m_loopLengthTicks = 0;
    m_cues.push_back(std::move(cue));
}

void WKXRead::finishEntry()
{
    // The merge finds a track by UUID, persistent id or title: a record
    // with none of them names no track. It costs its element only, so a
    // small file of empty records is refused before it costs a second.
    if (!m_currentHasUuid && m_current.m_persistentID == 0 && m_current.m_title.isEmpty()) {
        // m_current keeps its fields here; the next readEntry resets it before use.
        m_cues.clear();
        return;
    }
    // The cues were gathered aside, so the record takes them in one piece
    // of the right size instead of a list grown cue by cue.
    if (!m_cues.empty()) {
        m_current.setCuePoints(m_cues, false);
        m_cues.clear();
    }
    TrackAnalysisInfo analysis = m_current.getAnalysisInfo();
    // Runs before the tempo is fetched for the loop lengths below, so they are worked out from the
    // analysis as it stands after the check.
    if (playable_range::dropOutOfRange(analysis)) {
        m_current.setAnalysisInfo(analysis, false);
        ++m_outOfRange;
    }
    if (m_current.m_persistentID == 0) {
        // A record without a persistent id gives up its extended block and skips the grid and loop
        // steps below.
        m_current.enableExtendedProperties(false);
    } else {
        // The record's own cues are finished where they lie: copying them
        // out and back was a large part of an import.
        const std::size_t cueCount = m_current.getCuePointCount();
        const CuePoint* earliestGrid = nullptr;
        for (std::size_t i = 0; i < cueCount; ++i) {
            const CuePoint* cue = m_current.getCuePointRef(i);
            // Grid cues at 500, 200 and 900 select the one at 200; of two at the same position the
            // first is kept.
            if (cue->m_type == kCuePointGrid
                && (earliestGrid == nullptr || cue->m_position < earliestGrid->m_position)) {
                earliestGrid = cue;
            }
        }
        if (earliestGrid != nullptr) {
            if (const std::optional<int32_t> anchor = ticksToAnchor(earliestGrid->m_position)) {
                // Fetched again and written back before the tempo is read below, so the downbeat
                // is added to the current analysis.
                TrackAnalysisInfo info = m_current.getAnalysisInfo();
                info.setUserDownbeat(*anchor);
                m_current.setAnalysisInfo(info, false);
            } else {
                zo::logger::Logger::instance().log("Collection file: grid marker beyond the anchor range ignored\n");
            }
        }
        const float bpm = m_current.getBPM();
        for (std::size_t i = 0; i < cueCount; ++i) {
            CuePoint& cue = *m_current.getCuePointRef(i);
            bool dropped = playable_range::dropOutOfRange(cue);
            if (cue.m_type == kCuePointLoop) {
                cue.m_loopLengthTicks = musicalLoopLength(bpm, cue.m_loopLength);
                // The cue is checked a second time because its musical length has only now been
                // set. The call stands left of the "||" so that it runs even when the first check
                // already dropped something.
                dropped = playable_range::dropOutOfRange(cue) || dropped;
            }
            // Adds one per cue at most, even when both checks dropped a value.
            m_outOfRange += dropped ? 1 : 0;
        }
    }
    // A record handed over stays in memory until it is merged; each one is
    // built with its extended block, kept or not.
    const int64_t text = m_current.m_title.length() + m_current.m_artist.length() + m_current.m_album.length();
    // Charged before the hand-over, so the record that goes over the budget is not delivered.
    // Three text fields of 30 characters together and 4 cues add 30 plus four times
    // sizeof(CuePoint) to the two fixed sizes.
    charge(sizeof(AssetProperties) + sizeof(AssetExtendedProperties) + static_cast<uint64_t>(text)
        + m_current.getCuePointCount() * sizeof(CuePoint));
    if (m_delegate != nullptr && !m_refused) {
        m_delegate->onEntry(std::move(m_current));
    }
    // The move leaves the record in an unspecified state, so it is brought back to a known one at
    // once.
    resetCurrent();
}

void WKXRead::readNode(Attributes attributes)
{
    auto node = std::make_shared<PlaylistData>();
    node->m_kind = 1;
    node->setSortedIndexEnabled(true);
    bool folder = false;
    for (const auto& [key, value] : attributes) {
        if (key == kName) {
            node->setName(value, false);
        } else if (key == kType) {
            folder = value == kFolderType;
        } else if (key == kUuid) {
            boost::uuids::uuid uuid;
            // An unreadable or nil UUID is not stored; the node itself is still built.
            if (parseUuid(value, uuid) && !uuidIsNil(uuid)) {
                node->m_uuid = uuid;
            }
        } else if (key == kModificationTime) {
            node->setModificationTime(storableTime(ptimeFromString(value)));
        }
    }
    node->m_isFolder = folder ? 1 : 0;

    // With an empty stack this is a top-level node. It becomes the root, with the fixed id and
    // UUID in place of those from the file, and finishNode hands it over when it closes.
    if (m_nodeStack.empty()) {
        node->m_id = kRootPlaylistID;
        node->m_parentID = 0;
        parseUuid(kRootPlaylistUUID, node->m_uuid);
        m_root = std::make_shared<PlaylistItem>(node, nextPlaylistItemID());
        m_nodeStack.push_back(m_root);
        return;
    }
    const std::shared_ptr<PlaylistItem>& parent = m_nodeStack.back();
    // A placeholder has no m_node, so nodes below it fail this same test and become placeholders
    // too, and readPrimaryKey drops their tracks. It still takes a place on the stack, so
    // finishNode's pops stay in step.
    if (!parent->m_node || node->m_name == "_LOOPS" || node->m_name == "_RECORDINGS") {
        m_nodeStack.push_back(std::make_shared<PlaylistItem>()); // a placeholder: skipped with its contents
        return;
    }
    node->m_id = generateRandomID64();
    auto item = std::make_shared<PlaylistItem>(node, nextPlaylistItemID());
    item->setParent(parent.get());
    parent->m_node->addNode(node, false);
    // Comes last because parent is a reference into m_nodeStack, and the push may move the
    // vector's elements.
    m_nodeStack.push_back(item);
}

void WKXRead::finishNode()
{
    if (m_nodeStack.empty()) {
        return;
    }
    m_nodeStack.pop_back();
    // An empty stack means the top-level node has closed and its tree is complete. m_root keeps
    // the tree alive after the pop.
    if (m_nodeStack.empty() && m_delegate != nullptr) {
        m_delegate->onPlaylists(m_root);
    }
}

void WKXRead::readPrimaryKey(Attributes attributes)
{
    boost::uuids::uuid uuid {};
    const bool parsed = parseUuid(valueOf(attributes, kUuid), uuid);
    // Keys of another type, unreadable or nil UUIDs and entries inside a skipped node are passed
    // over without a log line. The UUID is not looked up among the records read, so a playlist may
    // name a track this file does not contain.
    if (valueOf(attributes, kType) != kTrackType || !parsed || uuidIsNil(uuid) || m_nodeStack.empty()
        || !m_nodeStack.back()->m_node) {
        return;
    }
    m_nodeStack.back()->m_node->addTrackByUUID(uuid, false);
}

} // namespace zo::kesk
