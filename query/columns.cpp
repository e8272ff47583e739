// The column text of a query: read into the column list and written back.
// Width, decimals, alignment and position wait for the next column; colours
// and styles stay in force until changed.
#include <cstring>
#include <string>

#include "qr_query.h"
#include "qx/catalogue.h"

namespace qx::query {
namespace {

// The colours a column starts with. The reader sets fg_ and bg_ to them, and InForce starts from
// them, so a column that keeps them writes no FG or BG.
constexpr uint16_t kFg = 2, kBg = 1;  // colours in force at the start
// Only italic and underline are written back. Bold is read through kStyles but never written by
// write_column or write_changes.
constexpr uint16_t kWrittenStyles = RCT_ITALIC | RCT_UNDERLINE;
// Position plus one is the alignment value, so '[' is 1, '|' is 2 and ']' is 3. The reader and the
// writer both index this string.
constexpr char kAlignChars[] = "[|]";  // RCA_LEFT .. RCA_RIGHT

struct StyleToken {
    uint16_t token;
    uint16_t bit;
};
// Style tokens switch a bit on, with an optional ON after them. A following OFF switches the bit
// off instead.
constexpr StyleToken kStyles[] = {{TK_UL, RCT_UNDERLINE}, {TK_BF, RCT_BOLD}, {TK_IT, RCT_ITALIC}};
// The writer emits the suffixes in this table's order after the column's heading.
constexpr StyleToken kSuffixes[] = {{TK_UNIQUE, RCS_UNIQUE}, {TK_PAGE, RCS_PAGE}, {TK_WRAP, RCS_WRAP}};

// Returns 0 for a token missing from the table. The else-if chain in run() relies on that to fall
// through, so every bit in a table must be nonzero.
uint16_t bit_of(const StyleToken* table, size_t n, uint16_t token) {
    for (size_t k = 0; k < n; ++k)
        if (table[k].token == token) return table[k].bit;
    return 0;
}

class ColumnReader {
public:
    ColumnReader(QUERYRECORD* q, const char* text, SUBHEAP heap) : q_(q), p_(bytes_of(text)), heap_(heap) {}

    void run() {
        // Each pass reads at least one byte or element: a marker, a token or a column.
        while (!at_statement_end(p_)) {
            const uint8_t c = *p_;
            if (c == '&') {
                ++p_;
                alignment();
                continue;
            }
            if (c == '@') {
                ++p_;
                position();
                continue;
            }
            // Only commas are counted on the last entry. A semicolon leaves the count at 0, and
            // the writer writes a semicolon for a count of 0. A comma before any entry is dropped.
            if (c == ',' || c == ';') {
                if (c == ',' && last_) ++last_->separators;
                ++p_;
                continue;
            }
            // Tokens take two bytes, which is why most branches advance p_ by 2.
            const uint16_t t = token_at(p_);
            if (t == TK_FG || t == TK_BG) {
                p_ += 2;
                read_number(p_, 0xFFFF, t == TK_FG ? &fg_ : &bg_);
            } else if (const uint16_t bit = bit_of(kStyles, std::size(kStyles), t)) {
                p_ += 2;
                if (token_at(p_) == TK_OFF) {
                    style_ &= static_cast<uint16_t>(~bit);
                    p_ += 2;
                } else {
                    style_ |= bit;
                    if (token_at(p_) == TK_ON) p_ += 2;
                }
            } else if (t == TK_ATTR) {
                p_ += 2;
                if (token_at(p_)) p_ += element_size(p_);
                style_ = 0;
            } else if (const uint16_t bit = bit_of(kSuffixes, std::size(kSuffixes), t)) {
                p_ += 2;
                if (last_ && !is_band_or_command(last_)) last_->suffix |= bit;
            } else if (t == TK_DISTINCT) {
                p_ += 2;
                q_->options |= QO_DISTINCT;
            } else if (t == TK_CROSSTAB) {
                p_ += element_size(p_);
                crosstab();
            } else if (t == TK_TIMES || t == TK_AS || t == TK_ALL) {
                p_ += 2;
            } else if (t == TK_FIELD || t == TK_DOWN || t == TK_EJECT || t == TK_NEWLINE || t == TK_ON) {
                command(t);
            } else if (is_field_ref(p_) &&
                       !field_begins_expression(p_, (field_at(p_)->attr & DMLK_ANY) == DMLK_TEXT)) {
                field_column();
            } else {
                calculated_column();
            }
        }
        // A final entry with nothing after it counts as if one comma followed it.
        if (last_ && last_->separators == 0) last_->separators = 1;
    }

private:
    QUERYRECORD* q_;
    const uint8_t* p_;
    SUBHEAP heap_;
    // The entry made most recently, column or command. Commas and suffixes that follow are applied
    // to it.
    REPCOLUMN* last_ = nullptr;
    // Pending until a column takes them.
    uint16_t width_ = 0, decimals_ = 0, align_ = 0, at_column_ = 0, at_row_ = 0;
    // In force until changed.
    uint16_t fg_ = kFg, bg_ = kBg, style_ = 0;

    void alignment() {
        // strchr would match the terminating null, so a null byte is never looked up.
        if (const char* a = *p_ ? std::strchr(kAlignChars, *p_) : nullptr) {
            align_ = static_cast<uint16_t>(a - kAlignChars + 1);
            ++p_;
        }
        // The width goes up to 4000.
        read_number(p_, 4000, &width_, false);
        if (*p_ == '.' && is_digit(p_[1])) {
            // Decimals are stored as the digit plus one, so 0 means none. For example, "&]12.2"
            // gives align 3, width 12 and decimals 3, and the writer writes back decimals - 1.
            decimals_ = static_cast<uint16_t>(p_[1] - '0' + 1);
            p_ += 2;
        }
    }

    void position() {
        read_number(p_, 255, &at_column_);
        // A comma is taken as the row separator only when a digit follows it. Otherwise run()
        // reads it as a column separator.
        if (*p_ == ',' && is_digit(p_[1])) {
            ++p_;
            read_number(p_, 255, &at_row_);
        }
    }

    void crosstab() {
        q_->options |= QO_CROSSTAB;
        const uint16_t t = token_at(p_);
        // Any aggregate except MEAN can be the summary, and its token is consumed. If the next
        // element is some other token-lead element, COUNT is used and nothing is consumed.
        if (t && t != TK_MEAN && aggregate_bit(t)) {
            q_->crosstab_summary = t;
            p_ += 2;
        } else if (*p_ == kTokenLead) {
            q_->crosstab_summary = TK_COUNT;
        } else {
            fail(msg::kCrosstabAggregate);
        }
    }

    // Every new entry becomes last_. Only a plain RE_COLUMN takes the pending layout and the
    // colours and styles in force.
    REPCOLUMN* new_column(uint16_t flags) {
        auto* c = static_cast<REPCOLUMN*>(new_entry(&q_->columns));
        c->flags = flags;
        last_ = c;
        if (flags == RE_COLUMN) {
            c->summary = RS_NEW;
            c->fg = fg_;
            c->bg = bg_;
            c->style = style_;
            c->width = width_;
            c->decimals = decimals_;
            c->align = align_;
            c->at_column = at_column_;
            c->at_row = at_row_;
            // Pending values apply to one column only. A command made in between leaves them for
            // the column after it.
            width_ = decimals_ = align_ = at_column_ = at_row_ = 0;
        }
        return c;
    }

    // AS and a quoted heading, when they follow.
    bool heading(std::string* text) {
        // AS counts as a heading only when a quote comes right after the two token bytes.
        if (token_at(p_) != TK_AS || p_[2] != '"') return false;
        p_ += 2;
        return read_quoted(p_, RE_HEADING_MAX, text);
    }

    void field_column() {
        FIELDREC* f = field_at(p_);
        p_ += element_size(p_);
        // An element part of a text field is skipped by counting parentheses. For example,
        // "(1,(2))" goes up to depth 2 and back to 0, and the loop stops early at the end of the
        // text. The part is not kept in the column.
        if (*p_ == '(' && (f->attr & DMLK_ANY) == DMLK_TEXT) {  // an element part, passed over
            int depth = 0;
            do {
                if (*p_ == '(') ++depth;
                if (*p_ == ')') --depth;
                p_ += element_size(p_);
            } while (*p_ && depth > 0);
        }
        REPCOLUMN* c = new_column(RE_COLUMN);
        c->field = f;
        c->kind = field_kind(f);
        set_name(c, field_entry_name(f));
        std::string text;
        if (heading(&text)) std::memcpy(c->heading, text.c_str(), text.size() + 1);
    }

    void calculated_column() {
        const uint8_t* start = p_;
        // check_expression moves p_ past the expression and returns its kind. The bytes from start
        // to end become the column's calculation text.
        const uint16_t kind = check_expression(p_);
        const uint8_t* end = p_;
        std::string text;
        const bool named = heading(&text);
        REPCOLUMN* c = new_column(RE_COLUMN);
        c->kind = kind;
        set_calc(c, start, end, heap_);
        if (named) {
            std::memcpy(c->heading, text.c_str(), text.size() + 1);
            // A heading also names the column, cut to RE_NAME_MAX - 1 characters.
            set_name(c, text, RE_NAME_MAX - 1);
        }
    }

    void command(uint16_t t) {
        DmlText name;
        name.token(t);
        p_ += 2;
        if (t == TK_ON) {
            // ON must be followed by an expression, and the expression must be text.
            if (at_statement_end(p_) || *p_ == ',' || *p_ == ';') fail(msg::kInvalidText);
            const uint8_t* start = p_;
            std::string text;
            const bool literal = *p_ == '"';
            const uint16_t kind = check_expression(p_);
            if (!(kind & DMLK_TEXT)) fail(msg::kInvalidText);
            // The name takes the literal's text only when the whole expression is that single
            // quoted element. For "A"+"B" the text stays empty.
            if (literal && p_ == start + element_size(start)) {
                const uint8_t* q = start;
                read_quoted(q, RE_NAME_MAX - 4, &text);
            }
            name.quoted(text.c_str());
        } else if (t == TK_EJECT) {
            if (token_at(p_) == TK_GROUP) {
                name.token(TK_GROUP);
                p_ += 2;
            }
            uint16_t n = 0;
            if (read_number(p_, 255, &n, false)) name.number(n);
        }
        set_name(new_column(RE_COMMAND), name.s);
    }
};

// Writes the style and colour changes between a column and the next one.
struct InForce {
    // What the written text has already switched on. It starts where the reader starts, so
    // matching columns emit nothing.
    uint16_t fg = kFg, bg = kBg, style = 0;
};

void write_column(const REPCOLUMN* c, InForce& f, DmlText& out) {
    if (c->fg != f.fg) {
        out.token(TK_FG);
        out.number(f.fg = c->fg);
    }
    if (c->bg != f.bg) {
        out.token(TK_BG);
        out.number(f.bg = c->bg);
    }
    // Only styles not yet on are switched on here. Styles are switched off by write_changes before
    // the next column.
    const uint16_t on = static_cast<uint16_t>(c->style & kWrittenStyles & ~f.style);
    if (on & RCT_ITALIC) out.token(TK_IT);
    if (on & RCT_UNDERLINE) out.token(TK_UL);
    f.style |= on;
    // An alignment with no width and no decimals is not written.
    if (c->width || c->decimals) {
        out.ch('&');
        if (c->align >= RCA_LEFT && c->align <= RCA_RIGHT) out.ch(kAlignChars[c->align - 1]);
        if (c->width) out.number(c->width);
        if (c->decimals) {
            out.ch('.');
            out.number(c->decimals - 1u);
        }
    }
    if (c->at_column) {
        out.ch('@');
        out.number(c->at_column);
        if (c->at_row) {
            out.ch(',');
            out.number(c->at_row);
        }
    }
    // The heading is left out here and written separately below as AS and quoted text.
    entry_dml(c, GOD_CALC_TEXT | GOD_NO_AS, out);
    if (c->heading[0]) {
        out.token(TK_AS);
        out.quoted(c->heading);
    }
    for (const StyleToken& s : kSuffixes)
        if (c->suffix & s.bit) out.token(s.token);
}

// Brings what is in force back toward what the next column needs. If the next column wants no
// written style, a single ATTR OFF clears everything; otherwise each unwanted style gets its own
// OFF.
void write_changes(const REPCOLUMN* next, InForce& f, DmlText& out) {
    const uint16_t wanted = next->style & kWrittenStyles;
    if (!wanted && f.style) {
        out.token(TK_ATTR);
        out.token(TK_OFF);
        f.style = 0;
    } else {
        const uint16_t off = static_cast<uint16_t>(f.style & ~wanted);
        if (off & RCT_ITALIC) {
            out.token(TK_IT);
            out.token(TK_OFF);
        }
        if (off & RCT_UNDERLINE) {
            out.token(TK_UL);
            out.token(TK_OFF);
        }
        f.style = static_cast<uint16_t>(f.style & ~off);
    }
    // A colour is reset to the start value only when it differs from the next column's colour. For
    // example, with fg 5 in force and a next fg of 7, FG 2 is written here and FG 7 by
    // write_column.
    if (next->fg != f.fg && f.fg != kFg) {
        out.token(TK_FG);
        out.number(f.fg = kFg);
    }
    if (next->bg != f.bg && f.bg != kBg) {
        out.token(TK_BG);
        out.number(f.bg = kBg);
    }
}

}  // namespace

void parse_columns(QUERYRECORD* query, const char* text, SUBHEAP heap) {
    ColumnReader(query, text, heap).run();
}

// The crosstab and DISTINCT tokens come first. Bands and commands are written as they are, without
// colours or styles.
void write_columns(const QUERYRECORD* q, DmlText& out) {
    if (q->options & QO_CROSSTAB) {
        out.token(TK_CROSSTAB);
        out.token(q->crosstab_summary ? q->crosstab_summary : uint16_t(TK_COUNT));
    }
    if (q->options & QO_DISTINCT) out.token(TK_DISTINCT);
    InForce f;
    for (const REPENTRY* e = first_entry(&q->columns); e; e = next_entry(e)) {
        const auto* c = static_cast<const REPCOLUMN*>(e);
        if (is_band_or_command(c))
            entry_dml(c, GOD_CALC_TEXT | GOD_NO_AS, out);
        else
            write_column(c, f, out);
        const REPENTRY* next = next_entry(e);
        // No separator follows the last entry.
        if (!next) break;
        if (const REPENTRY* column = NEXTCOLUMN(e))
            write_changes(static_cast<const REPCOLUMN*>(column), f, out);
        // A count of 0 means a semicolon and n means n commas, the inverse of how run() counts
        // them.
        if (c->separators == 0) out.ch(';');
        for (uint16_t k = 0; k < c->separators; ++k) out.ch(',');
    }
    // Styles still on at the end are cleared so they do not carry past the column text.
    if (f.style) {
        out.token(TK_ATTR);
        out.token(TK_OFF);
    }
}

}  // namespace qx::query
