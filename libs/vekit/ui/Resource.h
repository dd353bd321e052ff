#pragma once

#include "vekit/ui/ResourceItem.h"
#include "vekit/ui/UIResource.h"

namespace zo::kesk {

// The application's layout resource: items are ResourceItems, and each
// "pickitem" element {"text", "id"} inside an item adds a picker choice.
class Resource : public zo::vekit::UIResource {
public:
    Resource();
    // Loads the file at once.
    explicit Resource(const zo::vekit::String& fileName);

protected:
    void parseItemExtras(const TiXmlElement* element, zo::vekit::UIResourceItem* item) override;
    bool readsItemElement(const char* name) const override;
    zo::vekit::UIResourceItem* createItem() override;
};

} // namespace zo::kesk
