#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/String.h"
#include "vekit/ui/GLTexture.h"

namespace zo::vekit {

// One file name the texture cache was asked for, with its texture; an empty
// texture remembers that the name failed to load.
struct TextureItem {
    String m_name;
    std::shared_ptr<GLTexture> m_texture;
};

// Shares the textures of images named in layouts: one GL texture per file
// name while it has users, the "@3x", "@2x" or plain file chosen by screen
// scale. Main thread only, with the GL context current.
class TextureCache {
public:
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The folder map whose documents folder and resources are searched
    // after the name as given; set once at start-up.
    void setDirectoryMap(std::shared_ptr<FileDirectoryMap> directoryMap) { m_directoryMap = std::move(directoryMap); }

    // The texture for a layout image by screen scale; one user more.
    std::shared_ptr<GLTexture> getTexture(const String& fileName);
    // A PNG picture shown once (the launch picture), chosen by screen scale
    // as getTexture does but decoded into storage of its own size and kept
    // by the caller alone, not in the cache; null (one log line) when no file
    // of that name decodes.
    std::shared_ptr<GLTexture> loadPicture(const String& fileName);
    // The texture for exactly this name, from the cache or loaded; one user more.
    std::shared_ptr<GLTexture> loadTexture(const String& fileName);
    // Decodes one PNG or JPEG file into the texture. A file of another format
    // gives a transparent 1 x 1 texture, a log line, and counts as loaded; a
    // damaged image or one larger than the GL maximum texture size gives
    // false and a log line.
    bool loadImageFile(const String& path, GLTexture& texture);
    // One user less; the entry goes with its last user.
    void releaseTexture(const std::shared_ptr<GLTexture>& texture);
    // Drops the textures without users; remembered failures stay.
    void purgeUnused();

    void setScale(float scale) { m_scale = scale; }
    float scale() const { return m_scale; }
    size_t entryCount() const { return m_items.size(); }
    const TextureItem* entry(size_t index) const { return index < m_items.size() ? m_items[index].get() : nullptr; }

private:
    // The "@3x", "@2x" or plain name by screen scale, the first that load
    // gives a texture for.
    std::shared_ptr<GLTexture> byScale(
        const String& fileName, const std::function<std::shared_ptr<GLTexture>(const String&)>& load);
    // The path of a file name as given, in the documents folder or among the
    // resources; empty when none exists.
    String findImageFile(const String& fileName) const;
    // GL's largest texture side, asked once.
    int maxTextureSize();
    // A file that is no PNG: JPEG decodes; any other format is drawn empty.
    bool loadOtherImageFile(const String& path, GLTexture& texture);

    std::vector<std::unique_ptr<TextureItem>> m_items; // in the order first asked for
    float m_scale = 1.0f;
    std::shared_ptr<FileDirectoryMap> m_directoryMap;
    int m_maxTextureSize = 0;
};

extern TextureCache g_textureCache;

} // namespace zo::vekit
