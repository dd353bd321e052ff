// A collection file from the synced folder, as the sync job reads it (with
// its playlist trees): the track records read write back and read again
// with the same titles, artists and ids. A gzip'd input is read as a fetched
// copy is, unpacked while it is read: what it may cost stays within its
// budget of 1 KB per byte of the copy.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/records/AssetExtendedProperties.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/PlaylistItem.h"
#include "core/sync/IncomingCollectionFile.h"
#include "core/sync/WKXRead.h"
#include "core/sync/WKXReadDelegate.h"
#include "core/sync/WKXWrite.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/GZip.h"
#include "vekit/base/XmlText.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::AssetProperties;
using zo::vekit::String;

namespace {

class Collector : public zo::kesk::WKXReadDelegate {
public:
    void onHead(const String&) override { }
    void onEntry(AssetProperties&& entry) override { entries.push_back(std::move(entry)); }
    void onPlaylists(std::shared_ptr<zo::kesk::PlaylistItem> root) override { roots.push_back(std::move(root)); }
    void onProgress(float, float) override { }

    std::vector<AssetProperties> entries;
    std::vector<std::shared_ptr<zo::kesk::PlaylistItem>> roots;
};

bool parse(const std::string& path, Collector& out)
{
    zo::kesk::WKXRead reader(&out);
    reader.setReadPlaylists(true);
    return reader.parseFile(String(path));
}

// The file of text, gzip'd as it would arrive in the sync folder.
std::string packed(const std::string& text)
{
    const RamFolder& ram = RamFolder::instance();
    const std::string plain = ram.write("seed-plain.wkx", text);
    const std::string path = ram / "seed.wkx.gz";
    zo::kesk::GZip::zip(plain, path);
    return RamFolder::readFile(path);
}

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Reads a gzip'd input as the sync job reads its fetched copy.
int readPacked(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    zo::kesk::IncomingCollectionFile file(ram.write("incoming.wkx.gz", data, size), {});
    Collector collected;
    zo::kesk::WKXRead reader(&collected);
    reader.setReadPlaylists(true);
    file.read(reader);
    const uint64_t budget = std::max<uint64_t>(zo::kesk::IncomingCollectionFile::kMinBudgetBytes,
        size * zo::kesk::IncomingCollectionFile::kBytesPerCompressedByte);
    check(collected.entries.size() * (sizeof(AssetProperties) + sizeof(zo::kesk::AssetExtendedProperties)) <= budget,
        "a packed file is read within its budget");
    return 0;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    std::vector<AssetProperties> records(2, AssetProperties(true));
    records[0].m_title = String("Title <1> & \"quoted\" \xC3\xA9");
    records[0].m_artist = String("Artist");
    records[0].m_persistentID = 0x100000001ull;
    records[1].m_title = String("Second");
    records[1].m_persistentID = 0x200000002ull;
    const std::string path = RamFolder::instance() / "seed.wkx";
    zo::kesk::WKXWrite(nullptr).write(String(path), records, nullptr);
    return { RamFolder::readFile(path),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><WKX VERSION=\"17\"><HEAD PROGRAM=\"x\"/>"
        "<COLLECTION ENTRIES=\"1\"><ENTRY TITLE=\"a\" ARTIST=\"b\"><ITUNES PERSISTENT_ID=\"00000000000000FF\"/>"
        "<TEMPO BPM=\"120\"/><CUE_V2 NAME=\"n\" TYPE=\"0\" START=\"12.5\" LEN=\"0\" HOTCUE=\"1\"/></ENTRY></COLLECTION>"
        "<PLAYLISTS><NODE TYPE=\"FOLDER\" NAME=\"$ROOT\"><SUBNODES COUNT=\"1\"><NODE TYPE=\"PLAYLIST\" NAME=\"p\">"
        "<PLAYLIST ENTRIES=\"1\" TYPE=\"LIST\" UUID=\"u\"><ENTRY><PRIMARYKEY TYPE=\"TRACK\" KEY=\"k\"/></ENTRY>"
        "</PLAYLIST></NODE></SUBNODES></NODE></PLAYLISTS></WKX>",
        // A million empty records in a few kilobytes: refused at the budget.
        packed("<WKX><COLLECTION>" + repeated("<ENTRY/>", 1000000) + "</COLLECTION></WKX>"),
        // Records the merge could look up by title, in a few kilobytes.
        packed("<WKX><COLLECTION>" + repeated("<ENTRY TITLE=\"x\"/>", 100000) + "</COLLECTION></WKX>"),
        // A megabyte of zeros: refused at its first bytes, nothing unpacked beyond.
        packed(std::string(1 << 20, '\0')),
        // One record of forty thousand attributes.
        "<WKX><COLLECTION><ENTRY" + [] {
            std::string attributes;
            for (int i = 0; i < 40000; ++i) {
                attributes += " A" + std::to_string(i) + "=\"1\"";
            }
            return attributes;
        }() + "/></COLLECTION></WKX>" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        return readPacked(data, size);
    }
    const RamFolder& ram = RamFolder::instance();
    Collector first;
    parse(ram.write("collection.wkx", data, size), first);
    // Records without an id carry no track data and are never written.
    std::vector<AssetProperties> kept;
    for (const AssetProperties& entry : first.entries) {
        if (entry.hasExtendedProperties()) {
            kept.push_back(entry);
        }
    }
    if (kept.empty()) {
        return 0;
    }
    const std::string again = ram / "again.wkx";
    check(zo::kesk::WKXWrite(nullptr).write(String(again), kept, nullptr), "the records read are written");
    Collector second;
    check(parse(again, second), "a written collection reads");
    check(second.entries.size() == kept.size(), "every record reads back");
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const AssetProperties& a = kept[i];
        const AssetProperties& b = second.entries[i];
        // Texts are written as XML text holds them (control characters dropped).
        const auto asWritten = [](const zo::vekit::String& text) { return zo::vekit::xmlText(text.toStdString()); };
        check(asWritten(a.m_title) == b.m_title.toStdString() && asWritten(a.m_artist) == b.m_artist.toStdString()
                && asWritten(a.m_album) == b.m_album.toStdString(),
            "records read back with their texts");
        check(a.m_persistentID == b.m_persistentID, "records read back with their ids");
    }
    return 0;
}
