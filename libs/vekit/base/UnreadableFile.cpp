#include "vekit/base/UnreadableFile.h"

#include <mutex>

#include "vekit/base/Logger.h"

namespace zo::vekit {

namespace {

// The files read on worker threads (the catalog) are told on the main
// thread's next frame.
std::mutex g_noticesLock;
std::vector<UnreadableFile> g_notices;

} // namespace

FileAside keepUnreadableFile(const std::string& path, const char* owner, const std::string& reason)
{
    const FileAside aside = moveFileAside(path);
    // Built whole: both paths must survive the log's cut of formatted lines.
    std::string line = std::string(owner) + ": could not read " + path + " (" + reason + ")";
    if (aside.moved) {
        line += "; kept it aside as " + aside.aside + "\n";
    } else {
        line += " nor keep it aside as " + aside.aside + " (" + aside.error + "); it will not be overwritten\n";
    }
    zo::logger::Logger::instance().log(line);
    const std::lock_guard<std::mutex> hold(g_noticesLock);
    g_notices.push_back(UnreadableFile { path, aside.aside, aside.moved });
    return aside;
}

std::vector<UnreadableFile> takeUnreadableFileNotices()
{
    const std::lock_guard<std::mutex> hold(g_noticesLock);
    std::vector<UnreadableFile> taken;
    taken.swap(g_notices);
    return taken;
}

std::string describeUnreadableFile(const UnreadableFile& file)
{
    if (file.moved) {
        return file.path + " is kept as " + file.aside;
    }
    return file.path + " is left as it is";
}

} // namespace zo::vekit
