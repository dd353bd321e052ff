#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/library/records/AssetProperties.h"
#include "core/library/records/PlaylistItem.h"
#include "core/sync/WKXReadDelegate.h"
#include "vekit/base/String.h"

struct _xmlParserCtxt;

namespace zo::kesk {

// Reads a collection file as a stream of SAX events and hands each finished
// track record (and, when asked, each playlist tree) to its delegate. The
// state is a stack of element handlers: each element that starts goes to the
// handler on top, which pushes the handler for the element's children;
// elements the format does not know are skipped with all they hold.
//
// The file comes from a folder other programs write to: the parser never
// loads external entities, DTDs or anything from the network, and libxml2's
// own depth and entity-expansion limits stay in force.
class WKXRead {
public:
    explicit WKXRead(WKXReadDelegate* delegate);
    virtual ~WKXRead() = default;

    // PLAYLISTS is skipped unless this is set before parsing.
    void setReadPlaylists(bool read) { m_readPlaylists = read; }
    // The owner's stop flag: once set, the parse ends after the current chunk.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // Bounds what reading one file may cost: its elements, attributes and
    // the records handed over are counted in bytes of memory as they come,
    // and past this many the file is refused with one log line. 0: no bound.
    void setMemoryBudget(uint64_t bytes) { m_budget = bytes; }

    // Parses the file; false (with a log line) when it cannot be opened or
    // is not well-formed. Records handed over before a failure stay handed over.
    bool parseFile(const zo::vekit::String& path);
    // The text in pieces: read fills up to capacity bytes and answers how
    // many, 0 at the end; what it throws fails the parse with one log line
    // naming the file as name. Otherwise as parseFile.
    using Source = std::function<std::size_t(char* buffer, std::size_t capacity)>;
    bool parse(const std::string& name, const Source& read);

    // An element's attributes as name and value, the value's entities left
    // as written but for "&#38;", which is "&"; valid during the call.
    using Attribute = std::pair<std::string, std::string>;
    using Attributes = std::span<const Attribute>;
    // Called by the SAX callbacks.
    void startElement(std::string_view name, Attributes attributes);
    // The document declares an external entity: one log line, and the parse fails.
    void refuseExternalEntity(const std::string& name);
    void endElement(std::string_view name);
    // The SAX callback's buffer for an element's attributes: its strings keep
    // their room from element to element, so a file of tens of thousands of
    // entries is read without an allocation per attribute.
    std::vector<Attribute>& attributeBuffer() { return m_attributeBuffer; }

private:
    using ElementHandler = void (WKXRead::*)(std::string_view name, Attributes attributes, bool start);

    void onDocumentElement(std::string_view name, Attributes attributes, bool start);
    void onRootChild(std::string_view name, Attributes attributes, bool start);
    void onCollectionChild(std::string_view name, Attributes attributes, bool start);
    void onEntryChild(std::string_view name, Attributes attributes, bool start);
    void onPlaylistsChild(std::string_view name, Attributes attributes, bool start);
    void onNodeChild(std::string_view name, Attributes attributes, bool start);
    void onSubnodesChild(std::string_view name, Attributes attributes, bool start);
    void onPlaylistChild(std::string_view name, Attributes attributes, bool start);
    void onPlaylistEntryChild(std::string_view name, Attributes attributes, bool start);
    void onIgnoredElement(std::string_view name, Attributes attributes, bool start);

    void readHead(Attributes attributes);
    void readCollection(Attributes attributes);
    void readEntry(Attributes attributes);
    void readEntryChild(std::string_view name, Attributes attributes);
    void readCue(Attributes attributes);
    void finishEntry();
    void readNode(Attributes attributes);
    void finishNode();
    void readPrimaryKey(Attributes attributes);
    void resetCurrent();
    // Adds to the cost of the file; past the budget, refuses it.
    void charge(uint64_t bytes);

    WKXReadDelegate* m_delegate; // borrowed
    const std::atomic<bool>* m_stop = nullptr; // borrowed
    bool m_busy = false;
    bool m_refused = false;
    uint64_t m_budget = 0;
    uint64_t m_cost = 0;
    _xmlParserCtxt* m_parser = nullptr; // during a parse
    std::string m_path;
    bool m_readPlaylists = false;
    uint64_t m_count = 0;
    uint64_t m_total = 0;
    uint64_t m_outOfRange = 0; // records with a tempo or time playback cannot take
    zo::vekit::String m_company;
    zo::vekit::String m_program;
    AssetProperties m_current { true };
    // The current record came with a UUID of its own (not the one a new
    // record is made with).
    bool m_currentHasUuid = false;
    std::vector<CuePoint> m_cues; // the current record's, in file order
    std::shared_ptr<PlaylistItem> m_root;
    std::vector<std::shared_ptr<PlaylistItem>> m_nodeStack;
    std::vector<ElementHandler> m_handlers;
    std::vector<Attribute> m_attributeBuffer;
};

} // namespace zo::kesk
