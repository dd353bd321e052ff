#include "vekit/ui/SystemFont.h"

#include "vekit/graphics/FontLocator.h"
#include "vekit/ui/InvalidFontException.h"

namespace zo::vekit {

SystemFont::SystemFont(const std::string& name, FT_Library library)
    : Font(name, library)
{
    load();
}

void SystemFont::load()
{
    // FreeType maps the file: only the pages of the glyphs drawn are read,
    // and they stay the file's, shared with every process using the font.
    const std::string path = zo::vekit::graphics::FontLocator::findSystemFont(m_path);
    if (path.empty() || FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0) {
        m_face = nullptr;
        throw InvalidFontException("Font could not be loaded!\n");
    }
    m_loaded = true;
}

} // namespace zo::vekit
