// Whole-file gzip: unpacking any file gives its data or one of the
// documented errors (output capped, as for files from outside), and
// packing then unpacking gives the input back.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/GZip.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::GZip;

namespace {

// Output beyond this fails; a fuzz input stays small.
constexpr uint64_t kMaxOutputBytes = 1u << 20;

std::string packed(const std::string& text)
{
    const RamFolder& ram = RamFolder::instance();
    const std::string source = ram.write("seed.txt", text);
    GZip::zip(source, ram / "seed.txt.gz");
    return RamFolder::readFile(ram / "seed.txt.gz");
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    const std::string xml
        = "<?xml version=\"1.0\"?><NML><COLLECTION ENTRIES=\"1\"><ENTRY TITLE=\"a\"/></COLLECTION></NML>";
    return { packed(""), packed(xml), packed(xml) + packed("second member"), packed(std::string(5000, 'z')) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    const std::string input = ram.write("input.gz", data, size);
    const std::string output = ram / "output";
    try {
        GZip::unzip(input, output, kMaxOutputBytes);
    } catch (const std::runtime_error& error) {
        check(std::string(error.what()).rfind("GZip zip_impl: ", 0) == 0, "errors carry the documented prefix");
    }

    const std::string packedPath = ram / "packed.gz";
    GZip::zip(input, packedPath);
    GZip::unzip(packedPath, output);
    check(RamFolder::readFile(output) == std::string(reinterpret_cast<const char*>(data), size),
        "packing then unpacking gives the input back");
    return 0;
}
