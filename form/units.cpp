// Unit conversions and the request encodings of options and text attributes.
//
// Internal coordinates are thousandths of an inch. Outward conversions
// truncate; an inward start coordinate is the first unit inside the caller's
// unit, an end coordinate the last one, so a rectangle converted in and out
// comes back unchanged. All arithmetic is unsigned on 32-bit intermediates
// and the results are 16-bit.
#include "form_internal.h"

namespace qxform {
namespace {

uint32_t safe(uint16_t ppi) { return ppi ? ppi : 1u; }

uint16_t start32(uint16_t mode, uint16_t ppi, uint32_t u) {
    switch (mode) {
        case 2: return uint16_t((u * 1000u + safe(ppi) - 1) / safe(ppi));
        case 3: return uint16_t(u * 1000u);
        case 4: return uint16_t((u * 10000u + 253u) / 254u);
        default: return uint16_t(u);
    }
}

uint16_t end32(uint16_t mode, uint16_t ppi, uint32_t u) {
    switch (mode) {
        case 2: return uint16_t(((u + 1) * 1000u + safe(ppi) - 1) / safe(ppi) - 1);
        case 3: return uint16_t(u * 1000u + 999u);
        case 4: return uint16_t(((u + 1) * 10000u + 253u) / 254u - 1);
        default: return uint16_t(u);
    }
}

}  // namespace

uint16_t conv_out(uint16_t mode, uint16_t ppi, uint16_t v) {
    switch (mode) {
        case 2: return uint16_t(uint32_t(ppi) * v / 1000u);
        case 3: return uint16_t(v / 1000u);
        case 4: return uint16_t(uint32_t(v) * 254u / 10000u);
        default: return v;
    }
}

uint16_t conv_start(uint16_t mode, uint16_t ppi, uint16_t u) { return start32(mode, ppi, u); }
uint16_t conv_end(uint16_t mode, uint16_t ppi, uint16_t u) { return end32(mode, ppi, u); }

uint16_t px_start(uint16_t ppi, int p) { return start32(2, ppi, p < 0 ? 0u : uint32_t(p)); }
uint16_t px_end(uint16_t ppi, int p) { return end32(2, ppi, p < 0 ? 0u : uint32_t(p)); }

void line_axis(uint16_t mode, uint16_t ppi, uint16_t a, uint16_t b, uint16_t* oa, uint16_t* ob) {
    if (a == b) {
        *oa = *ob = conv_start(mode, ppi, a);
    } else if (a < b) {
        *oa = conv_start(mode, ppi, a);
        *ob = conv_end(mode, ppi, b);
    } else {
        *oa = conv_end(mode, ppi, a);
        *ob = conv_start(mode, ppi, b);
    }
}

// Option bit k is set by request bit 2k and cleared by 2k + 1 (the lower bit
// wins), except 0x0100: cleared by bit 16, set by bit 17 (clearing wins).
uint16_t apply_dmode(uint16_t options, uint32_t request) {
    for (int k = 0; k <= 12; ++k) {
        uint16_t bit = uint16_t(1u << k);
        bool on, off;
        if (k == 8) {
            off = request & (1u << 16);
            on = !off && (request & (1u << 17));
        } else {
            on = request & (1u << (2 * k));
            off = !on && (request & (1u << (2 * k + 1)));
        }
        if (on) options |= bit;
        if (off) options &= uint16_t(~bit);
    }
    // The two bevels exclude each other.
    if (request & (1u << 12))
        options &= uint16_t(~0x0080u);
    else if (request & (1u << 14))
        options &= uint16_t(~0x0040u);
    return options;
}

uint32_t dmode_request(uint16_t options) {
    uint32_t r = 0;
    for (int k = 0; k <= 12; ++k) {
        bool on = options & (1u << k);
        if (k == 8)
            r |= on ? (1u << 17) : (1u << 16);
        else
            r |= on ? (1u << (2 * k)) : (1u << (2 * k + 1));
    }
    return r;
}

bool apply_textattr(uint8_t* attr, uint8_t* alignment, uint16_t request) {
    static const struct {
        uint16_t on, off;
        uint8_t bit;
    } pairs[] = {{0x0001, 0x0002, 0x01}, {0x0004, 0x0008, 0x02}, {0x0010, 0x0020, 0x04}};
    for (const auto& p : pairs) {
        if (request & p.off)
            *attr &= uint8_t(~p.bit);
        else if (request & p.on)
            *attr |= p.bit;
    }
    if (request & 0x0040)
        *alignment = 1;
    else if (request & 0x0080)
        *alignment = 2;
    else if (request & 0x0100)
        *alignment = 4;
    else
        return false;
    return true;
}

uint16_t textattr_request(uint8_t attr, uint8_t alignment) {
    uint16_t r = uint16_t(((attr & 0x01) ? 0x0001 : 0x0002) | ((attr & 0x02) ? 0x0004 : 0x0008) |
                          ((attr & 0x04) ? 0x0010 : 0x0020));
    if (alignment == 1) r |= 0x0040;
    if (alignment == 2) r |= 0x0080;
    if (alignment == 4) r |= 0x0100;
    return r;
}

void rect_union(FORMRECT& a, const FORMRECT& b) {
    if (is_empty(b)) return;
    if (is_empty(a)) {
        a = b;
        return;
    }
    if (b.left < a.left) a.left = b.left;
    if (b.top < a.top) a.top = b.top;
    if (b.right > a.right) a.right = b.right;
    if (b.bottom > a.bottom) a.bottom = b.bottom;
}

}  // namespace qxform
