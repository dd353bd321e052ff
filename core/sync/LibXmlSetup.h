#pragma once

namespace zo::kesk {

// Initialises libxml2 once per process. Its global state is never torn down
// while the process runs: other libraries in the process may use it too.
void ensureLibXmlInitialised();

} // namespace zo::kesk
