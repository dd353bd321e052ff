#pragma once

#include <string>

namespace zo::kesk {

// The copy of a recording handed to another application: named
// "Turnova DJ Mix - <file name>" in a private hand-over folder (created 0700
// inside the application home), so the receiver sees where it came from and
// no other user can read it or plant a link in its place.
struct HandOverCopy {
    static constexpr const char* kNamePrefix = "Turnova DJ Mix - ";

    // The file name of the copy: the prefix and the recording's last path
    // component with control characters and path separators replaced by "_".
    static std::string copyName(const std::string& recordingPath);

    // The path to hand over: the copy (made now, or reused when a regular
    // file of that name already exists), or the recording itself when the
    // folder or the copy cannot be made or a non-regular file (a link, a
    // folder) holds the name. Never follows a link; never overwrites.
    static std::string prepare(const std::string& recordingPath, const std::string& handOverFolder);
};

} // namespace zo::kesk
