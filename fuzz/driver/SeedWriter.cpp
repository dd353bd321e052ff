// Linked into every target of the fuzz build. With TURNOVA_FUZZ_WRITE_SEEDS
// set to a folder, the target writes its seeds there ("seed-N") and exits
// before fuzzing; scripts/fuzz starts each corpus this way.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/support/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = std::getenv("TURNOVA_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || *folder == '\0') {
        return 0;
    }
    std::filesystem::create_directories(folder);
    int count = 0;
    for (const std::string& seed : turnova_fuzz::seeds()) {
        const std::string path = std::string(folder) + "/seed-" + std::to_string(count++);
        std::ofstream out(path, std::ios::binary);
        out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    std::printf("%d seeds written to %s\n", count, folder);
    std::exit(0);
}
