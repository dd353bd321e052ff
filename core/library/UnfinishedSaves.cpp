/*
 * Deletes the temporary files that an interrupted save leaves beside its target. A name qualifies
 * when it is a saved file's name, a dot and six letters or digits, as in "list.xml.a1B2c3"; the
 * caller's savedName judges the part before that dot.
 */
#include "core/library/UnfinishedSaves.h"

#include <sys/stat.h>
#include <unistd.h>

#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

namespace {

constexpr std::size_t kSuffixLength = 6; // mkstemp's "XXXXXX"

bool isTemporarySuffix(const std::string& name, std::size_t at)
{
    for (std::size_t i = at; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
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
        // The length test comes first: with at least 8 characters (one of name, the dot, six of
        // suffix) the subtractions behind it cannot wrap below zero.
        if (name.size() < kSuffixLength + 2 || name[name.size() - kSuffixLength - 1] != '.'
            || !isTemporarySuffix(name, name.size() - kSuffixLength)
            || !savedName(name.substr(0, name.size() - kSuffixLength - 1))) {
            continue;
        }
        const std::string path = zo::vekit::joinPath(folder, *entry).toStdString();
        struct stat info { };
        // lstat does not follow links, so a symbolic link fails the regular-file test and stays.
        // Only successful deletions are counted.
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
