#pragma once

#include "vekit/ui/Font.h"

namespace zo::vekit {

// An installed font named by its system font name ("Helvetica"), found
// through the font configuration and opened from its file.
class SystemFont : public Font {
public:
    // Loads at once; throws InvalidFontException for a name no installed
    // font answers to.
    SystemFont(const std::string& name, FontLibrary& library);
    void load() override;
};

} // namespace zo::vekit
