#include "vekit/ui/FileFont.h"

#include "vekit/ui/InvalidFontException.h"

namespace zo::vekit {

FileFont::FileFont(const std::string& path, FT_Library library)
    : Font(path, library)
{
    load();
}

void FileFont::load()
{
    if (FT_New_Face(m_library, m_path.c_str(), 0, &m_face) != 0) {
        m_face = nullptr;
        throw InvalidFontException("Font could not be loaded!\n");
    }
    m_loaded = true;
}

} // namespace zo::vekit
