#include "core/library/files/UnfinishedSaves.h"

#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

namespace {

constexpr const char* kTemporaryMark = ".partial-";

// The name of the file a temporary of the atomic writer stands for, or empty.
std::string savedFileOf(const std::string& temporary)
{
    const std::string::size_type mark = temporary.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) {
        return {};
    }
    std::string saved = temporary.substr(0, mark);
    return zo::vekit::isAtomicWriteTemporary(temporary, saved) ? saved : std::string();
}

} // namespace

int removeUnfinishedSaves(
    const zo::vekit::String& folder, const std::function<bool(const std::string& name)>& savedName, const char* owner)
{
    zo::vekit::SimplePtrArray<zo::vekit::String*> names;
    zo::vekit::listFiles(folder, names);
    int removed = 0;
    for (const zo::vekit::String* entry : names) {
        const std::string name = entry->toStdString();
        const std::string saved = savedFileOf(name);
        if (saved.empty() || !savedName(saved)) {
            continue;
        }
        const std::string path = zo::vekit::joinPath(folder, *entry).toStdString();
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    if (removed > 0) {
        zo::logger::Logger::instance().logf(
            "%s: removed %d temporary files of unfinished saves in %s\n", owner, removed, folder.c_str());
    }
    return removed;
}

} // namespace zo::kesk
