#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace turnova_fuzz {

// A folder of this process under /dev/shm (the system's temporary folder
// where there is none), for readers that take a path: one fuzz input is
// written as a file and read back thousands of times a second without
// touching a disk. Removed with all it holds when the process ends.
class RamFolder {
public:
    static RamFolder& instance();

    const std::string& path() const { return m_path; }
    // Writes the bytes to the relative path (folders made on the way) and
    // returns the full path; aborts when the file cannot be written.
    std::string write(const std::string& relative, const uint8_t* data, std::size_t size) const;
    std::string write(const std::string& relative, const std::string& bytes) const;
    // The whole file; empty when it cannot be read (for seeds made by the
    // project's writers).
    static std::string readFile(const std::string& path);
    // The full path of a relative path, which need not exist.
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    RamFolder(const RamFolder&) = delete;
    RamFolder& operator=(const RamFolder&) = delete;

private:
    RamFolder();
    ~RamFolder();

    std::string m_path;
};

} // namespace turnova_fuzz
