#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::vekit {

// The ordered folders, relative to the bundle's resource folder, in which
// resources of one kind are looked for on a device of one idiom and
// screen-size class: "<idiom>/<kind>-<suffix>" (not for class 1), then
// "<idiom>/<kind>", then "common/<kind>".
class ResourceSearchPath {
public:
    enum Kind { kLayout = 0, kImages = 1, kFonts = 2 };

    // Idiom and screen class are taken from the device.
    explicit ResourceSearchPath(int kind);

    // Rebuilds only when one of the three differs from the stored value.
    void update(int idiom, int screenClass, int kind);
    void rebuild();

    int idiom() const { return m_idiom; }
    int screenClass() const { return m_screenClass; }
    int kind() const { return m_kind; }
    const SimplePtrArray<String*>& directories() const { return m_directories; }

    static const char* idiomName(int idiom);
    static const char* kindName(int kind);
    static const char* screenClassSuffix(int screenClass);

private:
    int m_idiom = 0;
    int m_screenClass = 1;
    int m_kind = kLayout;
    SimplePtrArray<String*> m_directories;
};

} // namespace zo::vekit
