#pragma once

#include <cstdint>
#include <string>

#include "vekit/base/String.h"

class TiXmlDocument;
class TiXmlElement;

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

// Attribute readers and writers shared by the library's own XML files. A
// reader answers false and leaves its output alone when the attribute is
// absent or does not read as a number; numbers that do not fit their type,
// and doubles that are not finite, count as absent.

// The same readers on an attribute's text (null when absent).
bool readIntText(const char* text, int32_t& out);
bool readDoubleText(const char* text, double& out);
bool readFloatText(const char* text, float& out);

// The leading decimal integer ("12abc" reads 12) when it fits in 32 bits.
bool readIntAttribute(const TiXmlElement* element, const char* name, int32_t& out);
// A finite double (leading number, as "%lf" reads it).
bool readDoubleAttribute(const TiXmlElement* element, const char* name, double& out);
// A finite double that fits in a float.
bool readFloatAttribute(const TiXmlElement* element, const char* name, float& out);
// The text, or empty when absent.
zo::vekit::String readTextAttribute(const TiXmlElement* element, const char* name);
// True when the attribute exists.
bool hasAttribute(const TiXmlElement* element, const char* name);

// value × scale truncated toward zero, when the product is finite and fits
// in 64 bits; false otherwise (never an out-of-range cast).
bool scaledToInt64(double value, double scale, int64_t& out);

// Writes "%g" (six significant digits) in the C locale.
void setDoubleAttribute(TiXmlElement* element, const char* name, double value);

// Adds the declaration (version "1.0", encoding "UTF-8") and the root
// element "document"; returns the root.
TiXmlElement* startDocument(TiXmlDocument& document);

// Saves the document through the atomic file writer: the old file stays as
// it was unless the whole new one reached the disk. Logs one line naming
// owner and path on failure (a null owner: the caller tells); errno is kept.
bool saveDocumentAtomically(TiXmlDocument& document, const zo::vekit::String& path, const char* owner);
// The bytes saveDocumentAtomically would write.
std::string documentText(TiXmlDocument& document);
// With a writer, the document's bytes are queued on it (true: its outcome is
// taken from the writer) and the calling thread never waits for the disk;
// without one it is saved at once, as saveDocumentAtomically does. owner
// names the writer in a failure's log line (a null owner: nothing is logged
// at once; the writer logs its failures itself).
bool saveDocument(
    TiXmlDocument& document, const zo::vekit::String& path, const char* owner, zo::vekit::BackgroundFileWriter* writer);

} // namespace zo::kesk
