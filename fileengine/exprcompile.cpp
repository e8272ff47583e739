// The expression compiler: the host's parse tree of a filter or formula into
// stack code for the engine's own evaluator. Anything outside the compiled
// subset is refused with 244, which sends the caller to the host's evaluation.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "expr_internal.h"
#include "fecommon.h"
#include "qx/fe_driver.h"
#include "qx/fe_storage.h"
#include "qx/tokens.h"
#include "qxplat/error.h"

namespace qx::fe::expr {
namespace {

using Bytes = std::vector<uint8_t>;

// Set by FILEENABLEEXPR. While 0, FILECOMPILEEXPR refuses every expression with 167.
uint16_t g_enabled = 1;

// What the first pass knows of a node.
struct Info {
    uint8_t type = 0;       // V_*
    uint16_t longest = 0;   // longest text
    // For a binary node this is max(left depth, right depth + 1), because the left value stays on
    // the stack while the right is computed. For example, "a" + "b" needs 2.
    uint16_t depth = 1;     // stack values the node's code needs
    // True for integer constants, and for long or real constants from -32768 to 65535. Such a
    // value can be folded into a count.
    bool constant = false;  // a numeric constant (count)
    int32_t value = 0;
    const EXPRNODE* node = nullptr;
};

// Every compile error leaves through qxplat::Throw and is caught by the qxplat::Catch in
// FILECOMPILEEXPR.
[[noreturn]] void fail(uint16_t e) { qxplat::Throw(e); }

template <class T>
void put(Bytes& b, T v) {
    // Operands are copied byte by byte in host order, so the code needs no alignment.
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
}

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Dates and times count as numbers.
inline bool is_number(uint8_t t) { return t & (V_REAL | V_I16 | V_I32 | V_DATE | V_TIME); }
// Dates and times run as 32-bit values.
inline uint8_t as_machine(uint8_t t) { return (t & (V_DATE | V_TIME)) ? uint8_t(V_I32) : t; }

class Compiler {
public:

    Bytes node(const EXPRNODE* n, Info& out, int level) {
        // A null node gives 244, and so does nesting deeper than 200 levels, which keeps the
        // recursion bounded.
        if (!n || level > 200) fail(244);
        out = Info{};
        out.node = n;
        switch (n->kind) {
        case EXPR_FIELD: return field(n, out);
        case EXPR_CONSTANT: return constant(n, out);
        case EXPR_OPERATOR:
        case EXPR_FUNCTION: return op(n, out, level);
        default: fail(244);
        }
    }

    // The sum of every text result's longest length, not the largest one. All intermediate texts
    // of one evaluation share the arena.
    uint32_t need = 0;  // text-arena bytes
    Bytes pool;         // text constants

private:
    void add_need(uint32_t n) {
        need += n;
        // More than 32768 bytes in total gives 33.
        if (need > kMaxArena) fail(33);
    }

    Bytes field(const EXPRNODE* n, Info& out) {
        const FIELDREC* f = n->u.field;
        if (!f) fail(244);
        const uint8_t t = uint8_t(f->attr & FA_TYPEMASK);
        // Only the six value types compile; any other field type gives 244.
        if (t != V_TEXT && t != V_REAL && t != V_I16 && t != V_I32 && t != V_DATE && t != V_TIME) fail(244);
        out.type = t;
        // A text field's longest result is its format length, capped at 4000.
        if (t == V_TEXT) out.longest = std::min<uint16_t>(f->format.text.length, kMaxText);
        Bytes b{OP_FIELD, as_machine(t)};
        // The code embeds the field record's address, so the compiled code refers to that record.
        put(b, f);
        return b;
    }

    Bytes constant(const EXPRNODE* n, Info& out) {
        const DMLVALUE& v = n->u.value;
        Bytes b;
        switch (v.type) {
        case DML_TEXT: {
            // A null text pointer compiles as an empty string.
            const uint16_t len = v.v.str.text ? v.v.str.len : 0;
            if (len > kMaxText) fail(33);
            out.type = V_TEXT;
            out.longest = len;
            b.push_back(OP_TEXT);
            // The opcode holds the pool offset and length, and the characters go into the pool.
            // Longer than 4000 gives 33, and a pool over 16384 bytes gives 33.
            put(b, uint32_t(pool.size()));
            put(b, len);
            if (len) pool.insert(pool.end(), v.v.str.text, v.v.str.text + len);
            if (pool.size() > kMaxCode) fail(33);
            return b;
        }
        case DML_FLOAT:
            out.type = V_REAL;
            b.push_back(OP_REAL);
            put(b, v.v.real);
            if (v.v.real >= -32768.0 && v.v.real <= 65535.0) {
                out.constant = true;
                // Truncated toward zero, so 3.9 gives a count value of 3.
                out.value = int32_t(v.v.real);
            }
            return b;
        case DML_INTEGER:
            out.type = V_I16;
            out.constant = true;
            out.value = v.v.i16;
            b.push_back(OP_I16);
            put(b, v.v.i16);
            return b;
        case DML_LONG:
        case DML_DATE:
        case DML_TIME:
            out.type = uint8_t(v.type);
            // Dates, times and longs outside -32768 to 65535 are never constants.
            out.constant = v.type == DML_LONG && v.v.i32 >= -32768 && v.v.i32 <= 65535;
            out.value = v.v.i32;
            b.push_back(OP_I32);
            put(b, v.v.i32);
            return b;
        default: fail(244);
        }
    }

    // Conversion of a value of type have to type want.
    static void convert(Bytes& b, uint8_t have, uint8_t want) {
        // Dates and times are treated as 32-bit.
        have = as_machine(have);
        if (have == want) return;
        if (have == V_I16 && want == V_I32) b.insert(b.end(), {OP_CONV, CV_I16_I32});
        else if (have == V_I16 && want == V_REAL) b.insert(b.end(), {OP_CONV, CV_I16_REAL});
        else if (have == V_I32 && want == V_REAL) b.insert(b.end(), {OP_CONV, CV_I32_REAL});
        else if (have == V_I32 && want == V_I16) b.insert(b.end(), {OP_CONV, CV_I32_I16});
        else if (have == V_REAL && want == V_I32) b.insert(b.end(), {OP_CONV, CV_REAL_I32});
        else fail(20);
    }

    // A count operand (n, m, CHR$, SPACE$) as a 16-bit value.
    Bytes count(const EXPRNODE* n, Info& in, int level) {
        Bytes b = node(n, in, level + 1);
        if (!is_number(in.type)) fail(20);
        // A constant count is folded into a single OP_I16, and the operand's code is dropped, so
        // the depth becomes 1. For example, 5.7 compiles as OP_I16 5.
        if (in.constant) {
            Bytes c{OP_I16};
            put(c, int16_t(uint16_t(in.value)));
            in.depth = 1;
            return c;
        }
        const uint8_t t = as_machine(in.type);
        // 32-bit values and dates take CV_I32_I16, reals take CV_REAL_COUNT, and 16-bit values are
        // used as they are.
        if (t == V_I32) b.insert(b.end(), {OP_CONV, CV_I32_I16});
        else if (t == V_REAL) b.insert(b.end(), {OP_CONV, CV_REAL_COUNT});
        return b;
    }

    // Longest text of a count: the constant clamped, else 4000.
    static uint16_t count_length(const Info& c) {
        if (!c.constant) return kMaxText;
        // For example, 10 gives 10, 5000 gives 4000, and -1 becomes 65535 and so gives 4000.
        const uint16_t n = uint16_t(c.value);
        return std::min(n, kMaxText);
    }

    Bytes text(const EXPRNODE* n, Info& in, int level) {
        Bytes b = node(n, in, level + 1);
        if (in.type != V_TEXT) fail(20);
        return b;
    }

    static uint8_t common(uint8_t a, uint8_t b) {
        // Text only meets text, otherwise 20. Among numbers real wins, then 32-bit (dates and
        // times included), else 16-bit. For example, a 16-bit value and a date give V_I32.
        if (a == V_TEXT || b == V_TEXT) {
            if (a != b) fail(20);
            return V_TEXT;
        }
        if (a == V_REAL || b == V_REAL) return V_REAL;
        if (as_machine(a) == V_I32 || as_machine(b) == V_I32) return V_I32;
        return V_I16;
    }

    static void jump(Bytes& b, uint8_t op, int type, size_t distance) {
        b.push_back(op);
        // A type of -1 leaves out the type byte. The 4-byte distance is the byte count of the code
        // that follows the jump and is to be skipped.
        if (type >= 0) b.push_back(uint8_t(type));
        put(b, uint32_t(distance));
    }

    Bytes op(const EXPRNODE* n, Info& out, int level) {
        const uint16_t token = n->u.op.token;
        const uint16_t cnt = n->u.op.count;
        const EXPRNODE* a[3] = {nullptr, nullptr, nullptr};
        {
            const EXPRNODE* p = n->u.op.first;
            // Operands come from the linked list. More than 3, or a list shorter than count, gives
            // 244.
            for (uint16_t i = 0; i < cnt; ++i) {
                if (!p || i >= 3) fail(244);
                a[i] = p;
                p = p->next;
            }
        }
        auto need_count = [&](std::initializer_list<uint16_t> allowed) {
            if (std::find(allowed.begin(), allowed.end(), cnt) == allowed.end()) fail(244);
        };
        Info x, y, z;
        Bytes b;
        switch (token) {
        case TK_PLUS:
            need_count({1, 2});
            // Unary plus compiles to its operand alone. Binary plus compiles only as
            // concatenation, and numeric addition gives 244.
            if (cnt == 1) return node(a[0], out, level + 1);
            b = node(a[0], x, level + 1);
            if (x.type != V_TEXT) fail(244);
            append(b, text(a[1], y, level));
            b.push_back(OP_CONCAT);
            out.type = V_TEXT;
            // Capped at 4000. For example, 3000 + 2000 gives 4000.
            out.longest = uint16_t(std::min<uint32_t>(uint32_t(x.longest) + y.longest, kMaxText));
            out.depth = std::max<uint16_t>(x.depth, uint16_t(y.depth + 1));
            add_need(out.longest);
            return b;
        case TK_MINUS:
        case TK_NOT: {
            // Only the unary form compiles, so binary minus gives 244.
            need_count({1});
            b = node(a[0], x, level + 1);
            if (!is_number(x.type)) fail(20);
            b.push_back(token == TK_MINUS ? OP_NEG : OP_NOT);
            b.push_back(as_machine(x.type));
            out.type = x.type;
            out.depth = x.depth;
            return b;
        }
        case TK_NE:
        case TK_EQ:
        case TK_GE:
        case TK_GT:
        case TK_LE:
        case TK_LT: {
            need_count({2});
            Bytes l = node(a[0], x, level + 1);
            Bytes r = node(a[1], y, level + 1);
            const uint8_t t = common(x.type, y.type);
            // Texts compare as they are; numbers are both converted to the common type. For
            // example, a date against a real converts the date through CV_I32_REAL.
            if (t != V_TEXT) {
                convert(l, x.type, t);
                convert(r, y.type, t);
            }
            b = std::move(l);
            append(b, r);
            b.insert(b.end(), {OP_CMP, t, uint8_t(token)});
            out.type = V_I16;
            out.depth = std::max<uint16_t>(x.depth, uint16_t(y.depth + 1));
            return b;
        }
        case TK_AND:
        case TK_OR: {
            need_count({2});
            Bytes l = node(a[0], x, level + 1);
            Bytes r = node(a[1], y, level + 1);
            if (!is_number(x.type) || !is_number(y.type)) fail(20);
            const uint8_t t = common(x.type, y.type);
            convert(l, x.type, t);
            convert(r, y.type, t);
            b = std::move(l);
            r.push_back(token == TK_AND ? OP_AND : OP_OR);
            r.push_back(t);
            // Short circuit. After the left value, JZK (for AND) or JONESK (for OR) jumps over the
            // right operand and the operator, keeping the left value as the result.
            jump(b, token == TK_AND ? OP_JZK : OP_JONESK, t, r.size());
            append(b, r);
            out.type = t == V_I16 ? V_I16 : V_I32;
            out.depth = std::max<uint16_t>(x.depth, uint16_t(y.depth + 1));
            return b;
        }
        case TK_LIKE:
            need_count({2});
            b = text(a[0], x, level);
            append(b, text(a[1], y, level));
            b.push_back(OP_LIKE);
            out.type = V_I16;
            out.depth = std::max<uint16_t>(x.depth, uint16_t(y.depth + 1));
            return b;
        case TK_CHR_S:
        case TK_SPACE_S:
            need_count({1});
            b = count(a[0], x, level);
            b.push_back(token == TK_CHR_S ? OP_CHR : OP_SPACE);
            out.type = V_TEXT;
            // CHR$ always gives one character; SPACE$ gives as many as its count allows.
            out.longest = token == TK_CHR_S ? 1 : count_length(x);
            out.depth = x.depth;
            add_need(out.longest);
            return b;
        case TK_STR_S:
        case TK_DATE_S:
        case TK_TIME_S: {
            need_count({1, 2});
            const bool is_str = token == TK_STR_S;
            b = node(a[0], x, level + 1);
            if (!is_number(x.type)) fail(20);
            // STR$ formats a real; DATE$ and TIME$ format a 32-bit value.
            convert(b, x.type, is_str ? V_REAL : V_I32);
            out.depth = x.depth;
            Bytes tail{uint8_t(is_str ? OP_STR : OP_DATE), 0};
            if (!is_str) tail.push_back(token == TK_TIME_S ? 1 : 0);
            if (cnt == 2) {
                const EXPRNODE* fmt = a[1];
                // A constant format is parsed now and stored inline (mode 1), and a parse error
                // fails with its own code. Any other format is computed onto the stack (mode 2).
                // With one argument the mode stays 0.
                if (fmt->kind == EXPR_CONSTANT && fmt->u.value.type == DML_TEXT) {
                    std::string s(fmt->u.value.v.str.text ? fmt->u.value.v.str.text : "",
                                  fmt->u.value.v.str.text ? fmt->u.value.v.str.len : 0);
                    tail[1] = 1;
                    if (is_str) {
                        NUMFORMAT nf{};
                        if (uint16_t e = FILEPARSENFORM(s.c_str(), &nf)) fail(e);
                        put(tail, nf);
                    } else {
                        DATEFORMAT df{};
                        if (uint16_t e = FILEPARSEDFORM(s.c_str(), &df)) fail(e);
                        put(tail, df);
                    }
                } else {
                    append(b, text(a[1], y, level));
                    tail[1] = 2;
                    out.depth = std::max<uint16_t>(out.depth, uint16_t(y.depth + 1));
                }
            }
            append(b, tail);
            out.type = V_TEXT;
            // Fixed upper bounds: 22 characters for STR$ and 18 for DATE$ and TIME$.
            out.longest = is_str ? 22 : 18;
            add_need(out.longest);
            return b;
        }
        case TK_LEFT_S:
        case TK_RIGHT_S:
        case TK_MID_S: {
            if (token == TK_MID_S) need_count({2, 3});
            else need_count({2});
            b = text(a[0], x, level);
            append(b, count(a[1], y, level));
            out.depth = std::max<uint16_t>(x.depth, uint16_t(y.depth + 1));
            b.push_back(token == TK_LEFT_S ? OP_LEFT : token == TK_RIGHT_S ? OP_RIGHT : OP_MID);
            out.type = V_TEXT;
            out.longest = x.longest;
            // LEFT$ and RIGHT$ take the smaller of the text and the count. A two-argument MID$
            // keeps the text's length.
            if (token != TK_MID_S) out.longest = std::min(x.longest, count_length(y));
            if (cnt == 3) {
                append(b, count(a[2], z, level));
                // A three-argument MID$ compiles as MID$ followed by LEFT$ with the length. For
                // example, MID$(f, 2, 5) on a 30-character field gives a longest of 5.
                b.push_back(OP_LEFT);
                out.longest = std::min(x.longest, count_length(z));
                out.depth = std::max<uint16_t>(out.depth, uint16_t(z.depth + 1));
            }
            return b;
        }
        case TK_PAD_S:
        case TK_REPLICATE: {
            need_count({2});
            b = text(a[0], x, level);
            append(b, count(a[1], y, level));
            out.depth = std::max<uint16_t>(x.depth, uint16_t(y.depth + 1));
            out.type = V_TEXT;
            if (token == TK_PAD_S) {
                b.push_back(OP_PAD);
                // A count that is not constant gives 4000. A constant 0 keeps the text's own
                // length. Any other constant gives the clamped count.
                out.longest = !y.constant ? kMaxText : uint16_t(y.value) == 0 ? x.longest : count_length(y);
                add_need(out.longest);
            } else {
                b.push_back(OP_REPL);
                const uint32_t n = y.constant ? uint16_t(y.value) : kMaxText;
                out.longest = uint16_t(std::min<uint32_t>(uint32_t(x.longest) * n, kMaxText));
                // For example, a 10-character text times 5 gives 50. A constant count of 0 or 1
                // adds no arena need.
                if (!y.constant || n > 1) add_need(out.longest);
            }
            return b;
        }
        case TK_ASC:
        case TK_LEN:
            need_count({1});
            b = text(a[0], x, level);
            b.push_back(token == TK_ASC ? OP_ASC : OP_LEN);
            out.type = V_I16;
            out.depth = x.depth;
            return b;
        case TK_LCASE_S:
        case TK_UCASE_S:
        case TK_FCASE_S:
        case TK_TRIM_S:
        case TK_LTRIM_S:
            need_count({1});
            b = text(a[0], x, level);
            b.push_back(token == TK_LCASE_S   ? OP_LCASE
                        : token == TK_UCASE_S ? OP_UCASE
                        : token == TK_FCASE_S ? OP_FCASE
                        : token == TK_TRIM_S  ? OP_TRIM
                                              : OP_LTRIM);
            out.type = V_TEXT;
            out.longest = x.longest;
            out.depth = x.depth;
            // Only the case conversions claim arena space; TRIM and LTRIM do not.
            if (token == TK_LCASE_S || token == TK_UCASE_S || token == TK_FCASE_S) add_need(x.longest);
            return b;
        case TK_IF: {
            need_count({3});
            b = node(a[0], x, level + 1);
            if (!is_number(x.type)) fail(20);
            Bytes yes = node(a[1], y, level + 1);
            Bytes no = node(a[2], z, level + 1);
            // Branches must be numbers. Text on either side gives 20.
            if (y.type == V_TEXT || z.type == V_TEXT) fail(20);
            const uint8_t t = common(y.type, z.type);
            convert(yes, y.type, t);
            convert(no, z.type, t);
            // Layout: condition, then JF over the yes branch including its JMP, then yes, then JMP
            // over no, then no.
            jump(yes, OP_JMP, -1, no.size());
            jump(b, OP_JF, as_machine(x.type), yes.size());
            append(b, yes);
            append(b, no);
            out.type = t;
            // JF pops the condition before either branch runs, so the condition does not add to
            // the branch depth.
            out.depth = std::max({x.depth, y.depth, z.depth});
            return b;
        }
        default: fail(244);
        }
    }
};

}  // namespace

Arena& arena() {
    static Arena a;
    return a;
}

// Makes the text arena big enough for an expression's need.
uint16_t grow_arena(uint32_t need) {
    Arena& a = arena();
    if (a.size >= need) return 0;
    // The block cannot move while an evaluation is using it, so 106 is returned.
    if (eval_busy()) return 106;
    // For example, a need of 1000 gives 5096 bytes, and a need of 30000 gives the cap of 32768.
    const uint32_t size = std::min<uint32_t>(need + 4096, kMaxArena);
    void* p = std::realloc(a.base, size);
    if (!p) {
        // On failure the old block is kept, but it is marked unusable, and 88 is returned.
        a.unusable = true;
        return 88;
    }
    a.base = static_cast<char*>(p);
    a.size = size;
    a.top = 0;
    a.unusable = false;
    return 0;
}

namespace {
// The arena lives as long as the library.
struct ArenaRelease {
    // Frees the arena when the library's static objects are destroyed.
    ~ArenaRelease() {
        std::free(arena().base);
        arena() = Arena{};
    }
} g_arena_release;
}  // namespace

}  // namespace qx::fe::expr

using namespace qx::fe;
using namespace qx::fe::expr;

QX_EXPORT uint16_t FILEENABLEEXPR(uint16_t flag) {
    g_enabled = flag;
    return flag;
}

QX_EXPORT uint16_t FILECOMPILEEXPR(FILESESSION* session, const char* text, uint16_t heap, void** code) {
    if (!g_enabled) return 167;
    // Checks run in order: disabled gives 167; missing text, session or parser hooks give 244; a
    // null output pointer gives 41. Parse errors are returned unchanged.
    if (!text || !*text || !session || !session->parse || !session->parse_free) return 244;
    if (!code) return 41;
    PARSETREE tree{};
    if (uint16_t e = session->parse(text, &tree)) return e;
    void* block = nullptr;
    uint16_t err = qxplat::Catch([&] {
        Compiler c;
        Info top;
        Bytes b = c.node(tree.root, top, 0);
        // Date and time results are refused at the top level.
        if (top.type != V_TEXT && top.type != V_REAL && top.type != V_I16 && top.type != V_I32)
            qxplat::Throw(244);
        // More than 128 stack values gives 244.
        if (top.depth > kMaxDepth) qxplat::Throw(244);
        b.insert(b.end(), {OP_RET, top.type});
        const uint32_t total = uint32_t(b.size() + c.pool.size());
        if (total > kMaxCode) qxplat::Throw(33);
        // The shared arena is grown at compile time to the largest need seen, so evaluation never
        // grows it.
        if (uint16_t e = grow_arena(c.need)) qxplat::Throw(e);
        block = heap_alloc(heap, sizeof(CodeHeader) + total);
        if (!block) qxplat::Throw(88);
        // The block holds the header, then the code, then the text pool.
        CodeHeader h{kMagic, uint32_t(b.size()), uint32_t(c.pool.size()), top.depth, session};
        std::memcpy(block, &h, sizeof h);
        auto* p = static_cast<uint8_t*>(block) + sizeof h;
        std::memcpy(p, b.data(), b.size());
        if (!c.pool.empty()) std::memcpy(p + b.size(), c.pool.data(), c.pool.size());
    });
    // The parse tree is freed whether compilation succeeded or failed.
    session->parse_free(&tree);
    if (err) {
        if (block) heap_free(heap, block);
        return err;
    }
    *code = block;
    return 0;
}

QX_EXPORT uint16_t FILECOMPILEFILTER(FILEOBJECT* file, const char* text) {
    if (!file) return 41;
    // Any earlier filter is freed first.
    if (file->compiled) {
        heap_free(file->heap, file->compiled);
        file->compiled = nullptr;
    }
    if (text && *text) {
        void* code = nullptr;
        // Compile errors are not reported. compiled stays null, and the function still returns 0.
        if (FILECOMPILEEXPR(file->session, text, file->heap, &code) == 0) file->compiled = code;
    }
    return 0;
}

namespace {
struct RegisterSlot {
    // Installs the filter compiler in the native table's DRV_COMPILEFILTER slot during static
    // initialization.
    RegisterSlot() { register_native<DRV_COMPILEFILTER, &FILECOMPILEFILTER>(); }
} g_register_slot;
}  // namespace
