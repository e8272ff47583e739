// The order of a query: read into the order list (or only checked) and
// written back.
#include <cstring>
#include <string>

#include "qr_query.h"
#include "qx/catalogue.h"

namespace qx::query {
namespace {

constexpr size_t kMaxQuotedItem = 30;

// A TK_ASC token counts as a direction only when the element after its two bytes is not '(', so
// that case is read as the start of an item instead.
bool is_direction(const uint8_t* p) {
    const uint16_t t = token_at(p);
    return t == TK_ASCENDING || t == TK_DESCENDING || t == TK_DESCENDING2 || (t == TK_ASC && p[2] != '(');
}

class OrderReader {
public:
    OrderReader(const char* text, LISTHEAD* list, SUBHEAP heap)
        : p_(bytes_of(text)), list_(list), heap_(heap) {}

    // Reads an optional leading REPORT token, then comma-separated items, each followed by any mix
    // of direction tokens and '&' summaries in any order.
    void run() {
        if (token_at(p_) == TK_REPORT) {
            report_ = true;
            p_ += 2;
        }
        while (!at_statement_end(p_)) {
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            // A direction with nothing before it to apply to fails the whole read.
            if (is_direction(p_)) fail(msg::kIncompleteValue);
            REPENTRY* item = this->item();
            ++items_;
            for (;;) {
                const uint16_t t = token_at(p_);
                if (t == TK_ASCENDING || (t == TK_ASC && p_[2] != '(')) {
                    p_ += 2;
                } else if (t == TK_DESCENDING || t == TK_DESCENDING2) {
                    // The descending tokens are stepped over by element_size rather than the fixed
                    // two bytes used for ascending.
                    p_ += element_size(p_);
                    if (item) item->flags |= RE_DESCENDING;
                } else if (*p_ == '&') {
                    ++p_;
                    uint16_t n = 0;
                    // The summary number is limited to 255; when a direction or summary is
                    // repeated, the last '&' read wins.
                    read_number(p_, 255, &n);
                    if (item) item->summary = n;
                } else {
                    break;
                }
            }
        }
    }
    // Empty order text (items_ 0) also counts as by report, so "" sets QO_ORDER_REPORT.
    bool by_report() const { return report_ || items_ == 0; }

private:
    const uint8_t* p_;
    LISTHEAD* list_;
    SUBHEAP heap_;
    bool report_ = false;
    unsigned items_ = 0;

    // Reads an item; its entry when there is a list.
    REPENTRY* item() {
        if (is_field_ref(p_) && !field_begins_expression(p_, false)) {
            FIELDREC* f = field_at(p_);
            p_ += element_size(p_);
            // With no list the item is only checked and skipped; the suffix loop in run then
            // ignores a null entry.
            if (!list_) return nullptr;
            REPENTRY* e = new_entry(list_);
            e->flags = RE_ORDER;
            e->field = f;
            e->kind = field_kind(f);
            set_name(e, field_entry_name(f));
            return e;
        }
        std::string name;
        if (read_quoted(p_, kMaxQuotedItem, &name)) {
            if (!list_) return nullptr;
            REPENTRY* e = new_entry(list_);
            e->flags = RE_ORDER | RE_QUOTED;
            e->kind = DMLK_ANY;
            set_name(e, name);
            return e;
        }
        const uint8_t* start = p_;
        const uint16_t kind = check_expression(p_);
        if (!list_) return nullptr;
        REPENTRY* e = new_entry(list_);
        e->flags = RE_ORDER;
        e->kind = kind;
        set_calc(e, start, p_, heap_);
        return e;
    }
};

}  // namespace

void order_dml(const LISTHEAD* order, uint16_t options, DmlText& text) {
    if (options & QO_ORDER_REPORT) text.token(TK_REPORT);
    bool first = true;
    for (const REPENTRY* e = order ? first_entry(order) : nullptr; e; e = next_entry(e)) {
        if (!first) text.ch(',');
        first = false;
        // Each entry is written as calculation text; a summary of 0 is not written, so "&0" read
        // back is dropped.
        entry_dml(e, GOD_CALC_TEXT, text);
        if (e->summary) {
            text.ch('&');
            text.number(e->summary);
        }
    }
}

}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t SETORDER(const char* text, LISTHEAD* list, uint16_t* options, SUBHEAP heap) {
    // A null text is read as empty, so it yields no items and order by report.
    OrderReader reader(text ? text : "", list, heap);
    const uint16_t e = qxplat::Catch([&] { reader.run(); });
    if (e) {
        // A failed read clears the whole list, including entries added before the failure.
        if (list) CLRREPLIST(list);
        return e;
    }
    if (options) {
        if (reader.by_report())
            *options |= QO_ORDER_REPORT;
        else
            *options &= static_cast<uint16_t>(~QO_ORDER_REPORT);
    }
    return 0;
}

QX_EXPORT uint16_t BLDORDDML(const LISTHEAD* order, char* out, uint16_t room, uint16_t options) {
    // A null buffer is reported as too small rather than written.
    if (!out) return msg::kClauseTooLarge;
    DmlText text;
    order_dml(order, options, text);
    return put_text(text, out, room);
}
