/*
 * Converts between TinyXML attributes and typed values, and turns whole documents into bytes. Each
 * element reader fetches its text through attributeText and hands it to the matching text reader,
 * so a null element, a missing attribute and an unreadable number all end in false with the output
 * untouched. Both ways of saving first run makeWritable over the tree, which may change the
 * caller's document in place. saveDocument chooses between queueing the printed text and writing
 * at once.
 */
#include "core/library/files/XmlAttributes.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <tinyxml.h>

#include "vekit/base/AtomicFileWriter.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlText.h"

namespace zo::kesk {

namespace {

const char* attributeText(const TiXmlElement* element, const char* name)
{
    return element != nullptr ? element->Attribute(name) : nullptr;
}

} // namespace

bool readIntText(const char* text, int32_t& out)
{
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // No digit read leaves end at text. The range is tested on the wide value, so 2147483648 is
    // refused instead of wrapping to a negative number; ERANGE catches what strtoll itself had to
    // clamp.
    if (end == text || errno == ERANGE || value < std::numeric_limits<int32_t>::min()
        || value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool readDoubleText(const char* text, double& out)
{
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // An overflowing text such as "1e999" comes back from strtod as infinity, so the finite test
    // refuses it together with a literal "inf" or "nan".
    if (end == text || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool readFloatText(const char* text, float& out)
{
    double value = 0.0;
    // Tested before the cast, because converting a double beyond float's range is undefined: 1e39
    // is refused, while 0.1 is merely rounded.
    if (!readDoubleText(text, value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool readIntAttribute(const TiXmlElement* element, const char* name, int32_t& out)
{
    return readIntText(attributeText(element, name), out);
}

bool readDoubleAttribute(const TiXmlElement* element, const char* name, double& out)
{
    return readDoubleText(attributeText(element, name), out);
}

bool readFloatAttribute(const TiXmlElement* element, const char* name, float& out)
{
    return readFloatText(attributeText(element, name), out);
}

zo::vekit::String readTextAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = attributeText(element, name);
    return zo::vekit::String(text != nullptr ? text : "");
}

bool hasAttribute(const TiXmlElement* element, const char* name)
{
    return attributeText(element, name) != nullptr;
}

bool scaledToInt64(double value, double scale, int64_t& out)
{
    // With 1.2345 and a scale of 1000 the result is 1234. Infinity and NaN pass through trunc
    // unchanged and are refused below; -2^63 itself fits, hence the strict comparison on that
    // side.
    const double scaled = std::trunc(value * scale);
    // 2^63 is exactly representable; every double below it fits.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) {
        return false;
    }
    out = static_cast<int64_t>(scaled);
    return true;
}

void setDoubleAttribute(TiXmlElement* element, const char* name, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    element->SetAttribute(name, text);
}

TiXmlElement* startDocument(TiXmlDocument& document)
{
    // The document takes ownership of both linked nodes, so the returned root lives no longer than
    // the document and the caller must not delete it.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("document");
    document.LinkEndChild(root);
    return root;
}

namespace {

// Every attribute value and text below node made writable as XML (see
// xmlText): TinyXML writes bytes as they are, and one raw Latin-1 name would
// make the whole file refused on the next read.
void makeWritable(TiXmlNode* node)
{
    // The node passed in is not examined itself, only what lies below it, which suits a document
    // node without attributes. Comments and declarations are left as they are.
    for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (TiXmlElement* element = child->ToElement()) {
            for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
                 attribute = attribute->Next()) {
                if (!zo::vekit::isXmlText(attribute->ValueStr())) {
                    attribute->SetValue(zo::vekit::xmlText(attribute->ValueStr()));
                }
            }
            makeWritable(element);
        } else if (TiXmlText* text = child->ToText()) {
            if (!zo::vekit::isXmlText(text->ValueStr())) {
                text->SetValue(zo::vekit::xmlText(text->ValueStr()));
            }
        }
    }
}

} // namespace

bool saveDocumentAtomically(TiXmlDocument& document, const zo::vekit::String& path, const char* owner)
{
    makeWritable(&document);
    const bool saved
        = zo::vekit::writeFileAtomically(path, [&document](std::FILE* file) { return document.SaveFile(file); });
    if (!saved && owner != nullptr) {
        // Logging may change errno, so the value from the failed write is put back afterwards.
        const int error = errno;
        zo::logger::Logger::instance().logf("%s: unable to write %s\n", owner, path.c_str());
        errno = error;
    }
    return saved;
}

std::string documentText(TiXmlDocument& document)
{
    makeWritable(&document);
    // Printed by the same call the file save makes, so the bytes are the same.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (memory == nullptr) {
        return std::string();
    }
    document.SaveFile(memory);
    // The stream must be closed before buffer and size are read, as only a flush or close brings
    // them up to date. The buffer is then ours to free.
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

bool saveDocument(
    TiXmlDocument& document, const zo::vekit::String& path, const char* owner, zo::vekit::BackgroundFileWriter* writer)
{
    if (writer == nullptr) {
        return saveDocumentAtomically(document, path, owner);
    }
    // Printed on the calling thread, so the queued bytes do not depend on the document once this
    // returns.
    std::string text = documentText(document);
    if (text.empty()) {
        return saveDocumentAtomically(document, path, owner); // no memory to print it into
    }
    writer->submit(path, std::move(text), owner != nullptr ? owner : "saveDocument");
    return true;
}

} // namespace zo::kesk
