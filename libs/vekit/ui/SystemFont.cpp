#include "vekit/ui/SystemFont.h"

#include <fstream>
#include <iterator>

#include "vekit/graphics/FontLocator.h"
#include "vekit/ui/InvalidFontException.h"

namespace zo::vekit {

SystemFont::SystemFont(const std::string& name, FT_Library library)
    : Font(name, library)
{
    load();
}

SystemFont::~SystemFont()
{
    // The face reads from the block, so it closes first.
    if (m_face != nullptr) {
        FT_Done_Face(m_face);
        m_face = nullptr;
    }
}

std::vector<unsigned char> SystemFont::copyFontFile(const std::string& name)
{
    const std::string path = zo::vekit::graphics::FontLocator::findSystemFont(name);
    if (path.empty()) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void SystemFont::load()
{
    m_fontData = copyFontFile(m_path);
    if (m_fontData.empty()
        || FT_New_Memory_Face(m_library, m_fontData.data(), static_cast<FT_Long>(m_fontData.size()), 0, &m_face) != 0) {
        m_face = nullptr;
        throw InvalidFontException("Font could not be loaded!\n");
    }
    m_loaded = true;
}

} // namespace zo::vekit
