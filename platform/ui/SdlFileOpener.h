#pragma once

#include <string>

namespace zo::platform::ui {

// Opens a file:// address with the desktop's default application for the
// file (SDL_OpenURL); other schemes are refused. True when it was handed over.
bool openFileWithDefaultApplication(const std::string& fileAddress);

} // namespace zo::platform::ui
