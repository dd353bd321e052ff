/*
 * Picks the home folder from environment variables and creates it on request. The environment is
 * read again on each call, as nothing is cached. path() takes the name from chosenPath(), so both
 * agree on the spelling.
 */
#include "platform/ui/ApplicationHome.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "vekit/base/Logger.h"

namespace zo::platform::ui {

namespace {

std::string chooseHome()
{
    if (const char* overridden = std::getenv("TURNOVADJ_HOME"); overridden && *overridden) {
        return overridden;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::string(data) + "/turnovadj";
    }
    const char* user = std::getenv("HOME");
    // Without HOME the folder is relative to the working directory: "./.local/share/turnovadj".
    return std::string(user && *user ? user : ".") + "/.local/share/turnovadj";
}

} // namespace

std::string ApplicationHome::chosenPath()
{
    // "x/" names the folder x: without its trailing separators the parent is
    // the folder above, and mkdir in path() is the one call that makes the home.
    std::filesystem::path folder = std::filesystem::path(chooseHome()).lexically_normal();
    // The root "/" has no relative part, so it stays as it is.
    if (!folder.has_filename() && folder.has_relative_path()) {
        folder = folder.parent_path();
    }
    return folder.string();
}

zo::vekit::String ApplicationHome::path()
{
    const std::string home = chosenPath();
    const std::filesystem::path folder(home);
    std::error_code error;
    // The error is not looked at: if a parent is missing, mkdir fails next and its reason is
    // logged.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) {
        zo::logger::Logger::instance().logf("cannot create home folder %s: %s\n", home.c_str(), std::strerror(errno));
        return zo::vekit::String();
    }
    // EEXIST also covers a plain file of that name, which this catches.
    if (!std::filesystem::is_directory(folder, error)) {
        zo::logger::Logger::instance().logf("cannot create home folder %s: not a folder\n", home.c_str());
        return zo::vekit::String();
    }
    return zo::vekit::String(home);
}

} // namespace zo::platform::ui
