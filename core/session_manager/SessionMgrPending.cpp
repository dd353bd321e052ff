// Operations whose bodies come with later parts of the session manager: the
// decks, the handlers, the persistence and the command families. Their call
// sites are in place; until then each does nothing and answers the neutral
// value.

#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;

// Decks.
void SessionMgr::applyInterfaceVolumes() { }

} // namespace zo::kesk
