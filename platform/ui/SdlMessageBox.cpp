/*
 * Numbers the buttons by their place in the list, so the id SDL reports is already the index to
 * return.
 */
#include "platform/ui/SdlMessageBox.h"

#include <SDL.h>
#include <cstdio>

namespace zo::platform::ui {

int SdlMessageBox::present(
    const std::string& title, const std::string& message, const std::vector<std::string>& buttons)
{
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Of three buttons, 0 gets Escape, 2 gets Return and 1 neither; a single button gets both.
        Uint32 flags = 0;
        if (i == 0) {
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        }
        if (i + 1 == buttons.size()) {
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        }
        // Only the label's pointer is stored; buttons outlives the blocking call below.
        data.push_back({ flags, static_cast<int>(i), buttons[i].c_str() });
    }
    SDL_MessageBoxData box {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "%s\n%s\n", title.c_str(), message.c_str());
        std::fflush(stderr);
        return 0;
    }
    // Closing the box without a button counts as its cancel button.
    return pressed < 0 ? 0 : pressed;
}

} // namespace zo::platform::ui
