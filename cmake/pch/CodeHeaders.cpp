// The object of the shared precompiled header of the libraries and programs
// (see _turnova_code_pch in cmake/TurnovaTargets.cmake); it has no code of
// its own.
