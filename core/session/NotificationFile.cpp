/*
 * Turns an XML file of notices into section objects, each filled with its items, and appends them
 * to the caller's array. The file is parsed completely before the first section is built, so a
 * load failure leaves the array untouched. Text attributes that are absent become empty strings
 * and an unusable height becomes 0, so an incomplete notice is still delivered.
 */
#include "core/session/NotificationFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include <tinyxml.h>

#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

String attributeText(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return String(value != nullptr ? value : "");
}

// The leading decimal number of the text, read the same in every locale;
// 0 for a missing, empty or non-numeric text or one that is not finite.
float leadingNumber(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    // std::from_chars does not accept a leading plus sign, nor does it skip white space.
    if (*text == '+')
        ++text;
    float value = 0.0f;
    // Parsing stops at the first character that does not fit, so "48.5pt" gives 48.5.
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    // The finite check is needed because from_chars also accepts "inf" and "nan" without an error.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0f;
    return value;
}

} // namespace

bool readNotificationFile(const String& path, zo::vekit::SimplePtrArray<UINotifySection*>& out)
{
    TiXmlDocument document;
    const auto state = zo::vekit::XmlGuard::loadFile(document, path.toStdString());
    if (state != zo::vekit::XmlGuard::Load::loaded) {
        if (state == zo::vekit::XmlGuard::Load::malformed || state == zo::vekit::XmlGuard::Load::missing)
            zo::logger::Logger::instance().logf("Notifications: %s cannot be read\n", path.c_str());
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("document");
    const TiXmlElement* list = root != nullptr ? root->FirstChildElement("sectionlist") : nullptr;
    // A well-formed file without a section list counts as read, with nothing to append.
    if (list == nullptr)
        return true;
    for (const TiXmlElement* sectionElement = list->FirstChildElement(); sectionElement != nullptr;
         sectionElement = sectionElement->NextSiblingElement()) {
        auto section = std::make_unique<UINotifySection>();
        section->title = attributeText(sectionElement, "title");
        section->type = attributeText(sectionElement, "type");
        // Decided once per section and copied to each of its items below.
        const bool shown = section->type != String("Warnings");
        for (const TiXmlElement* itemElement = sectionElement->FirstChildElement(); itemElement != nullptr;
             itemElement = itemElement->NextSiblingElement()) {
            auto item = std::make_unique<UINotifyItem>();
            item->id = attributeText(itemElement, "id");
            item->title = attributeText(itemElement, "title");
            item->text = attributeText(itemElement, "text");
            item->linkimage = attributeText(itemElement, "linkimage");
            item->xmluiitem = attributeText(itemElement, "xmluiitem");
            item->shown = shown;
            item->height = leadingNumber(itemElement->Attribute("height"));
            section->items.add(item.release());
        }
        // The section is handed over only when its items are complete; until then the unique_ptr
        // frees it if something throws.
        out.add(section.release());
    }
    return true;
}

} // namespace zo::kesk
