#pragma once

#include <vector>

#include "vekit/ui/Font.h"

namespace zo::vekit {

// An installed font named by its system font name ("Helvetica"), found
// through the font configuration and opened from a copy held in memory.
class SystemFont : public Font {
public:
    // Loads at once; throws InvalidFontException for a name no installed
    // font answers to.
    SystemFont(const std::string& name, FT_Library library);
    ~SystemFont() override;
    void load() override;

    // The font file the name stands for, read whole; empty when unknown.
    static std::vector<unsigned char> copyFontFile(const std::string& name);

private:
    std::vector<unsigned char> m_fontData;
};

} // namespace zo::vekit
