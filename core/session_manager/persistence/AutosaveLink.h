#pragma once

namespace zo::kesk {

// What the periodic save needs of the session's other concerns: whether the
// library may be saved, and the notices of a failed write.
class AutosaveLink {
public:
    virtual ~AutosaveLink() = default;

    virtual bool isMusicLibraryReady() const = 0;
    // A notice (the named dialog) with the cause of a failed write.
    virtual void postWriteFailure(const char* dialog, int error) = 0;
    // 0, or the errno of why the data folder cannot be written (which has
    // its own notice).
    virtual int storageWriteError() const = 0;
    // The running set's track list, for the history of a killed program:
    // written once it changed; a failed write is tried again when
    // retryFailed (the period) or at the next change.
    virtual void saveRunningTracklist(bool retryFailed) = 0;
};

} // namespace zo::kesk
