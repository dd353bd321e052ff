#pragma once

#include <cstdint>

namespace ZO::GP {

// The interface version and minor this library answers to.
constexpr uint32_t kInterfaceVersion = 0x2030000;
constexpr uint32_t kInterfaceMinor = 71;
// The source path the library's assertions name.
constexpr const char* kInitSourcePath = "sources/libs/zolibs/gp/src/Common/Init_GP";

// Starts the library on the calling thread (which becomes the main thread):
// stores the application code and name, creates the thread-local key, the
// mutex pool and the main-thread record, and registers the built-in file
// types. A second call, another interface version or another minor is a
// fatal assertion (lines 57, 208, 211, 214).
bool Init_GP(uint32_t applicationCode, const char* applicationName, uint32_t interfaceVersion, uint32_t minor);
// Stops the library: main-thread record, mutex pool, thread-local key and the
// file-type registry go; every Mutex must be destroyed before.
void Exit_GP();

bool isInitialised();
uint32_t getApplicationCode();
// "Corvane" until a name is given; the default title of message boxes.
const char* getApplicationName();
// Copies at most 256 bytes.
void setApplicationName(const char* name);

} // namespace ZO::GP
