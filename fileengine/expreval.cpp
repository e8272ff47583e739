// The expression evaluator: a small stack machine over compiled code. Texts
// made on the way live in the engine's text arena; a routine's error
// abandons the evaluation at once and becomes its result.
#include <cmath>
#include <string>

#include "expr_internal.h"
#include "fecommon.h"
#include "qx/util_string.h"
#include "qxplat/error.h"

namespace qx::fe::expr {
namespace {

// Set by FILEEVALEXPR for the length of one run and cleared after it, so a nested call, for
// example one made from the field hook, is refused with 106; eval_busy reports it.
bool g_busy = false;
// When not null, called with g_hook_context before each field value is read; expr_set_field_hook
// sets both together.
void (*g_hook)(void*) = nullptr;
void* g_hook_context = nullptr;

// A view of bytes that need not end in a zero. The low bits hold the length, and kArenaBit marks
// bytes in the arena, which room may overwrite with the result. Pool texts and field values never
// carry the bit, so they are copied, not overwritten.
struct Text {
    const char* p;
    uint16_t len;  // bit 15: lies in the arena
    uint16_t length() const { return uint16_t(len & ~kArenaBit); }
    bool in_arena() const { return len & kArenaBit; }
};

// One stack slot. Which member is live is not stored: each operation carries a type byte in the
// code and reads the slot by it.
struct Val {
    union {
        int16_t i16;
        int32_t i32;
        double real;
        Text text;
    };
};

// Throws the code through qxplat::Throw; the qxplat::Catch in FILEEVALEXPR turns it into the
// evaluation's result.
[[noreturn]] void fail(uint16_t e) { qxplat::Throw(e); }

template <class T>
T get(const uint8_t*& ip) {
    // Reads a possibly unaligned operand from the code stream by memcpy and moves ip past it.
    T v;
    std::memcpy(&v, ip, sizeof(T));
    ip += sizeof(T);
    return v;
}

// Room for a result of n bytes: at the start of an arena text being
// consumed, else at the arena's top.
char* room(const Text* consumed, uint32_t n) {
    // An arena text being consumed gives up its own start, so the result is built over it; callers
    // move their sources with memmove because the ranges may overlap. The top only rises: with top
    // 10 and a consumed text at offset 4, n 8 gives end 12 and top becomes 12, while n 3 leaves
    // top at 10. Fails with 33 without an arena or past its size.
    Arena& a = arena();
    char* start = (consumed && consumed->in_arena()) ? const_cast<char*>(consumed->p) : a.base + a.top;
    if (!a.base || start < a.base || uint32_t(start - a.base) + n > a.size) fail(33);
    const uint32_t end = uint32_t(start - a.base) + n;
    if (end > a.top) a.top = end;
    return start;
}

// n must already be at most kMaxText, or its bits would run into the arena bit.
Text arena_text(const char* p, uint32_t n) { return Text{p, uint16_t(n | kArenaBit)}; }

Text copy_in(const std::string& s) {
    // The copy always goes to the arena top, because no text is being consumed.
    if (s.size() > kMaxText) fail(33);
    char* d = room(nullptr, uint32_t(s.size()));
    std::memcpy(d, s.data(), s.size());
    return arena_text(d, uint32_t(s.size()));
}

uint16_t check_count(int16_t n) {
    // A negative count turns into 32768 or more as unsigned, so the one test also rejects negative
    // counts whenever kMaxText is below that.
    const uint16_t u = uint16_t(n);
    if (u > kMaxText) fail(32);
    return u;
}

// Byte-wise order where a prefix sorts first: "ab" against "abc" matches on 2 bytes, then the
// shorter length gives -1. With a zero common length memcmp is not called at all, so empty texts
// with null pointers are fine.
int compare_text(const Text& a, const Text& b) {
    const uint16_t la = a.length(), lb = b.length();
    const uint16_t n = la < lb ? la : lb;
    int r = n ? std::memcmp(a.p, b.p, n) : 0;
    if (r) return r < 0 ? -1 : 1;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// Maps a three-way result to the language's truth values, -1 true and 0 false. Tokens 5 to 9 pick
// the relation as listed, and any other token means less-than.
int16_t truth(int r, uint8_t token) {
    bool t = false;
    switch (token) {
    case 5: t = r != 0; break;
    case 6: t = r == 0; break;
    case 7: t = r >= 0; break;
    case 8: t = r > 0; break;
    case 9: t = r <= 0; break;
    default: t = r < 0; break;
    }
    return t ? -1 : 0;
}

template <class T>
int three_way(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// A real truncated to 32 bits; false when it does not fit.
bool real_to_i32(double d, int32_t& out) {
    // The negated range test also rejects NaN. The upper bound is exclusive, and truncation goes
    // toward zero, so -2.7 gives -2.
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return false;
    out = int32_t(std::trunc(d));
    return true;
}

// An operand outside 32 bits stands in as all ones for AND or zero for OR. The result is kept only
// when the other operand alone decides it: AND(1e10, 0) gives 0, while AND(1e10, 5) fails with 25,
// and OR fails with 26 unless the other operand is -1.
int32_t real_logic(double a, double b, bool is_and) {
    int32_t x = 0, y = 0;
    const bool okx = real_to_i32(a, x), oky = real_to_i32(b, y);
    if (!okx) x = is_and ? -1 : 0;
    if (!oky) y = is_and ? -1 : 0;
    const int32_t r = is_and ? (x & y) : (x | y);
    if ((!okx || !oky) && r != (is_and ? 0 : -1)) fail(is_and ? 25 : 26);
    return r;
}

inline uint8_t swap_if(uint8_t c, uint8_t cls) { return (NATCLASSTABLE[c] & cls) ? NATCASESWAPTABLE[c] : c; }

// Each byte is written back at its own position, so building the result over an arena source is
// harmless. OP_UCASE capitalises lower-case letters and OP_LCASE swaps upper-case ones. Any other
// op capitalises the first letter through the capital table and sends later upper-case letters
// through the swap table.
Text case_change(const Text& t, uint8_t op) {
    const uint16_t n = t.length();
    char* d = room(&t, n);
    bool seen_letter = false;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(t.p[i]);
        if (op == OP_UCASE) {
            if (NATCLASSTABLE[c] & CHARCLASS_LOWER) c = NATCAPITALTABLE[c];
        } else if (op == OP_LCASE) {
            c = swap_if(c, CHARCLASS_UPPER);
        } else {
            const bool letter = NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER);
            if (letter && !seen_letter) {
                c = NATCAPITALTABLE[c];
                seen_letter = true;
            } else if (letter) {
                c = swap_if(c, CHARCLASS_UPPER);
            }
        }
        d[i] = char(c);
    }
    return arena_text(d, n);
}

// Runs until OP_RET; every error leaves by fail. The stack has kMaxDepth + 1 slots and push
// refuses to go past the last, so sp ranges from -1, empty, to kMaxDepth.
void run(const CodeHeader* h, DMLVALUE* result) {
    const uint8_t* const code = code_of(h);
    const char* const pool = pool_of(h);
    const uint8_t* ip = code;
    Val stack[kMaxDepth + 1];
    int sp = -1;  // top
    auto push = [&]() -> Val& {
        if (sp >= int(kMaxDepth)) fail(33);
        return stack[++sp];
    };
    FILESESSION* s = h->session;
    for (;;) {
        const uint8_t op = *ip++;
        switch (op) {
        case OP_I16: push().i16 = get<int16_t>(ip); break;
        case OP_I32: push().i32 = get<int32_t>(ip); break;
        case OP_REAL: push().real = get<double>(ip); break;
        case OP_TEXT: {
            const uint32_t off = get<uint32_t>(ip);
            const uint16_t len = get<uint16_t>(ip);
            // The text points into the code's pool and has no arena bit, so the operations that
            // change it copy it out first.
            push().text = Text{pool + off, len};
            break;
        }
        case OP_FIELD: {
            const uint8_t t = *ip++;
            // The code stream embeds the field record's address after the type byte.
            const FIELDREC* f = get<const FIELDREC*>(ip);
            if (g_hook) g_hook(g_hook_context);
            Val& v = push();
            // The value may still be encoded behind the record image; field_ready decodes it
            // before its bytes are read.
            field_ready(const_cast<FIELDREC*>(f));
            const uint8_t* p = f->value;
            switch (t) {
            case V_TEXT: {
                const char* c = reinterpret_cast<const char*>(p);
                // A field without a value reads as an empty text. Otherwise the length stops at
                // the first zero within the format length and is capped at kMaxText.
                size_t n = c ? strnlen(c, f->format.text.length) : 0;
                v.text = Text{c ? c : "", uint16_t(n > kMaxText ? kMaxText : n)};
                break;
            }
            case V_REAL: v.real = 0; if (p) std::memcpy(&v.real, p, 8); break;
            case V_I16: v.i16 = 0; if (p) std::memcpy(&v.i16, p, 2); break;
            default: v.i32 = 0; if (p) std::memcpy(&v.i32, p, 4); break;
            }
            break;
        }
        // Converts the top slot in place. CV_REAL_COUNT accepts only [0, 32768) and truncates, so
        // 3.9 gives 3 and -0.5 fails with 32.
        case OP_CONV: {
            Val& v = stack[sp];
            switch (*ip++) {
            case CV_I16_I32: v.i32 = v.i16; break;
            case CV_I16_REAL: v.real = v.i16; break;
            case CV_I32_REAL: v.real = v.i32; break;
            case CV_I32_I16:
                if (v.i32 < -32768 || v.i32 > 32767) fail(32);
                v.i16 = int16_t(v.i32);
                break;
            case CV_REAL_I32: {
                int32_t i;
                if (!real_to_i32(v.real, i)) fail(32);
                v.i32 = i;
                break;
            }
            case CV_REAL_COUNT: {
                const double d = v.real;
                if (!(d >= 0.0 && d < 32768.0)) fail(32);
                v.i16 = int16_t(std::trunc(d));
                break;
            }
            default: fail(41);
            }
            break;
        }
        case OP_NEG:
        case OP_NOT: {
            Val& v = stack[sp];
            const uint8_t t = *ip++;
            // Negation goes through unsigned arithmetic so -32768 wraps to itself instead of
            // overflowing. NOT of a real is -1 - x, which matches ~ on whole numbers: NOT 5.0
            // gives -6.0.
            if (t == V_I16) v.i16 = op == OP_NEG ? int16_t(-uint16_t(v.i16)) : int16_t(~v.i16);
            else if (t == V_I32) v.i32 = op == OP_NEG ? int32_t(-uint32_t(v.i32)) : int32_t(~v.i32);
            else v.real = op == OP_NEG ? -v.real : -1.0 - v.real;
            break;
        }
        case OP_CMP: {
            const uint8_t t = *ip++;
            const uint8_t token = *ip++;
            // Pops the right operand; the truth value replaces the left one as a 16-bit integer.
            const Val b = stack[sp--];
            Val& a = stack[sp];
            int r;
            if (t == V_TEXT) r = compare_text(a.text, b.text);
            else if (t == V_REAL && (token == 5 || token == 6)) r = std::memcmp(&a.real, &b.real, 8) ? 1 : 0;
            else if (t == V_REAL) r = three_way(a.real, b.real);
            else if (t == V_I32) r = three_way(a.i32, b.i32);
            else r = three_way(a.i16, b.i16);
            a.i16 = truth(r, token);
            break;
        }
        case OP_AND:
        case OP_OR: {
            const uint8_t t = *ip++;
            const Val b = stack[sp--];
            Val& a = stack[sp];
            const bool is_and = op == OP_AND;
            if (t == V_I16) a.i16 = is_and ? int16_t(a.i16 & b.i16) : int16_t(a.i16 | b.i16);
            else if (t == V_I32) a.i32 = is_and ? (a.i32 & b.i32) : (a.i32 | b.i32);
            else a.i32 = real_logic(a.real, b.real, is_and);
            break;
        }
        case OP_JMP: {
            const uint32_t d = get<uint32_t>(ip);
            // The distance counts from the byte after the operand and is unsigned, so jumps only
            // go forward.
            ip += d;
            break;
        }
        case OP_JF: {
            const uint8_t t = *ip++;
            const uint32_t d = get<uint32_t>(ip);
            // Pops the condition and jumps when it is zero.
            const Val v = stack[sp--];
            const bool zero = t == V_I16 ? v.i16 == 0 : t == V_I32 ? v.i32 == 0 : v.real == 0.0;
            if (zero) ip += d;
            break;
        }
        case OP_JZK:
        case OP_JONESK: {
            const uint8_t t = *ip++;
            const uint32_t d = get<uint32_t>(ip);
            // The value stays on the stack for the jump target. When a real matches, it is
            // rewritten as a 32-bit integer, so the target finds 0 or -1 in i32.
            Val& v = stack[sp];
            const int want = op == OP_JZK ? 0 : -1;
            bool hit;
            if (t == V_I16) hit = v.i16 == want;
            else if (t == V_I32) hit = v.i32 == want;
            else {
                hit = v.real == double(want);
                if (hit) v.i32 = want;
            }
            if (hit) ip += d;
            break;
        }
        case OP_CONCAT: {
            const Text b = stack[sp--].text;
            Text& a = stack[sp].text;
            const uint16_t la = a.length(), lb = b.length();
            const uint32_t total = uint32_t(la) + lb;
            if (total > kMaxText) fail(33);
            const char* ap = a.p;
            const char* bp = b.p;
            // The result starts at a when a lies in the arena. When b was built right after a, no
            // bytes move: "ab" at offset 0 and "cd" at offset 2 give d + la equal to b's address,
            // and the total is 4.
            char* d = room(&a, total);
            if (ap != d) std::memmove(d, ap, la);
            if (bp != d + la) std::memmove(d + la, bp, lb);
            a = arena_text(d, total);
            break;
        }
        case OP_LIKE: {
            const Text b = stack[sp--].text;
            Val& a = stack[sp];
            // Both lengths and pointers go to FILEMATCH; the slot becomes -1 when it matches and 0
            // otherwise.
            a.i16 = FILEMATCH(a.text.length(), a.text.p, b.length(), b.p) ? -1 : 0;
            break;
        }
        case OP_CHR: {
            Val& v = stack[sp];
            const uint16_t n = uint16_t(v.i16);
            // Takes codes 0 to 255; a negative code wraps to 32768 or more and fails.
            if (n >= 256) fail(32);
            char* d = room(nullptr, 1);
            d[0] = char(n);
            v.text = arena_text(d, 1);
            break;
        }
        case OP_SPACE: {
            Val& v = stack[sp];
            const uint16_t n = check_count(v.i16);
            char* d = room(nullptr, n);
            std::memset(d, ' ', n);
            v.text = arena_text(d, n);
            break;
        }
        case OP_STR: {
            const uint8_t mode = *ip++;
            NUMFORMAT nf{};
            // Mode 1 carries the format in the code and mode 2 pops a format text sitting above
            // the number. Otherwise the session's format is used, or an all-default NUMFORMAT.
            if (mode == 1) {
                nf = get<NUMFORMAT>(ip);
            } else if (mode == 2) {
                const Text f = stack[sp--].text;
                // Copied into a std::string so the parser gets a text ending in a zero.
                const std::string ft(f.p, f.length());
                if (uint16_t e = FILEPARSENFORM(ft.c_str(), &nf)) fail(e);
            } else if (s && s->num_format) {
                nf = *s->num_format;
            }
            Val& v = stack[sp];
            v.text = copy_in(number_text(v.real, nf, s ? &s->seps : &default_seps()));
            break;
        }
        case OP_DATE: {
            const uint8_t mode = *ip++;
            const bool time = *ip++;
            DATEFORMAT df{};
            if (mode == 1) {
                df = get<DATEFORMAT>(ip);
            } else if (mode == 2) {
                const Text f = stack[sp--].text;
                const std::string ft(f.p, f.length());
                if (uint16_t e = FILEPARSEDFORM(ft.c_str(), &df)) fail(e);
            } else {
                df = (s && s->date_format) ? *s->date_format : default_date_format();
            }
            // The code byte after the mode adds the time part to any of the three format sources.
            if (time) df.tflags |= DF_TIME;
            Val& v = stack[sp];
            // The buffer is zero-filled, so copy_in finds a zero after whatever FILEFORMATDATE
            // writes.
            char buf[256] = {};
            if (uint16_t e = FILEFORMATDATE(v.i32, &df, s ? &s->date_names : &default_date_names(),
                                            s ? &s->seps : &default_seps(), buf))
                fail(e);
            v.text = copy_in(buf);
            break;
        }
        case OP_LEFT:
        case OP_RIGHT:
        case OP_MID: {
            // The count sits above the text. These operations only narrow the view and keep the
            // arena bit, so a later operation can still build over it.
            const uint16_t n = check_count(stack[sp--].i16);
            Text& t = stack[sp].text;
            const uint16_t len = t.length();
            const uint16_t arena_bit = uint16_t(t.len & kArenaBit);
            if (op == OP_LEFT) {
                t.len = uint16_t((n < len ? n : len) | arena_bit);
            } else if (op == OP_RIGHT) {
                const uint16_t m = n < len ? n : len;
                t.p += len - m;
                t.len = uint16_t(m | arena_bit);
            } else {
                // The MID position is 1-based, with 0 read as 1, and runs to the end: on "hello" a
                // position of 2 gives "ello" and 9 gives an empty text.
                const uint16_t from = n == 0 ? 1 : n;
                const uint16_t skip = uint16_t(from - 1) < len ? uint16_t(from - 1) : len;
                t.p += skip;
                t.len = uint16_t((len - skip) | arena_bit);
            }
            break;
        }
        case OP_PAD: {
            const uint16_t n = check_count(stack[sp--].i16);
            Text& t = stack[sp].text;
            // A width of 0 leaves the text as it is rather than emptying it.
            if (n == 0) break;
            const uint16_t len = t.length();
            // Cuts or pads with blanks to exactly n: "abc" to 5 gives "abc  ", and to 2 gives
            // "ab".
            const uint16_t m = n < len ? n : len;
            const char* src = t.p;
            char* d = room(&t, n);
            if (d != src) std::memmove(d, src, m);
            std::memset(d + m, ' ', n - m);
            t = arena_text(d, n);
            break;
        }
        case OP_REPL: {
            const uint16_t n = check_count(stack[sp--].i16);
            Text& t = stack[sp].text;
            const uint16_t len = t.length();
            const uint32_t total = uint32_t(n) * len;
            if (total > kMaxText) fail(33);
            // Zero copies give an empty text and one copy keeps it, with no arena work.
            if (n < 2) {
                t.len = uint16_t(total | (t.len & kArenaBit));
                break;
            }
            const char* src = t.p;
            char* d = room(&t, total);
            if (d != src) std::memmove(d, src, len);
            uint32_t done = len;
            // Doubles the copied run each pass: with length 3 and 5 copies, done goes 3, 6, 12,
            // then 15 on a final 3-byte copy.
            while (done < total) {
                const uint32_t c = done < total - done ? done : total - done;
                std::memcpy(d + done, d, c);
                done += c;
            }
            t = arena_text(d, total);
            break;
        }
        case OP_ASC: {
            Val& v = stack[sp];
            const Text t = v.text;
            // The first byte as 0 to 255; an empty text gives 0.
            v.i16 = t.length() ? int16_t(uint8_t(t.p[0])) : 0;
            break;
        }
        case OP_LEN: {
            Val& v = stack[sp];
            v.i16 = int16_t(v.text.length());
            break;
        }
        case OP_LCASE:
        case OP_UCASE:
        case OP_FCASE: {
            Text& t = stack[sp].text;
            t = case_change(t, op);
            break;
        }
        case OP_TRIM: {
            Text& t = stack[sp].text;
            uint16_t len = t.length();
            while (len && t.p[len - 1] == ' ') --len;
            t.len = uint16_t(len | (t.len & kArenaBit));
            break;
        }
        case OP_LTRIM: {
            Text& t = stack[sp].text;
            uint16_t len = t.length();
            // Leading blanks are dropped by moving the pointer, so no bytes are copied.
            while (len && *t.p == ' ') {
                ++t.p;
                --len;
            }
            t.len = uint16_t(len | (t.len & kArenaBit));
            break;
        }
        case OP_RET: {
            const uint8_t t = *ip++;
            const Val& v = stack[sp];
            switch (t) {
            case V_TEXT:
                result->type = DML_TEXT;
                // The result points at the text where it lies, in the arena, pool or field
                // storage, without copying.
                result->v.str.text = const_cast<char*>(v.text.p);
                result->v.str.len = v.text.length();
                break;
            case V_REAL: result->type = DML_FLOAT; result->v.real = v.real; break;
            case V_I16: result->type = DML_INTEGER; result->v.i16 = v.i16; break;
            default: result->type = DML_LONG; result->v.i32 = v.i32; break;
            }
            return;
        }
        default: fail(41);
        }
    }
}

}  // namespace

bool eval_busy() { return g_busy; }

}  // namespace qx::fe::expr

namespace qx::fe {
// Replaces hook and context together; a null hook stops the calls.
void expr_set_field_hook(void (*hook)(void*), void* context) {
    expr::g_hook = hook;
    expr::g_hook_context = context;
}
}  // namespace qx::fe

using namespace qx::fe;
using namespace qx::fe::expr;

QX_EXPORT uint16_t FILEEVALEXPR(DMLVALUE* result, const void* code) {
    const auto* h = static_cast<const CodeHeader*>(code);
    // 41 for a missing result, missing code or wrong magic, 88 for an unusable arena, and 106
    // while another evaluation runs.
    if (!result || !h || h->magic != kMagic) return 41;
    Arena& a = arena();
    if (a.unusable) return 88;
    if (g_busy) return 106;
    g_busy = true;
    // Resets the arena for each evaluation, so this run may overwrite texts left by the previous
    // one.
    a.top = 0;
    // The run writes into a copy, so a failing evaluation leaves *result untouched.
    DMLVALUE out = *result;
    const uint16_t e = qxplat::Catch([&] { run(h, &out); });
    g_busy = false;
    if (!e) *result = out;
    return e;
}
