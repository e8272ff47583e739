// The report items of a query: groups, bands and their totals, read
// into the report list and written back.
#include <cstring>
#include <string>

#include "qr_query.h"
#include "qx/catalogue.h"
#include "qx/errortext.h"

namespace qx::query {
namespace {

// Tokens that begin an item of the report text: after an aggregate they
// leave it with nothing to total.
bool begins_item(const uint8_t* p) {
    // An aggregate token also begins an item, so in "COUNT SUM Price" the COUNT is bare.
    const uint16_t t = token_at(p);
    return t == TK_GROUP || t == TK_SUMMARIZE || t == TK_USING || t == TK_REPORT || t == TK_SELECT ||
           t == TK_PAGE || t == TK_ATTR || aggregate_bit(t);
}

bool nothing_follows(const uint8_t* p) {
    return at_statement_end(p) || *p == ',' || begins_item(p);
}

// AS and a quoted name, when they follow.
bool as_name(const uint8_t*& p, std::string* name) {
    // Takes the AS token as two bytes, and requires the quote right after it. p is moved only when
    // AS is present.
    if (token_at(p) != TK_AS || p[2] != '"') return false;
    p += 2;
    return read_quoted(p, RE_NAME_MAX - 1, name);
}

// The operand of a group or total: a field, a quoted name or an expression.
struct Operand {
    FIELDREC* field = nullptr;
    std::string quoted;  // the quoted name
    bool is_quoted = false;
    const uint8_t* calc_begin = nullptr;  // an expression
    const uint8_t* calc_end = nullptr;
    uint16_t kind = 0;
    std::string name;  // AS and the name
    bool named = false;

    void read(const uint8_t*& p) {
        // A field is an operand on its own only when no operator follows it; "Price * 2" is read
        // as an expression.
        if (is_field_ref(p) && !field_begins_expression(p, false)) {
            field = field_at(p);
            kind = field_kind(field);
            p += element_size(p);
        } else if (*p == '"') {
            read_quoted(p, RE_NAME_MAX - 1, &quoted);
            is_quoted = true;
            // A quoted name's kind stays DMLK_ANY until bind_entry copies the kind of the column
            // it names.
            kind = DMLK_ANY;
        } else {
            calc_begin = p;
            kind = check_expression(p);
            calc_end = p;
        }
        // An AS name may follow any of the three forms.
        named = as_name(p, &name);
    }
    bool is_calc() const { return calc_begin != nullptr; }
    std::string entry_name() const {
        // The AS name wins, then the field's "name.file" form, then the quoted text.
        if (named) return name;
        if (field) return field_entry_name(field);
        return quoted;
    }
    // Fills an entry of a list.
    void fill(REPENTRY* e, SUBHEAP heap) const {
        e->field = field;
        e->kind = kind;
        set_name(e, entry_name());
        // Only a quoted name without AS is marked quoted, so binding later looks it up by that
        // name.
        if (is_quoted && !named) e->flags |= RE_QUOTED;
        if (is_calc()) set_calc(e, calc_begin, calc_end, heap);
    }
};

class ReportReader {
public:
    ReportReader(const char* text, LISTHEAD* list, SUBHEAP heap)
        : p_(bytes_of(text)), list_(list), heap_(heap) {}

    void run() {
        // An empty list gets a report band. A nonempty list lacking one gets one added as well, so
        // current_ is never null.
        if (!list_->first)
            if (uint16_t e = ADDGRPCMD(list_, nullptr, TK_REPORT)) fail(e);
        report_ = find_band(list_, TK_REPORT);
        if (!report_) {
            if (uint16_t e = ADDGRPCMD(list_, nullptr, TK_REPORT)) fail(e);
            report_ = find_band(list_, TK_REPORT);
        }
        current_ = report_;
        while (!at_statement_end(p_)) {
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            switch (token_at(p_)) {
                case TK_GROUP:
                    // Keywords are stepped over as two-byte tokens.
                    p_ += 2;
                    group();
                    break;
                case TK_SUMMARIZE:
                    p_ += 2;
                    current_->group_bits |= RG_SUMMARIZE;
                    break;
                case TK_USING:
                    p_ += 2;
                    // The USING expression is only checked; nothing from it is kept.
                    if (token_at(p_) == TK_CURRENT)
                        p_ += 2;
                    else
                        check_expression(p_);
                    break;
                case TK_REPORT:
                    p_ += 2;
                    current_ = report_;
                    // REPORT returns to the report band. With ALL, the totals that follow also
                    // record their bit in the all word.
                    all_ = token_at(p_) == TK_ALL;
                    if (all_) p_ += 2;
                    break;
                case TK_SELECT:
                case TK_PAGE: {
                    const uint16_t token = token_at(p_);
                    p_ += 2;
                    // SELECT and PAGE append a band after the last entry, and it takes the totals
                    // that follow.
                    if (uint16_t e = ADDGRPCMD(list_, reinterpret_cast<REPENTRY*>(list_->last), token))
                        fail(e);
                    current_ = reinterpret_cast<REPGROUP*>(list_->last);
                    all_ = false;
                    break;
                }
                case TK_ATTR:
                    p_ += 2;
                    // The number replaces the current group's bits wholesale, including a
                    // SUMMARIZE set before it. A missing number throws 27.
                    read_number(p_, 0xFFFF, &current_->group_bits);
                    break;
                default:
                    // Anything else is read as a total of the current group.
                    total();
                    break;
            }
        }
    }
    const uint8_t* position() const { return p_; }

private:
    const uint8_t* p_;
    LISTHEAD* list_;
    SUBHEAP heap_;
    REPGROUP* report_ = nullptr;
    REPGROUP* current_ = nullptr;
    bool all_ = false;  // REPORT ALL: the totals that follow count all records

    void group() {
        Operand o;
        o.read(p_);
        // A calculated group needs an AS name; otherwise 217 is thrown.
        if (o.is_calc() && !o.named) fail(msg::kNeedsAs);
        all_ = false;
        // A plain field group already present (same field and name) becomes current again instead
        // of being added twice.
        if (o.field && !o.named) {
            const std::string name = o.entry_name();
            for (REPENTRY* e = first_entry(list_); e; e = next_entry(e))
                if (!is_band_or_command(e) && e->field == o.field && name == e->name) {
                    current_ = static_cast<REPGROUP*>(e);
                    return;
                }
        }
        auto* g = static_cast<REPGROUP*>(new_entry(list_));
        g->flags = RE_GROUP;
        g->summary = RS_NEW;
        LISTINIT(&g->totals, sizeof(REPTOTAL), kEntryListFlags, list_->heap);
        current_ = g;
        o.fill(g, heap_);
    }

    void total() {
        const char* cursor = reinterpret_cast<const char*>(p_);
        REPTOTAL* t = nullptr;
        // SETTOTAL moves the cursor even when it fails, so p_ is updated before the error is
        // thrown.
        const uint16_t e = SETTOTAL(&cursor, &current_->totals, &t, STF_CHECK_KIND | STF_NEED_AS, heap_);
        p_ = bytes_of(cursor);
        if (e) fail(e);
        // A null total here means a bare COUNT, which is kept as a group bit.
        if (!t) {
            current_->group_bits |= RG_COUNT_ONLY;
            return;
        }
        if (all_) t->all |= t->summary;
        // summary_union gathers every aggregate bit used by the group's totals.
        current_->summary_union |= t->summary;
    }
};

// Reads one total; throws its error.
REPTOTAL* read_total(const uint8_t*& p, LISTHEAD* totals, uint16_t flags, SUBHEAP heap) {
    uint16_t bit = 0;
    if (const uint16_t t = token_at(p); aggregate_bit(t)) {
        bit = aggregate_bit(t);
        p += 2;
        // A bare aggregate is allowed only for COUNT, which returns null. Any other bare aggregate
        // throws 34.
        if (nothing_follows(p)) {
            if (t == TK_COUNT) return nullptr;
            fail(msg::kMisplacedCommand);
        }
    }
    // Inside parentheses an ALL may lead, and an AS may come after the closing parenthesis.
    const bool parenthesis = *p == '(';
    bool all = false;
    if (parenthesis) {
        ++p;
        all = token_at(p) == TK_ALL;
        if (all) p += 2;
    }
    Operand o;
    o.read(p);
    if (parenthesis) {
        if (*p != ')') fail(msg::kCloseParen);
        ++p;
        if (!o.named) o.named = as_name(p, &o.name);
    }
    if (o.is_calc() && !o.named && (flags & STF_NEED_AS)) fail(msg::kNeedsAs);
    const uint16_t base = o.kind & DMLK_ANY;
    // Without an aggregate, text and dates default to COUNT and other kinds to SUM: "Price" sums,
    // "Name" counts.
    if (!bit) bit = (base == DMLK_TEXT || base == DMLK_DATE) ? uint16_t(RS_COUNT) : uint16_t(RS_SUM);
    if (flags & STF_CHECK_KIND) {
        // Text allows only COUNT, and dates allow COUNT, MIN and MAX. SUM of a date throws 87 with
        // the operand's name as the error text.
        const bool refused = (base == DMLK_TEXT && bit != RS_COUNT) ||
                             (base == DMLK_DATE && bit != RS_COUNT && bit != RS_MIN && bit != RS_MAX);
        if (refused) {
            const std::string name = o.entry_name();
            QXSETERRORTEXT(name.c_str(), static_cast<uint16_t>(name.size()));
            fail(msg::kNotTotalled);
        }
    }
    // With no list this only checks, and returns null just as a bare COUNT does.
    if (!totals) return nullptr;
    auto* t = static_cast<REPTOTAL*>(new_entry(totals));
    t->flags = RE_TOTAL;
    t->summary = bit;
    t->all = all ? bit : 0;
    o.fill(t, heap);
    return t;
}

}  // namespace

void group_dml(const REPGROUP* group, uint16_t flags, DmlText& text) {
    // All RE_BAND bits must be set; a band writes no GROUP token before its entry.
    const bool band = (group->flags & RE_BAND) == RE_BAND;
    if (!band) text.token(TK_GROUP);
    entry_dml(group, flags, text);
    if (flags & BGD_ATTR) {
        text.token(TK_ATTR);
        text.number(group->group_bits);
    }
    if (group->group_bits & RG_SUMMARIZE) text.token(TK_SUMMARIZE);
    if (group->group_bits & RG_COUNT_ONLY) text.token(TK_COUNT);
    bool first = true;
    for (const REPENTRY* t = first_entry(&group->totals); t; t = next_entry(t)) {
        // A band's first total has no leading comma, while every total of a group is preceded by
        // one.
        if (!band || !first) text.ch(',');
        first = false;
        entry_dml(t, flags, text);
        // AS is written only for named totals that are neither calculated nor quoted.
        if ((flags & BGD_TOTAL_AS) && !(t->flags & (RE_CALCULATED | RE_QUOTED)) && t->name[0]) {
            text.token(TK_AS);
            text.quoted(t->name);
        }
    }
}

}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t SETTOTAL(const char** cursor, LISTHEAD* totals, REPTOTAL** out, uint16_t flags,
                            SUBHEAP heap) {
    if (out) *out = nullptr;
    // A null cursor returns 84. Otherwise the cursor is left where reading stopped, even on error,
    // and *out is set only on success.
    if (!cursor || !*cursor) return msg::kIncomplete;
    const uint8_t* p = bytes_of(*cursor);
    REPTOTAL* t = nullptr;
    const uint16_t e = qxplat::Catch([&] { t = read_total(p, totals, flags, heap); });
    *cursor = reinterpret_cast<const char*>(p);
    if (!e && out) *out = t;
    return e;
}

QX_EXPORT uint16_t SETREPORT(const char* text, LISTHEAD* list, SUBHEAP heap, const char** end) {
    if (!list) return msg::kNoMemory;
    // Null text reads as empty, which still adds the report band. *end receives the stop position
    // even on error.
    ReportReader reader(text ? text : "", list, heap);
    const uint16_t e = qxplat::Catch([&] { reader.run(); });
    if (end) *end = reinterpret_cast<const char*>(reader.position());
    // On error the whole list is cleared, including entries it held before the call.
    if (e) CLRREPLIST(list);
    return e;
}

QX_EXPORT uint16_t BLDGRPDML(const REPGROUP* group, char* out, uint16_t room, uint16_t flags) {
    // A missing group or buffer returns 508, as does text that does not fit room bytes with its
    // NUL.
    if (!group || !out) return msg::kClauseTooLarge;
    DmlText text;
    group_dml(group, flags, text);
    return put_text(text, out, room);
}
