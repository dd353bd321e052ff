/*
 * Finishes nodes of the JSON tree one level at a time. A container holds its compacted text until
 * fetch cuts it at the top-level commas and colons; addChild then gives each piece a type from its
 * first and last bytes and leaves the inside of nested containers for their own fetch. Malformed
 * parts become null nodes rather than errors. A node owns its child handles, while the data behind
 * a handle is counted and may outlive the parent.
 */
#include "core/online/JsonNodeData.h"

#include <cstdlib>

#include "core/online/JsonText.h"

namespace zo::kesk {

JsonNodeData::~JsonNodeData()
{
    // Gives up the handles; a child's data goes with its last holder, so one shared through
    // jsonAsObject lives on.
    for (JsonNode* child : m_children) {
        jsonDelete(child);
    }
}

JsonNodeData* JsonNodeData::copy() const
{
    auto* node = new JsonNodeData;
    node->m_type = m_type;
    node->m_name = m_name;
    node->m_text = m_text;
    node->m_value = m_value;
    // The flag must travel with the text: a string that is already unescaped has lost its quotes,
    // and a second fetch would turn it into null.
    node->m_fetched = m_fetched;
    node->m_comment = m_comment;
    node->m_children.reserve(m_children.size());
    for (const JsonNode* child : m_children) {
        // The recursion follows the levels already split; an unfetched container is copied as
        // plain text.
        node->m_children.push_back(new JsonNode { child->data->copy() });
    }
    return node;
}

void JsonNodeData::nullify()
{
    m_type = kJsonNull;
    m_text = "null";
    m_fetched = true;
}

void JsonNodeData::fetch()
{
    if (m_fetched) {
        return;
    }
    switch (m_type) {
    case kJsonString:
        if (m_text.size() >= 2 && m_text.front() == '"' && m_text.back() == '"') {
            m_text = JsonText::unescape(m_text.substr(1, m_text.size() - 2));
        } else {
            nullify();
        }
        break;
    case kJsonNumber:
        m_value.number = std::atof(m_text.c_str());
        break;
    case kJsonArray:
        if (m_text.size() >= 2 && m_text.front() == '[' && m_text.back() == ']') {
            splitArray();
            m_text.clear();
        } else {
            nullify();
        }
        break;
    case kJsonObject:
        if (m_text.size() >= 2 && m_text.front() == '{' && m_text.back() == '}') {
            splitObject();
            m_text.clear();
        } else {
            nullify();
        }
        break;
    default:
        nullify();
        break;
    }
    m_fetched = true;
}

void JsonNodeData::splitArray()
{
    const std::string text = m_text;
    if (text.size() < 3) {
        return;
    }
    const size_t end = text.size() - 1; // the final ']'
    size_t pos = 1;
    while (true) {
        const size_t comma = JsonText::findTopLevel(text, pos, end, ',');
        // In [1,] the piece after the comma is empty and becomes a second child, a null.
        const size_t pieceEnd = comma == JsonText::kNotFound ? end : comma;
        // A colon outside strings and nested brackets has no place in an array, so [1,"a":2]
        // becomes null. The child already made for 1 stays owned by this node, but jsonBegin hides
        // it because of the type.
        if (JsonText::findTopLevel(text, pos, pieceEnd, ':') != JsonText::kNotFound) {
            nullify();
            return;
        }
        addChild(text, 0, 0, pos, pieceEnd, false);
        if (comma == JsonText::kNotFound) {
            return;
        }
        pos = comma + 1;
    }
}

void JsonNodeData::splitObject()
{
    const std::string text = m_text;
    if (text.size() < 3) {
        return;
    }
    const size_t end = text.size() - 1; // the final '}'
    size_t colon = JsonText::findTopLevel(text, 1, end, ':');
    if (colon == JsonText::kNotFound) {
        nullify();
        return;
    }
    size_t nameBegin = 1;
    while (true) {
        // The byte before the ':' is taken to be the name's closing quote.
        const size_t nameEnd = colon > nameBegin ? colon - 1 : nameBegin;
        // In {"a":1,"b":2} the first colon is at 4, so the name spans 1 to 3 and the comma at 6
        // ends the value. The next name then starts at 7, with its colon at 10.
        const size_t comma = JsonText::findTopLevel(text, colon + 1, end, ',');
        if (comma == JsonText::kNotFound) {
            addChild(text, nameBegin, nameEnd, colon + 1, end, true);
            return;
        }
        addChild(text, nameBegin, nameEnd, colon + 1, comma, true);
        // A comma must be followed by another member: {"a":1,} makes the whole object null, unlike
        // a trailing comma in an array.
        const size_t next = JsonText::findTopLevel(text, comma + 1, end, ':');
        if (next == JsonText::kNotFound) {
            nullify();
            return;
        }
        nameBegin = comma + 1;
        colon = next;
    }
}

void JsonNodeData::addChild(
    const std::string& text, size_t nameBegin, size_t nameEnd, size_t valueBegin, size_t valueEnd, bool isMember)
{
    auto* child = new JsonNodeData;
    if (isMember) {
        size_t pos = JsonText::takeComments(text, nameBegin, nameEnd, child->m_comment);
        if (pos < nameEnd) {
            ++pos; // the opening quote
        }
        child->m_name = JsonText::unescape(text.substr(pos, nameEnd > pos ? nameEnd - pos : 0));
    } else {
        valueBegin = JsonText::takeComments(text, valueBegin, valueEnd, child->m_comment);
    }
    const std::string value = valueEnd > valueBegin ? text.substr(valueBegin, valueEnd - valueBegin) : std::string();
    child->m_text = value;
    // Marked as fetched at once, so its text stays empty instead of becoming "null".
    if (value.empty()) {
        child->m_type = kJsonNull;
        child->m_fetched = true;
    } else {
        const char first = value.front();
        const char last = value.back();
        if (first == '"') {
            if (value.size() >= 2 && last == '"') {
                child->m_type = kJsonString;
            } else {
                child->nullify();
            }
        } else if (first == '[') {
            if (last == ']') {
                child->m_type = kJsonArray;
            } else {
                child->nullify();
            }
        } else if (first == '{') {
            if (last == '}') {
                child->m_type = kJsonObject;
            } else {
                child->nullify();
            }
        } else if (first == 't' || first == 'T' || first == 'f' || first == 'F') {
            // The spelling must match exactly; True becomes null.
            if (value == "true" || value == "false") {
                child->m_type = kJsonBool;
                child->m_value.flag = value == "true";
                child->m_fetched = true;
            } else {
                child->nullify();
            }
        } else if (first == 'n' || first == 'N') {
            child->nullify();
        } else if (JsonText::isNumber(value)) {
            // The form is checked here and the conversion left to fetch; m_text keeps the number
            // as written.
            child->m_type = kJsonNumber;
        } else {
            child->nullify();
        }
    }
    m_children.push_back(new JsonNode { child });
}

} // namespace zo::kesk
