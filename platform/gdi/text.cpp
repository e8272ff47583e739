// Text: metrics, extents and drawing in the selected font.

#include <algorithm>
#include <array>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "font_internal.h"
#include "freetypeapi.h"
#include "gdi_internal.h"
#include "metafile_records.h"
#include "qxplat/charset.h"

namespace qxplat::gdi {

RealFont& dc_font(DcObj* d) {
    FontObj* fo = font(d->st.font);
    if (!fo) fo = font(stock(SYSTEM_FONT));
    int h = fo->lf.lfHeight;
    // A negative lfHeight asks for an em height, scaled to device units and kept at least 1; it
    // stays 0 for a cell-height request.
    int em = h < 0 ? std::max(1, scale_y(d, -h)) : 0;
    // A positive lfHeight is a cell height, scaled and kept at least 1. A zero lfHeight uses a
    // 16-pixel cell.
    int cell = h > 0 ? std::max(1, scale_y(d, h)) : 16;
    // Em requests give even keys (em * 2) and cell requests odd keys (cell * 2 + 1), so the two
    // kinds never share a key. For example, lfHeight -13 at scale 1 gives key 26, and lfHeight 16
    // gives 33.
    int key = em ? em * 2 : cell * 2 + 1;
    // The realized font is cached on the font object under this key. A change in the DC's scaling
    // changes the key and so realizes the font again.
    if (!fo->real || fo->real_height != key) {
        fo->real = realize(fo->lf, em, cell);
        fo->real_height = key;
    }
    return *fo->real;
}

namespace {

// Sums the per-byte advances in device pixels, with no kerning; a length of 0 gives 0.
int text_width(RealFont& f, const char* s, int len) {
    int w = 0;
    for (int i = 0; i < len; ++i) w += f.advance(uint8_t(s[i]));
    return w;
}

// Maps two device points to logical space and takes the absolute distance, so a flipped axis still
// yields a positive length.
int to_logical_w(DcObj* d, int px) {
    POINT a = to_logical(d, 0, 0), b = to_logical(d, px, 0);
    return std::abs(b.x - a.x);
}
int to_logical_h(DcObj* d, int px) {
    POINT a = to_logical(d, 0, 0), b = to_logical(d, 0, px);
    return std::abs(b.y - a.y);
}

// Draws glyphs with their baseline at (x, y) in surface coordinates, in the
// text colour, through the DC's visible region and an optional clip.
void draw_glyphs(DcObj* d, RealFont& f, int x, int y, const char* s, int len, const int* dx, const Region* clip) {
    if (unseen_screen(d)) return;  // nobody sees the text
    Surface* surf = target(d);
    if (!surf) return;
    // The DC's visible region, narrowed to the caller's clip when one is given; every plotted
    // pixel is tested against it.
    Region vis = visible(d);
    if (clip) vis = Region::combine(vis, *clip, RGN_AND);
    uint32_t color = to_surface(*surf, resolve(d, d->st.text_color));
    auto plot = [&](int px, int py) {
        // Surface pixels are stored row-major, so the index is row times surface width plus
        // column.
        if (vis.contains(px, py)) surf->px[size_t(py) * size_t(surf->width) + size_t(px)] = color;
    };
    // A glyph wholly inside a visible region of one rectangle is drawn
    // without asking the region pixel by pixel.
    const RECT box = vis.box();
    // The fast path in put_bits needs a region made of one rectangle; otherwise every pixel goes
    // through plot.
    const bool one_rect = vis.complexity() == SIMPLEREGION;
    auto put_bits = [&](const uint8_t* bits, unsigned pitch, unsigned width, unsigned rows, int left, int top) {
        // Only a glyph box lying wholly inside the single rectangle skips the per-pixel region
        // test.
        const bool inside = one_rect && left >= box.left && top >= box.top && left + int(width) <= box.right &&
                            top + int(rows) <= box.bottom;
        for (unsigned row = 0; row < rows; ++row) {
            const uint8_t* line = bits + size_t(row) * pitch;
            for (unsigned col = 0; col < width; ++col) {
                // Bitmaps hold 1 bit per pixel, high bit first. For example, column 10 reads byte
                // 1 with mask 0x20.
                if (!(line[col / 8] & (0x80 >> (col % 8)))) continue;
                if (inside)
                    surf->px[size_t(top + int(row)) * size_t(surf->width) + size_t(left + int(col))] = color;
                else
                    plot(left + int(col), top + int(row));
            }
        }
    };
    int pen = x;
    for (int i = 0; i < len; ++i) {
        uint8_t c = uint8_t(s[i]);
        // Synthetic bold draws each glyph synth_bold + 1 times, each pass shifted one pixel
        // further right. With synth_bold 1 that means passes at pen and pen + 1.
        for (int pass = 0; pass <= f.synth_bold; ++pass) {
            FT_Face face = f.ft_face();
            // Without a FreeType face, the built-in 8×16 bitmap is used, with its top row ascent
            // above the baseline.
            if (!face) {
                const uint8_t* g = f.bitmap_glyph(c);
                for (int row = 0; row < 16; ++row)
                    for (int col = 0; col < 8; ++col)
                        if (g[row] & (0x80 >> col)) plot(pen + col + pass, y - f.ascent + row);
            } else if (f.shared) {
                const SizedFace::Glyph& g = f.shared->glyph(c, f.oem);
                if (g.drawn) put_bits(g.bits.data(), g.pitch, g.width, g.rows, pen + g.left + pass, y - g.top);
            } else {
                // The byte is mapped through the OEM or ANSI table; a byte that maps to 0 is drawn
                // as '?'.
                char32_t u = f.oem ? oem_to_unicode(c) : ansi_to_unicode(c);
                // If FreeType cannot load the glyph, only this pass is skipped. The pen still
                // advances below.
                if (FT_Load_Char(face, u ? u : U'?', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
                    continue;
                FT_GlyphSlot g = face->glyph;
                for (unsigned row = 0; row < g->bitmap.rows; ++row)
                    for (unsigned col = 0; col < g->bitmap.width; ++col)
                        if (g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col / 8] & (0x80 >> (col % 8)))
                            plot(pen + g->bitmap_left + int(col) + pass, y - g->bitmap_top + int(row));
            }
        }
        // dx entries are already device pixels here (ExtTextOut scales them); without dx, the
        // font's own advance is used.
        pen += dx ? dx[i] : f.advance(c);
    }
    // A rule is line_width rows tall and runs from the start x to the final pen position.
    auto rule = [&](int top) {
        for (int yy = top; yy < top + f.line_width; ++yy)
            for (int xx = x; xx < pen; ++xx) plot(xx, yy);
    };
    if (f.lf.lfUnderline) rule(y - f.ascent + f.underline_pos);
    // The strikeout sits about a third of the ascent above the baseline, centred on the rule's
    // thickness.
    if (f.lf.lfStrikeOut) rule(y - f.ascent / 3 - f.line_width / 2);
}

// Where a text of the given width starts, by the DC's alignment; y is the
// baseline. Both in surface coordinates.
POINT aligned_origin(DcObj* d, RealFont& f, int x, int y, int width) {
    // Logical to device, then the DC origin is added to get surface coordinates.
    POINT p = to_device(d, x, y);
    p.x += d->origin_x;
    p.y += d->origin_y;
    unsigned a = d->st.text_align;
    // TA_CENTER is compared as a whole value first because, in the Windows values, it includes the
    // TA_RIGHT bit. In the same way, TA_BASELINE includes TA_BOTTOM.
    if ((a & TA_CENTER) == TA_CENTER) p.x -= width / 2;
    else if (a & TA_RIGHT) p.x -= width;
    if ((a & TA_BASELINE) == TA_BASELINE) {
    } else if (a & TA_BOTTOM) {
        // Bottom alignment: the baseline lies descent pixels above the given y.
        p.y -= f.descent;
    } else {
        // Top alignment, the default: the baseline lies ascent pixels below the given y.
        p.y += f.ascent;
    }
    return p;
}

}  // namespace
}  // namespace qxplat::gdi

namespace qxplat {

using namespace gdi;

bool GetTextMetrics(HDC h, TEXTMETRIC* tm) {
    DcObj* d = gdi::dc(h);
    if (!d || !tm) return false;
    RealFont& f = dc_font(d);
    *tm = {};
    // Each device metric is converted separately, so tmHeight is the sum of converted parts rather
    // than a converted sum.
    tm->tmAscent = to_logical_h(d, f.ascent);
    tm->tmDescent = to_logical_h(d, f.descent);
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    // Internal leading is the cell height minus the em, clamped at 0.
    tm->tmInternalLeading = to_logical_h(d, std::max(0, f.height() - f.em));
    tm->tmExternalLeading = to_logical_h(d, f.external_leading);
    tm->tmAveCharWidth = to_logical_w(d, f.ave_width);
    // Max width is reported as at least the average width.
    tm->tmMaxCharWidth = to_logical_w(d, std::max(f.max_width, f.ave_width));
    // A weight of 0 is reported as FW_NORMAL.
    tm->tmWeight = f.lf.lfWeight ? f.lf.lfWeight : FW_NORMAL;
    tm->tmItalic = f.lf.lfItalic;
    tm->tmUnderlined = f.lf.lfUnderline;
    tm->tmStruckOut = f.lf.lfStrikeOut;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x80;
    tm->tmBreakChar = 0x20;
    // The family nibble is kept from the LOGFONT. Bit 1 is set for fonts that are not fixed pitch,
    // and bit 4 for outline fonts; EnumFonts reads bit 4.
    tm->tmPitchAndFamily = uint8_t((f.lf.lfPitchAndFamily & 0xF0) | (f.fixed ? 0 : 1) | (f.outline ? 4 : 0));
    tm->tmCharSet = f.oem ? OEM_CHARSET : ANSI_CHARSET;
    // The synthetic-bold extra width, passed through in device pixels without conversion.
    tm->tmOverhang = f.synth_bold;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    return true;
}

int GetTextFace(HDC h, int size, char* out) {
    DcObj* d = gdi::dc(h);
    if (!d || size <= 0 || !out) return 0;
    RealFont& f = dc_font(d);
    // Copies at most size - 1 characters and returns the copied count. For example, size 4 with
    // "Arial" gives "Ari" and returns 3.
    int n = std::min(size - 1, int(f.face_name.size()));
    std::memcpy(out, f.face_name.data(), size_t(n));
    out[n] = 0;
    return n;
}

SIZE GetTextExtent(HDC h, const char* text, int len) {
    DcObj* d = gdi::dc(h);
    if (!d || !text || len < 0) return {0, 0};
    RealFont& f = dc_font(d);
    // The height is the full cell height even when len is 0.
    return {to_logical_w(d, text_width(f, text, len)), to_logical_h(d, f.height())};
}

bool GetCharWidth(HDC h, unsigned first, unsigned last, int* widths) {
    DcObj* d = gdi::dc(h);
    // Only byte codes 0–255 are served; widths must hold last - first + 1 entries.
    if (!d || !widths || first > last || last > 255) return false;
    RealFont& f = dc_font(d);
    for (unsigned c = first; c <= last; ++c) widths[c - first] = to_logical_w(d, f.advance(uint8_t(c)));
    return true;
}

// Accepts and ignores the flags: 0 for a known DC, 0xFFFFFFFF for an unknown handle.
uint32_t SetMapperFlags(HDC h, uint32_t) { return gdi::dc(h) ? 0 : 0xFFFFFFFFu; }

int EnumFonts(HDC h, const char* face, FONTENUMPROC proc, void* data) {
    if (!gdi::dc(h) || !proc) return 0;
    static const char* kFaces[] = {"System", "Terminal", "MS Sans Serif", "Arial", "Times New Roman", "Courier New"};
    // If face matches no entry, proc is never called and the result is 1.
    int last = 1;
    for (const char* name : kFaces) {
        // The face filter compares without regard to case; a null face enumerates all six.
        if (face && strcasecmp(face, name) != 0) continue;
        LOGFONT lf{};
        // Names starting with 'S' or 'T' (System, Terminal, Times New Roman) get a 16-pixel cell
        // height; the others get a 13-pixel em.
        lf.lfHeight = name[0] == 'S' || name[0] == 'T' ? 16 : -13;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = std::strcmp(name, "Terminal") == 0 ? OEM_CHARSET : ANSI_CHARSET;
        // lf is zeroed and the copy stops at size - 1, so the name stays terminated.
        std::strncpy(lf.lfFaceName, name, sizeof lf.lfFaceName - 1);
        HFONT fnt = CreateFontIndirect(&lf);
        // The font is selected only long enough to read its metrics, then the previous object is
        // restored and the font deleted.
        HGDIOBJ old = SelectObject(h, fnt);
        TEXTMETRIC tm;
        GetTextMetrics(h, &tm);
        SelectObject(h, old);
        DeleteObject(fnt);
        int type = (tm.tmPitchAndFamily & 4) ? 4 : 1;  // TrueType or raster
        last = proc(&lf, &tm, type, data);
        // A zero return from the callback stops the enumeration; the last callback result is
        // returned.
        if (!last) break;
    }
    return last;
}

bool ExtTextOut(HDC h, int x, int y, unsigned options, const RECT* rect, const char* text, int len, const int* dx) {
    DcObj* d = gdi::dc(h);
    if (!d || len < 0 || (len && !text)) return false;
    if (MetaRecorder* meta = meta_of(h)) {
        // Record layout: y, x, length and options. Then the rectangle (only when ETO_OPAQUE or
        // ETO_CLIPPED is set), the text, and the dx array if one is given.
        std::vector<uint16_t> p = {w16(y), w16(x), w16(len), w16(int(options))};
        if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
            for (int v : {rect->left, rect->top, rect->right, rect->bottom}) p.push_back(w16(v));
        for (int i = 0; i < len; i += 2)
            p.push_back(uint16_t(uint8_t(text[i]) | ((i + 1 < len ? uint8_t(text[i + 1]) : 0) << 8)));
        if (dx)
            for (int i = 0; i < len; ++i) p.push_back(w16(dx[i]));
        meta->rec(META_EXTTEXTOUT, p);
        return true;
    }
    RealFont& f = dc_font(d);
    // Advances are logical; the device gets them scaled.
    std::vector<int> ddx;
    if (dx) {
        // Caller advances are logical; they are scaled to device pixels once and used both for the
        // width and for drawing.
        for (int i = 0; i < len; ++i) ddx.push_back(scale_x(d, dx[i]));
    }
    int width = 0;
    for (int i = 0; i < len; ++i) width += dx ? ddx[size_t(i)] : f.advance(uint8_t(text[i]));
    // With TA_UPDATECP, the x and y arguments are ignored and the DC's current position is used.
    bool update = (d->st.text_align & TA_UPDATECP) != 0;
    if (update) {
        x = d->st.pos.x;
        y = d->st.pos.y;
    }
    POINT o = aligned_origin(d, f, x, y, width);
    std::optional<Region> clip;
    if (rect) {
        // The rectangle is taken into surface coordinates, like the text origin.
        RECT dr = device_rect(d, rect->left, rect->top, rect->right, rect->bottom);
        Region r = Region::rect(dr.left + d->origin_x, dr.top + d->origin_y, dr.right + d->origin_x,
                                dr.bottom + d->origin_y);
        if (options & ETO_OPAQUE) paint_color(d, r, d->st.bk_color, R2_COPYPEN);
        if (options & ETO_CLIPPED) clip = r;
    }
    // An OPAQUE background mode fills the text cell unless the rectangle was already filled. The
    // cell runs from ascent above to descent below the baseline, plus the bold overhang, and is
    // clipped to the rectangle when ETO_CLIPPED is set.
    if (d->st.bk_mode == OPAQUE && !(rect && (options & ETO_OPAQUE))) {
        Region cell = Region::rect(o.x, o.y - f.ascent, o.x + width + f.synth_bold, o.y + f.descent);
        if (clip) cell = Region::combine(cell, *clip, RGN_AND);
        paint_color(d, cell, d->st.bk_color, R2_COPYPEN);
    }
    // A printer takes text in scalable faces as text.
    if (!(d->printer && printer_text(d, f, o.x, o.y, text, len, dx ? ddx.data() : nullptr)))
        draw_glyphs(d, f, o.x, o.y, text, len, dx ? ddx.data() : nullptr, clip ? &*clip : nullptr);
    if (update) {
        unsigned a = d->st.text_align;
        // The current position moves right by the width for left-aligned text and left for
        // right-aligned text. Centred text leaves it where it is.
        if (!(a & TA_RIGHT)) d->st.pos.x = x + to_logical_w(d, width);
        else if ((a & TA_CENTER) != TA_CENTER) d->st.pos.x = x - to_logical_w(d, width);
    }
    return true;
}

bool TextOut(HDC h, int x, int y, const char* text, int len) {
    // Metafile record order here is the length, the packed text, then y and x. When not recording,
    // ExtTextOut does the validation.
    if (MetaRecorder* meta = meta_of(h)) {
        if (len < 0 || (len && !text)) return false;
        std::vector<uint16_t> p = {w16(len)};
        for (int i = 0; i < len; i += 2)
            p.push_back(uint16_t(uint8_t(text[i]) | ((i + 1 < len ? uint8_t(text[i + 1]) : 0) << 8)));
        p.push_back(w16(y));
        p.push_back(w16(x));
        meta->rec(META_TEXTOUT, p);
        return true;
    }
    return ExtTextOut(h, x, y, 0, nullptr, text, len, nullptr);
}

namespace {

// Splits a text at tabs: each piece's logical x offset from the start.
template <typename F>
int walk_tabs(DcObj* d, RealFont& f, const char* text, int len, int tabs, const int* stops, int origin_offset,
              F&& piece) {
    // The default tab step is eight average character widths, in logical units.
    int default_tab = 8 * to_logical_w(d, f.ave_width);
    int x = 0;
    int start = 0;
    // Running to i == len emits the last piece. Consecutive tabs emit empty pieces.
    for (int i = 0; i <= len; ++i) {
        if (i < len && text[i] != '\t') continue;
        piece(x, text + start, i - start);
        x += to_logical_w(d, text_width(f, text + start, i - start));
        if (i < len) {
            // Tab stops are measured from the tab origin, so the position is offset by
            // origin_offset.
            int pos = x + origin_offset;
            int next = -1;
            if (tabs <= 0 || !stops) {
                // Moves to the next multiple strictly past pos. For example, with a step of 56,
                // both pos 56 and pos 60 go to 112.
                next = default_tab ? (pos / default_tab + 1) * default_tab : pos;
            } else if (tabs == 1) {
                // A single stop is a repeating interval; a non-positive one leaves the position
                // unchanged.
                next = stops[0] > 0 ? (pos / stops[0] + 1) * stops[0] : pos;
            } else {
                // With several stops, the first one strictly beyond pos is used. Past the last
                // stop, the tab counts as one space.
                for (int t = 0; t < tabs; ++t)
                    if (stops[t] > pos) {
                        next = stops[t];
                        break;
                    }
                if (next < 0) next = pos + to_logical_w(d, f.advance(' '));
            }
            x = next - origin_offset;
        }
        start = i + 1;
    }
    // The result is the end of the last piece, in logical units relative to the start.
    return x;
}

}  // namespace

long TabbedTextOut(HDC h, int x, int y, const char* text, int len, int tabs, const int* stops, int tab_origin) {
    DcObj* d = gdi::dc(h);
    if (!d || !text || len < 0) return 0;
    RealFont& f = dc_font(d);
    // Each piece is drawn with TextOut at its offset; the tab origin shifts where the stops fall.
    int width = walk_tabs(d, f, text, len, tabs, stops, x - tab_origin,
                          [&](int off, const char* s, int n) { TextOut(h, x + off, y, s, n); });
    // The height goes in the high 16 bits and the width in the low 16; both are truncated to 16
    // bits.
    return long((uint32_t(uint16_t(to_logical_h(d, f.height()))) << 16) | uint16_t(width));
}

SIZE GetTabbedTextExtent(HDC h, const char* text, int len, int tabs, const int* stops) {
    DcObj* d = gdi::dc(h);
    if (!d || !text || len < 0) return {0, 0};
    RealFont& f = dc_font(d);
    // Measures only: origin 0 and a piece callback that does nothing.
    int width = walk_tabs(d, f, text, len, tabs, stops, 0, [](int, const char*, int) {});
    return {width, to_logical_h(d, f.height())};
}

namespace {

struct Line {
    std::string text;
    // -1 means no mnemonic.
    int underline = -1;  // index of the mnemonic character
};

// The & prefix: "&&" is one ampersand, "&x" underlines x.
Line strip_prefix(const std::string& s, bool noprefix) {
    Line l;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone '&' at the very end stays as a literal character. With several mnemonics, the
        // last one wins.
        if (!noprefix && s[i] == '&' && i + 1 < s.size()) {
            ++i;
            // "&File" gives "File" with underline 0, while "&&" gives "&" with no underline.
            if (s[i] != '&') l.underline = int(l.text.size());
        }
        l.text += s[i];
    }
    return l;
}

}  // namespace

int DrawText(HDC h, const char* text, int len, RECT* rect, unsigned fmt) {
    DcObj* d = gdi::dc(h);
    if (!d || !text || !rect) return 0;
    // A negative length means the text is zero-terminated.
    if (len < 0) len = int(std::strlen(text));
    RealFont& f = dc_font(d);
    std::string src(text, size_t(len));
    // Each tab pads with spaces to the next multiple of 8, counted in characters of the output so
    // far.
    if (fmt & DT_EXPANDTABS) {
        std::string out;
        for (char c : src) {
            if (c == '\t')
                do out += ' ';
                while (out.size() % 8);
            else
                out += c;
        }
        src = out;
    }
    auto width_of = [&](const std::string& s) {
        // Widths are measured after the prefix markers are removed.
        Line l = strip_prefix(s, fmt & DT_NOPREFIX);
        return to_logical_w(d, text_width(f, l.text.data(), int(l.text.size())));
    };
    int avail = rect->right - rect->left;
    std::vector<std::string> lines;
    std::vector<std::string> paras;
    if (fmt & DT_SINGLELINE) {
        std::string one;
        for (char c : src)
            if (c != '\r' && c != '\n') one += c;
        paras.push_back(one);
    } else {
        std::string cur;
        for (size_t i = 0; i < src.size(); ++i) {
            // CRLF counts as one break; a lone CR or LF each counts as a break.
            if (src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n') continue;
            if (src[i] == '\n' || src[i] == '\r') {
                paras.push_back(cur);
                cur.clear();
            } else {
                cur += src[i];
            }
        }
        // The final paragraph is always pushed, so empty text gives one empty line and trailing
        // newlines give empty last lines.
        paras.push_back(cur);
    }
    for (const std::string& p : paras) {
        if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE)) {
            lines.push_back(p);
            continue;
        }
        // Break at blanks; a word wider than the rectangle stands on its own.
        std::string line;
        size_t i = 0;
        // The <= bound processes the last word, even when it is empty.
        while (i <= p.size()) {
            size_t j = p.find(' ', i);
            if (j == std::string::npos) j = p.size();
            std::string word = p.substr(i, j - i);
            std::string trial = line.empty() ? word : line + " " + word;
            // A line breaks only if it already holds a word, so an over-wide first word stays
            // alone on its line.
            if (!line.empty() && width_of(trial) > avail) {
                lines.push_back(line);
                line = word;
            } else {
                line = trial;
            }
            i = j + 1;
        }
        lines.push_back(line);
    }
    // Line height is the cell height, plus external leading when DT_EXTERNALLEADING is set.
    int lh = to_logical_h(d, f.height() + ((fmt & DT_EXTERNALLEADING) ? f.external_leading : 0));
    int total = lh * int(lines.size());
    // DT_CALCRECT only resizes the rectangle to the widest line and the total height; nothing is
    // drawn.
    if (fmt & DT_CALCRECT) {
        int w = 0;
        for (const std::string& l : lines) w = std::max(w, width_of(l));
        rect->right = rect->left + w;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    if (fmt & DT_SINGLELINE) {
        // Vertical placement applies only to DT_SINGLELINE.
        if (fmt & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lh) / 2;
        else if (fmt & DT_BOTTOM) y = rect->bottom - lh;
    }
    unsigned saved_align = d->st.text_align;
    // Top-left alignment makes ExtTextOut treat y as the line's top. The caller's alignment is
    // restored afterwards.
    d->st.text_align = TA_TOP | TA_LEFT;
    for (const std::string& raw : lines) {
        Line l = strip_prefix(raw, fmt & DT_NOPREFIX);
        int w = to_logical_w(d, text_width(f, l.text.data(), int(l.text.size())));
        int x = rect->left;
        if (fmt & DT_CENTER) x = rect->left + (avail - w) / 2;
        else if (fmt & DT_RIGHT) x = rect->right - w;
        // Each line is clipped to the rectangle unless DT_NOCLIP is given.
        ExtTextOut(h, x, y, (fmt & DT_NOCLIP) ? 0 : ETO_CLIPPED, &*rect, l.text.data(), int(l.text.size()), nullptr);
        if (l.underline >= 0) {
            // The mnemonic's underline, in the text colour, under its character.
            int ux = x + to_logical_w(d, text_width(f, l.text.data(), l.underline));
            int uw = to_logical_w(d, f.advance(uint8_t(l.text[size_t(l.underline)])));
            POINT a = to_device(d, ux, y);
            // One pixel tall, placed at the font's underline offset below the line top, in surface
            // coordinates.
            int top = a.y + d->origin_y + f.underline_pos;
            Region u = Region::rect(a.x + d->origin_x, top, a.x + d->origin_x + scale_x(d, uw), top + 1);
            if (!(fmt & DT_NOCLIP)) {
                RECT dr = device_rect(d, rect->left, rect->top, rect->right, rect->bottom);
                u = Region::combine(u, Region::rect(dr.left + d->origin_x, dr.top + d->origin_y,
                                                    dr.right + d->origin_x, dr.bottom + d->origin_y), RGN_AND);
            }
            paint_color(d, u, d->st.text_color, R2_COPYPEN);
        }
        y += lh;
    }
    d->st.text_align = saved_align;
    return total;
}

bool GrayString(HDC h, HBRUSH brush_h, GRAYSTRINGPROC proc, intptr_t data, int len, int x, int y, int w, int hgt) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    // A pattern brush greys by its pattern: the text is drawn in the text
    // colour where the pattern is dark and left out where it is light.
    if (BrushObj* b = brush(brush_h); b && b->style == BS_PATTERN) {
        // Without a procedure, data is read as a pointer to the text.
        const char* s = proc ? nullptr : reinterpret_cast<const char*>(data);
        // A non-positive length means the text is zero-terminated.
        const int n = s ? (len > 0 ? len : int(std::strlen(s))) : len;
        if (!proc && !s) return false;
        int cw = w, ch = hgt;
        // A missing width or height is taken from the text's extent.
        if ((cw <= 0 || ch <= 0) && s) {
            const SIZE extent = GetTextExtent(h, s, n);
            cw = extent.cx;
            ch = extent.cy;
        }
        // An empty area draws nothing and counts as success.
        if (cw <= 0 || ch <= 0) return true;
        const std::array<uint32_t, 64> pattern = b->pattern;
        const bool mono = b->mono_pattern;
        // The text is first drawn black on white in an off-screen DC of the same format and the
        // given size.
        HDC mem = CreateCompatibleDC(h);
        HBITMAP bits = mem ? CreateCompatibleBitmap(h, cw, ch) : nullptr;
        if (!mem || !bits) {
            if (bits) DeleteObject(bits);
            if (mem) DeleteDC(mem);
            return false;
        }
        HGDIOBJ old_bits = SelectObject(mem, bits);
        // The target DC's font is used off-screen too, so the glyph shapes match.
        HGDIOBJ old_font = d->st.font ? SelectObject(mem, d->st.font) : nullptr;
        PatBlt(mem, 0, 0, cw, ch, WHITENESS);
        SetTextColor(mem, RGB(0, 0, 0));
        SetBkMode(mem, TRANSPARENT);
        const bool ok = proc ? proc(mem, data, len) : TextOut(mem, 0, 0, s, n);
        const COLORREF ink = d->st.text_color;
        for (int j = 0; j < ch; ++j)
            for (int i = 0; i < cw; ++i) {
                // Any pixel that is not white is treated as part of the text.
                if ((GetPixel(mem, i, j) & 0xFFFFFF) == 0xFFFFFF) continue;
                // The 8×8 pattern is anchored to target coordinates. For example, x = 3 and i = 6
                // read column 1.
                const uint32_t c = pattern[size_t(((y + j) & 7) * 8 + ((x + i) & 7))];
                // A mono pattern is dark where the entry is 0. A colour entry is dark when its
                // channel sum is under 384, that is, an average below 128.
                const bool dark = mono ? c == 0 : ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) < 384;
                // Dark pattern cells get the target DC's text colour, pixel by pixel.
                if (dark) SetPixel(h, x + i, y + j, ink);
            }
        if (old_font) SelectObject(mem, old_font);
        SelectObject(mem, old_bits);
        DeleteObject(bits);
        DeleteDC(mem);
        return ok;
    }
    // Greyed text is drawn in the brush's colour (grey by default).
    COLORREF grey = RGB(128, 128, 128);
    // A solid brush supplies the colour; any other brush leaves the grey.
    if (BrushObj* b = brush(brush_h); b && b->style == BS_SOLID) grey = b->color;
    COLORREF old = d->st.text_color;
    int old_mode = d->st.bk_mode;
    d->st.text_color = grey;
    // Transparent mode keeps the background behind the text unpainted.
    d->st.bk_mode = TRANSPARENT;
    bool ok = true;
    if (proc) {
        int saved = SaveDC(h);
        // Shifting the window origin makes the procedure's (0, 0) land at (x, y). The clip limits
        // it to w by hgt when both are positive, and RestoreDC undoes both.
        SetWindowOrg(h, GetWindowOrg(h).x - x, GetWindowOrg(h).y - y);
        if (w > 0 && hgt > 0) IntersectClipRect(h, 0, 0, w, hgt);
        ok = proc(h, data, len);
        RestoreDC(h, saved);
    } else {
        const char* s = reinterpret_cast<const char*>(data);
        // A null string fails without drawing.
        ok = s && TextOut(h, x, y, s, len > 0 ? len : int(std::strlen(s)));
    }
    // Colour and mode are restored on both paths, whatever the procedure returned.
    d->st.text_color = old;
    d->st.bk_mode = old_mode;
    return ok;
}

}  // namespace qxplat
