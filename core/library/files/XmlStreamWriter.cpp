#include "core/library/files/XmlStreamWriter.h"

#include <cstdio>
#include <cstring>

#include "vekit/base/XmlText.h"

namespace zo::kesk {

void XmlStreamWriter::declaration()
{
    m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
}

void XmlStreamWriter::indent(std::size_t depth)
{
    m_out.append(depth * 4, ' ');
}

void XmlStreamWriter::open(const char* name)
{
    if (!m_open.empty()) {
        if (!m_open.back().hasChildren) {
            m_out += '>';
            m_open.back().hasChildren = true;
        }
        m_out += '\n';
    }
    indent(m_open.size());
    m_out += '<';
    m_out += name;
    m_open.push_back({ name, false });
}

void XmlStreamWriter::encode(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '&') {
            m_out += "&amp;";
        } else if (c == '<') {
            m_out += "&lt;";
        } else if (c == '>') {
            m_out += "&gt;";
        } else if (c == '"') {
            m_out += "&quot;";
        } else if (c == '\'') {
            m_out += "&apos;";
        } else if (c < 32) {
            char reference[8];
            std::snprintf(reference, sizeof reference, "&#x%02X;", c);
            m_out += reference;
        } else {
            m_out += static_cast<char>(c);
        }
    }
}

void XmlStreamWriter::attribute(const char* name, const char* value)
{
    // The quotes are single when the raw value holds a double quote.
    const char quote = std::strchr(value, '"') != nullptr ? '\'' : '"';
    m_out += ' ';
    encode(name);
    m_out += '=';
    m_out += quote;
    // Raw bytes that are not UTF-8 (a Latin-1 file name) would make the whole
    // file refused on the next read.
    encode(zo::vekit::xmlText(value).c_str());
    m_out += quote;
}

void XmlStreamWriter::attribute(const char* name, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    attribute(name, text);
}

void XmlStreamWriter::attributeDouble(const char* name, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    attribute(name, text);
}

void XmlStreamWriter::close()
{
    const Open element = m_open.back();
    m_open.pop_back();
    if (!element.hasChildren) {
        m_out += " />";
    } else {
        m_out += '\n';
        indent(m_open.size());
        m_out += "</";
        m_out += element.name;
        m_out += '>';
    }
    if (m_open.empty()) {
        m_out += '\n';
    }
}

} // namespace zo::kesk
