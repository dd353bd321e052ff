/*
 * Builds the ordered list of resource folders from three numbers: idiom, screen class and kind.
 * The constructor and update store the numbers and call rebuild, which goes from the most specific
 * folder to the common one.
 */
#include "vekit/base/ResourceSearchPath.h"

#include "vekit/base/Device.h"

namespace zo::vekit {

namespace {

const char* const kIdiomNames[] = { "phone", "tablet", "desktop" };
const char* const kKindNames[] = { "layout", "images", "fonts" };
const char* const kClassSuffixes[] = { "-small", "", "-large", "-xlarge" };

} // namespace

const char* ResourceSearchPath::idiomName(int idiom)
{
    // An idiom outside 0 to 2 is treated as a phone.
    return (idiom >= 0 && idiom <= 2) ? kIdiomNames[idiom] : kIdiomNames[0];
}

const char* ResourceSearchPath::kindName(int kind)
{
    return (kind >= 0 && kind <= 2) ? kKindNames[kind] : kKindNames[1];
}

const char* ResourceSearchPath::screenClassSuffix(int screenClass)
{
    return (screenClass >= 0 && screenClass <= 3) ? kClassSuffixes[screenClass] : kClassSuffixes[1];
}

// The device gives idiom 0 or 1 here; desktop, 2, can come in through update.
ResourceSearchPath::ResourceSearchPath(int kind)
    : m_idiom(Device::instance().isPad() ? 1 : 0)
    , m_screenClass(Device::instance().screenSizeClass())
    , m_kind(kind)
{
    rebuild();
}

void ResourceSearchPath::update(int idiom, int screenClass, int kind)
{
    if (idiom == m_idiom && screenClass == m_screenClass && kind == m_kind) {
        return;
    }
    m_idiom = idiom;
    m_screenClass = screenClass;
    m_kind = kind;
    rebuild();
}

void ResourceSearchPath::rebuild()
{
    m_directories.clear();
    const std::string idiomAndKind = std::string(idiomName(m_idiom)) + "/" + kindName(m_kind);
    // Class 1 has an empty suffix, so adding it would list the plain folder twice. Idiom 1, kind 1
    // and class 2 give "tablet/images-large", "tablet/images", "common/images".
    if (m_screenClass != 1) {
        m_directories.add(new String(idiomAndKind + screenClassSuffix(m_screenClass)));
    }
    m_directories.add(new String(idiomAndKind));
    m_directories.add(new String(std::string("common/") + kindName(m_kind)));
}

} // namespace zo::vekit
