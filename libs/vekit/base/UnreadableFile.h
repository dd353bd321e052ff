#pragma once

#include <string>
#include <vector>

#include "vekit/base/FileAside.h"

namespace zo::vekit {

// A damaged file the application could not read and has kept aside (or
// tried to), for the notice that tells the user.
struct UnreadableFile {
    std::string path;
    // The copy kept aside; the name tried when it could not be moved.
    std::string aside;
    bool moved = false;
};

// Keeps a file (or a folder where a file should be) that cannot be read out
// of the next save's way: moves it aside (moveFileAside), logs one line
// "<owner>: could not read <path> (<reason>); kept it aside as <aside>" (or
// why it could not be moved) and queues one notice for the user. Any thread.
FileAside keepUnreadableFile(const std::string& path, const char* owner, const std::string& reason);

// The notices queued since the last call, oldest first. Any thread; the
// session takes them on its frame.
std::vector<UnreadableFile> takeUnreadableFileNotices();

// What a notice says about one file, on one line: where it was, and where
// the copy is.
std::string describeUnreadableFile(const UnreadableFile& file);

} // namespace zo::vekit
