#include "core/sync/IncomingCollectionFile.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/library/records/AssetExtendedProperties.h"
#include "core/sync/WKXRead.h"
#include "core/sync/WKXReadDelegate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/GZip.h"

using namespace zo::kesk;

namespace {

// Counts what the reader hands over, keeping nothing.
struct CountingDelegate : WKXReadDelegate {
    void onHead(const zo::vekit::String& /*program*/) override { }
    void onEntry(AssetProperties&& /*entry*/) override { ++entries; }
    void onPlaylists(std::shared_ptr<PlaylistItem> /*root*/) override { }
    void onProgress(float /*fraction*/, float /*total*/) override { }
    uint64_t entries = 0;
};

struct IncomingFixture : ::testing::Test {
    testing_support::ScratchFolder scratch;
    testing_support::LogCapture log;

    // The collection file head, the records record(0) .. record(count - 1)
    // and its end, gzip'd as it would arrive in the sync folder; answers the
    // compressed path.
    std::string packed(const std::string& name, const std::function<std::string(uint64_t)>& record, uint64_t count)
    {
        const std::string plain = scratch / (name + ".plain");
        {
            std::ofstream out(plain, std::ios::binary);
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WKX VERSION=\"17\"><HEAD PROGRAM=\"Other\"/>"
                   "<COLLECTION ENTRIES=\""
                << count << "\">";
            // Records that repeat are written a block at a time.
            const bool repeats = record(0) == record(1);
            const std::string block = repeats ? [&] {
                std::string text;
                for (int i = 0; i < 4096; ++i) {
                    text += record(0);
                }
                return text;
            }()
                                              : std::string();
            for (uint64_t i = 0; i < count;) {
                if (repeats && count - i >= 4096) {
                    out << block;
                    i += 4096;
                } else {
                    out << record(i++);
                }
            }
            out << "</COLLECTION></WKX>";
        }
        const std::string path = scratch / (name + ".wkx.gz");
        GZip::zip(plain, path);
        ::unlink(plain.c_str());
        return path;
    }

    static uint64_t sizeOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        return static_cast<uint64_t>(in.tellg());
    }
};

} // namespace

// Ten million empty records pack into about 116 KB; read whole they took
// gigabytes and minutes. The reader charges each element and record to a
// budget of 1 KB per byte of the file as it came and stops there.
TEST_F(IncomingFixture, ManyEmptyRecordsAreRefusedWithinTheBudget)
{
    const std::string path = packed(
        "empty", [](uint64_t) { return std::string("<ENTRY/>"); }, 10'000'000);
    const uint64_t compressed = sizeOf(path);
    EXPECT_LT(compressed, 200'000u);
    IncomingCollectionFile file(path, {});
    CountingDelegate delegate;
    WKXRead reader(&delegate);
    EXPECT_FALSE(file.read(reader));
    // Each record handed over costs at least its own size.
    EXPECT_LE(delegate.entries,
        compressed * IncomingCollectionFile::kBytesPerCompressedByte
            / (sizeof(AssetProperties) + sizeof(AssetExtendedProperties)));
    EXPECT_EQ(delegate.entries, 0u) << "an empty record names no track";
    EXPECT_EQ(log.count("refused: reading it would take more than"), 1);
    EXPECT_EQ(log.count("1 KB per byte of the file as it came\n"), 1) << "a line of its own";
}

// Real records (each with its own UUID, persistent id and times) pack 5 to
// 10 times, far from the bound: all of them are read.
TEST_F(IncomingFixture, RealisticCollectionReadsWhole)
{
    std::mt19937_64 random(7);
    const auto hex = [&random](int digits) {
        char text[17];
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(random()));
        return std::string(text, static_cast<std::size_t>(digits));
    };
    const auto record = [&](uint64_t i) {
        return "<ENTRY UUID=\"" + hex(8) + "-" + hex(4) + "-4" + hex(3) + "-8" + hex(3) + "-" + hex(12)
            + "\" UUID_STATE=\"2\" TITLE=\"Track " + std::to_string(i) + "\" ARTIST=\"Artist " + std::to_string(i % 300)
            + "\" MODIFIED_DATE=\"2016/5/3\" MODIFIED_TIME=\"" + std::to_string(random() % 86400)
            + "\"><ITUNES PERSISTENT_ID=\"" + hex(16) + "\" PLAYTIME=\"" + std::to_string(120000 + random() % 300000)
            + "\"/><MODIFICATION_INFO AUTHOR_TYPE=\"User\"/><MUSICAL_KEY VALUE=\"" + std::to_string(random() % 24)
            + "\"/><TEMPO BPM=\"" + std::to_string(100 + random() % 40) + ".000\"/><CUE_V2 NAME=\"n\" START=\""
            + std::to_string(random() % 1000) + "\" TYPE=\"4\"/><CUE_V2 NAME=\"c\" START=\""
            + std::to_string(random() % 300000) + "\" TYPE=\"0\" HOTCUE=\"1\"/></ENTRY>";
    };
    const std::string path = packed("real", record, 20'000);
    IncomingCollectionFile file(path, {});
    CountingDelegate delegate;
    WKXRead reader(&delegate);
    EXPECT_TRUE(file.read(reader));
    EXPECT_EQ(delegate.entries, 20'000u);
    EXPECT_EQ(log.count("refused"), 0);
}
