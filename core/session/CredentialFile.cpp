/*
 * Keeps named text values in one small XML file and holds nothing in memory but the folder. Each
 * lookup parses the file afresh into a map; a change alters such a map and, if that made a
 * difference, writes it back whole through an atomic replace. Before a write, a file that is
 * present but unusable is moved aside, and the write is given up if that fails. The hand-over from
 * the settings uses the same lookups and changes, and drops the settings' copy only once the file
 * holds the key.
 */
#include "core/session/CredentialFile.h"

#include <tinyxml.h>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingItem.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UnreadableFile.h"
#include "vekit/base/XmlGuard.h"
#include "vekit/base/XmlText.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {
constexpr unsigned kOwnerOnly = 0600;
constexpr const char* kRoot = "credentials";
constexpr const char* kItem = "item";
} // namespace

CredentialFile::CredentialFile(const String& folder)
    : m_folder(folder)
{
}

String CredentialFile::path() const
{
    // An empty path is the sign for no storage: read() then yields no entries and write() fails
    // before touching the disk.
    if (m_folder.isEmpty())
        return String();
    return zo::vekit::joinPath(m_folder, String(kFileName));
}

std::map<std::string, std::string> CredentialFile::read() const
{
    std::map<std::string, std::string> entries;
    const String file = path();
    if (file.isEmpty())
        return entries;
    TiXmlDocument document;
    const auto state = zo::vekit::XmlGuard::loadFile(document, file.toStdString());
    if (state != zo::vekit::XmlGuard::Load::loaded) {
        // Only a malformed file is logged; a missing one is normal before the first value is
        // stored.
        if (state == zo::vekit::XmlGuard::Load::malformed)
            zo::logger::Logger::instance().logf("Credentials: %s cannot be read\n", file.c_str());
        return entries;
    }
    const TiXmlElement* root = document.FirstChildElement(kRoot);
    if (root == nullptr)
        return entries;
    for (const TiXmlElement* item = root->FirstChildElement(kItem); item != nullptr;
         item = item->NextSiblingElement(kItem)) {
        const char* name = item->Attribute("name");
        const char* value = item->Attribute("value");
        // An item without a name is skipped, a missing value reads as empty, and of two items with
        // the same name the later one wins.
        if (name != nullptr && *name != '\0')
            entries[name] = value != nullptr ? value : "";
    }
    return entries;
}

namespace {

// A file that is there but does not read as credentials (damaged, another
// encoding, another root) may still hold tokens a repair could save: it is
// kept aside before anything is written in its place.
bool keepUnreadableFileAside(const String& file)
{
    TiXmlDocument document;
    const auto state = zo::vekit::XmlGuard::loadFile(document, file.toStdString());
    if (state == zo::vekit::XmlGuard::Load::missing
        || (state == zo::vekit::XmlGuard::Load::loaded && document.FirstChildElement(kRoot) != nullptr))
        return true;
    // If the move fails, write() stops and leaves the old file in place.
    return zo::vekit::keepUnreadableFile(file.toStdString(), "Credentials",
        state == zo::vekit::XmlGuard::Load::loaded ? "no credentials element" : "not well-formed or refused")
        .moved;
}

} // namespace

bool CredentialFile::write(const std::map<std::string, std::string>& entries) const
{
    const String file = path();
    if (file.isEmpty() || !keepUnreadableFileAside(file))
        return false;
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // The document owns the nodes linked into it and frees them, so none is deleted here.
    auto* root = new TiXmlElement(kRoot);
    document.LinkEndChild(root);
    for (const auto& [name, value] : entries) {
        auto* item = new TiXmlElement(kItem);
        item->SetAttribute("name", zo::vekit::xmlText(name).c_str());
        item->SetAttribute("value", zo::vekit::xmlText(value).c_str());
        root->LinkEndChild(item);
    }
    const bool written = zo::vekit::writeFileAtomically(
        file, [&document](FILE* out) { return document.SaveFile(out); }, kOwnerOnly);
    if (!written)
        zo::logger::Logger::instance().logf("Credentials: %s cannot be written\n", file.c_str());
    return written;
}

bool CredentialFile::exists(const char* key) const
{
    return read().count(key) != 0;
}

String CredentialFile::get(const char* key) const
{
    const auto entries = read();
    const auto found = entries.find(key);
    return found == entries.end() ? String() : String(found->second.c_str());
}

bool CredentialFile::set(const char* key, const String& value)
{
    auto entries = read();
    const std::string text = value.toStdString();
    const auto found = entries.find(key);
    // An unchanged value counts as success without a write.
    if (found != entries.end() && found->second == text)
        return true;
    entries[key] = text;
    return write(entries);
}

bool CredentialFile::remove(const char* key)
{
    auto entries = read();
    // Removing an absent key succeeds without a write. A damaged file reads as empty, so it too is
    // left as it is.
    if (entries.erase(key) == 0)
        return true;
    return write(entries);
}

bool CredentialFile::adoptFromSettings(SettingsMgr& settings)
{
    bool moved = false;
    for (const char* key : { kSoundCloudToken, kMixcloudToken }) {
        if (!settings.exists(key))
            continue;
        // Whatever type the item was stored with, its text is the token.
        String value;
        for (const SettingItem* item : settings.items())
            if (item->name == String(key)) {
                value = item->text;
                break;
            }
        // Keep the settings' copy when the file cannot take it: no token is lost.
        if (!exists(key) && !set(key, value))
            continue;
        // Also reached when the file already held the key: the file's value stands and the
        // settings' one is dropped.
        settings.remove(key);
        moved = true;
    }
    if (moved)
        settings.save();
    return moved;
}

} // namespace zo::kesk
