// Entries of the column, report and order lists: making and freeing them,
// writing one as bound text, naming and labelling it; and the readers of
// bound text that the list parsers share.
#include <cstring>
#include <string>

#include "qr_query.h"
#include "qx/catalogue.h"
#include "qx/errortext.h"
#include "qx/resources.h"
#include "qxplat/charset.h"

namespace qx::query {

// Makes, frees and names REPENTRY items of the column, report and order lists, and writes each as
// bound text through DmlText, whose calls append tokens behind a lead byte as the list parsers
// read them. The readers read_number, read_quoted, field_at and check_expression advance a byte
// pointer and report bad input through fail; SETREPCALCSTR runs set_calc under qxplat::Catch to
// get such an error back as a code. entry_dml is the single writer behind GETOBJDML and
// GETOBJNAME, and kAggregates maps summary bits to aggregate tokens both ways. A calculated entry
// owns a heap block in calc that CLRREPCALC frees, and a group owns a totals list that
// free_entry_parts clears.
bool read_number(const uint8_t*& p, uint32_t bound, uint16_t* value, bool required) {
    uint32_t n = 0;
    const uint8_t* q = p;
    while (is_digit(*q)) {
        n = n * 10 + (*q - '0');
        // The bound is checked after each digit, so with bound 255 the text "300" fails at its
        // third digit.
        if (n > bound) fail(msg::kInvalidNumeric);
        ++q;
    }
    // With no digit, p is left unchanged, and the call either fails (when required) or returns
    // false.
    if (q == p) {
        if (required) fail(msg::kInvalidNumeric);
        return false;
    }
    p = q;
    *value = static_cast<uint16_t>(n);
    return true;
}

bool read_quoted(const uint8_t*& p, size_t limit, std::string* text) {
    if (*p != '"') return false;
    // element_size gives the length of the whole quoted element. For "ab" the size is 4 and it is
    // closed, so n = 2; an unclosed element keeps everything after the opening quote.
    const size_t size = element_size(p);
    const bool closed = size >= 2 && p[size - 1] == '"';
    const size_t n = size - 1 - (closed ? 1 : 0);
    if (n > limit) fail(msg::kStringTooLong);
    text->assign(reinterpret_cast<const char*>(p + 1), n);
    p += size;
    return true;
}

FIELDREC* field_at(const uint8_t* p) {
    // A field reference is two lead bytes, as DmlText::field writes them, followed by the bound
    // reference.
    FIELDREC* f = field_of(p + 2);
    if (!f) fail(msg::kFieldNotFound);
    return f;
}

// Skips the field element and, when element is set, a balanced parenthesised group that follows
// it, then reports whether an operator comes next.
bool field_begins_expression(const uint8_t* p, bool element) {
    p += element_size(p);
    if (element && *p == '(') {
        int depth = 0;
        do {
            if (*p == '(') ++depth;
            if (*p == ')') --depth;
            p += element_size(p);
        } while (*p && depth > 0);
    }
    return is_operator(p);
}

uint16_t field_kind(const FIELDREC* field) {
    const uint16_t k = field->attr & DMLK_ANY;
    // A field with no kind bits counts as any kind.
    return k ? k : uint16_t(DMLK_ANY);
}

std::string field_entry_name(const FIELDREC* field) {
    std::string name = field->name;
    if (field->file) name += std::string(".") + field->file->name;
    return name;
}

// Fails when EXPRCHECK reports an error or reads nothing; otherwise p is moved past the expression
// and its kind is returned.
uint16_t check_expression(const uint8_t*& p) {
    const char* c = reinterpret_cast<const char*>(p);
    uint8_t marks = 0;
    uint16_t kind = 0;
    if (uint16_t e = EXPRCHECK(&c, &marks, 0, nullptr, &kind)) fail(e);
    if (c == reinterpret_cast<const char*>(p)) fail(msg::kIncomplete);
    p = bytes_of(c);
    return kind;
}

namespace {
struct Aggregate {
    uint16_t token;
    uint16_t bit;
};
constexpr Aggregate kAggregates[] = {
    {TK_SUM, RS_SUM}, {TK_COUNT, RS_COUNT}, {TK_AVG, RS_AVG}, {TK_MIN, RS_MIN},
    {TK_MAX, RS_MAX}, {TK_SD, RS_SD},       {TK_VAR, RS_VAR},
};
}  // namespace

uint16_t aggregate_bit(uint16_t token) {
    // TK_MEAN maps to the same bit as TK_AVG, so aggregate_token gives TK_AVG back for it.
    if (token == TK_MEAN) return RS_AVG;
    for (const Aggregate& a : kAggregates)
        if (a.token == token) return a.bit;
    return 0;
}

// The first table bit set in summary wins, in table order: sum, count, avg, min, max, sd, var.
uint16_t aggregate_token(uint16_t summary) {
    for (const Aggregate& a : kAggregates)
        if (summary & a.bit) return a.token;
    return 0;
}

// Ids of 256 and above take a second lead byte and store id minus 256; for example, 300 is written
// as lead, lead, 44.
void DmlText::token(uint16_t id) {
    s.push_back(static_cast<char>(kTokenLead));
    if (id >= 256) {
        s.push_back(static_cast<char>(kTokenLead));
        id = static_cast<uint16_t>(id - 256);
    }
    s.push_back(static_cast<char>(id));
}

void DmlText::field(FIELDREC* f) {
    uint8_t ref[kRefSize] = {kTokenLead, kRefQualField};
    ref_put(ref + 2, qx_ref_bind(f, QXREF_FIELD));
    s.append(reinterpret_cast<const char*>(ref), kRefSize);
}

void DmlText::quoted(const char* text) {
    s.push_back('"');
    s += text;
    s.push_back('"');
}

void DmlText::number(uint32_t n) {
    s += std::to_string(n);
}

void entry_dml(const REPENTRY* e, uint16_t flags, DmlText& out) {
    uint16_t bit = 0;
    if ((flags & GOD_AGGREGATE) && (e->flags & RE_TOTAL)) {
        // Keeps only the lowest set bit of summary; for example, 0b0110 gives 0b0010, so only one
        // aggregate is written.
        bit = static_cast<uint16_t>(e->summary & (~e->summary + 1));
        if (const uint16_t token = aggregate_token(bit)) {
            out.token(token);
            out.ch('(');
            // ALL goes inside the parentheses when that aggregate's bit is also set in e->all.
            if (e->all & bit) out.token(TK_ALL);
        } else {
            bit = 0;
        }
    }
    if (e->field) {
        out.field(e->field);
    } else if (e->flags & RE_QUOTED) {
        out.quoted(e->name);
    } else if (is_band_or_command(e)) {
        out.raw(e->name, std::strlen(e->name));
    } else if (e->calc) {
        if (flags & GOD_CALC_TEXT)
            out.raw(e->calc, e->calc_length ? e->calc_length - 1u : 0);
        else
            out.token(TK_ELLIPSIS);
    } else {
        out.raw(e->name, std::strlen(e->name));
    }
    if (bit) out.ch(')');
    // AS and the quoted name are written only for a calculated entry with a non-empty name, and
    // only when GOD_NO_AS is not set.
    if ((e->flags & RE_CALCULATED) && e->name[0] && !(flags & GOD_NO_AS)) {
        out.token(TK_AS);
        out.quoted(e->name);
    }
    if ((e->flags & RE_ORDER) && (e->flags & RE_DESCENDING)) out.token(TK_DESCENDING);
}

uint16_t put_text(const DmlText& text, char* out, size_t room) {
    // room must hold the text plus its ending zero.
    if (text.s.size() + 1 > room) return msg::kClauseTooLarge;
    std::memcpy(out, text.s.data(), text.s.size());
    out[text.s.size()] = 0;
    return 0;
}

// The new node is appended at the end of the list.
REPENTRY* new_entry(LISTHEAD* list) {
    LISTNODE* node = nullptr;
    if (LISTADDNODE(list, nullptr, list->last, &node) || !node) fail(msg::kNoMemory);
    return reinterpret_cast<REPENTRY*>(node);
}

// Copies at most limit bytes and ends them with a zero, so e->name must hold limit + 1 bytes.
void set_name(REPENTRY* e, const std::string& name, size_t limit) {
    const size_t n = name.size() < limit ? name.size() : limit;
    std::memcpy(e->name, name.data(), n);
    e->name[n] = 0;
}

void set_calc(REPENTRY* e, const uint8_t* begin, const uint8_t* end, SUBHEAP heap) {
    // size includes the ending zero; anything above 0xFFFF fails because calc_length is 16 bits
    // wide.
    const size_t size = static_cast<size_t>(end - begin) + 1;
    void* block = nullptr;
    if (size > 0xFFFF || SUBHEAPALLOC(heap, static_cast<uint32_t>(size), &block) || !block)
        fail(msg::kNoMemory);
    std::memcpy(block, begin, size - 1);
    static_cast<char*>(block)[size - 1] = 0;
    // Any earlier calc block is freed before the new one is stored.
    CLRREPCALC(e);
    e->calc = static_cast<char*>(block);
    e->calc_length = static_cast<uint16_t>(size);
    e->flags |= RE_CALCULATED;
}

namespace {
// The pages of a group's bands belong to the report's form. The report
// runner that sets them gives them back through the form library's DROPPAGE,
// which needs the form's context; the query library only forgets them.
void release_group_pages(REPGROUP* group) {
    group->pages[0] = group->pages[1] = nullptr;
}
}  // namespace

void free_entry_parts(REPENTRY* e) {
    CLRREPCALC(e);
    if (e->flags & RE_GROUP) {
        auto* g = static_cast<REPGROUP*>(e);
        CLRREPLIST(&g->totals);
        release_group_pages(g);
    }
}

// Matches entries whose flags carry all the RE_BAND bits and whose name equals the token's bound
// text, as ADDGRPCMD writes it.
REPGROUP* find_band(const LISTHEAD* report, uint16_t token) {
    DmlText name;
    name.token(token);
    for (REPENTRY* e = first_entry(report); e; e = next_entry(e))
        if ((e->flags & RE_BAND) == RE_BAND && name.s == e->name) return static_cast<REPGROUP*>(e);
    return nullptr;
}

}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t CLRREPLIST(LISTHEAD* list) {
    // A list that was never initialised has node_size 0 and is left alone.
    if (!list || !list->node_size) return 0;
    // Each entry's owned parts are freed before the nodes themselves are deleted.
    for (REPENTRY* e = first_entry(list); e; e = next_entry(e)) free_entry_parts(e);
    LISTDELETE(list, nullptr);
    return 0;
}

QX_EXPORT uint16_t CLRREPCALC(REPENTRY* entry) {
    if (!entry) return 0;
    // The calc block is freed only when the entry is marked calculated.
    if ((entry->flags & RE_CALCULATED) && entry->calc) SUBHEAPFREE(entry->calc);
    if (entry->flags & RE_CALCULATED) {
        entry->calc = nullptr;
        entry->calc_length = 0;
    }
    entry->flags &= static_cast<uint16_t>(~RE_CALCULATED);
    return 0;
}

QX_EXPORT uint16_t SETREPCALCSTR(REPENTRY* entry, SUBHEAP heap) {
    // Unbinds calc into at most 513 bytes of source text and stores that text as the new calc; an
    // entry that is not calculated is left unchanged.
    if (!entry || !(entry->flags & RE_CALCULATED) || !entry->calc) return 0;
    char source[513];
    uint16_t length = sizeof source;
    if (EXUNCRUN(entry->calc, source, &length)) return msg::kStringTooLong;
    const uint8_t* p = bytes_of(source);
    return qxplat::Catch([&] { set_calc(entry, p, p + length, heap); });
}

QX_EXPORT uint16_t ADDGRPCMD(LISTHEAD* report, REPENTRY* after, uint16_t token) {
    if (!report) return msg::kNoMemory;
    LISTNODE* node = nullptr;
    if (LISTADDNODE(report, nullptr, after ? &after->link : nullptr, &node) || !node) return msg::kNoMemory;
    auto* band = reinterpret_cast<REPGROUP*>(node);
    DmlText name;
    name.token(token);
    set_name(band, name.s);
    band->flags = RE_BAND;
    // Each new band gets an empty totals list of REPTOTAL nodes.
    LISTINIT(&band->totals, sizeof(REPTOTAL), kEntryListFlags, report->heap);
    return 0;
}

QX_EXPORT REPENTRY* FIRSTCOLUMN(const LISTHEAD* list) {
    // FIRSTCOLUMN and NEXTCOLUMN skip band and command entries.
    REPENTRY* e = list ? first_entry(list) : nullptr;
    while (e && is_band_or_command(e)) e = next_entry(e);
    return e;
}

QX_EXPORT REPENTRY* NEXTCOLUMN(const REPENTRY* entry) {
    REPENTRY* e = entry ? next_entry(entry) : nullptr;
    while (e && is_band_or_command(e)) e = next_entry(e);
    return e;
}

// Writes the whole text with no size check, so out must have room for it and its ending zero;
// returns the length.
QX_EXPORT uint16_t GETOBJDML(const REPENTRY* entry, char* out, uint16_t flags) {
    if (!entry || !out) return 0;
    DmlText text;
    entry_dml(entry, flags, text);
    std::memcpy(out, text.s.data(), text.s.size());
    out[text.s.size()] = 0;
    return static_cast<uint16_t>(text.s.size());
}

QX_EXPORT uint16_t GETOBJNAME(const REPENTRY* entry, char* out, uint16_t flags) {
    if (!out) return 0;
    out[0] = 0;
    if (!entry) return 0;
    DmlText text;
    entry_dml(entry, flags, text);
    uint16_t length = RE_HEADING_MAX + 1;
    EXUNCRUN(text.s.c_str(), out, &length);  // a text cut at 80 characters stays cut
    size_t n = std::strlen(out);
    while (n && out[n - 1] == ' ') out[--n] = 0;
    return static_cast<uint16_t>(n);
}

QX_EXPORT uint16_t GETGRPLABEL(const REPENTRY* entry, char* buffer, uint16_t after, uint16_t band) {
    if (!buffer) return 0;
    buffer[0] = 0;
    if (!entry) return 0;
    // Holds the string ids of the before and after labels for the report, page and select bands;
    // any other band token gives 0.
    const struct {
        uint16_t token;
        uint16_t before, after;
    } kBands[] = {{TK_REPORT, 20563, 20564}, {TK_PAGE, 20565, 20566}, {TK_SELECT, 20571, 20562}};
    constexpr int16_t kRoom = 32;
    if (is_band_or_command(entry)) {
        const uint16_t token = token_at(bytes_of(entry->name));
        for (const auto& b : kBands)
            if (b.token == token)
                return static_cast<uint16_t>(QXLOADSTRING(after ? b.after : b.before, buffer, kRoom));
        return 0;
    }
    // A group's label is its loaded string, a blank, then at most 32 characters of the entry name
    // converted to ANSI.
    if (band) return static_cast<uint16_t>(QXLOADSTRING(after ? 20570 : 20569, buffer, kRoom));
    size_t n = static_cast<size_t>(QXLOADSTRING(after ? 20568 : 20567, buffer, kRoom));
    char name[33];
    size_t m = std::strlen(entry->name);
    if (m > 32) m = 32;
    std::memcpy(name, entry->name, m);
    name[m] = 0;
    buffer[n++] = ' ';
    qxplat::OemToAnsi(name, buffer + n);
    return static_cast<uint16_t>(n + m);
}
