#pragma once

namespace zo::kesk {

// A copy of the application made by fork() without an exec (SDL makes one
// to show a message box on X11) shares the application's descriptors and
// signal handlers: it held the home's instance lock, answered SIGINT and
// SIGTERM with the quit handler (which only wakes a loop the copy does not
// run) and outlived the application, so no later start could take the home.
// Once installed, each child forked by the application process itself is
// killed when the application ends, gets the default action of SIGINT,
// SIGTERM and SIGHUP back, closes its copy of the instance lock and marks
// every other descriptor but the standard three close-on-exec, so that a
// program it runs (SDL's dialog helper or URL launcher) holds none of them.
// A child's own children (a launcher's double fork for a browser) are left
// alone, and outlive the application as they should.
class ForkedChildGuard {
public:
    // Once per process, from the application's process; later calls do nothing.
    static void install();
    // The instance lock's descriptor, closed in each guarded child; -1 for none.
    static void setLockDescriptor(int fd);
};

} // namespace zo::kesk
