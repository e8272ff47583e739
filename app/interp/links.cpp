// The interpreter's links to the shell and to the query library.
//
// Until those parts are in place each link does the least its callers need:
// the text area is written to standard output, error boxes to standard
// error, and a line is bound by dropping its label and blanks (names are not
// bound: only literals, tokens and references bound already).
#include <cstdio>
#include <cstring>

#include "interp/crunched.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/errortext.h"
#include "qx/resources.h"

namespace qx::interp {

Hooks g_hooks{};

uint16_t check_stack() { return 0; }

void math_error(MathFault fault, const char* name) {
    const uint16_t code = fault == MathFault::kDomain ? 27 : fault == MathFault::kRange ? 161 : 159;
    char upper[21] = {};
    for (size_t i = 0; name && name[i] && i < 20; ++i)
        upper[i] = static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    RAISEERRORTEXT(upper[0] ? upper : nullptr, code);
}

uint16_t error_box(uint16_t shown) {
    char text[256] = {};
    QXLOADSTRING(shown & ERR_NUMBER, text, sizeof text);
    const char* insert = QXGETERRORTEXT();
    if (insert && insert[0]) std::fprintf(stderr, "%s: %s\n", insert, text);
    else std::fprintf(stderr, "%s\n", text);
    return 1;
}

void screen_put_char(char c) {
    if (c != '\r') std::fputc(c, stdout);
}

void screen_show_caret_line() { std::fflush(stdout); }

bool break_key_pressed() { return false; }

void post_frame_message(uint16_t) {}

WINDOWCONTEXT* current_window() { return nullptr; }

uint16_t bind_line(const char* source, char* out, uint16_t capacity, uint16_t flags, uint16_t* length) {
    const auto* s = reinterpret_cast<const uint8_t*>(source);
    size_t i = 0, o = 0;
    if (flags & 1) {
        size_t j = 0;
        while (s[j] && s[j] != kTokenLead && s[j] != ' ' && s[j] != kIndentCode) ++j;
        if (s[j] == ' ') i = j + 1;
        else if (s[j] == kIndentCode) i = s[j + 1] ? j + 2 : j + 1;
        else if (s[j] == 0) i = j;
    }
    auto put = [&](uint8_t c) {
        if (o + 1 >= capacity) return false;
        out[o++] = static_cast<char>(c);
        return true;
    };
    bool raw = false;
    while (s[i]) {
        const uint8_t c = s[i];
        if (raw) {
            if (!put(c)) return 33;
            ++i;
            continue;
        }
        if (c == '"') {
            if (!put(c)) return 33;
            for (++i; s[i] && s[i] != '"'; ++i)
                if (!put(s[i])) return 33;
            if (s[i] && !put(s[i++])) return 33;
            continue;
        }
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == '\'') raw = true;
        if (c == kTokenLead && s[i + 1]) {
            const uint8_t kind = s[i + 1];
            size_t size = 2;
            if (kind == kTokenLead) size = s[i + 2] ? 3 : 2;
            else if (kind == kRefField || kind == kRefQualField || kind == kRefVariable || kind == kRefObjectType)
                size = kRefSize;
            else if (kind == kRefLateBound) size = s[i + 2] < 7 ? 7 : s[i + 2];
            for (size_t k = 0; k < size && s[i]; ++k)
                if (!put(s[i++])) return 33;
            if (kind == TK_REM || kind == TK_SQL) raw = true;
            continue;
        }
        if (!put(c)) return 33;
        ++i;
    }
    out[o] = 0;
    if (length) *length = static_cast<uint16_t>(o);
    return 0;
}

const char* statement_end(const char* p) {
    const auto* s = reinterpret_cast<const uint8_t*>(p);
    int nesting = 0;
    for (;;) {
        const uint8_t c = *s;
        if (c == 0 || c == ':') break;
        if (c == '"') {
            for (++s; *s && *s != '"'; ++s) {
            }
            if (*s) ++s;
            continue;
        }
        if (c != kTokenLead || s[1] == 0) {
            ++s;
            continue;
        }
        const uint8_t kind = s[1];
        if (kind == TK_ELSE) {
            if (nesting == 0) break;
            --nesting;
            s += 2;
        } else if (kind == kRefField || kind == kRefQualField || kind == kRefVariable || kind == kRefObjectType) {
            s += kRefSize;
        } else if (kind == kRefLateBound) {
            s += s[2] < 7 ? 7 : s[2];
        } else if (kind == kTokenLead) {
            s += s[2] ? 3 : 2;
        } else {
            s += 2;
        }
    }
    return reinterpret_cast<const char*>(s);
}

}  // namespace qx::interp
