/*
 * Opens the font file during construction, through the base class's openFace, so load runs once
 * without a caller's help.
 */
#include "vekit/ui/FileFont.h"

namespace zo::vekit {

FileFont::FileFont(const std::string& path, FontLibrary& library)
    : Font(path, library)
{
    load();
}

void FileFont::load()
{
    openFace(m_path);
}

} // namespace zo::vekit
