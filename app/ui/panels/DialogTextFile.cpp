/*
 * Turns the XML of dialog texts into UIDialogItem objects appended to the caller's array. The
 * document is loaded through XmlGuard, then one loop walks the dialogs and an inner one their
 * buttons. Text attributes pass through a helper that maps absence to an empty string, numeric
 * ones through a parser that ignores the locale and falls back on anything doubtful, so a missing
 * or odd attribute does not make the load fail.
 */
#include "DialogTextFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <tinyxml.h>

#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

namespace {

zo::vekit::String attributeText(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    // TinyXML returns null for an absent attribute, so absent and empty read alike.
    return zo::vekit::String(value != nullptr ? value : "");
}

// The whole attribute as a number of type T, or fallback when it is absent,
// not a number, has trailing text or is not finite.
template <typename T> T numberOr(const TiXmlElement* element, const char* name, T fallback)
{
    const char* text = element->Attribute(name);
    if (text == nullptr) {
        return fallback;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    const char* end = text + std::strlen(text);
    while (end > text && (end[-1] == ' ' || end[-1] == '\t')) {
        --end;
    }
    // std::from_chars takes neither leading spaces nor a plus sign, so both are stepped over
    // first: " +0.5 " gives 0.5.
    if (text < end && *text == '+') {
        ++text;
    }
    T value {};
    const auto result = std::from_chars(text, end, value);
    // The number must reach the end of the text: "1.5" read as an int stops at the point and gives
    // the fallback, as does a value outside T's range.
    if (result.ec != std::errc() || result.ptr != end || text == end) {
        return fallback;
    }
    if constexpr (std::is_floating_point_v<T>) {
        // std::from_chars accepts "inf" and "nan" for floating types, so they are turned away
        // here.
        if (!std::isfinite(value)) {
            return fallback;
        }
    }
    return value;
}

} // namespace

bool readDialogTextFile(const zo::vekit::String& path, zo::vekit::SimplePtrArray<UIDialogItem*>& out)
{
    TiXmlDocument document;
    const auto state = zo::vekit::XmlGuard::loadFile(document, path.toStdString());
    if (state != zo::vekit::XmlGuard::Load::loaded) {
        if (state == zo::vekit::XmlGuard::Load::malformed || state == zo::vekit::XmlGuard::Load::missing) {
            zo::logger::Logger::instance().logf("Dialogs: %s cannot be read\n", path.c_str());
        }
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("document");
    const TiXmlElement* list = root != nullptr ? root->FirstChildElement("dialogitemlist") : nullptr;
    if (list == nullptr) {
        return true;
    }
    for (const TiXmlElement* dialogElement = list->FirstChildElement("dialogitem"); dialogElement != nullptr;
         dialogElement = dialogElement->NextSiblingElement()) {
        // Held by a unique_ptr until complete, so an exception while its attributes are read frees
        // it.
        auto dialog = std::make_unique<UIDialogItem>();
        dialog->name = attributeText(dialogElement, "id");
        dialog->title = attributeText(dialogElement, "title");
        dialog->text = attributeText(dialogElement, "text");
        dialog->image = attributeText(dialogElement, "image");
        for (const TiXmlElement* buttonElement = dialogElement->FirstChildElement(); buttonElement != nullptr;
             buttonElement = buttonElement->NextSiblingElement()) {
            auto button = std::make_unique<UIDialogButton>();
            button->name = attributeText(buttonElement, "name");
            button->label = attributeText(buttonElement, "label");
            button->labelalpha = numberOr(buttonElement, "labelalpha", 1.0f);
            button->id = numberOr(buttonElement, "id", 0);
            dialog->buttons.add(button.release());
        }
        out.add(dialog.release());
    }
    return true;
}

} // namespace zo::kesk
