#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "vekit/ui/Font.h"

namespace zo::vekit {

class FileDirectoryMap;
class UIResourceItem;

// Owns the FreeType library and caches one font per (name or path, size in
// whole pixels). Names containing ".ttf" or ".otf" are font resources; any
// other name is an installed font. Main thread only.
class FontRenderer {
public:
    // Throws InvalidFontException "Font renderer could not initialize!\n".
    explicit FontRenderer(bool systemFontFlag);
    ~FontRenderer();
    FontRenderer(const FontRenderer&) = delete;
    FontRenderer& operator=(const FontRenderer&) = delete;

    // The font of an item's "font" and "fontsize" (truncated to whole
    // pixels). A missing resource file throws std::runtime_error, a font that
    // cannot be opened InvalidFontException; neither is cached.
    std::shared_ptr<Font> getFont(const UIResourceItem& item, const std::shared_ptr<FileDirectoryMap>& directories);
    std::shared_ptr<Font> getFontForKey(const std::string& key, int size);

    size_t cachedFontCount() const { return m_fonts.size(); }

private:
    bool m_systemFontFlag;
    FontLibrary m_library;
    std::map<std::pair<std::string, int>, std::shared_ptr<Font>> m_fonts;
};

extern FontRenderer g_fontRenderer;

} // namespace zo::vekit
