/*
 * Extends layout loading with picker choices: createItem supplies items that can hold them,
 * readsItemElement claims their element name, and parseItemExtras reads them in document order.
 */
#include "vekit/ui/Resource.h"

#include <cstring>
#include <tinyxml.h>

#include "vekit/ui/UIAttributeParser.h"

namespace zo::kesk {

namespace {

constexpr const char* kPickItemElement = "pickitem";

} // namespace

Resource::Resource() = default;

Resource::Resource(const zo::vekit::String& fileName)
{
    // Virtual calls made during this load reach this class's overrides, not those of a class
    // derived from it.
    load(fileName);
}

void Resource::parseItemExtras(const TiXmlElement* element, zo::vekit::UIResourceItem* item)
{
    // Relies on createItem making ResourceItems; another item type gets no choices.
    auto* resourceItem = dynamic_cast<ResourceItem*>(item);
    if (!resourceItem) {
        return;
    }
    for (const TiXmlElement* pick = element->FirstChildElement(kPickItemElement); pick;
         pick = pick->NextSiblingElement(kPickItemElement)) {
        auto* choice = new ResourcePickerItem();
        // A missing text leaves the choice's default in place.
        if (const char* text = pick->Attribute("text")) {
            choice->text = text;
        }
        if (auto id = zo::vekit::UIAttributeParser::wholeNumber(pick->Attribute("id"))) {
            choice->id = *id;
        }
        resourceItem->pickerItems.add(choice);
    }
}

bool Resource::readsItemElement(const char* name) const
{
    return std::strcmp(name, kPickItemElement) == 0;
}

zo::vekit::UIResourceItem* Resource::createItem()
{
    return new ResourceItem();
}

} // namespace zo::kesk
