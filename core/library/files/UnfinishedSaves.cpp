/*
 * Leaves finding and deleting the leftovers to the atomic writer's own helper, and adds only a log
 * line, written when at least one file was removed.
 */
#include "core/library/files/UnfinishedSaves.h"

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

int removeUnfinishedSaves(
    const zo::vekit::String& folder, const std::function<bool(const std::string& name)>& savedName, const char* owner)
{
    const int removed = zo::vekit::removeAtomicWriteLeftovers(folder, savedName);
    if (removed > 0) {
        zo::logger::Logger::instance().logf(
            "%s: removed %d temporary files of unfinished saves in %s\n", owner, removed, folder.c_str());
    }
    return removed;
}

} // namespace zo::kesk
