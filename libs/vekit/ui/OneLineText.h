#pragma once

#include "vekit/base/String.h"

namespace zo::vekit {

class UITextLabel;

// The width of text on one line in the label's font, in points.
float oneLineWidth(const UITextLabel& label, const String& text);

// The text as it fits on one line of room points in the label's font: whole
// when it fits, else as many of its first characters as fit before "...".
String fitOnOneLine(const UITextLabel& label, const String& text, float room);

} // namespace zo::vekit
