#pragma once

#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with
// everything below it when the object goes. Throws std::runtime_error when
// no folder can be made.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    // The full path of a path relative to the folder.
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes text to the relative path, creating the folders on the way;
    // returns the full path.
    std::string write(const std::string& relative, const std::string& text) const;

private:
    std::string m_path;
};

} // namespace testing_support
