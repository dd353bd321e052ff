#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zo::kesk {

// Writes XML straight into a string, byte for byte as TinyXML's standard
// printer lays out a document (four-space indents, " />" for elements
// without children, its escapes), without building a document in memory:
// the asset list of a large library is written in a fraction of the time.
class XmlStreamWriter {
public:
    explicit XmlStreamWriter(std::string& out)
        : m_out(out)
    {
    }

    // <?xml version="1.0" encoding="UTF-8" ?>
    void declaration();
    void open(const char* name);
    void attribute(const char* name, const char* value);
    void attribute(const char* name, int value);
    // "%g", as TinyXML writes doubles (std::to_chars with six significant
    // digits, which the standard defines as printf's "%g").
    void attributeDouble(const char* name, double value);
    // Closes the innermost open element.
    void close();

private:
    struct Open {
        const char* name;
        bool hasChildren;
    };
    void encode(std::string_view text);
    // A number's text, which holds nothing to escape.
    void numberAttribute(const char* name, std::string_view digits);
    void indent(std::size_t depth);

    std::string& m_out;
    std::vector<Open> m_open;
};

} // namespace zo::kesk
