// The main of a fuzz target in the test build (no libFuzzer): runs the
// target's seeds, then every file named on the command line (a crash the
// fuzzer kept, say), through LLVMFuzzerTestOneInput. A crash or a failed
// check aborts, so the seeds stay a test and a reproducer replays under
// any compiler.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/support/FuzzSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

void run(const std::string& input)
{
    // A copy of exactly the input's size, so that a read past it is caught.
    auto* bytes = new uint8_t[input.size()];
    std::copy(input.begin(), input.end(), bytes);
    LLVMFuzzerTestOneInput(bytes, input.size());
    delete[] bytes;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 0;
    for (const std::string& seed : turnova_fuzz::seeds()) {
        run(seed);
        ++count;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        run(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
        ++count;
    }
    std::printf("%d inputs ran\n", count);
    return 0;
}
