#pragma once

#include <cstddef>
#include <memory>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/ui/UIResourceItem.h"

class TiXmlElement;
class TiXmlNode;

namespace zo::vekit {

class FileDirectoryMap;
class UIItem;

// A layout file read into resource items, and the operations that build an
// item tree from them or re-apply their layout to an existing one.
//
// File format: the document element "document" holds a "uiitemlist" whose
// "uiitem" and "uiitemlayout" elements are the items, in document order; a
// "uiitemlayout" holds the list of its children. Other nodes are skipped.
// Main thread only.
class UIResource {
public:
    // Items nested deeper than this are left out with a log line (the XML
    // guard refuses files nested deeper than its own, larger limit).
    static constexpr int kMaxNesting = 128;
    // Larger files are no layout and are not read (bytes).
    static constexpr std::size_t kMaxFileBytes = 8u << 20;

    UIResource();
    virtual ~UIResource();
    UIResource(const UIResource&) = delete;
    UIResource& operator=(const UIResource&) = delete;

    // The application's folder map, used to find layout files and handed to
    // every configure call. Set once at start-up.
    static void setDirectoryMap(std::shared_ptr<FileDirectoryMap> folders);
    static std::shared_ptr<FileDirectoryMap> directoryMap();

    // Finds the file through the folder map and appends its items. A missing
    // or damaged file adds nothing and logs one line.
    void load(const String& fileName);
    // Creates the items under parent: each container's children before the
    // container is attached. Throws UIItemRegisterException for a type that
    // is not registered; items attached before that stay attached.
    void instantiate(UIItem* parent);
    // Gives the existing children of parent, matched by name, this
    // resource's layout again.
    void applyLayout(UIItem* parent);
    // Depth first in document order; out is null when no item has the name.
    bool findItem(const String& name, UIResourceItem*& out) const;

    const SimplePtrArray<UIResourceItem*>& items() const { return m_items; }

protected:
    // Reads extra elements of an item element; the base reads none.
    virtual void parseItemExtras(const TiXmlElement* element, UIResourceItem* item);
    // Whether parseItemExtras reads child elements of this name inside a
    // "uiitem"; other children are reported as left out.
    virtual bool readsItemElement(const char* name) const;
    // A new, empty resource item.
    virtual UIResourceItem* createItem();

private:
    void parseList(const TiXmlNode* first, SimplePtrArray<UIResourceItem*>& list, int depth);
    void parseAttributes(const TiXmlElement* element, UIResourceItem& item);
    bool hasUnreadElement(const TiXmlElement* element) const;
    void instantiateList(const SimplePtrArray<UIResourceItem*>& list, UIItem* parent);
    void applyLayoutList(const SimplePtrArray<UIResourceItem*>& list, UIItem* parent);

    SimplePtrArray<UIResourceItem*> m_items;
};

} // namespace zo::vekit
