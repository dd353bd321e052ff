#pragma once

#include <functional>
#include <string>

// Walks the phone's and the tablet's screens through the screen tour's
// states, headless at scale 1, and writes those that the comparison with the
// running application covers (empty and loaded decks, deck A's effects
// pane, the browser open, its search, the playlist picker and the naming
// dialog) to folder as PNGs named by idiom, screen and state
// ("phone-decks-empty.png"), printing one line a file. Each part of the
// tour runs in a child process of its own, since screens keep the layouts of
// the first device class they meet; call it before any thread starts, and
// have prepare start what each process needs (the logger). False
// (with a line on stderr saying why) when the folder cannot be made, a part
// missed a state or a file could not be written.
bool writeScreenShots(const std::string& folder, const std::function<void()>& prepare);
