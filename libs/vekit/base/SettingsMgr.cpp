#include "vekit/base/SettingsMgr.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

int readInt(const char* text)
{
    int value = 0;
    return (text != nullptr && std::sscanf(text, "%d", &value) == 1) ? value : 0;
}

float readFloat(const char* text)
{
    double value = 0.0;
    return (text != nullptr && std::sscanf(text, "%lf", &value) == 1) ? static_cast<float>(value) : 0.0f;
}

String attributeText(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return String(text != nullptr ? text : "");
}

// The integer part of a float, toward zero, kept inside the int range.
int truncated(float value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0f) {
        return 2147483647;
    }
    if (value <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

} // namespace

SettingsMgr::SettingsMgr(std::shared_ptr<DirectoryMap> map)
    : m_map(std::move(map))
{
    if (m_map) {
        m_path = zo::vekit::joinPath(m_map->getPrivatePath(), String("settings.xml"));
    }
    load();
}

SettingsMgr::~SettingsMgr() = default;

void SettingsMgr::load()
{
    if (m_path.isEmpty()) {
        return;
    }
    TiXmlDocument document;
    if (!document.LoadFile(m_path.c_str())) {
        if (zo::vekit::fileExists(m_path)) {
            zo::logger::Logger::instance().logf("SettingsMgr: unable to parse %s\n", m_path.c_str());
        }
        return;
    }
    TiXmlHandle root(&document);
    TiXmlElement* settings = root.FirstChild("document").FirstChild("settings").ToElement();
    if (settings == nullptr) {
        return;
    }
    for (TiXmlNode* node = settings->FirstChild(); node != nullptr; node = node->NextSibling()) {
        const TiXmlElement* element = node->ToElement();
        if (element == nullptr || std::string(element->Value()) != "item") {
            continue;
        }
        auto* item = new SettingItem;
        item->name = attributeText(element, "name");
        item->text = attributeText(element, "string");
        item->intValue = readInt(element->Attribute("int"));
        item->floatValue = readFloat(element->Attribute("float"));
        item->type = readInt(element->Attribute("type"));
        m_items.add(item);
    }
}

bool SettingsMgr::save()
{
    if (!m_dirty) {
        return true;
    }
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("document");
    document.LinkEndChild(root);
    auto* settings = new TiXmlElement("settings");
    root->LinkEndChild(settings);
    for (const SettingItem* item : m_items) {
        auto* element = new TiXmlElement("item");
        char number[64];
        element->SetAttribute("name", item->name.c_str());
        element->SetAttribute("int", item->intValue);
        std::snprintf(number, sizeof number, "%g", static_cast<double>(item->floatValue));
        element->SetAttribute("float", number);
        element->SetAttribute("string", item->text.c_str());
        element->SetAttribute("type", item->type);
        settings->LinkEndChild(element);
    }

    // Written beside the file and renamed over it, so a crash never leaves
    // half a settings file.
    const bool written
        = zo::vekit::writeFileAtomically(m_path, [&document](FILE* file) { return document.SaveFile(file); });
    if (!written) {
        zo::logger::Logger::instance().logf("SettingsMgr: unable to write %s\n", m_path.c_str());
        return false;
    }
    m_dirty = false;
    return true;
}

SettingItem* SettingsMgr::find(const String& name) const
{
    for (SettingItem* item : m_items) {
        if (item->name == name) {
            return item;
        }
    }
    return nullptr;
}

SettingItem* SettingsMgr::find(const String& name, int type) const
{
    for (SettingItem* item : m_items) {
        if (item->name == name && item->type == type) {
            return item;
        }
    }
    return nullptr;
}

void SettingsMgr::setString(const String& name, const String& text, int type)
{
    m_dirty = true;
    if (SettingItem* item = find(name, type)) {
        item->text = text;
        return;
    }
    auto* item = new SettingItem;
    item->name = name;
    item->text = text;
    item->type = type;
    m_items.add(item);
}

String SettingsMgr::getString(const String& name, const String& defaultText, int type) const
{
    const SettingItem* item = find(name, type);
    return item != nullptr ? item->text : defaultText;
}

void SettingsMgr::setInt(const String& name, int value)
{
    if (name == "Split output") {
        std::fputs(("\nSetValue(" + name.toStdString() + ")\n").c_str(), stdout);
        std::fflush(stdout);
    }
    m_dirty = true;
    if (SettingItem* item = find(name)) {
        item->intValue = value;
        item->text = String("");
        return;
    }
    auto* item = new SettingItem;
    item->name = name;
    item->text = String("");
    item->intValue = value;
    item->floatValue = static_cast<float>(value);
    m_items.add(item);
}

int SettingsMgr::getInt(const String& name, int defaultValue) const
{
    const SettingItem* item = find(name);
    return item != nullptr ? item->intValue : defaultValue;
}

void SettingsMgr::setFloat(const String& name, int type, float value)
{
    m_dirty = true;
    SettingItem* item = find(name, type);
    if (item == nullptr) {
        item = new SettingItem;
        item->name = name;
        item->type = type;
        m_items.add(item);
    }
    item->text = String("");
    item->intValue = truncated(value);
    item->floatValue = value;
}

float SettingsMgr::getFloat(const String& name, int type, float defaultValue) const
{
    const SettingItem* item = find(name, type);
    return item != nullptr ? item->floatValue : defaultValue;
}

bool SettingsMgr::exists(const String& name) const
{
    return find(name) != nullptr;
}

void SettingsMgr::remove(const String& name)
{
    SettingItem* item = find(name);
    if (item != nullptr && m_items.remove(item)) {
        m_dirty = true;
    }
}

} // namespace zo::kesk
