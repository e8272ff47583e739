// Breaking a text into lines of a width: after a point (not one inside a
// number) or other punctuation, or before a blank; a line end ends a line.
#include <cstring>

#include "qr_query.h"

namespace qx::query {
namespace {

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}
// A break may come before these.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}
// A break may follow these (a point only when no digit follows it).
bool breaks_after(const char* text, uint16_t i, uint16_t length) {
    const char c = text[i];
    if (c == '.') return !(i + 1 < length && is_digit(static_cast<uint8_t>(text[i + 1])));
    return c && std::strchr("-;:,!", c) != nullptr;
}

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t BREAKSTRING(const char* text, uint16_t length, uint16_t width, uint16_t* position,
                               uint16_t* skip) {
    uint16_t pos = 0, gap = 0, found = 0;
    if (width == 0) width = 1;
    if (!text) length = 0;
    const uint16_t reach = length < width ? length : width;
    uint16_t best = 0, best_gap = 0;
    for (uint16_t i = 0; i <= reach && i < length; ++i) {
        const char c = text[i];
        if (is_line_end(c)) {
            pos = i;
            gap = (c == '\r' && i + 1 < length && text[i + 1] == '\n') ? 2 : 1;
            found = 1;
            break;
        }
        if (i > 0 && is_space(c)) {
            best = i;
            best_gap = c == ' ' ? 1 : 0;
        }
        if (i < reach && breaks_after(text, i, length)) {
            best = static_cast<uint16_t>(i + 1);
            best_gap = 0;
        }
    }
    if (!found) {
        if (length <= width) {
            pos = length;
        } else if (best) {
            pos = best;
            gap = best_gap;
            found = 1;
        } else {
            pos = width;
        }
    }
    if (position) *position = pos;
    if (skip) *skip = gap;
    return found;
}

QX_EXPORT uint16_t STRINGLINES(const char* text, uint16_t length, uint16_t width) {
    if (!text || length == 0) return 1;
    uint16_t lines = 0;
    uint32_t at = 0;
    while (at < length) {
        uint16_t pos = 0, skip = 0;
        BREAKSTRING(text + at, static_cast<uint16_t>(length - at), width, &pos, &skip);
        const uint32_t step = pos + skip;
        at += step ? step : 1;
        ++lines;
    }
    return lines;
}
