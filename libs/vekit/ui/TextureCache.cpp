/*
 * Finds image files, decodes them and shares the resulting GL textures by file name. getTexture
 * picks a name by screen scale and goes through loadTexture, which searches the entries before it
 * reads a file and counts a user for each texture it hands out; releaseTexture takes that user off
 * again. loadPicture chooses among the same names but bypasses the entries.
 */
#include "vekit/ui/TextureCache.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "vekit/base/FileUtils.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RegularFile.h"
#include "vekit/graphics/JpegDecoder.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/ui/GLCallCounter.h"

namespace zo::vekit {

TextureCache g_textureCache;

std::shared_ptr<GLTexture> TextureCache::getTexture(const String& fileName)
{
    return byScale(fileName, [this](const String& name) { return loadTexture(name); });
}

std::shared_ptr<GLTexture> TextureCache::byScale(
    const String& fileName, const std::function<std::shared_ptr<GLTexture>(const String&)>& load)
{
    const String ext = getFileExtension(fileName);
    const String stem = removeFileExtension(fileName);
    const String name3x = stem + "@3x" + "." + ext;
    const String name2x = stem + "@2x" + "." + ext;
    // With a scale of 3 the order is @3x, @2x, plain; with 2 it is @2x, then plain. The texture is
    // given the factor of the file found, not that of the screen.
    if (m_scale > 2) {
        if (auto texture = load(name3x)) {
            texture->setScale(3);
            return texture;
        }
    }
    if (m_scale > 1) {
        if (auto texture = load(name2x)) {
            texture->setScale(2);
            return texture;
        }
    }
    if (auto texture = load(fileName)) {
        return texture;
    }
    // At a scale of exactly 1 the @2x file is the last resort, for an image that has no plain
    // file.
    if (m_scale == 1) {
        if (auto texture = load(name2x)) {
            texture->setScale(2);
            return texture;
        }
    }
    zo::logger::Logger::instance().logf("Warning: Unable to load %s\n", fileName.c_str());
    return nullptr;
}

std::shared_ptr<GLTexture> TextureCache::loadPicture(const String& fileName)
{
    return byScale(fileName, [this](const String& name) -> std::shared_ptr<GLTexture> {
        const String path = findImageFile(name);
        if (path.isEmpty()) {
            return nullptr;
        }
        zo::vekit::graphics::RgbaBitmap bitmap;
        if (zo::vekit::graphics::PngDecoder::decodeFile(
                path.toStdString(), maxTextureSize(), bitmap, zo::vekit::graphics::PngDecoder::Storage::kExact)
            != zo::vekit::graphics::PngDecoder::Result::kDecoded) {
            return nullptr;
        }
        auto texture = std::make_shared<GLTexture>();
        texture->uploadExact(bitmap.pixels.data(), bitmap.width, bitmap.height);
        return texture->isValid() ? texture : nullptr;
    });
}

String TextureCache::findImageFile(const String& fileName) const
{
    if (fileExists(fileName)) {
        return fileName;
    }
    if (!m_directoryMap) {
        return String();
    }
    const String documents = joinPath(m_directoryMap->getDocumentsPath(), fileName);
    if (fileExists(documents)) {
        return documents;
    }
    const String resource = m_directoryMap->findResource(fileName);
    return !resource.isEmpty() && fileExists(resource) ? resource : String();
}

std::shared_ptr<GLTexture> TextureCache::loadTexture(const String& fileName)
{
    // A name that failed before is found here with a null texture, so the disk is not searched for
    // it again; byScale may try several names for one image.
    for (const auto& item : m_items) {
        if (item->m_name == fileName) {
            if (item->m_texture) {
                item->m_texture->setUseCount(item->m_texture->useCount() + 1);
            }
            return item->m_texture;
        }
    }
    auto texture = std::make_shared<GLTexture>();
    // Each place is tried only if those before it gave nothing. A failed attempt returns before
    // any upload, so the same texture object can be passed on to the next.
    bool loaded = loadImageFile(fileName, *texture);
    if (!loaded && m_directoryMap) {
        loaded = loadImageFile(joinPath(m_directoryMap->getDocumentsPath(), fileName), *texture);
    }
    if (!loaded && m_directoryMap) {
        loaded = loadImageFile(m_directoryMap->findResource(fileName), *texture);
    }
    auto item = std::make_unique<TextureItem>();
    item->m_name = fileName;
    if (loaded) {
        texture->setUseCount(texture->useCount() + 1);
        item->m_texture = texture;
    }
    m_items.push_back(std::move(item));
    return m_items.back()->m_texture;
}

bool TextureCache::loadImageFile(const String& path, GLTexture& texture)
{
    // loadTexture passes on what findResource gives without a check, so an empty path has to be
    // turned away here.
    if (path.isEmpty() || !fileExists(path)) {
        return false;
    }
    zo::vekit::graphics::RgbaBitmap bitmap;
    switch (zo::vekit::graphics::PngDecoder::decodeFile(path.toStdString(), maxTextureSize(), bitmap)) {
    case zo::vekit::graphics::PngDecoder::Result::kDecoded:
        texture.upload(bitmap.pixels.data(), bitmap.contentWidth, bitmap.contentHeight);
        return true;
    case zo::vekit::graphics::PngDecoder::Result::kNotPng:
        return loadOtherImageFile(path, texture);
    case zo::vekit::graphics::PngDecoder::Result::kFailed:
        break;
    }
    return false;
}

bool TextureCache::loadOtherImageFile(const String& path, GLTexture& texture)
{
    std::string read;
    zo::vekit::readRegularFile(path.toStdString(), read);
    const std::vector<uint8_t> bytes(read.begin(), read.end());
    const uint8_t jpegStart[3] = { 0xFF, 0xD8, 0xFF };
    if (bytes.size() >= 3 && std::equal(bytes.begin(), bytes.begin() + 3, jpegStart)) {
        zo::vekit::graphics::RgbaBitmap bitmap;
        // m_maxTextureSize is read directly because loadImageFile has already had maxTextureSize
        // fill it; a new caller would have to do that first.
        if (!zo::vekit::graphics::JpegDecoder::decodeBytes(bytes.data(), bytes.size(), m_maxTextureSize, bitmap)) {
            zo::logger::Logger::instance().logf("TextureCache: could not decode the JPEG image %s\n", path.c_str());
            return false;
        }
        texture.upload(bitmap.pixels.data(), bitmap.contentWidth, bitmap.contentHeight);
        return true;
    }
    // Any other format is an empty, transparent image.
    zo::logger::Logger::instance().logf(
        "TextureCache: %s is neither a PNG nor a JPEG image; drawn empty\n", path.c_str());
    // Counting this as loaded ends loadTexture's search and leaves a texture in the entry instead
    // of a remembered failure.
    const uint32_t transparent = 0;
    texture.upload(&transparent, 0, 0);
    return true;
}

int TextureCache::maxTextureSize()
{
    if (m_maxTextureSize <= 0) {
        GLint size = 0;
        VEKIT_GL(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size));
        // The fallback is stored too, so GL is not asked again after an answer of zero.
        m_maxTextureSize = size > 0 ? size : 2048;
    }
    return m_maxTextureSize;
}

void TextureCache::releaseTexture(const std::shared_ptr<GLTexture>& texture)
{
    // A null texture must stop here: it would match the entry of a name that failed to load and
    // then be dereferenced for its use count.
    if (!texture) {
        return;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        const TextureItem* item = m_items[i].get();
        if (item->m_texture.get() != texture.get()) {
            continue;
        }
        const int32_t before = texture->useCount();
        texture->setUseCount(before - 1);
        // With two users the count drops to 1 and the entry stays; the next release finds 1 and
        // erases it. The texture object lives on while a shared pointer elsewhere holds it.
        if (before <= 1) {
            m_items.erase(m_items.begin() + static_cast<long>(i));
        }
        return;
    }
}

void TextureCache::purgeUnused()
{
    // Walks backwards so that an erase shifts only entries already visited and none is skipped.
    for (size_t i = m_items.size(); i-- > 0;) {
        const TextureItem* item = m_items[i].get();
        if (item->m_texture && item->m_texture->useCount() <= 0) {
            m_items.erase(m_items.begin() + static_cast<long>(i));
        }
    }
}

} // namespace zo::vekit
