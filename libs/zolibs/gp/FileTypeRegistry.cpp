/*
 * Keeps lists of file types and of groups of types, and finds them by name or by position in a
 * fixed table. registerDefaults opens the registry, fills it and closes it again; while it is
 * closed, the registering calls return null or do nothing. The registry owns types and groups,
 * whereas the links between them and the two tables are plain pointers that last until clear. One
 * mutex guards all of this, and it is recursive because registering methods call each other with
 * the lock held.
 */
#include "zolibs/gp/FileTypeRegistry.h"

#include "zolibs/gp/FourCharCode.h"

namespace ZO::GP {

// The registry is built on the first call, and the language makes that safe when several threads
// arrive at once.
FileTypeRegistry& FileTypeRegistry::instance()
{
    static FileTypeRegistry registry;
    return registry;
}

// Also creates a group with the same names that holds just this type at first. Null names become
// empty strings and a null extension adds none. Names are not checked for duplicates.
FileType* FileTypeRegistry::registerFileType(
    const char* name, const char* pluralName, const char* extension, uint32_t code)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_open) {
        return nullptr;
    }
    auto type = std::make_unique<FileType>();
    type->name = name ? name : "";
    type->pluralName = pluralName ? pluralName : "";
    if (extension != nullptr) {
        type->extensions.emplace_back(extension);
    }
    type->codes.push_back(code);
    // Taken before the move below, which leaves the unique_ptr empty. The object itself stays put
    // when the list grows.
    FileType* raw = type.get();
    m_types.push_back(std::move(type));
    FileTypeGroup* group = registerFileTypeGroup(name, pluralName);
    raw->group = group;
    addTypeToGroup(raw, group);
    return raw;
}

FileTypeGroup* FileTypeRegistry::registerFileTypeGroup(const char* name, const char* pluralName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_open) {
        return nullptr;
    }
    auto group = std::make_unique<FileTypeGroup>();
    group->name = name ? name : "";
    group->pluralName = pluralName ? pluralName : "";
    FileTypeGroup* raw = group.get();
    m_groups.push_back(std::move(group));
    return raw;
}

// Leaves type->group alone, so a type added to a wider group still points to the one created with
// it. Adding the same type twice lists it twice.
void FileTypeRegistry::addTypeToGroup(FileType* type, FileTypeGroup* group)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_open && type != nullptr && group != nullptr) {
        group->types.push_back(type);
    }
}

void FileTypeRegistry::addExtension(const char* extension, FileType* type)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_open && type != nullptr && extension != nullptr) {
        type->extensions.emplace_back(extension);
    }
}

void FileTypeRegistry::addCode(uint32_t code, FileType* type)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_open && type != nullptr) {
        type->codes.push_back(code);
    }
}

// A second call without clear appends another full set and points both tables at it, while lookups
// by name still find the first set.
void FileTypeRegistry::registerDefaults()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::size_t typesBefore = m_types.size();
    const std::size_t groupsBefore = m_groups.size();
    // Has to come before the first registration, since the calls below would otherwise return null
    // and unknownType->group could not be read. The lock is held until the registry is closed
    // again, so no other thread can register in between.
    m_open = true;

    // Shared by the unknown, directory, volume and XML types, so this code alone does not tell
    // them apart.
    const uint32_t unknown = fourCharCode("????");
    FileType* unknownType = registerFileType("Unknown", "All Files", "*", unknown);
    FileType* directory = registerFileType("Directory", "Directories", "*", unknown);
    FileType* volume = registerFileType("Volume", "Volumes", "*", unknown);
    FileType* wav = registerFileType("WAV File", "WAV Files", "wav", fourCharCode("WAVE"));
    // Codes add up rather than replace each other, which leaves the WAV type with three.
    addCode(fourCharCode("WAV "), wav);
    addCode(fourCharCode(".WAV"), wav);
    FileType* aiff = registerFileType("AIFF File", "AIFF Files", "aif", fourCharCode("AIFF"));
    addExtension("aiff", aiff);
    FileType* sd2 = registerFileType("SD2 File", "SD2 Files", "sd2", fourCharCode("Sd2f"));
    FileType* midi = registerFileType("MIDI File", "MIDI Files", "mid", fourCharCode("Midi"));
    FileType* executable = registerFileType("Executable File", "Executable Files", "ipa", fourCharCode("APPL"));
    FileType* library = registerFileType("Dynamic Link Library", "Dynamic Link Libraries", "na", fourCharCode("BNDL"));
    addCode(fourCharCode("aPcs"), library);
    FileType* gif = registerFileType("GIF File", "GIF Files", "gif", fourCharCode("GIF "));
    FileType* bmp = registerFileType("Bitmap File", "Bitmap Files", "bmp", fourCharCode("BMPf"));
    FileType* pict = registerFileType("Picture File", "Picture Files", "pic", fourCharCode("PICT"));
    FileType* jpeg = registerFileType("JPEG File", "JPEG Files", "jpeg", fourCharCode("JPEG"));
    for (const char* extension : { "jpg", "jpe", "jfif", "jif" }) {
        addExtension(extension, jpeg);
    }
    FileType* png = registerFileType("PNG File", "PNG Files", "png", fourCharCode("PNGf"));
    FileType* ttf = registerFileType("True Type Font", "True Type Fonts", "ttf", fourCharCode("tfil"));
    FileType* xml = registerFileType("XML File", "XML Files", "xml", unknown);

    FileTypeGroup* audio = registerFileTypeGroup("Audio File", "Audio Files");
    addTypeToGroup(wav, audio);
    addTypeToGroup(aiff, audio);
    FileTypeGroup* samples = registerFileTypeGroup("Sample File", "Sample Files");
    FileTypeGroup* bitmaps = registerFileTypeGroup("Bitmap File", "Bitmap Files");
    FileTypeGroup* sequences = registerFileTypeGroup("Midi Sequence", "Midi Sequences");
    addTypeToGroup(midi, sequences);

    // The order sets the index that builtInType takes: 0 is the unknown type, 3 is WAV and 15 is
    // XML. Moving an entry changes what callers get for a number.
    m_builtInTable = { unknownType, directory, volume, wav, aiff, sd2, midi, executable, library, gif, bmp, pict, jpeg,
        png, ttf, xml };
    // Entry 0 is the group created along with the unknown type; the other four are the groups
    // registered just above.
    m_defaultGroupTable = { unknownType->group, audio, samples, bitmaps, sequences };

    // Each type brings one group and four more are registered separately, so 16 types must come
    // with 20 groups. The totals are recorded only if both counts agree.
    if (m_types.size() - typesBefore == kBuiltInTypes && m_groups.size() - groupsBefore == kBuiltInTypes + 4) {
        m_builtInTypes = m_types.size();
        m_builtInGroups = m_groups.size();
    }
    m_open = false;
}

// Frees the types and groups, so pointers handed out earlier must not be used afterwards. The
// registry is left closed, and registerDefaults can fill it again.
void FileTypeRegistry::clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_builtInTable.clear();
    m_defaultGroupTable.clear();
    m_types.clear();
    m_groups.clear();
    m_builtInTypes = 0;
    m_builtInGroups = 0;
    m_open = false;
}

std::size_t FileTypeRegistry::typeCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_types.size();
}

std::size_t FileTypeRegistry::groupCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_groups.size();
}

// An index past the end gives null, as does any index before registerDefaults has filled the
// table.
const FileType* FileTypeRegistry::builtInType(std::size_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return index < m_builtInTable.size() ? m_builtInTable[index] : nullptr;
}

const FileTypeGroup* FileTypeRegistry::defaultGroup(std::size_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return index < m_defaultGroupTable.size() ? m_defaultGroupTable[index] : nullptr;
}

// Compares the whole name, including case, and returns the first match in order of registration.
// The pointer outlives the lock but not a call to clear.
const FileType* FileTypeRegistry::findType(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& type : m_types) {
        if (type->name == name) {
            return type.get();
        }
    }
    return nullptr;
}

// The first match wins here too. "Bitmap File" is registered twice by registerDefaults, and this
// finds the group made with the bitmap type, while defaultGroup(3) gives the separate one.
const FileTypeGroup* FileTypeRegistry::findGroup(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& group : m_groups) {
        if (group->name == name) {
            return group.get();
        }
    }
    return nullptr;
}

} // namespace ZO::GP
