#pragma once

#include "vekit/ui/Font.h"

namespace zo::vekit {

// A font opened from a font file (a ".ttf" or ".otf" resource).
class FileFont : public Font {
public:
    // Loads at once; throws InvalidFontException when the file is no font.
    FileFont(const std::string& path, FontLibrary& library);
    void load() override;
};

} // namespace zo::vekit
