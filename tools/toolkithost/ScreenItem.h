#pragma once

#include <string>

namespace zo::vekit {
class UIItem;
} // namespace zo::vekit

// A whole screen made by its registered type name instead of a layout file,
// added to parent and filling it: the preferences screen ("uipreferences", which then
// shows page, when page is not 0) or the hardware test page
// ("uihardwaredebug"). Null, with one line on stderr, for a name no type
// has.
zo::vekit::UIItem* createScreenItem(zo::vekit::UIItem& parent, const std::string& type, int page);

// Every screen type the host can make by name is linked in.
bool screenTypesRegistered();
