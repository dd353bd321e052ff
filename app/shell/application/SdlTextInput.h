#pragma once

#include "app/shell/text_field/TextEntry.h"

namespace zo::kesk {

// SDL's text input for the text field: the input method's area over the
// field, and the clipboard (capped, so a huge clipboard cannot flood it).
class SdlTextInput : public ITextInputPlatform {
public:
    // Bytes read from the clipboard at most; the field keeps 255 characters.
    static constexpr std::size_t kMaxClipboardBytes = 4096;

    void startTextInput(float x, float y, float width, float height) override;
    void stopTextInput() override;
    std::string clipboardText() override;
};

} // namespace zo::kesk
