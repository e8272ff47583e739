// The shared drawing objects, character metrics, ANSI strings and
// transparent bitmaps.
#include "qx/stockobj.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qx/resources.h"
#include "qxplat/user.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

// Returned by the init and rebuild calls when any of the seven objects could not be made; it has
// the same value as msg::kInsufficientMemory.
constexpr uint16_t kMsgNoMemory = 88;
constexpr uint16_t kStrSampleChars = 1201;  // small letters, capitals, digits
constexpr uint16_t kStrNumberChars = 1200;  // ".,0123456789()+-*"
// At most this many caller-supplied characters are added to the numeric set that GETCHARINFO
// measures.
constexpr size_t kExtraMax = 46;
// GETANSISTRING copies at most this many characters, so its buffer needs 81 bytes.
constexpr size_t kAnsiMax = 80;

struct FontSpec {
    int points;
    int weight;
};
// Indexed by font slot: slot 0 is 8-point bold, slot 1 is 8-point normal and slot 2 is 10-point
// normal.
constexpr FontSpec kFonts[3] = {{8, FW_BOLD}, {8, FW_NORMAL}, {10, FW_NORMAL}};

// The library's set: objects 1 to 7 with one use count, three fonts with one each.
struct StockSet {
    // Index 0 stays empty so that the numbers 1 to 7 index the array directly.
    HGDIOBJ objects[8] = {};
    // Counts INITQXSTOCKOBJECTS calls not yet matched by TERMQXSTOCKOBJECTS; the objects exist
    // while it is above 0.
    uint16_t users = 0;
    HFONT fonts[3] = {};
    // Fonts are made on first request and counted apart from users; a font is deleted when its
    // count reaches 0 or when the last user terminates.
    uint16_t font_uses[3] = {};
} g_set;

// Each slot is also cleared, so create_objects and the null checks start from an empty set.
void delete_objects() {
    for (HGDIOBJ& o : g_set.objects) {
        if (o) DeleteObject(o);
        o = nullptr;
    }
}

uint16_t create_objects() {
    // Each of these two colours is read once because it feeds both a brush and a pen.
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    HGDIOBJ* o = g_set.objects;
    o[QXSO_HIGHLIGHTBRUSH] = CreateSolidBrush(highlight);
    o[QXSO_SHADOWBRUSH] = CreateSolidBrush(shadow);
    o[QXSO_FACEBRUSH] = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    // Rows of 16 bits: 0xAA and 0x55 alternating.
    static const uint8_t kGrey[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    // The brush keeps its own copy of the pattern, so the bitmap is deleted right after.
    if (HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kGrey)) {
        o[QXSO_GREYBRUSH] = CreatePatternBrush(pattern);
        DeleteObject(pattern);
    }
    o[QXSO_FRAMEPEN] = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    o[QXSO_HIGHLIGHTPEN] = CreatePen(PS_SOLID, 1, highlight);
    o[QXSO_SHADOWPEN] = CreatePen(PS_SOLID, 1, shadow);
    // Any null handle reports failure, but the objects that were made stay in the set.
    for (int i = 1; i <= 7; ++i)
        if (!o[i]) return kMsgNoMemory;
    return 0;
}

// Maps the three font indices to slots 0 to 2 and any other index to -1.
int font_slot(uint16_t index) {
    return index >= QXSO_BOLDFONT && index <= QXSO_LARGEFONT ? index - QXSO_BOLDFONT : -1;
}

HFONT create_font(int slot) {
    // Reads the screen's vertical resolution, falling back to 96 pixels per inch when the
    // information context cannot be made.
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    const unsigned dpi = ic ? unsigned(GetDeviceCaps(ic, LOGPIXELSY)) : 96u;
    if (ic) DeleteDC(ic);
    LOGFONT lf{};
    // A negative height requests character height in pixels: 8 points at 96 dpi gives 8*96/72 = 10
    // (rounded down), so -10; 10 points gives -13.
    lf.lfHeight = -int32_t(unsigned(kFonts[slot].points) * dpi / 72u);
    lf.lfWeight = kFonts[slot].weight;
    lf.lfCharSet = ANSI_CHARSET;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return CreateFontIndirect(&lf);
}

// Gives the width of count characters starting at from; the caller keeps from + count within s.
int extent(HDC dc, const std::string& s, size_t from, size_t count) {
    return GetTextExtent(dc, s.c_str() + from, int(count)).cx;
}

}  // namespace

QX_EXPORT uint16_t INITQXSTOCKOBJECTS(void) {
    // Only the first user builds the objects; later users only learn whether the set is complete.
    if (g_set.users++ == 0) return create_objects();
    for (int i = 1; i <= 7; ++i)
        if (!g_set.objects[i]) return kMsgNoMemory;
    return 0;
}

QX_EXPORT uint16_t TERMQXSTOCKOBJECTS(void) {
    // An unmatched call does nothing. Only the last user's call tears everything down, and it
    // deletes the fonts even when their own counts are still above 0.
    if (g_set.users == 0 || --g_set.users > 0) return 0;
    delete_objects();
    for (int i = 0; i < 3; ++i) {
        if (g_set.fonts[i]) DeleteObject(g_set.fonts[i]);
        g_set.fonts[i] = nullptr;
        g_set.font_uses[i] = 0;
    }
    FREELIBRARYLIST();
    return 0;
}

// Rebuilds the seven objects, for example after system colours change. Handles handed out earlier
// are deleted here, so callers must fetch them again. Fonts are left as they are.
QX_EXPORT uint16_t CHANGEQXSTOCKOBJECTS(void) {
    if (g_set.users == 0) return 0;
    delete_objects();
    return create_objects();
}

QX_EXPORT HGDIOBJ GETQXSTOCKOBJECT(uint16_t index) {
    // Objects 1 to 7 are not counted. Fonts are counted, and each successful font request must be
    // paired with DESTROYQXSTOCKFONT.
    if (index >= 1 && index <= 7) return g_set.objects[index];
    const int slot = font_slot(index);
    if (slot < 0) return nullptr;
    if (!g_set.fonts[slot]) g_set.fonts[slot] = create_font(slot);
    if (!g_set.fonts[slot]) return nullptr;
    ++g_set.font_uses[slot];
    return g_set.fonts[slot];
}

QX_EXPORT int16_t DESTROYQXSTOCKFONT(uint16_t index) {
    const int slot = font_slot(index);
    if (slot < 0 || g_set.font_uses[slot] == 0) return 0;
    if (--g_set.font_uses[slot] > 0) return 0;
    // Returns 1 only when this call released the last use and the delete succeeded.
    const bool deleted = DeleteObject(g_set.fonts[slot]);
    g_set.fonts[slot] = nullptr;
    return deleted ? 1 : 0;
}

QX_EXPORT int16_t GETCHARINFO(HDC dc, const char* extra, CHARMETRICS* out) {
    if (!out) return 0;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    CHARMETRICS m{};
    m.max_width = int16_t(tm.tmMaxCharWidth);
    int height = tm.tmHeight;
    const std::string sample = qx::load_ansi_string(kStrSampleChars);
    if (!sample.empty()) {
        const SIZE all = GetTextExtent(dc, sample.c_str(), int(sample.size()));
        // The average width is the sample's total extent divided by its length: 434 pixels over 62
        // characters gives 7.
        m.ave_width = int16_t(all.cx / int(sample.size()));
        // Characters 26 to 51 are the capitals when the sample starts with 26 small letters; a
        // sample shorter than 52 reuses the average.
        m.cap_width = sample.size() >= 52 ? int16_t(extent(dc, sample, 26, 26) / 26) : m.ave_width;
        // Falls back on the sample's extent height when the metrics report a height of 0 or 1.
        if (height <= 1) height = all.cy;
    } else {
        m.ave_width = m.cap_width = int16_t(tm.tmAveCharWidth);
    }
    if (m.ave_width == 0) m.ave_width = m.cap_width = 1;
    m.height = int16_t(height > 0 ? height : 1);
    m.ext_leading = int16_t(tm.tmExternalLeading);
    std::string numbers = qx::load_ansi_string(kStrNumberChars);
    if (!numbers.empty()) {
        // The caller's extra characters are converted from OEM to ANSI and measured together with
        // the numeric set.
        if (extra) numbers += qx::uwin::ansi_text(qx::text_arg(extra), kExtraMax);
        int widest = 0, widest_digit = 0;
        for (size_t i = 0; i < numbers.size(); ++i) {
            const int w = extent(dc, numbers, i, 1);
            widest = std::max(widest, w);
            // The first 12 characters count toward widest_digit, while every character counts
            // toward widest_numeric.
            if (i < 12) widest_digit = std::max(widest_digit, w);
        }
        m.widest_numeric = int16_t(widest);
        m.widest_digit = int16_t(widest_digit);
    } else {
        m.widest_numeric = m.widest_digit = m.ave_width;
    }
    *out = m;
    // Returns 1 when the widest character differs from the average width and 0 otherwise.
    return m.max_width != m.ave_width ? 1 : 0;
}

QX_EXPORT int16_t GETANSISTRING(QXTEXT text, char* buf) {
    // buf must hold kAnsiMax + 1 bytes; the result is the number of characters copied, not
    // counting the NUL.
    return int16_t(qx::uwin::copy_text(buf, kAnsiMax + 1, qx::uwin::ansi_text(text, kAnsiMax)));
}

QX_EXPORT uint16_t DRAWTRANSPARENTBITMAP(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof bm, &bm)) return 0;
    POINT size{bm.bmWidth, bm.bmHeight};
    // Converts the bitmap's pixel size to the DC's logical units, so the blits cover the same area
    // under any mapping mode.
    DPtoLP(dc, &size, 1);
    const int w = size.x, h = size.y;

    HDC picture = CreateCompatibleDC(dc);
    HDC back = CreateCompatibleDC(dc), object = CreateCompatibleDC(dc), work = CreateCompatibleDC(dc),
        save = CreateCompatibleDC(dc);
    HBITMAP back_bm = CreateBitmap(w, h, 1, 1, nullptr), object_bm = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP work_bm = CreateCompatibleBitmap(dc, w, h), save_bm = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old_picture = SelectObject(picture, bitmap);
    HGDIOBJ old_back = SelectObject(back, back_bm), old_object = SelectObject(object, object_bm);
    HGDIOBJ old_work = SelectObject(work, work_bm), old_save = SelectObject(save, save_bm);
    SetMapMode(picture, GetMapMode(dc));

    BitBlt(save, 0, 0, w, h, picture, 0, 0, SRCCOPY);  // keep the bitmap
    const COLORREF old_bk = SetBkColor(picture, transparent);
    // Copying colour to monochrome turns pixels of the background colour into 1 and all others
    // into 0.
    BitBlt(object, 0, 0, w, h, picture, 0, 0, SRCCOPY);  // 1 where transparent
    SetBkColor(picture, old_bk);
    BitBlt(back, 0, 0, w, h, object, 0, 0, NOTSRCCOPY);  // 1 where opaque
    // The result is built off screen from what lies under the destination, so the screen changes
    // only in the final copy.
    BitBlt(work, 0, 0, w, h, dc, x, y, SRCCOPY);
    BitBlt(work, 0, 0, w, h, object, 0, 0, SRCAND);   // clears where the bitmap is opaque
    // This alters the caller's bitmap, which is why it was copied to save first and is restored at
    // the end.
    BitBlt(picture, 0, 0, w, h, back, 0, 0, SRCAND);  // clears its transparent pixels
    BitBlt(work, 0, 0, w, h, picture, 0, 0, SRCPAINT);
    BitBlt(dc, x, y, w, h, work, 0, 0, SRCCOPY);
    BitBlt(picture, 0, 0, w, h, save, 0, 0, SRCCOPY);  // the bitmap as it was

    SelectObject(picture, old_picture);
    SelectObject(back, old_back);
    SelectObject(object, old_object);
    SelectObject(work, old_work);
    SelectObject(save, old_save);
    for (HDC d : {picture, back, object, work, save}) DeleteDC(d);
    for (HBITMAP b : {back_bm, object_bm, work_bm, save_bm}) DeleteObject(b);
    // Returns 0 in every case, including when GetObject fails.
    return 0;
}
