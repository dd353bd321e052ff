#pragma once

#include "vekit/base/String.h"

namespace zo::vekit {

class UITextLabel;

// The width of text on one line in the label's font, in points.
float oneLineWidth(const UITextLabel& label, const String& text);

// The text as it fits on one line of room points in the label's font: whole
// when it fits, else as many of its first characters as fit before "...".
String fitOnOneLine(const UITextLabel& label, const String& text, float room);

// As fitOnOneLine, but a text too long loses its middle: as many of its first
// and last characters as fit, about half each, around "...". For names told
// apart by their ends, such as a recording's, which ends in its time of day.
String fitOnOneLineKeepingEnds(const UITextLabel& label, const String& text, float room);

} // namespace zo::vekit
