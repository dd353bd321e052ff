/*
 * Counts every unhandled command, using the set's insert result to log an id once.
 */
#include "core/session_manager/UnhandledCommands.h"

#include "vekit/base/Logger.h"

namespace zo::kesk {

void UnhandledCommands::report(int id)
{
    ++m_count;
    if (m_ids.insert(id).second)
        zo::logger::Logger::instance().logf("command %d has no handler\n", id);
}

} // namespace zo::kesk
