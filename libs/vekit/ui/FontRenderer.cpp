/*
 * Hands out shared fonts: getFont tells from the name whether a file or an installed font is
 * meant, and getFontForKey looks up the key and builds the font on a miss. The choice passes
 * between them in m_systemFontFlag, so calling getFontForKey directly builds whichever kind was
 * chosen last.
 */
#include "vekit/ui/FontRenderer.h"

#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/FileFont.h"
#include "vekit/ui/SystemFont.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

FontRenderer g_fontRenderer(true);

FontRenderer::FontRenderer(bool systemFontFlag)
    : m_systemFontFlag(systemFontFlag)
{
}

FontRenderer::~FontRenderer()
{
    // The cached fonts close their faces before the library ends.
    m_fonts.clear();
}

std::shared_ptr<Font> FontRenderer::getFont(
    const UIResourceItem& item, const std::shared_ptr<FileDirectoryMap>& directories)
{
    const std::string name = item.font.toStdString();
    const int size = static_cast<int>(item.fontSize);
    std::shared_ptr<Font> font;
    if (name.find(".ttf") != std::string::npos || name.find(".otf") != std::string::npos) {
        m_systemFontFlag = false;
        const std::string path = directories ? directories->findResource(item.font).toStdString() : name;
        font = getFontForKey(path, size);
    } else {
        m_systemFontFlag = true;
        font = getFontForKey(name, size);
    }
    // Done on a cache hit too, so the font follows a screen scale that has changed since.
    font->setPixelSize(size);
    return font;
}

std::shared_ptr<Font> FontRenderer::getFontForKey(const std::string& key, int size)
{
    const auto found = m_fonts.find({ key, size });
    if (found != m_fonts.end()) {
        return found->second;
    }
    std::shared_ptr<Font> font;
    if (m_systemFontFlag) {
        font = std::make_shared<SystemFont>(key, m_library);
    } else {
        font = std::make_shared<FileFont>(key, m_library);
    }
    m_fonts.emplace(std::make_pair(key, size), font);
    return font;
}

} // namespace zo::vekit
