#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/String.h"

namespace library_test {

// A temporary home folder with the application's folder map, as the
// entry point builds it.
struct ScratchHome {
    testing_support::ScratchFolder scratch;
    std::shared_ptr<zo::kesk::DirectoryMap> folders
        = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(scratch.path().c_str()), zo::vekit::String(""));

    std::string privatePath(const std::string& name) const
    {
        return std::string(folders->getPrivatePath().c_str()) + "/" + name;
    }
};

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline zo::vekit::String str(const std::string& text)
{
    return zo::vekit::String(text.c_str());
}

} // namespace library_test
