/*
 * Keeps one process-wide library record that Init_GP fills and Exit_GP takes down. The record is
 * built on first use, so the getters already answer with the default code and name before Init_GP
 * runs. Start-up goes key, mutex pool, main-thread record, file types, and only then is the
 * library marked initialised.
 */
#include "zolibs/gp/Init_GP.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>

#include "zolibs/gp/Assertion.h"
#include "zolibs/gp/FileTypeRegistry.h"
#include "zolibs/gp/FourCharCode.h"
#include "zolibs/gp/MainThread.h"
#include "zolibs/gp/Mutex.h"
#include "zolibs/gp/RegularAllocator.h"

namespace ZO::GP {

namespace {

constexpr std::size_t kNameLimit = 256;
constexpr std::size_t kFirstMutexChunk = 40;
constexpr long kLargestMutexChunk = 20480;

struct LibraryState {
    bool initialised = false;
    // Four question marks pack to 0x3F3F3F3F.
    uint32_t applicationCode = fourCharCode("????");
    char applicationName[kNameLimit + 1] = "Corvane";
    bool haveKey = false;
    pthread_key_t threadKey {};
    std::unique_ptr<MainThread> mainThread;
};

LibraryState& state()
{
    static LibraryState library;
    return library;
}

// Held while a name is copied, so two writers cannot mix their bytes in the shared buffer.
std::mutex g_nameMutex;

} // namespace

MainThread* MainThread::instance()
{
    return state().mainThread.get();
}

bool Init_GP(uint32_t applicationCode, const char* applicationName, uint32_t interfaceVersion, uint32_t minor)
{
    LibraryState& library = state();
    if (library.initialised) {
        reportFailure(kInitSourcePath, 57, nullptr);
    }
    if (interfaceVersion != kInterfaceVersion) {
        reportFailure(kInitSourcePath, 208, nullptr);
    }
    if ((minor & 0xFFFF) != kInterfaceMinor) {
        reportFailure(kInitSourcePath, 211, nullptr);
    }
    // The check above sees only the low 16 bits: 0x10047 passes it as 71 and is caught here.
    if (minor >= 0x10000) {
        reportFailure(kInitSourcePath, 214, nullptr);
    }
    library.applicationCode = applicationCode;
    if (applicationName != nullptr) {
        setApplicationName(applicationName);
    }
    // The key has no destructor, so values that threads store under it are not freed when they
    // end.
    if (!library.haveKey) {
        library.haveKey = pthread_key_create(&library.threadKey, nullptr) == 0;
    }
    Mutex::pool().init(Mutex::blockSize(), kFirstMutexChunk, kLargestMutexChunk, 0);
    if (!library.mainThread) {
        library.mainThread = std::make_unique<MainThread>();
    }
    FileTypeRegistry::instance().registerDefaults();
    library.initialised = true;
    return true;
}

void Exit_GP()
{
    LibraryState& library = state();
    library.mainThread.reset();
    // This gives back every chunk, so a Mutex block still held would dangle.
    Mutex::pool().destroy();
    if (library.haveKey) {
        pthread_key_delete(library.threadKey);
        // Clearing the flag lets a later Init_GP create a fresh key.
        library.haveKey = false;
    }
    FileTypeRegistry::instance().clear();
    library.initialised = false;
}

bool isInitialised()
{
    return state().initialised;
}

uint32_t getApplicationCode()
{
    return state().applicationCode;
}

const char* getApplicationName()
{
    return state().applicationName;
}

void setApplicationName(const char* name)
{
    if (name == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_nameMutex);
    char* destination = state().applicationName;
    std::strncpy(destination, name, kNameLimit);
    // strncpy writes no terminator when the name fills the limit: a 300-byte name keeps 256 bytes
    // and ends here.
    destination[kNameLimit] = '\0';
}

} // namespace ZO::GP
