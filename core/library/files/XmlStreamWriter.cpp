#include "core/library/files/XmlStreamWriter.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "vekit/base/XmlText.h"

namespace zo::kesk {

namespace {

// Bytes that encode replaces: markup, quotes and control characters.
bool needsEscape(unsigned char c)
{
    return c < 32 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

} // namespace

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

void XmlStreamWriter::encode(std::string_view text)
{
    // Runs of plain bytes are appended whole: a large catalog is mostly them.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needsEscape(c)) {
            continue;
        }
        m_out.append(text.data() + start, i - start);
        start = i + 1;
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
        } else {
            char reference[8];
            std::snprintf(reference, sizeof reference, "&#x%02X;", c);
            m_out += reference;
        }
    }
    m_out.append(text.data() + start, text.size() - start);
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
    // file refused on the next read; a value that is XML text already (nearly
    // every one) is written without a copy.
    const std::string_view raw(value);
    if (zo::vekit::isXmlText(raw)) {
        encode(raw);
    } else {
        encode(zo::vekit::xmlText(raw));
    }
    m_out += quote;
}

void XmlStreamWriter::numberAttribute(const char* name, std::string_view digits)
{
    // Digits, signs, a point, an exponent, "inf" or "nan": nothing to escape.
    m_out += ' ';
    encode(name);
    m_out += "=\"";
    m_out += digits;
    m_out += '"';
}

void XmlStreamWriter::attribute(const char* name, int value)
{
    char text[16];
    const auto written = std::to_chars(text, text + sizeof text, value);
    numberAttribute(name, std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
}

void XmlStreamWriter::attributeDouble(const char* name, double value)
{
    // As printf's "%g": general form, six significant digits.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    numberAttribute(name, std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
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
