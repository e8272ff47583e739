// The current file of a window, the fields a data view shows, their widths
// and the texts of their current values.
#include <algorithm>
#include <cstring>

#include "records/filelayer.h"
#include "qx/fe_expr.h"
#include "ports/windows.h"

using namespace qx::host;

using namespace qx::records;

namespace {

// The shared value buffer: each text overwrites the one before.
char g_value[kValueBuffer];

// Widest column a field gets from its format.
constexpr uint16_t kColumnMax = 30;

}  // namespace

namespace qx::records {

// Text fields use their text length. Numbers whose format gives no integer or decimal digits get
// the 22-character fallback. Everything else uses format_width. The result is never below 1.
uint16_t field_entry_width(const FIELDREC* field) {
    // The longest text of a number: 14 digits with sign, point and exponent.
    constexpr uint16_t kNumberText = 22;
    const uint16_t type = field->attr & FA_TYPEMASK;
    if (type == FA_TEXT) return std::max<uint16_t>(1, field->format.text.length);
    const bool number = type == FA_REAL || type == FA_INT16 || type == FA_INT32;
    if (number && !field->format.num.int_digits && !field->format.num.dec_digits) return kNumberText;
    return std::max<uint16_t>(1, field->format_width);
}

// The value text is copied at once out of the shared buffer. Text that fits, and any text that is
// not numeric, is returned unchanged.
std::string cell_value_text(FIELDREC* field, uint16_t width) {
    std::string text = FIELDVALUETEXT(field);
    const uint16_t type = field->attr & FA_TYPEMASK;
    if (text.size() <= width || !(type == FA_REAL || type == FA_INT16 || type == FA_INT32)) return text;
    // Only numbers that are too wide are trimmed and then right-aligned. Example: width 5 and text
    // "  12.5  " give "12.5", returned as " 12.5". If text "123.45" is still over 5 after
    // trimming, the result is "#####".
    const size_t start = text.find_first_not_of(' ');
    text.erase(0, start == std::string::npos ? text.size() : start);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() <= width) return std::string(width - text.size(), ' ') + text;
    return std::string(width, '#');
}

}  // namespace qx::records

extern "C" {

uint16_t SETCURFILE(FILEOBJECT* file) {
    // A null file means the current window, and that window's current file is then set to null.
    WINDOWCONTEXT* w = file ? window_of(file) : current_window();
    if (!w || w->current_file == file) return 0;
    // The low three flag bits are cleared only when the current file really changes; the window
    // titles are then renewed.
    w->flags = uint16_t(w->flags & ~0x0007);
    w->current_file = file;
    set_window_titles();
    return 0;
}

uint16_t FOREACHVIEWFIELD(FILEOBJECT* file, uint16_t (*procedure)(FIELDREC* field)) {
    // The first non-zero result from procedure stops the walk and is returned.
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f))
        if (uint16_t r = procedure(f)) return r;
    return 0;
}

uint16_t SETFIELDCOLWIDTH(FIELDREC* field) {
    uint16_t width = 0;
    FILEFIELDWIDTH(field, &width);
    // The stored widths are bytes, so the engine width is capped at 255.
    if (width > 255) width = 255;
    field->format_width = uint8_t(width);
    field->width = uint8_t(width);
    // The display column is at most 30 and then widened to fit the name. Example: width 40 with a
    // 21-character name gives 30; width 5 with name "QUANTITY" gives 8.
    uint16_t column = width < kColumnMax ? width : kColumnMax;
    const size_t name = std::strlen(field->name);
    if (name >= column) column = uint16_t(name);
    field->display_width = uint8_t(column);
    return 0;
}

char* FIELDVALUETEXT(FIELDREC* field) {
    // The empty text is returned when there is no field, no file cursor, or no current record, and
    // also when the conversion fails.
    g_value[0] = 0;
    FILEOBJECT* f = field ? field->file : nullptr;
    CURSORREC* c = f ? f->current_cursor : nullptr;
    if (!c || c->record_id == FE_NO_RECORD) return g_value;
    // Text fields read their current array element; every other type reads element 0.
    const uint16_t element = (field->attr & FA_TYPEMASK) == FA_TEXT ? field->element : 0;
    if (FILEVALUETEXT(field, element, g_value, kValueBuffer)) g_value[0] = 0;
    return g_value;
}

char* FIELDVALUETRIMMED(FIELDREC* field) {
    char* text = FIELDVALUETEXT(field);
    // Text fields are returned untouched. Others lose trailing spaces inside the shared buffer.
    if (!field || (field->attr & FA_TYPEMASK) == FA_TEXT) return text;
    size_t n = std::strlen(text);
    while (n && text[n - 1] == ' ') text[--n] = 0;
    while (*text == ' ') ++text;
    return text;
}

}  // extern "C"
