// The REQUEST statement: a message box with the chosen icon and buttons
// (types 100 to 151) or the shell's generic request dialog asking for a
// text or a name (types 0 to 27).
#include <cstring>
#include <string>

#include "formview/filelayer.h"
#include "interp/convert.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/notbuilt.h"
#include "interp/shellport.h"
#include "interp/statements.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "qx/msgnum.h"
#include "qx/appstate.h"
#include "qx/wincontext.h"

namespace qx::interp {

namespace {

// How a generic request type asks.
struct RequestType {
    uint16_t kind;
    uint32_t flags;
    const char* extension;
    uint16_t max_length;
    bool needs_file;  // the current file is asked about
    bool strip;       // the extension is removed from the answer
};

constexpr RequestType kTypes[28] = {
    {0, 0, nullptr, 0, false, false},           {0, 1, nullptr, 0, false, false},
    {0, 0x10, nullptr, 0, false, false},        {0, 0x11, nullptr, 0, false, false},
    {0, 1, nullptr, 20, false, false},          {6, 1, nullptr, 30, true, false},
    {7, 1, nullptr, 30, true, false},           {2, 1, nullptr, 30, true, false},
    {4, 1, nullptr, 30, true, false},           {3, 1, nullptr, 54, true, false},
    {5, 1, nullptr, 30, false, false},          {1, 5, ".QXF", 8, false, true},
    {1, 5, ".QXP", 8, false, true},             {1, 5, ".QXT", 8, false, false},
    {1, 5, ".QXQ", 8, false, true},             {1, 5, ".QXU", 8, false, true},
    {1, 5, ".QXK", 8, false, false},            {1, 5, "*.*", 12, false, false},
    {1, 0x205, "*.*", 12, false, false},        {1, 5, ".QXV", 8, false, true},
    {8, 1, nullptr, 20, false, false},          {0, 0x1001, nullptr, 0, false, false},
    {0, 0x2001, nullptr, 0, false, false},      {0, 0x21, nullptr, 20, false, false},
    {8, 1, nullptr, 20, false, false},          {8, 1, nullptr, 20, false, false},
    {0x1001, 0x205, "*.*", 12, false, false},   {0x6001, 0x205, "*.*", 12, false, false},
};

constexpr uint16_t kSaveFilePrompt = 20111;
constexpr uint16_t kDbaseOpenMode = 2048;

// The message-box style of types 100 to 151: 100 + 13 x icon + variant.
uint16_t box_style(uint16_t type) {
    static constexpr uint16_t icons[4] = {0x40, 0x30, 0x20, 0x10};
    const uint16_t n = uint16_t(type - 100);
    const uint16_t variant = n % 13;
    uint16_t style = icons[n / 13];
    if (variant <= 5) style |= variant;
    else if (variant <= 10) style |= uint16_t((variant - 5) | 0x100);
    else style |= uint16_t((variant - 9) | 0x200);
    return style;
}

// A reference read for the answer.
struct Target {
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
};

Target read_target() {
    Target t;
    PARSEVARREF(&t.field, &t.variable, &t.element);
    return t;
}

void store_number(const Target& t, int16_t value) {
    DMLVALUE v{};
    v.type = DML_INTEGER;
    v.v.i16 = value;
    if (t.variable) STOREVAR(t.variable, &v, t.element);
    else if (t.field) SETFIELDVALUE(t.field, &v);
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t from = 0;
    while (from < s.size() && s[from] == ' ') ++from;
    return s.substr(from);
}

// The target's current value as text (at most 255 characters).
std::string current_text(const Target& t) {
    std::string text;
    if (t.variable) {
        const char* v = VARVALUETEXT(t.variable, t.element, 0, 0);
        text = v ? v : "";
        if (t.variable->value.type != DML_TEXT) text = trimmed(text);
    } else if (t.field) {
        DMLVALUE v{};
        if (uint16_t e = FIELDTOVALUE(&v, t.field, 1)) RAISEERROR(e);
        if (v.type == DML_TEXT) text.assign(v.v.str.text, v.v.str.len);
        else if (!(v.type & DML_EMPTY)) text = trimmed(FORMATVALUETEXT(&v, v.type));
    }
    if (text.size() > 255) text.resize(255);
    return text;
}

// The answer without its extension (the part from the last point of the
// last name).
void strip_extension(char* text) {
    char* point = std::strrchr(text, '.');
    if (point && !std::strchr(point, '\\') && !std::strchr(point, ':')) *point = 0;
}

uint16_t request_box(const std::string& first, const std::string& second, uint16_t type) {
    Target result;
    if (TESTCOMMA() && !ATSTMTEND()) result = read_target();
    const uint16_t answer = shell().message_box(reinterpret_cast<uintptr_t>(first.c_str()),
                                                second.empty() ? 0 : reinterpret_cast<uintptr_t>(second.c_str()),
                                                box_style(type));
    store_number(result, int16_t(answer));
    return answer;
}

uint16_t request_dialog(const std::string& first, const std::string& second, uint16_t type, int16_t x, int16_t y) {
    const RequestType& r = kTypes[type];
    if (r.needs_file && !(CURWINDOW && CURWINDOW->current_file)) RAISEERROR(qx::msg::kNoFileSelected);
    uint16_t max_length = r.max_length;
    Target result, value;
    bool has_value = false;
    if (TESTCOMMA()) {
        if (*g_run.pointer != ',' && !ATSTMTEND()) result = read_target();
        if (TESTCOMMA()) {
            value = read_target();
            has_value = true;
            if ((type == 4 || type == 23) && TESTCOMMA()) max_length = uint16_t(EVALNUMARG(255));
        }
    }
    const bool list = type == 20 || type == 24 || type == 25;
    if (list) {
        // A row count must follow; the list sources are not built yet.
        if (!TESTCOMMA() || ATSTMTEND() || EVALNUMARG(72) == 0) RAISEERROR(qx::msg::kInvalidParameter);
        request_list_source();
    }
    char buffer[256] = {};
    const std::string initial = has_value ? current_text(value) : std::string();
    std::strncpy(buffer, initial.c_str(), sizeof buffer - 1);
    uint32_t flags = r.flags;
    bool strip = r.strip;
    if (type == 17 || type == 18) {
        for (const char* p = buffer; *p; ++p) {
            if (*p == '*' || *p == '?') flags |= 0x100;
            else if (type == 17 && *p == '.' && (flags & 0x100)) flags &= ~uint32_t(0x100);
        }
        if (type == 17 && (flags & 0x100)) strip = true;
    }
    std::string extension = r.extension ? r.extension : "";
    if (type == 26 || type == 27) {
        const char* point = std::strrchr(buffer, '.');
        extension = point && !std::strchr(point, '\\') ? std::string("*") + point : std::string("*.*");
    }
    const QXTEXT prompt = type == 27 && first.empty() ? QXTEXT(kSaveFilePrompt) : reinterpret_cast<QXTEXT>(first.c_str());
    uint16_t open_mode = 0;
    const uint16_t confirmed =
        shell().request_dialog(prompt, second.empty() ? 0 : reinterpret_cast<QXTEXT>(second.c_str()), buffer,
                               max_length, extension.empty() ? nullptr : extension.c_str(), flags, r.kind, x, y,
                               &open_mode);
    buffer[sizeof buffer - 1] = 0;
    if (open_mode == kDbaseOpenMode && std::strlen(buffer) + 4 < sizeof buffer) std::strcat(buffer, ".DBF");
    else if (strip) strip_extension(buffer);
    store_number(result, int16_t(confirmed));
    if (confirmed && has_value) {
        const auto length = uint16_t(std::strlen(buffer));
        if (value.variable) STOREVARTEXT(value.variable, value.element, buffer, length);
        else if (value.field) SETFIELDFROMTEXT(value.field, buffer, length);
    }
    return confirmed;
}

}  // namespace

uint16_t request_statement() {
    int16_t x = 0, y = 0;
    if (*g_run.pointer == '@') {
        ++g_run.pointer;
        x = EVALNUMARG(32767);
        if (TESTCOMMA()) {
            // A number after the comma is y; anything else is the prompt.
            const char* at = g_run.pointer;
            const char* after = EVALEXPR(at);
            if (g_eval.sp->type != DML_TEXT) {
                g_run.pointer = at;
                y = EVALNUMARG(32767);
                TESTCOMMA();
            }
            (void)after;
        }
    }
    std::string first, second;
    uint16_t type = 0;
    if (!ATSTMTEND()) {
        EVALSTRARG(72);
        first = g_text_buffer;
        if (TESTCOMMA() && *g_run.pointer != ',' && !ATSTMTEND()) {
            EVALSTRARG(72);
            second = g_text_buffer;
        }
        if (TESTCOMMA() && *g_run.pointer != ',' && !ATSTMTEND()) type = uint16_t(EVALNUMARG(151));
    }
    if (type >= 28 && type < 100) RAISEERROR(qx::msg::kInvalidParameter);
    if (type >= 100) return request_box(first, second, type);
    return request_dialog(first, second, type, x, y);
}

void request_statement_handler() { request_statement(); }

}  // namespace qx::interp
