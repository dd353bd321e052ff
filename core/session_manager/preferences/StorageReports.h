#pragma once

#include <cstdint>

namespace zo::kesk {

class SessionServices;
class StorageReportsLink;

// The shell's periodic reports on the data folder (its free space, whether
// it can be written) and the notices they lead to: low storage, a home
// that cannot be written, a write that failed, a damaged file kept aside.
class StorageReports {
public:
    StorageReports(SessionServices& services, StorageReportsLink& link);

    // `kUIMsgDiskSpace` with the free MiB; the recordings are told; below 600 MiB the
    // "lowmemory" notice unless it was dismissed.
    void reportAvailableDiskSpace(int64_t mebibytes);
    // 0, or the errno of why the data folder cannot be written (a read-only
    // file system, no permission). A home that cannot be written is told
    // once, with its cause, while it stays so, and is not taken for one
    // short of space.
    void reportStorageWriteError(int error);
    // `kUIMsgShowDialog` "lowstoragespace" when the reported free storage is known and
    // below 500 MB.
    void checkLowStorage();
    // A notice (`kUIMsgShowDialog`, the named dialog) with the cause of a failed write.
    void postWriteFailure(const char* dialog, int error);
    // The damaged files kept aside since the last call (keepUnreadableFile),
    // told in one notice: `kUIMsgShowDialog` "fileunreadable" with a line
    // per file naming it and its copy.
    void postUnreadableFiles();

    // MiB free in the data folder; -1 until the shell reports.
    int64_t freeStorageMiB() const { return m_freeStorageMiB; }
    int storageWriteError() const { return m_storageWriteError; }

private:
    SessionServices& m_services;
    StorageReportsLink& m_link;
    int64_t m_freeStorageMiB = -1;
    int m_storageWriteError = 0;
};

} // namespace zo::kesk
