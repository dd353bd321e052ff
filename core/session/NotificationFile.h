#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One notice of the notification centre. id is also the settings key of the
// notice's discovered state.
struct UINotifyItem {
    zo::vekit::String id;
    zo::vekit::String title;
    zo::vekit::String text;
    zo::vekit::String linkimage;
    zo::vekit::String xmluiitem;
    bool shown = true;
    float height = 0.0f; // points
};

// A group of notices: "Warnings", "Newsfeed", "Undiscovered Features", ….
struct UINotifySection {
    zo::vekit::String title;
    zo::vekit::String type;
    zo::vekit::SimplePtrArray<UINotifyItem*> items;
};

// Appends the sections of the notification file at path (root "document",
// then "sectionlist"; each element child a section, each of its element
// children an item). Items of "Warnings" start hidden. False, with nothing
// appended, when the file cannot be loaded or parsed.
bool readNotificationFile(const zo::vekit::String& path, zo::vekit::SimplePtrArray<UINotifySection*>& out);

} // namespace zo::kesk
