#pragma once

#include <functional>
#include <string>

// Draws every state of the screens the screen tour walks, headless at scale
// 1, and writes each to folder as a PNG named by idiom, screen and state
// ("phone-decks-empty.png"), printing one line a file. Each part of the
// tour runs in a child process of its own, since screens keep the layouts of
// the first device class they meet; call it before any thread starts, and
// have prepare start what each process needs (the logger). False
// (with a line on stderr saying why) when the folder cannot be made, a part
// missed a state or a file could not be written.
bool writeScreenShots(const std::string& folder, const std::function<void()>& prepare);
