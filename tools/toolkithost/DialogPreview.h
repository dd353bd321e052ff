#pragma once

#include <string>

namespace zo::vekit {
class UIItem;
} // namespace zo::vekit

// Shows the named dialog in the first dialog box under root, sized as the
// dialog asks and centred on (centreX, centreY), as the host frame does.
// False, with one line on stderr, when root holds no dialog box or no
// dialog has that name.
bool showDialog(zo::vekit::UIItem& root, const std::string& name, float centreX, float centreY);
