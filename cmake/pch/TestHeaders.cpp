// The object of the test binaries' shared precompiled header (see
// turnova_test in cmake/TurnovaTargets.cmake); it has no code of its own.
