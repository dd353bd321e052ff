#pragma once

#include <string>

#include "vekit/base/String.h"

namespace zo::platform::ui {

// The application's private home folder: $TURNOVADJ_HOME when set, else
// $XDG_DATA_HOME/turnovadj, else ~/.local/share/turnovadj. Created with
// mode 0700 when missing, however it is spelt; an existing one keeps its mode.
class ApplicationHome {
public:
    // The folder (without trailing "/"), created if needed; the empty String
    // (and one log line) when it cannot be made or is not a folder.
    static zo::vekit::String path();
    // The same folder's path, without making anything.
    static std::string chosenPath();
};

} // namespace zo::platform::ui
