#include "vekit/ui/SystemFont.h"

#include "vekit/graphics/FontLocator.h"
#include "vekit/ui/InvalidFontException.h"

namespace zo::vekit {

SystemFont::SystemFont(const std::string& name, FontLibrary& library)
    : Font(name, library)
{
    load();
}

void SystemFont::load()
{
    // FreeType maps the file: only the pages of the glyphs drawn are read,
    // and they stay the file's, shared with every process using the font.
    const std::string path = zo::vekit::graphics::FontLocator::findSystemFont(m_path);
    if (path.empty()) {
        throw InvalidFontException("Font could not be loaded!\n");
    }
    openFace(path);
}

} // namespace zo::vekit
