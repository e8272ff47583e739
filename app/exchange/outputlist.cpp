// Output lists: the write pass.
//
// An item is an expression, a field reference or a keyword item, optionally
// after a format prefix (&[width], &[|]width, &width.d); ',' writes one
// blank, ';' nothing, and a list that ends with ';' leaves the line open.
#include "exchange/outputlist.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "interp/channels.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/outputstmt.h"
#include "interp/services.h"
#include "qx/fe_expr.h"
#include "qx/util_string.h"

using namespace qx::interp;

namespace {

// The output-list state of one OUTPUTLIST call.
struct ListState {
    uint16_t width = 0;
    uint16_t alignment = 0;  // 0 none, 1 left, 2 centre, 3 right
    uint16_t decimals = 0;   // decimals asked for + 1; 0 none
    uint16_t mode = 0;
    bool down = false;
    uint16_t field_count = 0;
    NUMFORMAT item_format{};  // the temporary format of a decimals prefix
};

bool is_digit(char c) { return NATCLASSTABLE[static_cast<uint8_t>(c)] & CHARCLASS_DIGIT; }

// The format prefix after '&'.
void read_prefix(ListState& s) {
    RunState& r = g_run;
    ++r.pointer;
    switch (*r.pointer) {
    case '[': s.alignment = 1; ++r.pointer; break;
    case '|': s.alignment = 2; ++r.pointer; break;
    case ']': s.alignment = 3; ++r.pointer; break;
    default: break;
    }
    // A width written with a point and exactly one digit after it asks for decimals.
    const char* p = r.pointer;
    int integer_digits = 0;
    while (is_digit(p[integer_digits])) ++integer_digits;
    int digit = -1;
    if (integer_digits && p[integer_digits] == '.' && is_digit(p[integer_digits + 1]) &&
        !is_digit(p[integer_digits + 2]))
        digit = p[integer_digits + 1] - '0';
    s.width = static_cast<uint16_t>(EVALNUMARG(kMaxText));
    if (digit >= 0) {
        s.decimals = static_cast<uint16_t>(digit + 1);
        s.width = static_cast<uint16_t>(s.width + digit + 1 + (digit ? 1 : 0));
        const int places = s.width - digit - 1 - (digit ? 1 : 0);
        s.item_format = NUMFORMAT{0, 0, static_cast<uint8_t>(places > 0 ? places : 0), static_cast<uint8_t>(digit),
                                  ' ', '0'};
    }
}

void write_aligned(const ListState& s, const char* text, size_t length) {
    const uint16_t n = static_cast<uint16_t>(length > kMaxText ? kMaxText : length);
    OUTPUTALIGNED(text, n, s.width, s.alignment);
}

// The label line of an item in DOWN form.
void write_label(const std::string& label) {
    const size_t n = label.size() > 30 ? 30 : label.size();
    OUTPUTSPACES(static_cast<uint16_t>(30 - n));
    OUTPUTCHARS(label.data(), static_cast<uint16_t>(n));
    OUTPUTCHAR(':');
    OUTPUTCHAR(' ');
}

void expression_item(ListState& s) {
    RunState& r = g_run;
    r.pointer = EVALEXPR(r.pointer);
    const DMLVALUE value = *g_eval.sp;
    if (s.decimals) g_numformat = &s.item_format;
    uint16_t length = 0;
    const char* text = VALUETEXT(&value, nullptr, &length);
    g_numformat = &g_program_numformat;
    const std::string shown(text, length);
    std::string label;
    bool labelled = false;
    if (TESTKEYWORD(TK_AS)) {
        labelled = true;
        const uint16_t n = EVALSTRARG(255);
        label.assign(g_text_buffer, n);
    }
    if (labelled && s.down) write_label(label);
    write_aligned(s, shown.data(), shown.size());
    if (s.down) OUTPUTNEWLINES(1);
}

void field_item(ListState& s, FIELDREC* field) {
    RunState& r = g_run;
    r.pointer += kRefSize;
    std::string label = field ? field->name : "";
    if (TESTKEYWORD(TK_AS)) {
        const uint16_t n = EVALSTRARG(255);
        label.assign(g_text_buffer, n);
    }
    if (!field) RAISEERROR(37);
    char text[512] = {};
    if (field->value && FILEVALUETEXT(field, 0, text, sizeof text)) text[0] = 0;
    if (s.down) {
        write_label(label);
        OUTPUTTEXT(text);
        OUTPUTNEWLINES(1);
        return;
    }
    ListState sized = s;
    if (!sized.width) sized.width = field->display_width;
    write_aligned(sized, text, std::strlen(text));
}

bool is_field_item(const char* p) {
    const uint16_t id = token_at(p);
    if (id != kRefField && id != kRefQualField) return false;
    const uint16_t next = token_at(p + kRefSize);
    return !(next >= TK_PLUS && next < TK_RESERVED_17) && p[kRefSize] != '(';
}

}  // namespace

const char* VALUETEXT(const DMLVALUE* value, const DATEFORMAT* format, uint16_t* length) {
    static char buffer[128];
    const uint16_t kind = value->type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_TEXT) {
        *length = value->v.str.text ? value->v.str.len : 0;
        return value->v.str.text ? value->v.str.text : "";
    }
    if (kind == DML_DATE || kind == DML_TIME) {
        DATEFORMAT f = format ? *format : current_date_format();
        if (kind == DML_TIME) f.tflags |= DF_TIME;
        FILEFORMATDATE(value->v.i32, &f, &session_date_names(), &session_seps(), buffer);
        *length = static_cast<uint16_t>(std::strlen(buffer));
        return buffer;
    }
    if (kind == DML_INTEGER || kind == DML_LONG || kind == DML_FLOAT) {
        const char* text = FORMATNUMVALUE(value, kind);
        *length = static_cast<uint16_t>(std::strlen(text));
        return text;
    }
    *length = 0;
    return "";
}

const char* OUTPUTLIST(const char* list, uint16_t mode) {
    RunState& r = g_run;
    const char* outer = r.pointer;
    r.pointer = list;
    ListState s;
    s.mode = mode;
    bool open_line = false;
    while (!ATSTMTEND()) {
        open_line = false;
        const char c = *r.pointer;
        if (c == '&') {
            read_prefix(s);
            continue;
        }
        if (c == ',') {
            ++r.pointer;
            if (!s.down) OUTPUTCHAR(' ');
            continue;
        }
        if (c == ';') {
            ++r.pointer;
            open_line = true;
            continue;
        }
        if (c == '@') RAISEERROR(17);  // positioning belongs to the output positioning part
        int size = 0;
        const uint16_t id = token_at(r.pointer, &size);
        if (is_field_item(r.pointer)) {
            field_item(s, static_cast<FIELDREC*>(reference_at(r.pointer, QXREF_FIELD)));
        } else {
            switch (id) {
            case TK_ALL:
            case TK_TIMES: {
                WINDOWCONTEXT* window = current_window();
                if (!window || !window->current_file) RAISEERROR(44);
                RAISEERROR(17);  // the shown fields come from the data views
            }
            case TK_FIELD:
                r.pointer += size;
                ++s.field_count;
                continue;
            case TK_DOWN:
                r.pointer += size;
                s.down = true;
                continue;
            case TK_AS:
                r.pointer += size;
                EVALSTRARG(255);
                continue;
            case TK_UNIQUE:
                r.pointer += size;
                TESTKEYWORD(TK_PAGE);
                continue;
            case TK_NEWLINE:
                r.pointer += size;
                OUTPUTNEWLINES(1);
                continue;
            case TK_DISTINCT:
            case TK_WRAP:
                r.pointer += size;
                continue;
            case TK_FG:
            case TK_BG:
            case TK_UL:
            case TK_BF:
            case TK_IT:
            case TK_ATTR:
                r.pointer += size;
                ATTRIBUTEKEYWORD(id);
                continue;
            case TK_EJECT:
            case TK_ON:
                RAISEERROR(17);  // pages and master files come with their parts
            default: expression_item(s); break;
            }
        }
        s.width = 0;
        s.alignment = 0;
        s.decimals = 0;
        g_numformat = &g_program_numformat;
    }
    if (!open_line) OUTPUTNEWLINES(1);  // a list that ends with ';' leaves its line open
    const char* end = r.pointer;
    r.pointer = outer;
    return end;
}

void PRINTLIST(void) { g_run.pointer = OUTPUTLIST(g_run.pointer, OL_WRITE); }
