// The built-in functions: their arguments, kinds, ranges and results.
#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "interp/arguments.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "formview/formview.h"
#include "objects/objects.h"
#include "qx/media.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

using namespace qx::interp;

namespace {

// Reads the arguments of a call, each into a slot below the result.
class Args {
public:
    // A cursor over the crunched code of one call, with its evaluation context. Each reader moves
    // p_ past what it reads and returns 0 or a message number.
    Args(EVALCONTEXT* c, const char* p) : c_(c), p_(p) {}

    const char* position() const { return p_; }
    EVALCONTEXT* context() const { return c_; }
    bool at(char ch) const { return *p_ == ch; }
    // The next argument's value.
    uint16_t value(DMLVALUE& out) {
        // Slots are taken downward from sp. Once sp has reached slots, no slot is left for another
        // argument.
        if (c_->sp == c_->slots) return qx::msg::kFormulaTooComplex;
        // When fast paths are on, lone_argument may answer the argument directly, and then
        // EVALUATE is not run.
        if (g_fast_paths && lone_argument(p_, out)) return 0;
        // The argument is evaluated into the slot just below sp. sp is then restored, so that slot
        // is free again and only the copy in out keeps the value.
        DMLVALUE* saved = c_->sp;
        DMLVALUE* slot = --c_->sp;
        const uint16_t err = EVALUATE(c_, &p_, &slot);
        c_->sp = saved;
        if (!err) {
            out = *slot;
            // The copy handed back has the DML_TRANSIENT bit cleared.
            out.type &= static_cast<uint16_t>(~DML_TRANSIENT);
        }
        return err;
    }
    // A required comma, unlike try_comma, which is optional and reports whether a comma was there.
    uint16_t comma() {
        if (*p_ != ',') return qx::msg::kCommaMissing;
        ++p_;
        return 0;
    }
    bool try_comma() {
        if (*p_ != ',') return false;
        ++p_;
        return true;
    }
    uint16_t close() {
        if (*p_ != ')') return qx::msg::kClosingParenthesisMissing;
        ++p_;
        return 0;
    }
    // A whole number 0..max.
    uint16_t whole(uint32_t max, int32_t& out) {
        DMLVALUE v;
        if (uint16_t err = value(v)) return err;
        return whole_of(v, max, out);
    }
    // Integers and 32-bit kinds are taken as they are, and floats are truncated toward zero, so
    // 3.9 gives 3 and -0.5 gives 0. Any other kind is an invalid numeric parameter. The negated
    // range test also rejects NaN.
    static uint16_t whole_of(const DMLVALUE& v, uint32_t max, int32_t& out) {
        double d;
        switch (v.type) {
        case DML_INTEGER: d = v.v.i16; break;
        case DML_LONG: case DML_DATE: case DML_TIME: d = v.v.i32; break;
        case DML_FLOAT: d = std::trunc(v.v.real); break;
        default: return qx::msg::kInvalidNumericParameter;
        }
        if (!(d >= 0 && d <= max)) return qx::msg::kIncorrectFunctionArgument;
        out = static_cast<int32_t>(d);
        return 0;
    }
    // A text argument.
    uint16_t text(std::string_view& out) {
        DMLVALUE v;
        if (uint16_t err = value(v)) return err;
        // A number or any other kind here reports kFunctionNotAllowedWithNumber, which some
        // callers translate into their own message.
        if (v.type != DML_TEXT) return qx::msg::kFunctionNotAllowedWithNumber;
        out = std::string_view(v.v.str.text, v.v.str.len);
        return 0;
    }

private:
    EVALCONTEXT* c_;
    const char* p_;
};

bool is_32bit(uint16_t kind) { return kind == DML_LONG || kind == DML_DATE || kind == DML_TIME; }

// Any kind other than integer or a 32-bit kind is read as a real, so callers must first make sure
// x is a number.
double number_of(const DMLVALUE& v) {
    return v.type == DML_INTEGER ? v.v.i16 : is_32bit(v.type) ? v.v.i32 : v.v.real;
}

void set_float(DMLVALUE* v, double d) {
    v->type = DML_FLOAT;
    v->v.real = d;
}
void set_integer(DMLVALUE* v, int32_t n) {
    v->type = DML_INTEGER;
    v->v.i16 = static_cast<int16_t>(n);
}
void set_long(DMLVALUE* v, int32_t n) {
    v->type = DML_LONG;
    v->v.i32 = n;
}
// A text result pointing into an argument's text (no copy).
void set_view(DMLVALUE* v, std::string_view s) {
    v->type = DML_TEXT;
    v->v.str.text = const_cast<char*>(s.data());
    v->v.str.len = static_cast<uint16_t>(s.size());
}
uint16_t set_text(DMLVALUE* v, const std::string& s) {
    // Texts longer than kMaxText are refused before make_text is asked for room.
    if (s.size() > kMaxText) return qx::msg::kStringTooLong;
    return make_text(v, s.data(), static_cast<uint16_t>(s.size()));
}

// A result built as a terminated text (STR$, DATE$ and their kin).
uint16_t set_made_text(DMLVALUE* v, const char* s) { return MAKETEXTVALUE(&g_eval, s, v); }

// A math library result: checked for domain and range faults.
double checked(double result, const char* name) {
    // NaN is tested first, since it is not finite either; otherwise it would be reported as a
    // range fault.
    if (std::isnan(result)) math_error(MathFault::kDomain, name);
    if (!std::isfinite(result)) math_error(MathFault::kRange, name);
    return result;
}

// The random generator: a 15-bit linear congruential generator.
uint32_t g_seed = 1;
double g_last_random = 0;

// The multiply and add wrap modulo 2^32 in uint32_t. Bits 16 to 30 of the new seed give 0..32767,
// so the result lies in [0, 1). Starting from seed 1, the new seed is 2745024, whose top bits give
// 41, and the result is 41/32768, about 0.00125.
double next_random() {
    g_seed = g_seed * 214013u + 2531011u;
    return ((g_seed >> 16) & 0x7FFF) / 32768.0;
}

// FIX: rounds through the 15-digit decimal form, so that a half written in
// decimals rounds up as written (2.345 with 2 decimals is 2.35).
double fix(double x, int decimals) {
    // %.14e writes 15 significant digits. Raising the exponent text by decimals scales by a power
    // of ten in decimal, so no rounding comes from a binary multiply. For 2.345 with 2 decimals,
    // "2.34500000000000e+00" becomes "...e2", which reads back as 234.5, and floor(235.0)/100
    // gives 2.35. Halves round upward, so -2.345 gives -2.34.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    char* e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1) + decimals;
    std::snprintf(e, sizeof buf - (e - buf), "e%d", exponent);
    const double scaled = std::strtod(buf, nullptr);
    return std::floor(scaled + 0.5) / std::pow(10.0, decimals);
}

// A date or time argument: a date or time value, a number, or a text read
// by the current date format.
uint16_t day_or_time(const DMLVALUE& v, bool time, int32_t& out) {
    // Numbers are taken as day or millisecond counts, and floats are truncated. A text is parsed
    // with the current date format, with DF_TIME added for times. If parsing fails, the text is
    // copied into g_eval.error_name for the message.
    switch (v.type) {
    case DML_INTEGER: out = v.v.i16; return 0;
    case DML_LONG: case DML_DATE: case DML_TIME: out = v.v.i32; return 0;
    case DML_FLOAT: out = static_cast<int32_t>(std::trunc(v.v.real)); return 0;
    case DML_TEXT: {
        std::string s(v.v.str.text, v.v.str.len);
        DATEFORMAT f = current_date_format();
        if (time) f.tflags |= DF_TIME;
        const uint16_t err = FILEPARSETIME(s.c_str(), &f, &session_date_names(), &out, time ? 1 : 0);
        if (err) std::snprintf(g_eval.error_name, sizeof g_eval.error_name, "%s", s.c_str());
        return err;
    }
    default: return qx::msg::kFunctionNotAllowedWithNumber;
    }
}

// A date or time format: the current one, or one read from a format text.
uint16_t date_format(Args& a, bool time, DATEFORMAT& out) {
    // The optional ", format" must be a text; a number there reports kInvalidTextParameter. The
    // set_date_format hook parses it when one is set, and FILEPARSEDFORM otherwise. DF_TIME is
    // added for times on both paths.
    out = current_date_format();
    if (a.try_comma()) {
        std::string_view text;
        if (uint16_t err = a.text(text)) return err == qx::msg::kFunctionNotAllowedWithNumber ? qx::msg::kInvalidTextParameter : err;
        std::string s(text);
        const uint16_t err = g_eval.set_date_format ? g_eval.set_date_format(s.c_str(), &out)
                                                    : FILEPARSEDFORM(s.c_str(), &out);
        if (err) {
            std::snprintf(g_eval.error_name, sizeof g_eval.error_name, "%s", s.c_str());
            return err;
        }
    }
    if (time) out.tflags |= DF_TIME;
    return 0;
}

// FORMAT$: the text wrapped into lines of at most width characters.
std::string wrap_lines(std::string_view text, int width, int line) {
    std::string all;
    int count = 0;
    std::string wanted;
    auto emit = [&](std::string_view piece) {
        ++count;
        if (line == 0) {
            if (count > 1) all += "\r\n";
            all.append(piece);
        } else if (count == line) {
            wanted.assign(piece);
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const size_t feed = text.find('\n', i);
        const size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view rest = text.substr(i, end - i);
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        if (width == 0) {
            emit(rest);
        } else {
            while (rest.size() > static_cast<size_t>(width)) {
                // A line longer than width breaks at the last blank within its first width+1
                // characters, and that blank is dropped. "ab cd ef" with width 5 gives "ab cd" and
                // "ef". A blank only at position 0, or no blank at all, makes a hard cut at width.
                const size_t blank = rest.substr(0, width + 1).find_last_of(' ');
                if (blank != std::string_view::npos && blank > 0) {
                    emit(rest.substr(0, blank));
                    rest.remove_prefix(blank + 1);
                } else {
                    emit(rest.substr(0, width));
                    rest.remove_prefix(width);
                }
            }
            emit(rest);
        }
        i = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    return line == 0 ? all : wanted;
}

// The file name argument of the file-information functions, or the file of
// a field reference.
uint16_t file_name_argument(Args& a, std::string& name) {
    // A lone field reference, followed by "," or ")", names its field's file. The value is still
    // evaluated to move past the reference. A null field or file leaves the name empty. Otherwise
    // the argument must be a text, and a number reports kInvalidNumericParameter.
    const char* p = a.position();
    const uint16_t first = token_at(p);
    if ((first == kRefField || first == kRefQualField) && (p[kRefSize] == ',' || p[kRefSize] == ')')) {
        FIELDREC* field = static_cast<FIELDREC*>(reference_at(p, QXREF_FIELD));
        DMLVALUE ignored;
        if (uint16_t err = a.value(ignored)) return err;
        if (field && field->file) name = field->file->name;
        return 0;
    }
    std::string_view text;
    if (uint16_t err = a.text(text)) return err == qx::msg::kFunctionNotAllowedWithNumber ? qx::msg::kInvalidNumericParameter : err;
    name.assign(text);
    return 0;
}

// This relies on token order. Ids below TK_DDE_S take numbers only. Ids from TK_DDE_S on take
// texts, except the date and time functions from TK_DAYS to TK_THOUSECS, which take either.
uint16_t one_argument(uint16_t id, const DMLVALUE& x, DMLVALUE* result) {
    const bool text = x.type == DML_TEXT;
    const bool dated = id >= TK_DAYS && id <= TK_THOUSECS;
    if (id < TK_DDE_S) {
        if (text) return qx::msg::kFunctionNotAllowedWithText;
        // Kinds are tested as bit flags: a number must have one of the numeric or date and time
        // bits set.
        if (!(x.type & (DML_FLOAT | DML_INTEGER | DML_LONG | DML_DATE | DML_TIME))) return qx::msg::kTypeMismatchInvalidUseOfObject;
    } else if (!dated && !text) {
        return qx::msg::kFunctionNotAllowedWithNumber;
    }
    std::string_view s = text ? std::string_view(x.v.str.text, x.v.str.len) : std::string_view();
    // For a text, n is 0 and s holds the characters; for a number, s is empty.
    const double n = text ? 0 : number_of(x);
    switch (id) {
    case TK_ABS: set_float(result, std::fabs(n)); return 0;
    case TK_ATN: set_float(result, std::atan(n)); return 0;
    // The code 0..255 selects one character of kCharacters, which the result points at without
    // copying.
    case TK_CHR_S: {
        int32_t code = 0;
        if (uint16_t err = Args::whole_of(x, 255, code)) return err;
        set_view(result, std::string_view(&kCharacters[code], 1));
        return 0;
    }
    case TK_COS: set_float(result, checked(std::cos(n), "cos")); return 0;
    case TK_EXP: set_float(result, checked(std::exp(n), "exp")); return 0;
    // floor rounds toward minus infinity, so INT(-2.5) is -3.
    case TK_INT: set_float(result, std::floor(n)); return 0;
    case TK_LOG:
        // The negated test rejects 0, negatives and NaN alike.
        if (!(n > 0)) return qx::msg::kInvalidNumericParameter;
        set_float(result, std::log(n));
        return 0;
    case TK_RND:
        // A positive argument reseeds with its whole part modulo 2^32 and then draws, so RND(5)
        // always starts the same sequence. A negative argument draws without reseeding. Zero
        // repeats the last number drawn, which is 0 before any draw.
        if (n > 0) g_seed = static_cast<uint32_t>(std::fmod(std::trunc(n), 4294967296.0));
        if (n != 0) g_last_random = next_random();
        set_float(result, g_last_random);
        return 0;
    // The result is an integer -1, 0 or 1; NaN compares false both ways and gives 0.
    case TK_SGN: set_integer(result, n > 0 ? 1 : n < 0 ? -1 : 0); return 0;
    case TK_SIN: set_float(result, checked(std::sin(n), "sin")); return 0;
    case TK_SQR:
        if (n < 0) return qx::msg::kInvalidNumericParameter;
        set_float(result, std::sqrt(n));
        return 0;
    case TK_TAN: set_float(result, checked(std::tan(n), "tan")); return 0;
    case TK_FREE:
        // Without the free_memory hook, the function is an invalid statement.
        if (!g_eval.free_memory) return qx::msg::kInvalidStatement;
        // As a long: at most the largest one.
        set_long(result, static_cast<int32_t>(std::min<uint32_t>(g_eval.free_memory(), INT32_MAX)));
        return 0;
    // Both are counted from 1; ROW answers a long and COL an integer. Without a caret, both answer
    // 1.
    case TK_ROW: set_long(result, g_eval.caret ? g_eval.caret->caret_row + 1 : 1); return 0;
    case TK_COL: set_integer(result, g_eval.caret ? g_eval.caret->caret_column + 1 : 1); return 0;
    case TK_PROW:
    case TK_PCOL: {
        uint16_t* position = id == TK_PROW ? g_eval.print_row : g_eval.print_column;
        const uint16_t* limit = id == TK_PROW ? g_eval.page_length : g_eval.page_width;
        // An argument from 1 to limit-1 moves the print position to argument-1 and answers an
        // empty text; with a page width of 80, PCOL(10) sets column 9. Any other argument answers
        // the current position plus 1, or 1 when there is no position.
        if (n > 0 && limit && n < *limit) {
            if (position) *position = static_cast<uint16_t>(n - 1);
            return make_text(result, "", 0);
        }
        set_integer(result, (position ? *position : 0) + 1);
        return 0;
    }
    case TK_SPACE_S: {
        int32_t count = 0;
        // The count must lie in 0..kMaxText, so the text always fits.
        if (uint16_t err = Args::whole_of(x, kMaxText, count)) return err;
        return set_text(result, std::string(count, ' '));
    }
    case TK_ERR_S: {
        int32_t number = 0;
        if (uint16_t err = Args::whole_of(x, 510, number)) return err;
        char buf[256] = {};
        // ERR$(0) describes the last error. It comes from the SQL hook for SQL errors, from MCI
        // for MCI send problems, and from last_message otherwise; the zeroed buffer gives "" when
        // none applies. Numbers 1..510 load that message's text, up to 81 characters.
        if (number == 0) {
            if (g_run.err_number == qx::msg::kErrorFromSqlSystem && g_eval.sql_error) g_eval.sql_error(buf);
            else if (g_run.err_number == qx::msg::kProblemSendingMciString) MCILASTERROR(nullptr, buf, 81);
            else if (g_eval.last_message) std::snprintf(buf, sizeof buf, "%s", g_eval.last_message);
        } else {
            QXLOADOEMSTRING(static_cast<uint16_t>(number), buf, 81);
        }
        return set_made_text(result, buf);
    }
    // The first byte is read as unsigned; an empty text gives 0.
    case TK_ASC: set_integer(result, s.empty() ? 0 : static_cast<uint8_t>(s[0])); return 0;
    case TK_LEN: set_count(result, s.size()); return 0;
    case TK_VAL: {
        // Leading blanks are skipped. A letter first, or nothing after the blanks, gives 0.
        // Otherwise up to 63 characters are read with the session's decimal separator.
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        double d = 0;
        if (i < s.size() && !(NATCLASSTABLE[static_cast<uint8_t>(s[i])] & (CHARCLASS_UPPER | CHARCLASS_LOWER))) {
            std::string head(s.substr(i, 63));
            TEXTTODOUBLE(head.c_str(), &d, session_seps().decimal);
        }
        set_float(result, d);
        return 0;
    }
    case TK_DAYS:
    case TK_DAY_S:
    case TK_DAY:
    case TK_MONTH_S:
    case TK_MONTH:
    case TK_YEAR: {
        // YEAR, MONTH and DAY read parts[0], [1] and [2]. They are filled only for a positive day
        // count, so 0 or a negative count gives 0 for each.
        int32_t days = 0;
        if (uint16_t err = day_or_time(x, false, days)) return err;
        uint16_t parts[3] = {0, 0, 0};
        if (days > 0) FILEDAYSTODATE(&days, parts);
        const DATENAMES& names = session_date_names();
        switch (id) {
        case TK_DAYS: set_long(result, days); return 0;
        case TK_DAY: set_long(result, parts[2]); return 0;
        case TK_MONTH: set_long(result, parts[1]); return 0;
        case TK_YEAR: set_long(result, parts[0]); return 0;
        case TK_DAY_S: {
            // The day count modulo 7 is kept non-negative for negative counts. Day 0 has no name.
            // strnlen stops at the array size, so a name that fills its array is still read
            // correctly.
            const char* name = days == 0 ? "" : names.weekday[((days % 7) + 7) % 7];
            return set_text(result, std::string(name, strnlen(name, sizeof names.weekday[0])));
        }
        default: {
            // Month 1 reads month[0]; month 0, from a day count that is not positive, gives an
            // empty name.
            const char* name = parts[1] == 0 ? "" : names.month[parts[1] - 1];
            return set_text(result, std::string(name, strnlen(name, sizeof names.month[0])));
        }
        }
    }
    case TK_TIMEVAL:
    case TK_HRS:
    case TK_MINS:
    case TK_SECS:
    case TK_THOUSECS: {
        int32_t ms = 0;
        if (uint16_t err = day_or_time(x, true, ms)) return err;
        uint16_t parts[4];
        FILEMSTOTIME(&ms, parts);
        // The index id - TK_TIMEVAL relies on TIMEVAL, HRS, MINS, SECS and THOUSECS being
        // consecutive tokens in this order. TIMEVAL answers the whole millisecond count, and the
        // others answer its parts.
        const int32_t values[] = {ms, parts[0], parts[1], parts[2], parts[3]};
        set_long(result, values[id - TK_TIMEVAL]);
        return 0;
    }
    case TK_LCASE_S:
    case TK_UCASE_S:
    case TK_FCASE_S: {
        if (s.size() > kMaxText) return qx::msg::kStringTooLong;
        // The converted text goes into memory from take_text, and the result points at it.
        char* out = take_text(static_cast<uint16_t>(s.size()));
        if (!out) return qx::msg::kInsufficientMemory;
        std::string in(s);
        CONVERTCASE(out, in.c_str(), static_cast<uint16_t>(s.size()),
                    id == TK_LCASE_S ? CASE_LOWER : id == TK_UCASE_S ? CASE_UPPER : CASE_FIRST);
        set_view(result, std::string_view(out, s.size()));
        return 0;
    }
    case TK_TRIM_S: {
        // TRIM$ drops trailing blanks only; LTRIM$ below drops leading ones. Both point into the
        // argument.
        size_t n2 = s.size();
        while (n2 && s[n2 - 1] == ' ') --n2;
        set_view(result, s.substr(0, n2));
        return 0;
    }
    case TK_LTRIM_S: {
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        set_view(result, s.substr(i));
        return 0;
    }
    case TK_DISKSPACE: {
        if (!g_eval.disk_space) return qx::msg::kInvalidStatement;
        uint16_t drive = 0;
        // The first character, uppercased, picks the drive, with A as 1; an empty text gives drive
        // 0. Counts are clamped to the largest long.
        if (!s.empty()) drive = static_cast<uint16_t>(to_upper_char(static_cast<uint8_t>(s[0])) - 'A' + 1);
        uint32_t bytes = 0;
        if (uint16_t err = g_eval.disk_space(&bytes, drive)) return err;
        // As a long: at most the largest one.
        set_long(result, static_cast<int32_t>(std::min<uint32_t>(bytes, INT32_MAX)));
        return 0;
    }
    case TK_PROGRAMFILE: {
        std::string name(s);
        // Uses the program_open hook when one is set, and FINDOPENPROGRAM otherwise. Any non-zero
        // answer becomes -1, and 0 stays 0.
        const int16_t open = g_eval.program_open ? g_eval.program_open(name.c_str())
                                                 : (FINDOPENPROGRAM(name.c_str()) ? -1 : 0);
        set_integer(result, open ? -1 : 0);
        return 0;
    }
    default: return qx::msg::kInvalidStatement;
    }
}

// LEFT$, MID$, RIGHT$ and INSTR: parts of texts, read in place; the first
// argument is in x.
uint16_t text_part(uint16_t id, Args& a, const DMLVALUE& x, DMLVALUE* result) {
    const bool text = x.type == DML_TEXT;
    std::string_view s = text ? std::string_view(x.v.str.text, x.v.str.len) : std::string_view();
    int32_t n = 0;
    switch (id) {
    case TK_LEFT_S:
    case TK_RIGHT_S:
    case TK_MID_S: {
        if (!text) return qx::msg::kFunctionNotAllowedWithNumber;
        // With no second argument, blanks move around the core. "  ab " has 2 leading and 1
        // trailing blanks, so LEFT$ gives "ab   ", RIGHT$ gives "   ab" and MID$ gives " ab  ".
        // For an all-blank text, lead takes every blank, trail stays 0 and the core is empty.
        if (!a.try_comma()) {
            if (uint16_t err = a.close()) return err;
            // One argument: the blanks moved (LEFT$ to the end, RIGHT$ to the front, MID$ around).
            size_t lead = 0;
            while (lead < s.size() && s[lead] == ' ') ++lead;
            size_t trail = 0;
            while (trail < s.size() - lead && s[s.size() - 1 - trail] == ' ') ++trail;
            std::string_view core = s.substr(lead, s.size() - lead - trail);
            const size_t blanks = lead + trail;
            size_t front = id == TK_LEFT_S ? 0 : id == TK_RIGHT_S ? blanks : blanks / 2;
            return set_text(result, std::string(front, ' ') + std::string(core) + std::string(blanks - front, ' '));
        }
        if (uint16_t err = a.whole(kMaxText, n)) return err;
        if (id == TK_MID_S) {
            int32_t count = static_cast<int32_t>(s.size());
            const bool counted = a.try_comma();
            if (counted)
                if (uint16_t err = a.whole(kMaxText, count)) return err;
            if (uint16_t err = a.close()) return err;
            // Positions count from 1, and 0 acts as 1. The count defaults to the whole length, and
            // substr clamps it, so MID$("hello",2,3) is "ell". A start past the end gives an empty
            // text.
            const size_t start = n < 1 ? 0 : static_cast<size_t>(n - 1);
            if (start >= s.size()) {
                set_view(result, std::string_view());
                return 0;
            }
            set_view(result, s.substr(start, static_cast<size_t>(count)));
            return 0;
        }
        if (uint16_t err = a.close()) return err;
        // The count is clamped to the length, so LEFT$ or RIGHT$ of a longer count returns the
        // whole text.
        const size_t count = std::min(static_cast<size_t>(n), s.size());
        set_view(result, id == TK_LEFT_S ? s.substr(0, count) : s.substr(s.size() - count));
        return 0;
    }
    case TK_INSTR: {
        int32_t start = 1;
        std::string_view hay, needle;
        // A text first means the search starts at 1. A number first is the start, and the searched
        // text follows it.
        if (text) {
            hay = s;
        } else {
            if (uint16_t err = Args::whole_of(x, kMaxText, start)) return err;
            if (uint16_t err = a.comma()) return err;
            if (uint16_t err = a.text(hay)) return err;
        }
        if (uint16_t err = a.comma()) return err;
        if (uint16_t err = a.text(needle)) return err;
        if (uint16_t err = a.close()) return err;
        // A start beyond length+1 finds nothing. Otherwise the answer is the 1-based position, or
        // 0 if not found: INSTR(3,"banana","an") searches from index 2, finds index 3 and answers
        // 4. A one-character needle uses the single-character find.
        const size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
        const size_t at = from > hay.size()       ? std::string_view::npos
                          : needle.size() == 1 ? hay.find(needle[0], from)
                                               : hay.find(needle, from);
        set_count(result, at == std::string_view::npos ? 0 : at + 1);
        return 0;
    }
    default: return qx::msg::kInvalidStatement;
    }
}

// Functions that read their own further arguments; the first is in x.
uint16_t own_arguments(uint16_t id, Args& a, const DMLVALUE& x, DMLVALUE* result) {
    const bool text = x.type == DML_TEXT;
    std::string_view s = text ? std::string_view(x.v.str.text, x.v.str.len) : std::string_view();
    int32_t n = 0;
    switch (id) {
    case TK_STR_S: {
        if (text) return qx::msg::kFunctionNotAllowedWithText;
        // A text picture is parsed as a number format. "width, decimals" builds a plain format;
        // their sum may not exceed 14, so 10,5 is refused. With no second argument, the format in
        // g_numformat is used.
        NUMFORMAT format = *g_numformat;
        if (a.try_comma()) {
            DMLVALUE second;
            if (uint16_t err = a.value(second)) return err;
            if (second.type == DML_TEXT) {
                std::string picture(second.v.str.text, second.v.str.len);
                if (uint16_t err = FILEPARSENFORM(picture.c_str(), &format)) return err;
            } else {
                int32_t width = 0, decimals = 0;
                if (uint16_t err = Args::whole_of(second, 255, width)) return err;
                if (a.try_comma())
                    if (uint16_t err = a.whole(255, decimals)) return err;
                if (width + decimals > 14) return qx::msg::kInvalidNumericFormatString;
                format = NUMFORMAT{0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(decimals), ' ', '0'};
            }
        }
        if (uint16_t err = a.close()) return err;
        g_numformat = &g_program_numformat;
        const double v = number_of(x);
        // The engine's free format leaves a zero empty (a number field with
        // nothing in it); a number made text is 0 unless the format blanks zeros.
        if (v == 0 && format.int_digits == 0 && format.dec_digits == 0 && !(format.flags & NF_BLANK_ZERO)) {
            g_numformat = &format;
            return set_made_text(result, FORMATDOUBLE(0.0));
        }
        char buf[96];
        FILEFORMATNUMBER(v, &format, &session_seps(), buf);
        return set_made_text(result, buf);
    }
    case TK_DATE_S:
    case TK_TIME_S: {
        if (text) return qx::msg::kFunctionNotAllowedWithText;
        DATEFORMAT format;
        if (uint16_t err = date_format(a, id == TK_TIME_S, format)) return err;
        if (uint16_t err = a.close()) return err;
        char buf[96];
        // The date or time is the number truncated to a long and written with the session's names
        // and separators.
        FILEFORMATDATE(static_cast<int32_t>(number_of(x)), &format, &session_date_names(), &session_seps(), buf);
        return set_made_text(result, buf);
    }
    case TK_FIX: {
        if (text) return qx::msg::kFunctionNotAllowedWithText;
        if (uint16_t err = a.comma()) return err;
        // FIX takes 0 to 14 decimals.
        if (uint16_t err = a.whole(14, n)) return err;
        if (uint16_t err = a.close()) return err;
        set_float(result, fix(number_of(x), n));
        return 0;
    }
    case TK_FORMAT_S: {
        if (!text) return qx::msg::kFunctionNotAllowedWithNumber;
        int32_t width = 0, line = 0;
        if (uint16_t err = a.comma()) return err;
        if (uint16_t err = a.whole(kMaxText, width)) return err;
        if (a.try_comma())
            if (uint16_t err = a.whole(kMaxText, line)) return err;
        if (uint16_t err = a.close()) return err;
        return set_text(result, wrap_lines(s, width, line));
    }
    case TK_DDE_S: {
        if (!text) return qx::msg::kFunctionNotAllowedWithNumber;
        std::string_view topic, item;
        // Line and column count from 1 and are 1 when not given; 0 asks for
        // the whole text (a line of 0) or the whole line (a column of 0).
        int32_t first = 1, second = 1;
        if (uint16_t err = a.comma()) return err;
        if (uint16_t err = a.text(topic)) return err;
        if (uint16_t err = a.comma()) return err;
        if (uint16_t err = a.text(item)) return err;
        if (a.try_comma()) {
            if (uint16_t err = a.whole(255, first)) return err;
            if (a.try_comma())
                if (uint16_t err = a.whole(255, second)) return err;
        }
        if (uint16_t err = a.close()) return err;
        if (!g_eval.dde_request) return qx::msg::kInvalidStatement;
        std::string app_text(s), topic_text(topic), item_text(item);
        // The buffer has room for kMaxText characters and a NUL; a longer answer from the hook is
        // cut to kMaxText.
        char* out = take_text(kMaxText + 1);  // and its NUL
        if (!out) return qx::msg::kInsufficientMemory;
        uint16_t length = 0;
        if (uint16_t err = g_eval.dde_request(app_text.c_str(), topic_text.c_str(), item_text.c_str(),
                                              static_cast<uint16_t>(first), static_cast<uint16_t>(second), out,
                                              &length))
            return err;
        set_view(result, std::string_view(out, length > kMaxText ? kMaxText : length));
        return 0;
    }
    case TK_REPLICATE: {
        if (!text) return qx::msg::kFunctionNotAllowedWithNumber;
        if (uint16_t err = a.comma()) return err;
        if (uint16_t err = a.whole(kMaxText, n)) return err;
        if (uint16_t err = a.close()) return err;
        // The total length is checked before any copy: a 10-character text may be repeated at most
        // kMaxText/10 times. A count of 0 gives an empty text.
        if (s.size() * static_cast<size_t>(n) > kMaxText) return qx::msg::kStringTooLong;
        std::string out;
        for (int32_t i = 0; i < n; ++i) out.append(s);
        return set_text(result, out);
    }
    case TK_IF: {
        DMLVALUE yes, no;
        if (uint16_t err = a.comma()) return err;
        // Both branches are always evaluated, with no short-circuit.
        if (uint16_t err = a.value(yes)) return err;
        if (uint16_t err = a.comma()) return err;
        if (uint16_t err = a.value(no)) return err;
        if (uint16_t err = a.close()) return err;
        bool nonzero = true;
        // Only numeric kinds are tested for zero; a text or any other kind counts as true.
        if (x.type == DML_INTEGER || is_32bit(x.type) || x.type == DML_FLOAT) nonzero = number_of(x) != 0;
        *result = nonzero ? yes : no;
        return 0;
    }
    default: return qx::msg::kInvalidStatement;
    }
}

// The rest of LOOKUP(value, field [, flag]) or EXISTS(value, field) after
// the value's comma: the field reference whose index is asked, LOOKUP's
// flag (1: the record read is locked) and the closing parenthesis.
uint16_t key_function(EVALCONTEXT* c, Args& a, const DMLVALUE& key, bool lookup, DMLVALUE* result) {
    // The field must be a lone reference, followed by "," or ")". It is not evaluated: the reader
    // restarts just past it, and because a is passed by reference the caller sees the new
    // position.
    const char* p = a.position();
    const uint16_t kind = token_at(p);
    if ((kind != kRefField && kind != kRefQualField) || (p[kRefSize] != ',' && p[kRefSize] != ')')) return qx::msg::kInvalidParameter;
    auto* field = static_cast<FIELDREC*>(reference_at(p, QXREF_FIELD));
    if (!field) return qx::msg::kInvalidParameter;
    a = Args(c, p + kRefSize);
    int32_t flag = 0;
    if (lookup && a.try_comma())
        if (uint16_t err = a.whole(1, flag)) return err;
    if (uint16_t err = a.close()) return err;
    if (!c->cbiget) return qx::msg::kInvalidStatement;
    int16_t found = 0;
    const uint16_t mode = lookup ? CBI_READ : CBI_TEST;
    // LOOKUP reads the record for the key, locking it when the flag is 1, while EXISTS only tests
    // for it. The hook's found value becomes the integer result.
    if (uint16_t err = c->cbiget(field, &key, mode, flag ? CBI_LOCK : 0, &found)) return err;
    set_integer(result, found);
    return 0;
}

// IS(a, b): both read with object references taken as objects, b may be
// NOTHING; -1 when they hold the same object.
uint16_t same_object(Args& a, DMLVALUE* result) {
    // References are taken as objects only while both operands are read. The old mode is restored
    // before any error is returned, and before the closing parenthesis is checked.
    const uint16_t mode = qx::objects::take_references(true);
    const auto object = [&](const void** out) -> uint16_t {
        // NOTHING is skipped as a token and counts as a null object, so IS(NOTHING, NOTHING) is
        // -1.
        if (token_at(a.position()) == TK_NOTHING) {
            a = Args(a.context(), next_element(a.position()));
            *out = nullptr;
            return 0;
        }
        DMLVALUE v;
        if (uint16_t err = a.value(v)) return err;
        if (!(v.type & (DML_OBJECT | DML_OBJECT2))) return qx::msg::kArgumentToFunctionMustBeObject;
        *out = v.v.obj.object;
        return 0;
    };
    const void* left = nullptr;
    const void* right = nullptr;
    uint16_t err = object(&left);
    if (!err) err = a.comma();
    if (!err) err = object(&right);
    qx::objects::restore_evaluation_mode(mode);
    if (err) return err;
    if (uint16_t e = a.close()) return e;
    set_integer(result, left == right ? -1 : 0);
    return 0;
}

}  // namespace

namespace {

uint16_t call_special(EVALCONTEXT* c, const char** code, DMLVALUE* result, uint16_t id,
                                        const char* p) {
    // These functions read all their arguments themselves; *code moves past the call only when no
    // error occurred.
    Args a(c, p);
    uint16_t err = 0;
    switch (id) {
    case TK_IS: err = same_object(a, result); break;
    case TK_ENTRYORDER: {
        int32_t x = 0, y = 0;
        if ((err = a.whole(32767, x)) != 0 || (err = a.comma()) != 0 || (err = a.whole(32767, y)) != 0 ||
            (err = a.close()) != 0)
            break;
        uint16_t number = 0;
        // x goes in the high 16 bits and y in the low 16. A failed lookup answers 0.
        if (FORMDEONUMATPOS((uint32_t(x) << 16) | uint32_t(y), &number)) number = 0;
        set_integer(result, number);
        break;
    }
    case TK_LOOKUP: {
        DMLVALUE key;
        if ((err = a.value(key)) != 0 || (err = a.comma()) != 0) break;
        err = key_function(c, a, key, true, result);
        break;
    }
    case TK_DBCOUNT:
    case TK_EODB: {
        // The form hook reads its own arguments and moves q past them. The reader then restarts at
        // q for the closing parenthesis.
        FORMBLOCKPROC proc = id == TK_DBCOUNT ? c->form_dbcount : c->form_eodb;
        if (!proc) return qx::msg::kInvalidStatement;
        const char* q = p;
        int16_t n = 0;
        err = proc(&q, &n);
        if (!err) {
            set_integer(result, n);
            a = Args(c, q);
            err = a.close();
        }
        break;
    }
    case TK_MOD:
    case TK_NEW:
    case TK_OPEN:
    case TK_RECCOUNT:
    case TK_EOF:
    case TK_FOUND:
    case TK_SER:
    case TK_FILEINFO: {
        // Each function is passed to file_info as a fixed kind number. SER followed by 1 switches
        // to kind 18, and FILEINFO takes its kind, 0 to 10, from the second argument.
        uint16_t kind = id == TK_MOD ? 14 : id == TK_NEW ? 13 : id == TK_OPEN ? 15 : id == TK_RECCOUNT ? 16
                      : id == TK_EOF ? 11 : id == TK_FOUND ? 12 : 17;
        std::string name;
        if ((err = file_name_argument(a, name)) != 0) break;
        int32_t extra = 0;
        if (id == TK_SER && a.try_comma()) {
            if ((err = a.whole(1, extra)) != 0) break;
            if (extra) kind = 18;
        } else if (id == TK_FILEINFO) {
            if ((err = a.comma()) != 0 || (err = a.whole(10, extra)) != 0) break;
            kind = static_cast<uint16_t>(extra);
        }
        if ((err = a.close()) != 0) break;
        if (!c->file_info) {
            err = qx::msg::kInvalidStatement;
            break;
        }
        int32_t answer = 0;
        err = c->file_info(name.c_str(), kind, &answer);
        // When the file isn't open, its name is kept in error_name for the message.
        if (err == qx::msg::kNotAnOpenFile) std::snprintf(c->error_name, sizeof c->error_name, "%s", name.c_str());
        // Flags are integers, counts and serial numbers longs.
        if (id == TK_MOD || id == TK_NEW || id == TK_OPEN || id == TK_EOF || id == TK_FOUND)
            set_integer(result, answer);
        else
            set_long(result, answer);
        break;
    }
    case TK_FIELDINFO_S: {
        std::string_view name;
        int32_t kind = 0;
        if ((err = a.text(name)) != 0 || (err = a.comma()) != 0 || (err = a.whole(8, kind)) != 0 ||
            (err = a.close()) != 0)
            break;
        if (!c->field_from_string || !c->field_info) {
            err = qx::msg::kInvalidStatement;
            break;
        }
        const std::string text(name);
        FIELDREC* field = nullptr;
        // A name that doesn't resolve to a field is kept in error_name for the message.
        if ((err = c->field_from_string(text.c_str(), &field)) != 0) {
            std::snprintf(c->error_name, sizeof c->error_name, "%s", text.c_str());
            break;
        }
        // The hook writes a NUL-terminated text of up to kMaxText characters. The result is cut at
        // the NUL and then to kMaxMadeText.
        std::string out(kMaxText + 1, '\0');
        if ((err = c->field_info(field, static_cast<uint16_t>(kind), out.data())) != 0) break;
        out.resize(std::strlen(out.c_str()));
        if (out.size() > kMaxMadeText) out.resize(kMaxMadeText);
        err = set_text(result, out);
        break;
    }
    case TK_EXISTS: {
        DMLVALUE first;
        if ((err = a.value(first)) != 0) break;
        // With a second argument, EXISTS tests a key in a field's index. With one text, it tests
        // for a file: -1 when DOSTESTFILE answers 0, and 0 for an empty name.
        if (a.try_comma()) {
            err = key_function(c, a, first, false, result);
            break;
        }
        if ((err = a.close()) != 0) break;
        if (first.type != DML_TEXT) {
            err = qx::msg::kFunctionNotAllowedWithNumber;
            break;
        }
        std::string name(first.v.str.text, first.v.str.len);
        set_integer(result, !name.empty() && DOSTESTFILE(name.c_str()) == 0 ? -1 : 0);
        break;
    }
    case TK_PAD_S: {
        const char* arg = a.position();
        const bool field = (token_at(arg) == kRefField || token_at(arg) == kRefQualField) &&
                           (arg[kRefSize] == ',' || arg[kRefSize] == ')');
        FIELDREC* f = field ? static_cast<FIELDREC*>(reference_at(arg, QXREF_FIELD)) : nullptr;
        DMLVALUE first;
        if ((err = a.value(first)) != 0) break;
        if (first.type != DML_TEXT) {
            err = qx::msg::kFunctionNotAllowedWithNumber;
            break;
        }
        // The default width is the field's text length when the argument is a lone field
        // reference, and the text's own length otherwise.
        int32_t width = f ? f->format.text.length : first.v.str.len;
        if (a.try_comma() && (err = a.whole(kMaxText, width)) != 0) break;
        if ((err = a.close()) != 0) break;
        // The text is cut or blank-padded to exactly the width: "abc" with width 5 gives "abc  ",
        // and "abcdef" with width 4 gives "abcd".
        std::string out(first.v.str.text, std::min<size_t>(first.v.str.len, width));
        out.resize(static_cast<size_t>(width), ' ');
        err = set_text(result, out);
        break;
    }
    default: break;
    }
    if (!err) *code = a.position();
    return err;
}

}  // namespace

// This answers the same as one_argument. LEN of a text gives its stored length, and CHR$ of an
// integer, long or float gives one character of kCharacters. Other ids and kinds, and every call
// while fast paths are off, go through one_argument.
uint16_t qx::interp::one_argument_value(uint16_t id, const DMLVALUE& x, DMLVALUE* result) {
    // The commonest in place, with what they answer to the right kind.
    if (!g_fast_paths) return one_argument(id, x, result);
    if (id == TK_LEN && x.type == DML_TEXT) {
        set_count(result, x.v.str.len);
        return 0;
    }
    if (id == TK_CHR_S && (x.type == DML_INTEGER || x.type == DML_LONG || x.type == DML_FLOAT)) {
        int32_t n = 0;
        if (uint16_t err = Args::whole_of(x, 255, n)) return err;
        set_view(result, std::string_view(&kCharacters[n], 1));
        return 0;
    }
    return one_argument(id, x, result);
}

// The token after the function name must be "(". kReadings, indexed by the token id, chooses how
// arguments are read. Special functions get the raw position. Part and own-argument functions
// first read one value, then read the rest themselves. All others read one value and the closing
// parenthesis. The result is written into the slot at *value, and *code moves past ")" only on
// success.
uint16_t EVALFUNCTION(EVALCONTEXT* c, const char** code, DMLVALUE** value) {
    int size = 0;
    const uint16_t id = token_at(*code, &size);
    const char* p = *code + size;
    if (*p != '(') return qx::msg::kOpeningParenthesisMissing;
    ++p;
    DMLVALUE* result = *value;
    const Reading reading = kReadings[id];
    if (reading == kSpecial) return call_special(c, code, result, id, p);
    // The first argument, then the function's own further arguments or the
    // closing parenthesis.
    Args a(c, p);
    DMLVALUE x;
    uint16_t err = a.value(x);
    if (err) return err;
    if (reading == kTextPart) {
        err = text_part(id, a, x, result);
    } else if (reading == kOwnArguments) {
        err = own_arguments(id, a, x, result);
    } else {
        if ((err = a.close()) != 0) return err;
        err = one_argument_value(id, x, result);
    }
    if (!err) *code = a.position();
    return err;
}
