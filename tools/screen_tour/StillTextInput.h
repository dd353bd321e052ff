#pragma once

#include <string>

#include "app/shell/text_field/TextEntry.h"

namespace screen_tour {

// The platform's text input as the walk has it: no keyboard to raise and an
// empty clipboard. The text field itself is the application's.
class StillTextInput : public zo::kesk::ITextInputPlatform {
public:
    void startTextInput(float, float, float, float) override { }
    void stopTextInput() override { }
    std::string clipboardText() override { return {}; }
};

} // namespace screen_tour
