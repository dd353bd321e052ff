/*
 * Passes the text field's requests on to SDL: where text is being entered, when text events
 * arrive, and what the clipboard holds.
 */
#include "app/shell/application/SdlTextInput.h"

#include <SDL.h>

namespace zo::kesk {

void SdlTextInput::startTextInput(float x, float y, float width, float height)
{
    SDL_Rect area { static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height) };
    SDL_SetTextInputRect(&area);
    SDL_StartTextInput();
}

void SdlTextInput::stopTextInput()
{
    SDL_StopTextInput();
}

std::string SdlTextInput::clipboardText()
{
    char* text = SDL_GetClipboardText();
    if (text == nullptr) {
        return {};
    }
    std::string out;
    for (std::size_t i = 0; text[i] != '\0' && i < kMaxClipboardBytes; ++i) {
        out += text[i];
    }
    // The text was allocated by SDL, so it goes back through SDL_free once copied.
    SDL_free(text);
    return out;
}

} // namespace zo::kesk
