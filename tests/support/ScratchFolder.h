#pragma once

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with
// everything below it when the object goes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (boost::filesystem::temp_directory_path() / "turnova-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        boost::system::error_code error;
        boost::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes text to the relative path, creating the folders on the way.
    std::string write(const std::string& relative, const std::string& text) const
    {
        const std::string full = *this / relative;
        boost::filesystem::create_directories(boost::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << text;
        return full;
    }

private:
    std::string m_path;
};
