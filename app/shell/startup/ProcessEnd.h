#pragma once

namespace zo::kesk {

// The end of an orderly run, once the core has shut down: the session,
// library and settings are saved and every worker that writes files has
// stopped. What a return from main would still do only hands memory back to
// a process about to lose it (the GL context, the item tree, the engines'
// pools, the heap's many small blocks) and took a second and more, so the
// process ends here instead. Standard streams are flushed first; in a build
// with the leak sanitizer its check runs as a normal exit would run it, and
// a leak found ends the process with the sanitizer's status.
[[noreturn]] void endProcessAfterShutdown(int status);

} // namespace zo::kesk
