/*
 * Saves the effect slots of a channel as XML and restores their types. Writing stores the full
 * state of each slot through makeEffectElement, while reading matches elements to slots by their
 * position in the list and ignores the "slot" attribute.
 */
#include "core/library/sets/EffectSnapshotFile.h"

#include <ctime>

#include <tinyxml.h>

#include "core/library/files/XmlAttributes.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

using zo::vekit::String;

String editDateText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char text[64] = "";
    // asctime_r needs room for at least 26 characters; a failure of either call gives an empty
    // text.
    if (localtime_r(&now, &local) != nullptr && asctime_r(&local, text) != nullptr) {
        return String(text);
    }
    return String();
}

// The caller takes over the new element and normally passes it on with LinkEndChild, after which
// its parent node frees it.
TiXmlElement* makeEffectElement(const EffectSlot& effect)
{
    auto* element = new TiXmlElement("efx");
    element->SetAttribute("effect", effect.GetType());
    element->SetAttribute("on", effect.IsOn() ? 1 : 0);
    setDoubleAttribute(element, "x", effect.GetParameters()[0]);
    setDoubleAttribute(element, "y", effect.GetParameters()[1]);
    setDoubleAttribute(element, "z", effect.GetParameters()[2]);
    element->SetAttribute("hold", effect.IsLocked() ? 1 : 0);
    element->SetAttribute("slot", effect.GetSlotIndex());
    return element;
}

bool writeEffectSnapshotFile(const String& path, const EffectSlot* effects, int count)
{
    TiXmlDocument document;
    TiXmlElement* root = startDocument(document);
    auto* set = new TiXmlElement("set");
    set->SetAttribute("editdate", editDateText().c_str());
    root->LinkEndChild(set);
    auto* list = new TiXmlElement("snapshotlist");
    root->LinkEndChild(list);
    for (int i = 0; i < count; ++i) {
        list->LinkEndChild(makeEffectElement(effects[i]));
    }
    return saveDocumentAtomically(document, path, "writeEffectSnapshotFile");
}

bool readEffectSnapshotFile(const String& path, EffectSlot* effects, int count, const std::set<int>* excluded)
{
    TiXmlDocument document;
    if (zo::vekit::XmlGuard::loadFile(document, path.c_str()) != zo::vekit::XmlGuard::Load::loaded) {
        return false;
    }
    TiXmlHandle root(&document);
    TiXmlNode* list = root.FirstChild("document").FirstChild("snapshotlist").ToNode();
    // A file without a list still counts as read; the slots keep their types.
    if (list == nullptr) {
        return true;
    }
    int position = 0;
    // The position advances in the loop header, so a skipped node uses up its slot as well. With
    // three "efx" children and position 1 excluded, slots 0 and 2 get their types and slot 1
    // stays.
    for (const TiXmlNode* node = list->FirstChild(); node != nullptr && position < count;
         node = node->NextSibling(), ++position) {
        const TiXmlElement* element = node->ToElement();
        if (element == nullptr || std::string(element->Value()) != "efx"
            || (excluded != nullptr && excluded->count(position) != 0)) {
            continue;
        }
        // Declared inside the loop so that a type read for one slot cannot carry over to the next.
        int32_t type = 0;
        readIntAttribute(element, "effect", type);
        effects[position].SetType(type);
    }
    return true;
}

} // namespace zo::kesk
