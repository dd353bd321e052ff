#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZO::GP {

struct FileTypeGroup;

struct FileType {
    std::string name;
    std::string pluralName;
    FileTypeGroup* group = nullptr; // the group made with the type's own names
    std::vector<std::string> extensions;
    std::vector<uint32_t> codes;
};

struct FileTypeGroup {
    std::string name;
    std::string pluralName;
    std::vector<FileType*> types;
};

// The library's registry of file types and groups. Registration is open only
// while the built-in types are registered (by Init_GP); outside that window
// the registering operations do nothing and answer null.
class FileTypeRegistry {
public:
    static constexpr std::size_t kBuiltInTypes = 16;
    static constexpr std::size_t kDefaultGroups = 5;

    static FileTypeRegistry& instance();

    FileType* registerFileType(const char* name, const char* pluralName, const char* extension, uint32_t code);
    FileTypeGroup* registerFileTypeGroup(const char* name, const char* pluralName);
    void addTypeToGroup(FileType* type, FileTypeGroup* group);
    void addExtension(const char* extension, FileType* type);
    void addCode(uint32_t code, FileType* type);

    // Registers the sixteen built-in types and the further groups.
    void registerDefaults();
    // Forgets every type and group (Exit_GP).
    void clear();

    std::size_t typeCount() const;
    std::size_t groupCount() const;
    // Recorded when the defaults were registered: 16 types, 20 groups.
    std::size_t builtInTypeCount() const { return m_builtInTypes; }
    std::size_t builtInGroupCount() const { return m_builtInGroups; }
    // The built-in types in table order, and the five default groups.
    const FileType* builtInType(std::size_t index) const;
    const FileTypeGroup* defaultGroup(std::size_t index) const;
    // The first type (group) of that name, or null.
    const FileType* findType(const std::string& name) const;
    const FileTypeGroup* findGroup(const std::string& name) const;

private:
    FileTypeRegistry() = default;

    mutable std::recursive_mutex m_mutex;
    bool m_open = false;
    std::vector<std::unique_ptr<FileType>> m_types;
    std::vector<std::unique_ptr<FileTypeGroup>> m_groups;
    std::vector<FileType*> m_builtInTable;
    std::vector<FileTypeGroup*> m_defaultGroupTable;
    std::size_t m_builtInTypes = 0;
    std::size_t m_builtInGroups = 0;
};

} // namespace ZO::GP

namespace ZO::GP {

// The registering operations of the library, on the one registry.
inline FileType* registerFileType(const char* name, const char* pluralName, const char* extension, uint32_t code)
{
    return FileTypeRegistry::instance().registerFileType(name, pluralName, extension, code);
}
inline FileTypeGroup* registerFileTypeGroup(const char* name, const char* pluralName)
{
    return FileTypeRegistry::instance().registerFileTypeGroup(name, pluralName);
}
inline void addTypeToGroup(FileType* type, FileTypeGroup* group)
{
    FileTypeRegistry::instance().addTypeToGroup(type, group);
}
inline void addExtension(const char* extension, FileType* type)
{
    FileTypeRegistry::instance().addExtension(extension, type);
}
inline void addCode(uint32_t code, FileType* type)
{
    FileTypeRegistry::instance().addCode(code, type);
}

} // namespace ZO::GP
