/*
 * Holds typed values as text in a map, filled once from an XML file at construction and written
 * back whole on each change. The setters turn a value into text plus a type name and go through
 * set(); the getters go through text(), which answers only when the stored type name matches.
 * save() builds the document afresh from the map, then hands it to the lent writer or writes it at
 * once. The map has no lock, so calls must stay on one thread.
 */
#include "vekit/base/UserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <tinyxml.h>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UnreadableFile.h"
#include "vekit/base/XmlGuard.h"
#include "vekit/base/XmlText.h"

namespace zo::vekit {

namespace {

constexpr const char* kRoot = "userdefaults";
constexpr const char* kItem = "item";

} // namespace

UserDefaults::UserDefaults(std::string path)
    : m_path(std::move(path))
{
    TiXmlDocument document;
    const XmlGuard::Load load = XmlGuard::loadFile(document, m_path);
    if (load == XmlGuard::Load::missing) {
        return;
    }
    const TiXmlElement* root = document.RootElement();
    // A missing file has already returned above, so a first run queues no notice. The load result
    // is tested before root, which may be null.
    if (load != XmlGuard::Load::loaded || root == nullptr || root->ValueStr() != kRoot) {
        // Kept aside, so that the next change, which writes the whole file,
        // does not overwrite it.
        keepUnreadableFile(m_path, "UserDefaults",
            load == XmlGuard::Load::loaded ? "no userdefaults element" : "not well-formed or refused");
        return;
    }
    for (const TiXmlElement* item = root->FirstChildElement(kItem); item != nullptr;
         item = item->NextSiblingElement(kItem)) {
        const char* key = item->Attribute("key");
        const char* type = item->Attribute("type");
        const char* value = item->Attribute("value");
        if (key != nullptr && type != nullptr && value != nullptr) {
            // An item lacking one of the three attributes is skipped; when a key occurs twice, the
            // later item wins.
            m_values[key] = Value { type, value };
        }
    }
}

std::optional<std::string> UserDefaults::text(const std::string& key, const char* type) const
{
    const auto found = m_values.find(key);
    // A type mismatch reads as absent: after setInteger("a", 3), getFloat("a") gives nullopt, not
    // 3.0.
    if (found == m_values.end() || found->second.type != type) {
        return std::nullopt;
    }
    return found->second.text;
}

std::optional<std::string> UserDefaults::getString(const std::string& key) const
{
    return text(key, "string");
}

std::optional<int64_t> UserDefaults::getInteger(const std::string& key) const
{
    const std::optional<std::string> value = text(key, "integer");
    return value ? std::optional<int64_t>(std::strtoll(value->c_str(), nullptr, 10)) : std::nullopt;
}

std::optional<double> UserDefaults::getFloat(const std::string& key) const
{
    const std::optional<std::string> value = text(key, "float");
    return value ? std::optional<double>(std::strtod(value->c_str(), nullptr)) : std::nullopt;
}

std::optional<bool> UserDefaults::getBool(const std::string& key) const
{
    const std::optional<std::string> value = text(key, "bool");
    // Any stored text other than "1" reads as false.
    return value ? std::optional<bool>(*value == "1") : std::nullopt;
}

bool UserDefaults::setString(const std::string& key, const std::string& value)
{
    return set(key, "string", value);
}

bool UserDefaults::setInteger(const std::string& key, int64_t value)
{
    return set(key, "integer", std::to_string(value));
}

bool UserDefaults::setFloat(const std::string& key, double value)
{
    char text[64];
    // 17 significant digits bring back the same double: 0.1 is stored as 0.10000000000000001,
    // which strtod reads as 0.1 again.
    std::snprintf(text, sizeof text, "%.17g", value);
    return set(key, "float", text);
}

bool UserDefaults::setBool(const std::string& key, bool value)
{
    return set(key, "bool", value ? "1" : "0");
}

bool UserDefaults::remove(const std::string& key)
{
    // Removing an absent key changes nothing, so it succeeds without a write.
    if (m_values.erase(key) == 0) {
        return true;
    }
    return save();
}

bool UserDefaults::set(const std::string& key, const char* type, const std::string& text)
{
    // Replaces the type along with the text, so a key has one type at a time. The map keeps the
    // change even when save() fails, and the next save writes it again.
    m_values[key] = Value { type, text };
    return save();
}

bool UserDefaults::save() const
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement(kRoot);
    // The document owns what is linked into it and deletes it on destruction, so the raw new calls
    // need no delete.
    document.LinkEndChild(root);
    for (const auto& [key, value] : m_values) {
        auto* item = new TiXmlElement(kItem);
        item->SetAttribute("key", xmlText(key));
        item->SetAttribute("type", xmlText(value.type));
        item->SetAttribute("value", xmlText(value.text));
        root->LinkEndChild(item);
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string text = printer.Str();
    if (m_writer != nullptr) {
        m_writer->submit(String(m_path.c_str()), text, "UserDefaults");
        return true;
    }
    // A file that already holds the text is left as it is: no write, no flush.
    const bool saved = writeTextFileAtomically(String(m_path.c_str()), text);
    if (!saved) {
        zo::logger::Logger::instance().logf("User defaults %s not written", m_path.c_str());
    }
    return saved;
}

} // namespace zo::vekit
