#pragma once

#include "vekit/base/String.h"

namespace zo::platform::ui {

// The application's private home folder: $TURNOVADJ_HOME when set, else
// $XDG_DATA_HOME/turnovadj, else ~/.local/share/turnovadj. Created with
// mode 0700 when missing.
class ApplicationHome {
public:
    // The folder, created if needed; the empty String (and one log line)
    // when it cannot be made.
    static zo::vekit::String path();
};

} // namespace zo::platform::ui
