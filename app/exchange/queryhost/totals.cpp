// Report groups and totals.
#include "exchange/queryhost/totals.h"
#include "exchange/exchangeport.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "exchange/outputlist.h"
#include "exchange/queryhost/qhstate.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/appstate.h"
#include "qx/catalogue.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/util_string.h"

using namespace qx::host;
using namespace qx::exchange;

namespace {

// The value a column or a group level stored from the previous row.
struct Stored {
    // A text value is kept in text, and value's text pointer is re-pointed there on each store,
    // since the value first points into a caller's temporary string. count is used only for group
    // levels, through level_count.
    DMLVALUE value{};
    std::string text;
    bool has = false;
    bool changed = false;
    uint32_t count = 0;  // a level's records
};

// Both maps are keyed by the entry's address and create a default entry on the first lookup.
// CLEARREPORTSETUP empties them between reports.
std::unordered_map<const REPENTRY*, Stored> g_stored;
std::unordered_map<const REPTOTAL*, TotalState> g_totals;
// Set only while GROUPTOTALS runs, so total_column prints nothing at any other time.
LISTHEAD* g_totals_list = nullptr;  // the totals of the level being printed
// Read by group_aggregate and group_value, and set and restored by CurrentGroup around a level's
// heading and footing blocks.
REPGROUP* g_current_group = nullptr;  // the level whose blocks run

// Bits of output_kind. With tab-separated output, wrapped texts are not counted into lines. With
// attribute codes, totals get column attributes and tabs.
constexpr uint16_t kTabSeparated = 0x0008;
constexpr uint16_t kAttributeCodes = 0x0800;

bool include_nulls() { return PREFS.include_nulls != 0; }

// The value of a column, group or total for the current records; texts are
// copied into keep.
DMLVALUE entry_value(const REPENTRY* e, std::string& keep) {
    DMLVALUE v{};
    if (e->field) {
        if (uint16_t err = value_of_field(&v, e->field, 0)) raise_error(err);
        // The field's empty mark.
        if (e->field->attr & FA_NOVALUE) v.type |= DML_EMPTY;
    } else if (e->calc) {
        evaluate_separately(e->calc, &v);
    } else {
        v.type = DML_EMPTY;
    }
    v.type = static_cast<uint16_t>(v.type & ~DML_TRANSIENT);
    if ((v.type & ~DML_EMPTY) == DML_TEXT) {
        keep.assign(v.v.str.text ? v.v.str.text : "", v.v.str.text ? v.v.str.len : 0);
        if (keep.size() > 255) keep.resize(255);
        v.v.str.text = keep.data();
        v.v.str.len = static_cast<uint16_t>(keep.size());
    }
    return v;
}

// A value with no type at all also counts as empty.
bool empty(const DMLVALUE& v) { return (v.type & DML_EMPTY) || v.type == 0; }
uint16_t kind_of(const DMLVALUE& v) { return static_cast<uint16_t>(v.type & ~DML_EMPTY); }

// Unless nulls are included, two empty values match and an empty one never matches a filled one.
// Texts match without regard to case and only at equal length: "abc" and "ABC" match, "ab" and
// "abc" do not. Integers compare their 16-bit value, and kinds other than floats compare the
// 32-bit field.
bool same(const DMLVALUE& a, const DMLVALUE& b) {
    if (!include_nulls()) {
        if (empty(a) && empty(b)) return true;
        if (empty(a) != empty(b)) return false;
    }
    if (kind_of(a) != kind_of(b)) return false;
    switch (kind_of(a)) {
    case DML_TEXT: {
        const uint16_t n = a.v.str.len < b.v.str.len ? a.v.str.len : b.v.str.len;
        for (uint16_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(a.v.str.text[i])) !=
                std::toupper(static_cast<unsigned char>(b.v.str.text[i])))
                return false;
        return a.v.str.len == b.v.str.len;
    }
    case DML_FLOAT: return a.v.real == b.v.real;
    case DML_INTEGER: return a.v.i16 == b.v.i16;
    case 0: return true;
    default: return a.v.i32 == b.v.i32;
    }
}

// Compares the entry's value with the stored one and stores a new value: true when it changed.
bool compare_and_store(const REPENTRY* e) {
    // The first call for an entry always reports a change. An unchanged value is not stored again.
    // A changed one is stored, with its text re-pointed to the Stored's own copy because keep ends
    // with this call.
    Stored& s = g_stored[e];
    std::string keep;
    const DMLVALUE v = entry_value(e, keep);
    if (s.has && same(s.value, v)) return false;
    s.text = keep;
    s.value = v;
    if (kind_of(v) == DML_TEXT) s.value.v.str.text = s.text.data();
    s.has = true;
    return true;
}

// Texts and unknown kinds count as 0; longs, dates and times count as their 32-bit numbers.
double number_of(const DMLVALUE& v) {
    switch (kind_of(v)) {
    case DML_FLOAT: return v.v.real;
    case DML_INTEGER: return v.v.i16;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return v.v.i32;
    default: return 0;
    }
}

REPCOLUMN* first_column(QUERYRECORD* q) { return static_cast<REPCOLUMN*>(FIRSTCOLUMN(&q->columns)); }
REPCOLUMN* next_column(REPCOLUMN* c) { return static_cast<REPCOLUMN*>(NEXTCOLUMN(c)); }

// A group entry that is also flagged as a command or band is the report's own level, not a group
// level.
bool is_level(const REPENTRY* e) { return (e->flags & RE_GROUP) && !(e->flags & RE_COMMAND_OR_BAND); }

// The group levels of a report list, outermost first.
std::vector<REPGROUP*> group_levels(LISTHEAD* levels) {
    std::vector<REPGROUP*> out;
    for (LISTNODE* n = levels ? levels->first : nullptr; n; n = n->next)
        if (is_level(reinterpret_cast<REPENTRY*>(n))) out.push_back(reinterpret_cast<REPGROUP*>(n));
    return out;
}

bool has_levels(const LISTHEAD* levels) {
    for (const LISTNODE* n = levels ? levels->first : nullptr; n; n = n->next)
        if (is_level(reinterpret_cast<const REPENTRY*>(n))) return true;
    return false;
}

// A level's own footing block.
bool own_footing(const REPGROUP* g) { return query_report_block(RB_GROUP_FOOTING, g, false); }

// True only when the query is bound to a report window that is open.
bool to_report_window() {
    return qx::exchange::g_above.report_bound(g_current_query) && qx::exchange::g_above.report_open();
}

// Empty before the level has stored a value. Date and time fields are written in their own date
// format.
std::string label_of(const REPGROUP* g) {
    const Stored& s = g_stored[g];
    if (!s.has) return "";
    const DATEFORMAT* format = g->field && (g->field->attr & (FA_DATE | FA_TIME)) ? &g->field->format.date : nullptr;
    uint16_t n = 0;
    const char* text = VALUETEXT(&s.value, format, &n);
    return std::string(text, n);
}

// Adds the current records to each total of the level and counts one more record for it.
void accumulate(REPGROUP* level) {
    for (LISTNODE* n = level->totals.first; n; n = n->next) TOTALADD(reinterpret_cast<REPTOTAL*>(n));
    ++level_count(level);
}

void reset_level(REPGROUP* level) {
    for (LISTNODE* n = level->totals.first; n; n = n->next) RESETTOTALS(reinterpret_cast<REPTOTAL*>(n));
    level_count(level) = 0;
}

// Whether a total belongs to a column.
bool belongs(const REPTOTAL* t, const REPENTRY* column) {
    // A field column owns the totals of its field. A calculated column owns the field-less totals
    // whose name matches its own, ignoring case.
    if (column->field) return t->field == column->field;
    return !t->field && STRCOMPAREI(t->name, column->name) == 0;
}

// A total's statistic as text: a number field's statistics in the field's
// own format, with its blanks, as the field's values are written; the rest
// in the current numeric format.
std::string statistic_text(const REPTOTAL* t, uint16_t statistic) {
    // Date and time statistics other than the count are rounded to a whole date or time number and
    // written in that form: the average of day numbers 10 and 13 is 11.5, written as day 12. If
    // the field format fails, the text is empty.
    const double value = total_value(t, statistic);
    const uint16_t kind = t->field ? static_cast<uint16_t>(t->field->attr & FA_TYPEMASK) : 0;
    const bool dated = (kind == FA_DATE || kind == FA_TIME || (!t->field && (t->kind & DMLK_ANY) == DMLK_DATE));
    if (dated && statistic != RS_COUNT) {
        DMLVALUE v{};
        v.type = kind == FA_TIME ? DML_TIME : DML_DATE;
        v.v.i32 = static_cast<int32_t>(std::lround(value));
        uint16_t n = 0;
        const char* text = VALUETEXT(&v, t->field ? &t->field->format.date : nullptr, &n);
        return std::string(text, n);
    }
    const bool own = t->field && (kind == FA_REAL || kind == FA_INT16 || kind == FA_INT32);
    if (own) {
        NUMFORMAT format = t->field->format.num;
        if (statistic == RS_COUNT) format.dec_digits = 0;
        // A whole-number field's average, deviation and variance keep two
        // decimals rather than rounding to a whole number.
        if ((statistic == RS_AVG || statistic == RS_SD || statistic == RS_VAR) && !format.dec_digits)
            format.dec_digits = 2;
        // At most 255 digits on each side with their separators.
        char text[1024];
        if (FILEFORMATNUMBER(value, &format, &(*g_evaluation.separators()), text)) return std::string();
        return text;
    }
    // Other totals use the program's number format, with the count as a whole number. Integer
    // digits are held to 22. When integer plus decimal digits pass 14 with fewer than 14 integer
    // digits, the decimals are cut: 10 integer and 6 decimal digits become 10 and 4.
    NUMFORMAT format = *g_output.program_number_format;
    if (statistic == RS_COUNT) format.dec_digits = 0;
    if (format.int_digits > 22) format.int_digits = 22;
    if (format.int_digits + format.dec_digits > 14 && format.int_digits < 14)
        format.dec_digits = static_cast<uint8_t>(14 - format.int_digits);
    const char* text = format_with_picture(value, &format);
    return text ? text : "";
}

// A statistic in exactly the width, as the column's values stand: from the
// column's start, cut or filled with blanks; a width of 0 takes the text's
// length. A number too wide for its column is written whole.
void print_total(const REPTOTAL* t, uint16_t width, uint16_t mode) {
    // The low seven bits of mode select the statistic. The rule bits instead draw a line of '-' or
    // '=' across the width.
    const uint16_t statistic = mode & 0x7F;
    const bool codes = output_kind() & kAttributeCodes;
    std::string text;
    if (statistic) text = statistic_text(t, statistic);
    if (text.size() > 4000) text.resize(4000);
    const uint16_t w = width ? width : static_cast<uint16_t>(text.size());
    if (codes) emit_column_attribute(0x20, 8, 0);
    if (mode & (OL_RULE_SINGLE | OL_RULE_DOUBLE)) {
        emit_text(std::string(w, (mode & OL_RULE_DOUBLE) ? '=' : '-').c_str());
    } else if (statistic) {
        // write_wide_number gets the number first. When it returns false, the text is aligned into
        // the width instead.
        if (!write_wide_number(text.data(), text.size(), w, 0))
            emit_aligned(text.data(), static_cast<uint16_t>(text.size()), w, 0);
    } else {
        emit_spaces(w);
    }
    if (codes) emit_char('\t');
    if (output_kind() & 0x02) g_page.output_flags |= OF_PAGE_OUTPUT;
}

}  // namespace

namespace qx::exchange {

TotalState& total_state(const REPTOTAL* total) { return g_totals[total]; }

// A statistic counts all rows when the total's all bits include it or nulls are included, and
// otherwise only rows with a value; sum, minimum and maximum do not depend on this. Variance is
// the sample variance, deviations over n - 1, and 0 below two rows: values 2, 4 and 6 give
// deviations 8, variance 4 and deviation 2. A variance that is not above 0 becomes 0.
double total_value(const REPTOTAL* t, uint16_t statistic) {
    const TotalState& s = g_totals[t];
    const bool all = (t->all & statistic) || include_nulls();
    const uint32_t n = all ? s.rows : s.values;
    switch (statistic) {
    case RS_SUM: return s.sum;
    case RS_COUNT: return n;
    case RS_AVG: return n ? s.sum / n : 0;
    case RS_MIN: return s.minimum;
    case RS_MAX: return s.maximum;
    case RS_SD:
    case RS_VAR: {
        if (n < 2) return 0;
        double variance = (all ? s.deviations_rows : s.deviations_values) / (n - 1);
        if (!(variance > 0)) variance = 0;
        return statistic == RS_VAR ? variance : std::sqrt(variance);
    }
    default: return 0;
    }
}

// The report's own level is the first entry of the list, whatever its kind.
REPGROUP* report_level(LISTHEAD* levels) {
    return levels && levels->first ? reinterpret_cast<REPGROUP*>(levels->first) : nullptr;
}

// The count lives in the level's Stored entry, which is created at 0 on first use.
uint32_t& level_count(const REPGROUP* level) { return g_stored[level].count; }

REPGROUP* current_group() { return g_current_group; }

// Saves the running group and restores it on destruction, so nested blocks leave the outer group
// in place.
CurrentGroup::CurrentGroup(REPGROUP* group) : kept_(g_current_group) { g_current_group = group; }
CurrentGroup::~CurrentGroup() { g_current_group = kept_; }

// taken tells the caller whether a group was running; with none, out is left untouched. No field
// and no name asks only for the level's record count. Otherwise the first total of the level that
// matches by field, or by name ignoring case, answers. all is ORed into its all bits for this call
// only. No match is an invalid parameter.
uint16_t group_aggregate(FIELDREC* field, const char* name, uint16_t statistic, bool all, DMLVALUE* out,
                         bool* taken) {
    *taken = g_current_group != nullptr;
    if (!g_current_group) return 0;
    if (!field && !name) {
        if (statistic != RS_COUNT) return qx::msg::kInvalidParameter;
        out->type = DML_LONG;
        out->v.i32 = int32_t(level_count(g_current_group));
        return 0;
    }
    for (LISTNODE* n = g_current_group->totals.first; n; n = n->next) {
        auto* t = reinterpret_cast<REPTOTAL*>(n);
        const bool match = field ? t->field == field : !t->field && STRCOMPAREI(t->name, name) == 0;
        if (!match) continue;
        const uint16_t kept = t->all;
        if (all) t->all = uint16_t(t->all | statistic);
        const double value = total_value(t, statistic);
        t->all = kept;
        if (statistic == RS_COUNT) {
            out->type = DML_LONG;
            out->v.i32 = int32_t(value);
        } else {
            out->type = DML_FLOAT;
            out->v.real = value;
        }
        return 0;
    }
    return qx::msg::kInvalidParameter;
}

// Without a running group, or before that group has stored a value, the result is an empty text. A
// text value is copied into keep, so it is valid only while keep is.
DMLVALUE group_value(std::string& keep) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    keep.clear();
    v.v.str.text = keep.data();
    v.v.str.len = 0;
    if (!g_current_group) return v;
    auto it = g_stored.find(g_current_group);
    if (it == g_stored.end() || !it->second.has) return v;
    v = it->second.value;
    if (kind_of(v) == DML_TEXT) {
        keep = it->second.text;
        v.v.str.text = keep.data();
        v.v.str.len = uint16_t(keep.size());
    }
    return v;
}

bool totals_only(const QUERYRECORD* query) {
    // True only when the report level is a command or band entry with the summarize bit set.
    const REPGROUP* r = report_level(const_cast<LISTHEAD*>(&query->report));
    return r && (r->flags & RE_COMMAND_OR_BAND) && (r->group_bits & RG_SUMMARIZE);
}

void total_column(REPENTRY* column, uint16_t width, uint16_t mode) {
    const uint16_t statistic = mode & 0x7F;
    const bool rule = mode & (OL_RULE_SINGLE | OL_RULE_DOUBLE);
    // Outside the totals lines of a group there is nothing to print.
    if (!g_totals_list) return;
    // With a rule, every total takes part, since a rule has no statistic of its own.
    auto takes = [&](const REPTOTAL* t) { return rule || (t->summary & statistic); };
    // For a column, the first total that belongs to it and shows this statistic is printed in the
    // column's width. When none does, the column gets blanks of that width.
    if (column) {
        for (LISTNODE* n = g_totals_list->first; n; n = n->next) {
            const auto* t = reinterpret_cast<const REPTOTAL*>(n);
            if (takes(t) && belongs(t, column)) {
                print_total(t, width, mode);
                return;
            }
        }
        if (output_kind() & kAttributeCodes) emit_column_attribute(0x20, 7, 0);
        emit_spaces(width);
        return;
    }
    // The totals no column took, at the end of the line.
    for (LISTNODE* n = g_totals_list->first; n; n = n->next) {
        // Each total that none of the query's columns owns is printed at its own length after a
        // blank, plus a tab with attribute codes.
        const auto* t = reinterpret_cast<const REPTOTAL*>(n);
        if (!takes(t)) continue;
        bool taken = false;
        for (REPCOLUMN* c = g_current_query ? first_column(g_current_query) : nullptr; c && !taken; c = next_column(c))
            taken = belongs(t, c);
        if (taken) continue;
        emit_char(' ');
        if (output_kind() & kAttributeCodes) emit_char('\t');
        print_total(t, 0, mode);
    }
}

}  // namespace qx::exchange

extern "C" {

// Each column's row flags and wrap state start afresh. Only distinct queries and columns marked
// unique compare against the stored value; every other column counts as changed. An unchanged
// unique column is marked as repeating.
uint16_t ROWSTATUS(QUERYRECORD* q, uint16_t* lines) {
    if (lines) *lines = 1;
    const bool distinct = q->options & QO_DISTINCT;
    bool any = false;
    bool columns = false;
    for (REPCOLUMN* c = first_column(q); c; c = next_column(c)) {
        columns = true;
        c->row_flags = 0;
        c->wrap_offset = c->wrap_length = c->wrap_width = 0;
        const bool group = c->suffix & RCS_UNIQUE;
        bool changed = true;
        if (distinct || group) changed = compare_and_store(c);
        if (group && !changed) c->row_flags |= RCR_REPEATS;
        any = any || changed;
        // A wrapping column's width comes from the column, or from the field's display width when
        // the column has none. With tab-separated output the text is not split, so the line count
        // stays as it is.
        const uint16_t width = c->width ? c->width : (c->field ? c->field->display_width : 0);
        if (lines && changed && width && (c->suffix & RCS_WRAP)) {
            std::string keep;
            const DMLVALUE v = entry_value(c, keep);
            if (kind_of(v) == DML_TEXT) {
                c->wrap_width = width;
                c->wrap_length = static_cast<uint16_t>(keep.size());
                if (!(output_kind() & kTabSeparated)) {
                    const uint16_t n = STRINGLINES(keep.c_str(), static_cast<uint16_t>(keep.size()), width);
                    if (n > *lines) *lines = n;
                }
            }
        }
    }
    // When something changed, or there are no columns, the row prints and runs group breaks.
    // Otherwise a distinct query drops the duplicate row. A non-distinct query gets here only when
    // every column is an unchanged unique column, and the row still runs group breaks.
    if (any || !columns) return ROW_GROUPS | ROW_PRINT;
    return distinct ? 0 : ROW_GROUPS;
}

// Repeating columns are blanked, except that once heading_done is set, those marked for each page
// print again.
void MARKPRINTCOLUMNS(QUERYRECORD* q, uint16_t heading_done) {
    for (REPCOLUMN* c = first_column(q); c; c = next_column(c)) {
        c->row_flags |= RCR_PRINT;
        if ((c->row_flags & RCR_REPEATS) && !(heading_done && (c->suffix & RCS_PAGE)))
            c->row_flags &= static_cast<uint16_t>(~RCR_PRINT);
    }
}

// A column of a unique field makes every row differ, so distinct checking is switched off for the
// query.
void DISTINCTCHECK(QUERYRECORD* q) {
    if (!(q->options & QO_DISTINCT)) return;
    for (REPCOLUMN* c = first_column(q); c; c = next_column(c))
        if (c->field && (c->field->attr & FA_UNIQUE)) {
            q->options &= static_cast<uint16_t>(~QO_DISTINCT);
            return;
        }
}

void GROUPBREAK(LISTHEAD* levels, const char* list, uint16_t kind) {
    // A row of a report without group levels only adds to the report's totals.
    if (kind == GB_ROW && !has_levels(levels)) {
        if (REPGROUP* r = report_level(levels)) accumulate(r);
        return;
    }
    const std::vector<REPGROUP*> groups = group_levels(levels);
    // At the first row no level counts as changed, and at the end every level does. For a row,
    // each level compares its value with the stored one, and a change at an outer level marks
    // every inner level as changed. With levels region and city, a new city in the same region
    // gives unchanged, changed; a new region gives both changed.
    std::vector<bool> changed(groups.size(), kind != GB_FIRST);
    if (kind == GB_ROW) {
        bool outer = false;
        for (size_t i = 0; i < groups.size(); ++i) {
            std::string keep;
            const DMLVALUE v = entry_value(groups[i], keep);
            const Stored& s = g_stored[groups[i]];
            changed[i] = outer || !s.has || !same(s.value, v);
            outer = changed[i];
        }
    }
    bool first_closed = true;
    // Levels close innermost first, so inner footings print before outer ones. The label is taken
    // before the new value is stored, so the totals are labelled with the group that is closing.
    for (size_t i = groups.size(); i-- > 0;) {
        REPGROUP* g = groups[i];
        if (!(changed[i] || kind != GB_ROW)) continue;
        // A group that never began (a report without rows) does not close.
        if (kind == GB_END && !g_stored[g].has) continue;
        if (kind != GB_FIRST) {
            CurrentGroup current(g);
            query_report_block(RB_GROUP_FOOTING, g, true);
        }
        const std::string label = label_of(g);
        // The first row and later rows store the level's new value; the end leaves it as it was.
        if (kind != GB_END) {
            Stored& s = g_stored[g];
            std::string keep;
            const DMLVALUE v = entry_value(g, keep);
            s.text = keep;
            s.value = v;
            if (kind_of(v) == DML_TEXT) s.value.v.str.text = s.text.data();
            s.has = true;
        }
        if (changed[i]) {
            // Standard totals lines print only for a level without its own footing block and not
            // in a report window. The innermost such level gets kind 1, and outer ones get kind 5,
            // whose bit 0x04 leaves out the opening rule in GROUPTOTALS.
            if (!own_footing(g) && !to_report_window()) {
                GROUPTOTALS(first_closed ? 1 : 5, label.c_str(), list, g);
                first_closed = false;
            }
            reset_level(g);
        }
    }
    if (kind == GB_END) return;
    // Levels whose count is 0, just reset or never used, start with their heading block, outermost
    // first. Then the current row is added to every level, and to the report's totals when the
    // first entry is not itself a group level.
    for (REPGROUP* g : groups)
        if (level_count(g) == 0) {
            CurrentGroup current(g);
            query_report_block(RB_GROUP_HEADING, g, true);
        }
    if (REPGROUP* r = report_level(levels); r && !is_level(r)) accumulate(r);
    for (REPGROUP* g : groups) accumulate(g);
}

// Points the column-total printer at this level's totals and the query's columns, and the Back
// object puts both back when the function returns. kind 2 draws double rules and uses the other
// count caption. Bit 0x04 skips the opening rule.
void GROUPTOTALS(uint16_t kind, const char* label, const char* list, REPGROUP* level) {
    if (!level) return;
    LISTHEAD* saved_totals = g_totals_list;
    LISTHEAD* saved_columns = g_column_set;
    struct Back {
        LISTHEAD* t;
        LISTHEAD* c;
        ~Back() {
            g_totals_list = t;
            g_column_set = c;
        }
    } back{saved_totals, saved_columns};
    g_totals_list = &level->totals;
    g_column_set = g_current_query ? &g_current_query->columns : nullptr;
    const uint16_t rule = kind == 2 ? OL_RULE_DOUBLE : OL_RULE_SINGLE;
    uint16_t statistics = 0;
    // The statistics shown are the union of every total's summary bits. Each one gets one
    // OUTPUTLIST line, from sum to variance in bit order.
    for (LISTNODE* n = level->totals.first; n; n = n->next) statistics |= reinterpret_cast<REPTOTAL*>(n)->summary;
    const bool show_count = level->group_bits & RG_COUNT_ONLY;
    OutputListScope scope;
    // A level with nothing to show gets only a blank line.
    if (!statistics && !show_count) {
        emit_new_lines(1);
        return;
    }
    if (statistics && !(kind & 0x04)) OUTPUTLIST(list, rule);
    for (uint16_t bit = RS_SUM; bit <= RS_VAR; bit = static_cast<uint16_t>(bit << 1))
        if (statistics & bit) OUTPUTLIST(list, bit);
    if (show_count) {
        if (output_kind() & 0x02) g_page.output_flags |= OF_PAGE_OUTPUT;
        const uint32_t count = level_count(level);
        // kind 2 writes its caption followed by the count; other kinds write the count and then
        // the closing group's label after two blanks.
        if (kind == 2) {
            emit_text(qx::load_oem_string(20521).c_str());
            emit_integer(static_cast<int32_t>(count));
        } else {
            emit_text(qx::load_oem_string(20522).c_str());
            emit_integer(static_cast<int32_t>(count));
            emit_text("  ");
            emit_text(label ? label : "");
        }
        emit_new_lines(1);
    }
    if (statistics) OUTPUTLIST(list, rule);
    else if (show_count) emit_new_lines(1);
}

// A fresh state: zero counts, sums and extremes.
void RESETTOTALS(REPTOTAL* total) { g_totals[total] = TotalState{}; }

// Keeps sums and extremes, plus running means and deviation sums by Welford's method, once over
// all rows and once over rows with a value. Unless nulls are included, an empty value adds 0 to
// the row figures. Example: 2, 4, 6 give means 2, 3, 4 and deviation sums 0, 2, 8. The first row
// sets the minimum and maximum outright.
void TOTALADD(REPTOTAL* t) {
    TotalState& s = g_totals[t];
    std::string keep;
    const DMLVALUE v = entry_value(t, keep);
    const bool has = !empty(v);
    const double x = has || include_nulls() ? number_of(v) : 0;
    if (!s.rows || x < s.minimum) s.minimum = x;
    if (!s.rows || x > s.maximum) s.maximum = x;
    if (has) ++s.values;
    ++s.rows;
    s.sum += x;
    s.squares += x * x;
    const double d_rows = x - s.mean_rows;
    s.mean_rows += d_rows / s.rows;
    s.deviations_rows += d_rows * (x - s.mean_rows);
    if (has) {
        const double d = x - s.mean_values;
        s.mean_values += d / s.values;
        s.deviations_values += d * (x - s.mean_values);
    }
}

// Clears the query's lists, every stored value and total, and the page's report, heading and
// last-group flags, ready for the next report.
void CLEARREPORTSETUP(void) {
    if (g_current_query) QRYCLRLISTS(g_current_query);
    g_stored.clear();
    g_totals.clear();
    g_totals_list = nullptr;
    g_page.output_flags &= static_cast<uint16_t>(~(OF_REPORT | OF_VIEW_HEADINGS | OF_LAST_GROUP));
}

}  // extern "C"
