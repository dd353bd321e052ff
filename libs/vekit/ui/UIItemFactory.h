#pragma once

#include <string>

namespace zo::vekit {

class UIItem;

// The process-wide registry of item types by their exact (lower-case) name.
// Registrations run during static initialisation in no fixed order, so the
// map is created by whichever comes first, a registration or a lookup.
class UIItemFactory {
public:
    using Creator = UIItem* (*)();

    // Logs "Exception : <name>" and throws UIItemRegisterException "type
    // already registered" when the name is taken.
    static void registerType(const std::string& name, Creator creator);
    // A new item owned by the caller; throws UIItemRegisterException "type
    // not found" for an unknown name.
    static UIItem* create(const std::string& name);
    static bool isRegistered(const std::string& name);
};

// Registers T under a name during static initialisation:
//     static UIItemRegistrar<UIMyItem> s_registrar("uimyitem");
// Put the registrar in the class's own source file. A linker takes an object
// file out of a static library only when something refers to it, so a type
// named only in layout files must be referred to from code the program links
// (UIItemFactory.cpp does so for the toolkit's frame and layouts).
template <typename T> class UIItemRegistrar {
public:
    explicit UIItemRegistrar(const char* name)
    {
        UIItemFactory::registerType(name, []() -> UIItem* { return new T(); });
    }
};

} // namespace zo::vekit
