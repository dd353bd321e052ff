#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "vekit/base/GZip.h"

using zo::kesk::GZip;
namespace fs = boost::filesystem;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(GZipTest, RoundTripsFilesByteForByte)
{
    ScratchFolder folder;
    for (std::size_t size : { 0u, 1u, 4095u, 4096u, 4097u, 1u << 20 }) {
        SCOPED_TRACE(size);
        std::string data(size, '\0');
        uint32_t state = 12345;
        for (std::size_t i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            // Half noise, half text, so both stored and deflated blocks occur.
            data[i] = (i / 1000) % 2 ? static_cast<char>(state >> 24) : "0123456789abcdef"[i % 16];
        }
        const std::string source = folder.write("plain.bin", data);
        const std::string packed = folder / "packed.gz";
        const std::string restored = folder / "restored.bin";
        GZip::zip(source, packed);
        // Header: magic, deflate, no flags, modification time 0.
        const std::string header = readAll(packed).substr(0, 8);
        EXPECT_EQ(header, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
        EXPECT_EQ(std::system(("gzip -t '" + packed + "'").c_str()), 0);
        EXPECT_EQ(std::system(("zcat '" + packed + "' | cmp -s - '" + source + "'").c_str()), 0);
        GZip::unzip(packed, restored);
        EXPECT_EQ(readAll(restored), data);
    }
}

TEST(GZipTest, OpenFailuresThrowTheirTextsAndTouchNothing)
{
    ScratchFolder folder;
    EXPECT_EQ(messageOf([&] { GZip::zip(folder / "missing", folder / "out.gz"); }),
        "GZip zip_impl: could not open source file");
    EXPECT_FALSE(fs::exists(folder / "out.gz"));
    EXPECT_EQ(messageOf([&] { GZip::unzip(folder / "missing", folder / "out"); }),
        "GZip zip_impl: could not open source file");
    EXPECT_FALSE(fs::exists(folder / "out"));
    const std::string source = folder.write("plain", "data");
    EXPECT_EQ(messageOf([&] { GZip::zip(source, folder / "no/such/folder.gz"); }),
        "GZip zip_impl: could not open target file");
}

TEST(GZipTest, BadInputThrowsAndLeavesNoTarget)
{
    ScratchFolder folder;
    std::string big(100000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) {
        big[i] = static_cast<char>(i);
    }
    GZip::zip(folder.write("plain", big), folder / "good.gz");
    const std::string packed = readAll(folder / "good.gz");

    const std::vector<std::pair<std::string, std::string>> inputs = {
        { "not gzip", "this is plain text, not a gzip stream at all" },
        { "truncated", packed.substr(0, packed.size() / 2) },
        { "no footer", packed.substr(0, packed.size() - 4) },
        { "corrupt body", packed.substr(0, 40) + std::string(64, '\xff') + packed.substr(104) },
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const std::string source = folder.write("bad.gz", bytes);
        EXPECT_THROW(GZip::unzip(source, folder / "out"), std::exception);
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
}

} // namespace
