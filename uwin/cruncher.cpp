// The line cruncher and the readers of crunched text.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_internal.h"
#include "natchar.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "uwin_msg.h"

namespace qx::uwin {
namespace {

// Words that stay names after DIM, GLOBAL, SUB and FUNCTION.
bool plain_in_declaration(uint16_t id) {
    // After a declaring word these tokens stay text, so for example "DIM FORM" keeps FORM written
    // out.
    switch (id) {
    case TK_FORM: case TK_DIALOG: case TK_LINE: case TK_FIELD: case TK_MENU:
    case TK_PAGE: case TK_PRINTER: case TK_ICON: case TK_WINDOW:
        return true;
    default:
        return false;
    }
}

// Highest leading-blank count the indentation code holds: 0 would end the
// text and 0xFF would read as a token lead.
constexpr size_t kMaxIndent = 254;

// Writes the crunched form of s (n bytes) into out, which holds 2n + 2 bytes.
// Returns the bytes written before the NUL; *any tells whether a token was written.
size_t crunch(const uint8_t* s, size_t n, bool program, uint8_t* out, bool* any) {
    // A 0xFF byte of the source would read as a token lead: it is taken as a blank.
    auto at = [&](size_t i) -> uint8_t {
        // Bytes at or past n read as 0, so every scan stops at the end even without a NUL.
        if (i >= n) return 0;
        return s[i] == kTokenLead ? ' ' : s[i];
    };
    size_t i = 0, o = 0;
    *any = false;

    if (program) {
        // Bytes 1 to 8 may be mixed into a leading line number or label.
        auto prefix_char = [](uint8_t c) { return c != 0 && c < 9; };
        if (is_digit(at(0))) {
            while (is_digit(at(i)) || prefix_char(at(i))) out[o++] = at(i++);
        } else {
            size_t j = 0;
            while (is_letter(at(j)) || is_digit(at(j)) || prefix_char(at(j))) ++j;
            // A run of letters, digits and prefix bytes ending in ':' is a label and is copied
            // with its colon: "L1: X" copies "L1:".
            if (j > 0 && at(j) == ':') {
                while (i <= j) out[o++] = at(i++);
            }
        }
        size_t blanks = 0;
        while (at(i) == ' ') {
            ++blanks;
            ++i;
        }
        // Zero or one blank becomes a single blank. More become kIndentCode and a count, so six
        // blanks give the code and 6.
        if (blanks <= 1) {
            out[o++] = ' ';
        } else {
            out[o++] = kIndentCode;
            out[o++] = static_cast<uint8_t>(blanks < kMaxIndent ? blanks : kMaxIndent);
        }
        char word[40];
        size_t k = 0;
        // parse_token needs NUL-terminated text, so the first word goes into a 40-byte buffer.
        while (k + 1 < sizeof word && at(i + k)) {
            word[k] = static_cast<char>(at(i + k));
            ++k;
        }
        word[k] = 0;
        uint16_t len = 0;
        const uint16_t first = parse_token(word, &len);
        // A SUB or FUNCTION line drops the label and indentation already written.
        if (first == TK_SUB || first == TK_FUNCTION) o = 0;
    }

    // raw covers quoted text. raw_to_end covers the rest of a line after ' or REM or SQL, where
    // quotes no longer toggle raw.
    bool raw = false, raw_to_end = false, declaring = false;
    std::string rest;
    while (i < n && at(i)) {
        const uint8_t c = at(i);
        if (c == '"') {
            out[o++] = c;
            ++i;
            if (!raw_to_end) raw = !raw;
            continue;
        }
        if (raw) {
            out[o++] = c;
            ++i;
            continue;
        }
        // Blanks outside raw text are dropped; uncrunch puts blanks back around tokens.
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == '\'') {
            raw = raw_to_end = true;
            out[o++] = c;
            ++i;
            continue;
        }
        if (c == ':') {
            out[o++] = c;
            ++i;
            // ':' starts a new statement, which ends any declaration.
            declaring = false;
            continue;
        }
        if (is_digit(c) || c == '.') {
            while (is_digit(at(i)) || at(i) == '.') out[o++] = at(i++);
            continue;
        }
        // The token reader sees the rest of the line as the cruncher does.
        rest.clear();
        for (size_t k = i; k < n && at(k) && rest.size() < 40; ++k) rest.push_back(static_cast<char>(at(k)));
        uint16_t len = 0;
        const uint16_t id = parse_token(rest.c_str(), &len);
        bool plain = false;
        if (id) {
            const uint8_t prev = i ? at(i - 1) : 0;
            // A token after '.' or '!' is a member name. Within a declaration the words of
            // plain_in_declaration stay names too. Both are copied as text below.
            if (prev == '.' || prev == '!' || (declaring && plain_in_declaration(id))) {
                plain = true;
            } else {
                if (id == TK_DIM || id == TK_GLOBAL || id == TK_SUB || id == TK_FUNCTION) declaring = true;
                out[o++] = kTokenLead;
                // Ids of 256 and above take two lead bytes: id 300 gives lead, lead, 44.
                if (id >= 256) {
                    out[o++] = kTokenLead;
                    out[o++] = static_cast<uint8_t>(id - 256);
                } else {
                    out[o++] = static_cast<uint8_t>(id);
                }
                *any = true;
                if (id == TK_REM || id == TK_SQL) raw = raw_to_end = true;
                i += len;
                continue;
            }
        }
        if (plain || is_letter(c) || c == '_') {
            const size_t start = o;
            while (is_word_char(at(i))) out[o++] = at(i++);
            // A plain token with no word characters, such as an operator after '.', is copied one
            // character at a time.
            if (o == start) {  // an operator kept as a plain character
                out[o++] = at(i++);
                continue;
            }
            bool qualified = false;
            while (at(i) == '.' || at(i) == '!') {
                qualified = true;
                out[o++] = at(i++);
                if (at(i) == '"') {
                    out[o++] = at(i++);
                    while (at(i) && at(i) != '"') out[o++] = at(i++);
                    if (at(i)) out[o++] = at(i++);
                } else {
                    while (is_word_char(at(i))) out[o++] = at(i++);
                }
            }
            // One blank after an unqualified name is kept, so two adjacent names stay apart.
            if (!qualified && at(i) == ' ') {
                out[o++] = ' ';
                ++i;
            }
            continue;
        }
        out[o++] = c;
        ++i;
    }
    out[o] = 0;
    return o;
}

// Appends pieces to the output of the uncruncher within its capacity.
struct Sink {
    char* out;
    size_t room;  // characters, NUL excluded
    size_t n = 0;
    bool full = false;

    // All or nothing. Once a piece does not fit, full stays set and every later put fails, so
    // nothing is written past the first overflow.
    bool put(const char* s, size_t len) {
        if (full) return false;
        if (n + len > room) {
            full = true;
            return false;
        }
        std::memcpy(out + n, s, len);
        n += len;
        return true;
    }
    bool put(char c) { return put(&c, 1); }
};

bool uncrunch(const uint8_t* s, Sink& sink, QXREFTEXTPROC proc, void* context) {
    // blank records whether the output last ended with a separator, so a keyword does not get a
    // second blank before it.
    bool blank = true;
    bool raw = false, raw_to_end = false;
    size_t i = 0;
    while (s[i]) {
        const uint8_t c = s[i];
        if (!raw && c == kIndentCode) {
            const size_t count = s[i + 1];
            // A count of 0 ends the text, like a token lead followed by 0.
            if (!count) break;
            for (size_t k = 0; k < count; ++k)
                if (!sink.put(' ')) return false;
            blank = true;  // they are blanks like any other
            i += 2;
            continue;
        }
        if (!raw && c == kTokenLead) {
            const uint8_t kind = s[i + 1];
            if (kind == 0) break;
            if (kind == kRefField || kind == kRefQualField || kind == kRefVariable || kind == kRefObjectType ||
                kind == kRefLateBound) {
                size_t size = kRefSize;
                // The third byte gives the late-bound size, at least 7: a length of 3 gives 7.
                if (kind == kRefLateBound) size = s[i + 2] >= 7 ? s[i + 2] : 7;
                // Without proc, references take no output space and are only skipped.
                if (proc) {
                    char name[4096];  // a late-bound member chain names its tokens too
                    const int len = proc(context, s + i, name, sizeof name);
                    if (len > 0 && !sink.put(name, static_cast<size_t>(len))) return false;
                }
                blank = false;
                i += size;
                continue;
            }
            uint16_t id = kind;
            size_t size = 2;
            if (kind == kTokenLead) {
                if (s[i + 2] == 0) break;
                id = static_cast<uint16_t>(256 + s[i + 2]);
                size = 3;
            }
            // A keyword gets a blank before it unless one is already there, and a blank after it
            // except REM and SQL, whose raw text follows.
            if (!blank && !sink.put(' ')) return false;
            blank = true;
            char name[32];
            const uint16_t len = GETDMLCOMMAND(name, id);
            if (!sink.put(name, len)) return false;
            if (id == TK_REM || id == TK_SQL) {
                raw = raw_to_end = true;
            } else if (!sink.put(' ')) {
                return false;
            }
            i += size;
            continue;
        }
        if (c == '"' && !raw_to_end) raw = !raw;
        else if (c == '\'' && !raw) raw = raw_to_end = true;
        if (!sink.put(static_cast<char>(c))) return false;
        if (c == ' ' || c == ':') blank = true;
        else if (c < 5 || c > 7) blank = false;
        // Byte 8 not followed by a blank gets one added.
        if (c == 8 && s[i + 1] != ' ' && !sink.put(' ')) return false;
        ++i;
    }
    return true;
}

}  // namespace
}  // namespace qx::uwin

using namespace qx::uwin;
using qx::kIndentCode;
using qx::kRefField;
using qx::kRefQualField;
using qx::kRefVariable;
using qx::kTokenLead;

bool qx::crunch_line(std::string_view source, bool program_line, std::string* out) {
    // 2n + 2 bytes, the room crunch requires.
    std::vector<uint8_t> buf(source.size() * 2 + 2);
    bool any = false;
    const size_t n = crunch(reinterpret_cast<const uint8_t*>(source.data()), source.size(), program_line,
                            buf.data(), &any);
    if (out) out->assign(reinterpret_cast<const char*>(buf.data()), n);
    return any;
}

std::string qx::uncrunch_line(const std::string& crunched) {
    // Starts at 16 bytes per input byte plus 64, and doubles the room until the whole text fits;
    // each try starts afresh.
    for (size_t room = crunched.size() * 16 + 64;; room *= 2) {
        std::vector<char> buf(room + 1);
        Sink sink{buf.data(), room};
        if (uncrunch(reinterpret_cast<const uint8_t*>(crunched.c_str()), sink, nullptr, nullptr))
            return std::string(buf.data(), sink.n);
    }
}

// out must hold 2 * strlen(source) + 2 bytes, as crunch writes without a bound.
QX_EXPORT uint16_t CBCRUNCH(const char* source, char* out, uint16_t program_line) {
    if (!out) return 0;
    if (!source) {
        out[0] = 0;
        return 0;
    }
    bool any = false;
    crunch(reinterpret_cast<const uint8_t*>(source), std::strlen(source), program_line != 0,
           reinterpret_cast<uint8_t*>(out), &any);
    return any ? 1 : 0;
}

QX_EXPORT uint16_t DMLENDCMD(const char* position) {
    if (!position) return 1;
    const auto* p = reinterpret_cast<const uint8_t*>(position);
    if (p[0] == 0 || p[0] == ':' || p[0] == '\'') return 1;
    // The ELSE check looks only at the one-byte token form.
    return (p[0] == kTokenLead && p[1] == TK_ELSE) ? 1 : 0;
}

QX_EXPORT uint16_t DMLENDEXPR(const char* position) {
    // A null position returns 1 in DMLENDCMD, so no byte is read here.
    if (DMLENDCMD(position)) return 1;
    return (position[0] == ';' || position[0] == ',') ? 1 : 0;
}

size_t qx::crunched_element_size(const char* text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    if (!s || !s[0]) return 0;
    // A plain byte is 1, and a lead followed by 0 is 1. A reference is kRefSize. A late-bound
    // chain takes its length byte, at least 7, or 2 when that byte is 0. A two-lead token is 3, or
    // 2 when cut short. Any other token is 2.
    if (s[0] != kTokenLead) return 1;
    const uint8_t kind = s[1];
    if (kind == 0) return 1;
    if (kind == kRefField || kind == kRefQualField || kind == kRefVariable || kind == qx::kRefObjectType)
        return qx::kRefSize;
    if (kind == qx::kRefLateBound) {
        const uint8_t len = s[2];
        if (len == 0) return 2;
        return len < 7 ? 7 : len;  // at least the lead, kind, length and slot
    }
    if (kind == kTokenLead) return s[2] ? 3 : 2;
    return 2;
}

QX_EXPORT uint32_t DMLSTRLEN(const char* text) {
    if (!text) return 0;
    size_t i = 0;
    while (const size_t step = qx::crunched_element_size(text + i)) i += step;
    return static_cast<uint32_t>(i);
}

QX_EXPORT uint16_t DMLSTROPERAND(const char** cursor, DMLOPERAND* operand) {
    if (!cursor || !*cursor || !operand) return 0;
    const char* p = *cursor;
    // The operand points into the source without a copy. Its length runs to the closing quote or
    // the end, and the cursor moves past that quote. The result is always 0.
    if (*p) ++p;  // the opening quote
    const char* start = p;
    while (*p && *p != '"') ++p;
    operand->type = DML_TEXT;
    operand->v.str.text = const_cast<char*>(start);
    operand->v.str.len = static_cast<uint16_t>(p - start);
    if (*p) ++p;
    *cursor = p;
    return 0;
}

QX_EXPORT uint16_t DMLNUMOPERAND(const char** cursor, DMLOPERAND* operand) {
    if (!cursor || !*cursor || !operand) return msg::kIncomplete;
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    auto done = [&](uint16_t err) {
        *cursor = reinterpret_cast<const char*>(p);
        return err;
    };
    // On any error the cursor is left at the byte where reading stopped.
    if (!is_digit(*p) && *p != '.') return done(msg::kIncomplete);
    char buf[32];
    size_t n = 0, digits = 0;
    bool point = false;
    while (is_digit(*p) || *p == '.') {
        if (*p == '.') {
            if (point) return done(msg::kInvalidNumber);
            point = true;
        } else if (++digits > 16) {
            return done(msg::kNumberRange);
        }
        buf[n++] = static_cast<char>(*p++);
    }
    bool exponent = false;
    if (*p == 'e') {
        exponent = true;
        ++p;
        buf[n++] = 'e';
        // The cruncher turns '+' and '-' into tokens, so the exponent's sign arrives as a token.
        if (*p == kTokenLead) {
            if (p[1] == TK_MINUS) buf[n++] = '-';
            else if (p[1] != TK_PLUS) return done(msg::kInvalidNumber);
            p += 2;
        }
        size_t e = 0;
        while (is_digit(*p)) {
            // The exponent takes 1 to 3 digits.
            if (++e > 3) return done(msg::kInvalidNumber);
            buf[n++] = static_cast<char>(*p++);
        }
        if (e == 0) return done(msg::kInvalidNumber);
    }
    buf[n] = 0;
    // At most 9 digits without a point or exponent stay whole numbers: "40000" gives DML_LONG and
    // "300" gives DML_INTEGER.
    if (point || exponent || digits > 9) {
        double d = 0;
        const char* from = buf;
        if (buf[0] == '.' && (buf[1] == 0 || buf[1] == 'e')) from = "0";  // a lone point reads as 0
        auto r = std::from_chars(from, buf + n, d);
        // An out-of-range value becomes 0 with a negative exponent and HUGE_VAL otherwise.
        if (r.ec == std::errc::result_out_of_range) {
            const char* e = std::strchr(buf, 'e');
            d = (e && e[1] == '-') ? 0.0 : HUGE_VAL;
        }
        operand->type = DML_FLOAT;
        operand->v.real = d;
    } else {
        long value = 0;
        std::from_chars(buf, buf + n, value);
        if (value <= 32767) {
            operand->type = DML_INTEGER;
            operand->v.i16 = static_cast<int16_t>(value);
        } else {
            operand->type = DML_LONG;
            operand->v.i32 = static_cast<int32_t>(value);
        }
    }
    return done(0);
}

QX_EXPORT uint16_t DMLOPRNDWORD(const DMLOPERAND* operand, uint16_t bound, uint16_t* result) {
    uint16_t err = 0;
    uint16_t word = 0;
    if (!operand) {
        err = msg::kInvalidNumericParam;
    } else {
        switch (operand->type) {
        case DML_INTEGER: word = static_cast<uint16_t>(operand->v.i16); break;
        case DML_LONG: case DML_DATE: case DML_TIME: word = static_cast<uint16_t>(operand->v.i32); break;
        case DML_TEXT: err = msg::kInvalidNumericParam; break;
        default: {
            // Floats are truncated toward zero and must lie in 0 to 65535.
            const double d = std::trunc(operand->v.real);
            if (!(d >= 0 && d <= 65535)) err = msg::kInvalidNumericParam;  // also NaN
            else word = static_cast<uint16_t>(d);
            break;
        }
        }
    }
    // Words with the top bit set (32768 and up) are refused, and so are words above a nonzero
    // bound: bound 10 refuses 12, and bound 0 means no bound. *result gets the word even on error.
    if (!err && ((word & 0x8000) || (bound && word > bound))) err = msg::kInvalidNumericParam;
    if (result) *result = word;
    return err;
}

// Writes '.' and at most 30 characters of the name. The name is quoted when any character is not a
// word character, as in ."MY FIELD". out needs 33 bytes. Returns the position of the NUL so
// further text can follow.
QX_EXPORT char* FNAMEQ(char* out, const char* name) {
    if (!out) return out;
    size_t len = name ? std::strlen(name) : 0;
    if (len > 30) len = 30;
    bool simple = true;
    for (size_t k = 0; k < len; ++k)
        if (!is_word_char(static_cast<uint8_t>(name[k]))) simple = false;
    char* p = out;
    *p++ = '.';
    if (!simple) *p++ = '"';
    if (len) std::memcpy(p, name, len);
    p += len;
    if (!simple) *p++ = '"';
    *p = 0;
    return p;
}

QX_EXPORT uint16_t qx_uncrunch(const char* source, char* out, uint16_t* length, QXREFTEXTPROC proc,
                               void* context) {
    if (!out || !length) return msg::kStringTooLong;
    // *length is the room including the NUL, and 0 means 32768.
    const size_t capacity = *length ? *length : 32768;
    Sink sink{out, capacity - 1};
    bool ok = source ? uncrunch(reinterpret_cast<const uint8_t*>(source), sink, proc, context) : true;
    // On overflow the text written so far is still terminated, and *length is left unchanged.
    out[sink.n] = 0;
    if (!ok) return msg::kStringTooLong;
    *length = static_cast<uint16_t>(sink.n);
    return 0;
}
