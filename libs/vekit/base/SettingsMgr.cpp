/*
 * Keeps named settings in a list in memory, read from settings.xml by the constructor and written
 * back by save. The setters change the list and set m_dirty, and save writes the whole list when
 * that flag is set, either directly or through the background writer. A file that cannot be used
 * is moved aside at load; if the move fails, m_keepUnreadableFile blocks later saves so that the
 * file is not overwritten. Numbers that do not fit their type are carried along as text from load
 * to save.
 */
#include "vekit/base/SettingsMgr.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UnreadableFile.h"
#include "vekit/base/XmlGuard.h"
#include "vekit/base/XmlText.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::XmlGuard;

namespace {

// Reads as scanf "%d" does: leading digits, 0 when there are none. False
// when the digits name a number outside the int range.
bool readInt(const char* text, int& value)
{
    value = 0;
    if (text == nullptr) {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text) {
        return true;
    }
    // "12abc" reads as 12. "3000000000" fits a long long but not an int, so it gives false and
    // value stays 0.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// Reads as scanf "%lf" does, 0 when malformed. False when the number is not
// finite as a float (nan, inf, 1e400, 1e39).
bool readFloat(const char* text, float& value)
{
    value = 0.0f;
    if (text == nullptr) {
        return true;
    }
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text) {
        return true;
    }
    // Tested after the narrowing, because 1e39 is finite as a double but not as a float.
    if (!std::isfinite(static_cast<float>(number))) {
        return false;
    }
    value = static_cast<float>(number);
    return true;
}

const char* describe(XmlGuard::Load loaded, const TiXmlDocument& document)
{
    switch (loaded) {
    case XmlGuard::Load::unreadable:
        return "cannot be read";
    case XmlGuard::Load::refused:
        return "refused";
    // What remains is a file that was read but did not parse, for which the document holds the
    // error text.
    default:
        return document.ErrorDesc();
    }
}

String attributeText(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return String(text != nullptr ? text : "");
}

// The integer part of a float, toward zero, kept inside the int range.
int truncated(float value)
{
    // NaN is the one value that differs from itself; it gives 0.
    if (!(value == value)) {
        return 0;
    }
    // The constant rounds to 2147483648 as a float, the first value too large for an int. The next
    // float below it, 2147483520, still converts.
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
        // Without a map the path stays empty, and load then returns with no settings.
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
    removeUnfinishedSaves();
    TiXmlDocument document;
    const XmlGuard::Load loaded = XmlGuard::loadFile(document, m_path.toStdString());
    // No file yet is the ordinary first start: the list stays empty and nothing is moved aside.
    if (loaded == XmlGuard::Load::missing) {
        return;
    }
    if (loaded != XmlGuard::Load::loaded) {
        moveAside(describe(loaded, document));
        return;
    }
    TiXmlHandle root(&document);
    // The handle passes a missing element along as null, so one test at the end covers both
    // levels.
    TiXmlElement* settings = root.FirstChild("document").FirstChild("settings").ToElement();
    if (settings == nullptr) {
        // Well formed but not a settings file: kept aside as well, so the
        // next save does not replace it.
        moveAside("no settings element inside a document element");
        return;
    }
    auto& logger = zo::logger::Logger::instance();
    for (TiXmlNode* node = settings->FirstChild(); node != nullptr; node = node->NextSibling()) {
        const TiXmlElement* element = node->ToElement();
        // Comments and elements of other names are skipped; they do not enter the list, so the
        // next save drops them from the file.
        if (element == nullptr || std::string(element->Value()) != "item") {
            continue;
        }
        auto* item = new SettingItem;
        item->name = attributeText(element, "name");
        item->text = attributeText(element, "string");
        if (!readInt(element->Attribute("int"), item->intValue)) {
            // The attribute is not null here, since readInt accepts null as 0. Keeping the text
            // lets save write it back unchanged instead of a 0.
            item->unusableInt = element->Attribute("int");
        }
        if (!readFloat(element->Attribute("float"), item->floatValue)) {
            item->unusableFloat = element->Attribute("float");
        }
        int type = 0;
        // Unlike the int and the float, an unusable type is not kept as text: the item has type 0
        // from here on and is saved so.
        const bool typeUsable = readInt(element->Attribute("type"), type);
        item->type = type;
        const auto reportUnusable = [&](const char* attribute, const std::string& text) {
            if (!text.empty()) {
                logger.logf("SettingsMgr: setting \"%s\" holds %s=\"%.40s\", out of range or not finite; its "
                            "callers get their default\n",
                    item->name.c_str(), attribute, text.c_str());
            }
        };
        reportUnusable("int", item->unusableInt);
        reportUnusable("float", item->unusableFloat);
        if (!typeUsable) {
            logger.logf("SettingsMgr: setting \"%s\" holds type=\"%.40s\", out of range; read as 0\n",
                item->name.c_str(), element->Attribute("type"));
        }
        // Items are added without a search for duplicates; of two with the same name and type,
        // find answers the first.
        m_items.add(item);
    }
}

void SettingsMgr::removeUnfinishedSaves()
{
    const std::string fileName = zo::vekit::getFileName(m_path).toStdString();
    // m_map is used without a test because load comes here only with a non-empty path, which the
    // constructor builds from the map. The filter limits the removal to leftovers of this settings
    // file, not those of its neighbours.
    const int removed = zo::vekit::removeAtomicWriteLeftovers(
        m_map->getPrivatePath(), [&fileName](const std::string& name) { return name == fileName; });
    if (removed > 0) {
        zo::logger::Logger::instance().logf(
            "SettingsMgr: removed %d temporary files of unfinished saves beside %s\n", removed, m_path.c_str());
    }
}

void SettingsMgr::moveAside(const char* reason)
{
    // Once the file has moved, its place is free and save may write there. If it could not be
    // moved, the flag stays set and save refuses.
    m_keepUnreadableFile = !zo::vekit::keepUnreadableFile(m_path.toStdString(), "SettingsMgr", reason).moved;
}

bool SettingsMgr::save()
{
    if (m_fileWriter != nullptr) {
        // A background write may fail after save has already answered true. Taking its outcome
        // first sets m_dirty again, so the same settings are written once more even if no setter
        // was called since.
        const auto outcome = m_fileWriter->takeOutcome(m_path);
        m_dirty = m_dirty || (outcome && !outcome->written);
    }
    if (!m_dirty) {
        return true;
    }
    if (m_keepUnreadableFile) {
        zo::logger::Logger::instance().logf(
            "SettingsMgr: not writing %s: it holds a file that could not be read\n", m_path.c_str());
        // m_dirty stays set, so each later save comes here again and answers false rather than
        // reporting success.
        return false;
    }
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("document");
    // LinkEndChild hands the node to its parent, so the document frees the whole tree when it goes
    // out of scope.
    document.LinkEndChild(root);
    auto* settings = new TiXmlElement("settings");
    root->LinkEndChild(settings);
    for (SettingItem* item : m_items) {
        // Must come before the attributes are set, as it may replace the item's strings. It
        // changes the item itself, so the list and the file hold the same name.
        makeWritable(*item);
        auto* element = new TiXmlElement("item");
        char number[64];
        element->SetAttribute("name", item->name.c_str());
        if (item->unusableInt.empty()) {
            element->SetAttribute("int", item->intValue);
        } else {
            element->SetAttribute("int", item->unusableInt.c_str());
        }
        // "%g" keeps six significant digits: 0.12345678 is written as 0.123457.
        std::snprintf(number, sizeof number, "%g", static_cast<double>(item->floatValue));
        element->SetAttribute("float", item->unusableFloat.empty() ? number : item->unusableFloat.c_str());
        element->SetAttribute("string", item->text.c_str());
        element->SetAttribute("type", item->type);
        settings->LinkEndChild(element);
    }

    // Written beside the file and renamed over it, so a crash never leaves
    // half a settings file; a file that already holds the text (a value set
    // again unchanged) is left as it is, without a write and its flush.
    TiXmlPrinter printer;
    document.Accept(&printer);
    if (m_fileWriter != nullptr) {
        // The writer logs a failure; the next save takes it and writes again.
        m_fileWriter->submit(m_path, printer.Str(), "SettingsMgr");
        // Cleared when the text is handed over, not when it is on disk; true here means submitted.
        m_dirty = false;
        return true;
    }
    const bool written = zo::vekit::writeTextFileAtomically(m_path, printer.Str());
    if (!written) {
        zo::logger::Logger::instance().logf("SettingsMgr: unable to write %s\n", m_path.c_str());
        // m_dirty is still set, so the next save tries again.
        return false;
    }
    m_dirty = false;
    return true;
}

void SettingsMgr::makeWritable(SettingItem& item)
{
    // One flag serves all four texts, so a change in any of them leads to a single log line.
    bool changed = false;
    const std::string name = zo::vekit::xmlText(item.name.toStdString(), &changed);
    const std::string text = zo::vekit::xmlText(item.text.toStdString(), &changed);
    item.unusableInt = zo::vekit::xmlText(item.unusableInt, &changed);
    item.unusableFloat = zo::vekit::xmlText(item.unusableFloat, &changed);
    if (changed) {
        item.name = String(name);
        item.text = String(text);
        zo::logger::Logger::instance().logf("SettingsMgr: setting \"%s\": control characters dropped and invalid "
                                            "UTF-8 replaced by U+FFFD before writing\n",
            name.c_str());
    }
}

SettingItem* SettingsMgr::find(const String& name) const
{
    // The exact name is tried over the whole list first, so it wins over an item that matches only
    // in its writable form.
    for (SettingItem* item : m_items) {
        if (item->name == name) {
            return item;
        }
    }
    // A name the file cannot hold (device names carry any bytes) is stored
    // in its writable form (makeWritable); find it under that form too.
    bool changed = false;
    const String stored(zo::vekit::xmlText(name.toStdString(), &changed));
    for (SettingItem* item : m_items) {
        // When xmlText changed nothing, stored equals name and the first pass has already failed
        // on it, so this pass matches nothing.
        if (changed && item->name == stored) {
            return item;
        }
    }
    return nullptr;
}

// Here name and type together are the key, so one name may stand for several items of different
// types. The lookup by name alone takes the first of them in list order.
SettingItem* SettingsMgr::find(const String& name, int type) const
{
    for (SettingItem* item : m_items) {
        if (item->name == name && item->type == type) {
            return item;
        }
    }
    bool changed = false;
    const String stored(zo::vekit::xmlText(name.toStdString(), &changed));
    for (SettingItem* item : m_items) {
        if (changed && item->name == stored && item->type == type) {
            return item;
        }
    }
    return nullptr;
}

void SettingsMgr::setString(const String& name, const String& text, int type)
{
    m_dirty = true;
    // An existing item keeps its numbers and gets the new text; a new one starts with both numbers
    // at 0.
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
        zo::vekit::logMessage("\nSetValue(%s)\n", name.c_str());
    }
    m_dirty = true;
    // Found by name alone, so an item made by setString or setFloat is reused and keeps its type.
    // A new item gets type 0 and the value as its float too.
    if (SettingItem* item = find(name)) {
        item->intValue = value;
        // While this text is set, getInt answers the default and save writes the text; clearing it
        // puts the new value in force for both.
        item->unusableInt.clear();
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
    // An item whose number was unusable counts as absent for this getter, although exists still
    // answers true for it.
    return item != nullptr && item->unusableInt.empty() ? item->intValue : defaultValue;
}

void SettingsMgr::setFloat(const String& name, int type, float value)
{
    m_dirty = true;
    // A new item is added to the list first and then filled by the same lines as an existing one.
    SettingItem* item = find(name, type);
    if (item == nullptr) {
        item = new SettingItem;
        item->name = name;
        item->type = type;
        m_items.add(item);
    }
    item->text = String("");
    // The integer follows the float toward zero: 3.9 gives 3 and -3.9 gives -3.
    item->intValue = truncated(value);
    item->floatValue = value;
    item->unusableInt.clear();
    item->unusableFloat.clear();
}

float SettingsMgr::getFloat(const String& name, int type, float defaultValue) const
{
    const SettingItem* item = find(name, type);
    return item != nullptr && item->unusableFloat.empty() ? item->floatValue : defaultValue;
}

bool SettingsMgr::exists(const String& name) const
{
    return find(name) != nullptr;
}

void SettingsMgr::remove(const String& name)
{
    SettingItem* item = find(name);
    // One call takes out the first item of that name, whatever its type; others of the same name
    // stay. An unknown name leaves m_dirty alone, so it causes no write.
    if (item != nullptr && m_items.remove(item)) {
        m_dirty = true;
    }
}

} // namespace zo::kesk
