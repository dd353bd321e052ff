/*
 * Reads one asset element in two passes over the same text. The first only checks the form and
 * notes where each raw value begins and ends; the second, reached once the whole element has
 * passed, decodes the values where they lie. That split lets a refused element go to another
 * parser with its text intact. The noted ranges live in members reused from element to element.
 */
#include "core/library/files/PlainAssetScanner.h"

#include <cstring>
#include <string_view>

namespace zo::kesk {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || c == ':';
}

char* skipSpace(char* p)
{
    while (isSpace(*p)) {
        ++p;
    }
    return p;
}

// strncmp stops at the text's NUL, so a prefix longer than what is left is never read past the
// end.
bool startsWith(const char* p, std::string_view prefix)
{
    return std::strncmp(p, prefix.data(), prefix.size()) == 0;
}

struct Entity {
    std::string_view text;
    char character;
};
constexpr Entity kEntities[]
    = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };

// The named entity at p, or null.
const Entity* entityAt(const char* p)
{
    for (const Entity& entity : kEntities) {
        if (startsWith(p, entity.text)) {
            return &entity;
        }
    }
    return nullptr;
}

// The attributes from p (just after the element's name) up to "/>" or ">",
// noted by slot as raw value ranges. The position of that "/" or ">", or
// null when an attribute is not plain.
template <typename Slot, typename RawValues>
char* scanAttributes(char* p, RawValues& raw, Slot (*slotNamed)(std::string_view))
{
    // The array still holds the last element's ranges. Once cleared, a null begin means both not
    // seen yet and absent.
    raw.fill({});
    for (;;) {
        // White space is required before each attribute, so a="1"b="2" is refused. This also turns
        // away "<assetlist", where an 'l' follows "<asset".
        if (!isSpace(*p)) {
            return *p == '>' || (p[0] == '/' && p[1] == '>') ? p : nullptr;
        }
        p = skipSpace(p);
        if (*p == '>' || (p[0] == '/' && p[1] == '>')) {
            return p;
        }
        char* const name = p;
        while (isNameChar(*p)) {
            ++p;
        }
        const Slot slot = slotNamed(std::string_view(name, static_cast<std::size_t>(p - name)));
        // Refuses an unknown name, a repeated one, or anything but '=' and a quote directly after
        // the name. An empty name finds no slot and is refused too.
        if (slot == Slot::count || raw[static_cast<std::size_t>(slot)].begin != nullptr || p[0] != '='
            || (p[1] != '"' && p[1] != '\'')) {
            return nullptr;
        }
        const char quote = p[1];
        p += 2;
        char* const begin = p;
        for (; *p != quote; ++p) {
            // A NUL means the quote never closes. An '&' must begin one of the five named
            // entities, so &#39; is refused.
            if (*p == '\0' || *p == '<' || (*p == '&' && entityAt(p) == nullptr)) {
                return nullptr;
            }
        }
        raw[static_cast<std::size_t>(slot)] = { begin, p };
        ++p;
    }
}

// The value's entities replaced by their characters where it lies, ended
// by a NUL; the text only shrinks, so the NUL lands at most on the quote.
template <typename RawValue> const char* decodeInPlace(const RawValue& raw)
{
    // An absent attribute stays null, while an empty value yields a pointer to an empty string.
    if (raw.begin == nullptr) {
        return nullptr;
    }
    char* out = raw.begin;
    for (const char* in = raw.begin; in < raw.end;) {
        if (*in == '&') {
            // Never null, because scanAttributes accepted no other '&'. Reading moves past the
            // whole entity, so nothing is decoded twice: &amp;lt; becomes &lt; and stays so. For
            // A&amp;B the seven characters become three, with the NUL at index 3.
            const Entity* entity = entityAt(in);
            *out++ = entity->character;
            in += entity->text.size();
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return raw.begin;
}

} // namespace

char* PlainAssetScanner::scan(char* p, ListedAsset& asset)
{
    constexpr std::string_view open = "<asset";
    constexpr std::string_view cueOpen = "<cue";
    constexpr std::string_view end = "</asset>";
    if (!startsWith(p, open)) {
        return nullptr;
    }
    p = scanAttributes(p + open.size(), m_asset, assetAttributeNamed);
    if (p == nullptr) {
        return nullptr;
    }
    std::size_t cueCount = 0;
    if (*p == '/') {
        p += 2;
    } else {
        // Only white space may stand between children; text, a comment or the end of the text
        // fails the "<cue" test below.
        for (p = skipSpace(p + 1); !startsWith(p, end); p = skipSpace(p)) {
            // The character after "<cue" is checked so that a longer name such as "<cues" is not
            // taken for it.
            if (!startsWith(p, cueOpen) || !(isSpace(p[cueOpen.size()]) || p[cueOpen.size()] == '/')) {
                return nullptr;
            }
            // m_cues only grows, so entries beyond cueCount may hold ranges of earlier elements;
            // cueCount, not its size, says how many are valid.
            if (m_cues.size() == cueCount) {
                m_cues.emplace_back();
            }
            p = scanAttributes(p + cueOpen.size(), m_cues[cueCount], cueAttributeNamed);
            // A cue that ends in '>' could have content, so only "/>" is accepted.
            if (p == nullptr || *p != '/') {
                return nullptr;
            }
            p += 2;
            ++cueCount;
        }
        p += end.size();
    }
    // Plain throughout: only now is the text changed.
    asset.clear();
    for (std::size_t i = 0; i < m_asset.size(); ++i) {
        asset.attributes[i] = decodeInPlace(m_asset[i]);
    }
    // Every slot of each cue is assigned below, null included, so the new entries need no filling
    // first.
    asset.cues.resize(cueCount);
    for (std::size_t c = 0; c < cueCount; ++c) {
        for (std::size_t i = 0; i < m_cues[c].size(); ++i) {
            asset.cues[c][i] = decodeInPlace(m_cues[c][i]);
        }
    }
    return p;
}

} // namespace zo::kesk
