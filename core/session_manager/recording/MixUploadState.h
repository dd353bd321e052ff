#pragma once

namespace zo::kesk {

// Where the mix upload stands; the numbers are the states the upload panel
// and the shell are sent.
enum MixUploadState : int {
    kUploadIdle = 0,
    kUploadEncoding = 1,
    kUploadRunning = 2,
    kUploadFailed = 3,
    kUploadWaiting = 4,
    kUploadFinished = 5,
};

} // namespace zo::kesk
