/*
 * Makes a uniquely named temporary folder, writes test files into it and deletes the tree on
 * destruction.
 */
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testing_support {

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "turnova-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // success.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("ScratchFolder: unable to make " + pattern + ": " + std::strerror(errno));
    }
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload reports a filesystem failure instead of throwing out of the
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string ScratchFolder::write(const std::string& relative, const std::string& text) const
{
    const std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full;
}

} // namespace testing_support
