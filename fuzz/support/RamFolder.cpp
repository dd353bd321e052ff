#include "fuzz/support/RamFolder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace turnova_fuzz {

namespace fs = std::filesystem;

RamFolder& RamFolder::instance()
{
    static RamFolder folder;
    return folder;
}

RamFolder::RamFolder()
{
    std::error_code error;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, error)) {
        base = fs::temp_directory_path(error);
    }
    const fs::path folder = base / ("turnova-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "RamFolder: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        std::abort();
    }
    m_path = folder.string();
}

RamFolder::~RamFolder()
{
    std::error_code error;
    fs::remove_all(m_path, error);
}

std::string RamFolder::write(const std::string& relative, const uint8_t* data, std::size_t size) const
{
    const fs::path file = fs::path(m_path) / relative;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    const bool written = out != nullptr && (size == 0 || std::fwrite(data, 1, size, out) == size);
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "RamFolder: cannot write %s\n", file.c_str());
        std::abort();
    }
    return file.string();
}

std::string RamFolder::write(const std::string& relative, const std::string& bytes) const
{
    return write(relative, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string RamFolder::readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace turnova_fuzz
