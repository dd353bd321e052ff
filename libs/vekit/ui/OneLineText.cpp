/*
 * Shortens a text with "..." until it fits a given width in a label's font. Both fitting functions
 * measure the whole text first, then halve the range of kept character counts, measuring each
 * candidate together with its ellipsis. They differ in what they keep: the beginning alone, or a
 * part of each end.
 */
#include "vekit/ui/OneLineText.h"

#include <cstdint>

#include "vekit/graphics/TextRasterizer.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {

float oneLineWidth(const UITextLabel& label, const String& text)
{
    float width = 0;
    float height = 0;
    const GLTextTexture& texture = *label.textTexture();
    // The huge 1e6 by 1e6 box leaves the text no reason to wrap, so the width is that of a single
    // line.
    graphics::TextRasterizer::measure(
        text.toStdString(), texture.fontName().toStdString(), texture.fontSize(), 1e6f, 1e6f, width, height);
    return width;
}

String fitOnOneLine(const UITextLabel& label, const String& text, float room)
{
    if (oneLineWidth(label, text) <= room) {
        return text;
    }
    // The most characters that fit before the ellipsis, by halving.
    int64_t fits = 0;
    int64_t over = text.characterCount();
    // A count of 0 is taken to fit without being measured, so a room too narrow even for the
    // ellipsis still gives "...".
    while (over - fits > 1) {
        const int64_t middle = (fits + over) / 2;
        if (oneLineWidth(label, text.left(static_cast<long>(middle)) + String("...")) <= room) {
            fits = middle;
        } else {
            over = middle;
        }
    }
    return text.left(static_cast<long>(fits)) + String("...");
}

String fitOnOneLineKeepingEnds(const UITextLabel& label, const String& text, float room)
{
    if (oneLineWidth(label, text) <= room) {
        return text;
    }
    const auto count = static_cast<unsigned>(text.characterCount());
    const auto kept = [&text, count](unsigned n) {
        // An odd n gives its extra character to the front: n = 5 keeps the first 3 and the last 2.
        const unsigned tail = n / 2;
        return text.substringUtf8(0, n - tail) + String("...") + text.substringUtf8(count - tail, tail);
    };
    // The most characters that fit around the ellipsis, by halving.
    unsigned fits = 0;
    unsigned over = count;
    while (over - fits > 1) {
        const unsigned middle = (fits + over) / 2;
        if (oneLineWidth(label, kept(middle)) <= room) {
            fits = middle;
        } else {
            over = middle;
        }
    }
    return kept(fits);
}

} // namespace zo::vekit
