// The query record: its texts, the lists parsed from them, checking the
// texts, binding totals and order items to columns and the default order.
#include <cstring>
#include <vector>

#include "qr_query.h"
#include "qx/errortext.h"

namespace qx::query {

// Maps a query kind to the mask bits of the texts it uses. An unknown kind gets 0, so
// QRYSETBUFFERS allocates nothing for it.
uint16_t kind_mask(uint16_t kind) {
    switch (kind) {
        case QK_QUERY:
            return QM_COLUMNS | QM_CONDITION | QM_REPORT | QM_ORDER | QM_TITLE;
        case QK_UPDATE:
            return QM_COLUMNS | QM_CONDITION;
        case QK_CONDITION:
            return QM_CONDITION;
        case QK_FIFTH:
            return QM_COLUMNS | QM_CONDITION | QM_REPORT | QM_ORDER | QM_FIFTH;
        default:
            return 0;
    }
}

// The title gets its own capacity. The block holds capacity plus 2 bytes, which leaves room for
// the NUL that QRYSETDML writes at capacity + 1. Returns 88 when the query has no host or the heap
// fails. An existing text is reused.
uint16_t ensure_text(QUERYRECORD* q, uint16_t which) {
    if (!q->text[which]) {
        const uint16_t capacity = which == QT_TITLE ? QT_TITLE_CAPACITY : QT_CAPACITY;
        void* block = nullptr;
        if (!q->host || SUBHEAPALLOC(q->host->heap, capacity + 2u, &block) || !block) return msg::kNoMemory;
        q->text[which] = static_cast<char*>(block);
        q->capacity[which] = capacity;
    }
    // The text is emptied on every call, so calling this on a filled text discards what it held.
    q->text[which][0] = 0;
    return 0;
}

namespace {

// An entry with a field matches only a column of the same field. Otherwise it matches by name
// without regard to case, and an empty name never matches.
const REPENTRY* column_named(const QUERYRECORD* q, const REPENTRY* e) {
    for (const REPENTRY* c = FIRSTCOLUMN(&q->columns); c; c = NEXTCOLUMN(c)) {
        if (e->field ? c->field == e->field : (e->name[0] && STRCOMPAREI(c->name, e->name) == 0)) return c;
    }
    return nullptr;
}

// Matches like column_named, over the report's groups only; bands and commands are skipped.
const REPENTRY* group_named(const QUERYRECORD* q, const REPENTRY* e) {
    for (const REPENTRY* g = first_entry(&q->report); g; g = next_entry(g)) {
        if (is_band_or_command(g)) continue;
        if (e->field ? g->field == e->field : (e->name[0] && STRCOMPAREI(g->name, e->name) == 0)) return g;
    }
    return nullptr;
}

// Binds an entry to the column (or, for order items, the group) it names.
void bind_entry(const QUERYRECORD* q, REPENTRY* e, bool groups_too) {
    // Clears the bound flag first, so an entry that finds nothing this time does not stay marked
    // from an earlier binding.
    e->flags &= static_cast<uint16_t>(~RE_BOUND);
    // Entries with neither a field nor a quoted name, such as calculations, are left unbound.
    if (!e->field && !(e->flags & RE_QUOTED)) return;
    const REPENTRY* to = column_named(q, e);
    if (!to && groups_too) to = group_named(q, e);
    // A field with no matching column simply stays unbound. A quoted name that matches nothing
    // throws 16, with the name as the error text.
    if (!to) {
        if (e->field) return;
        QXSETERRORTEXT(e->name, RE_NAME_MAX);
        fail(msg::kFieldNotFound);
    }
    e->flags |= RE_BOUND;
    // A quoted entry drops its own calculation and takes the target's calculation pointer, length
    // and kind, so both share one calculation.
    if (e->flags & RE_QUOTED) {
        CLRREPCALC(e);
        e->calc = to->calc;
        e->calc_length = to->calc_length;
        e->kind = to->kind;
    }
}

// An order item standing for a group or a column: it shares the entry's
// calculation and names it by its name when it has no field.
REPENTRY* add_item(LISTHEAD* order, LISTNODE* after, const REPENTRY* from) {
    // Throws 88 when the node cannot be added. The item points at the source entry's calculation.
    // A nameful item without a field is marked quoted, so bind_entry later finds it again by name.
    LISTNODE* node = nullptr;
    if (LISTADDNODE(order, nullptr, after, &node) || !node) fail(msg::kNoMemory);
    auto* item = reinterpret_cast<REPENTRY*>(node);
    std::memcpy(item->name, from->name, sizeof item->name);
    item->field = from->field;
    item->calc = from->calc;
    item->calc_length = from->calc_length;
    item->kind = from->kind;
    item->flags = RE_ORDER;
    if (!item->field && item->name[0]) item->flags |= RE_QUOTED;
    return item;
}

bool same_item(const REPENTRY* a, const REPENTRY* b) {
    // If either item has a field, they are equal only for the same field. Otherwise they compare
    // by name without regard to case, and an empty name equals nothing.
    if (a->field || b->field) return a->field == b->field;
    return a->name[0] && STRCOMPAREI(a->name, b->name) == 0;
}

void remove_entry(LISTHEAD* list, REPENTRY* e) {
    // The owned parts are freed before the node is unlinked, while the entry is still reachable.
    free_entry_parts(e);
    LISTDELETE(list, &e->link);
}

// Example: report groups A and B with an order of [B descending, C] gives [A, B descending, C].
// B's old item is removed and its direction passes to the new item, while C stays after the
// groups.
void default_order(QUERYRECORD* q) {
    LISTHEAD* order = &q->order;
    // The report's groups first, in report order, each taking over the
    // direction and number of an old item of the same field or name.
    LISTNODE* after = nullptr;
    for (const REPENTRY* g = first_entry(&q->report); g; g = next_entry(g)) {
        if (is_band_or_command(g)) continue;
        REPENTRY* item = add_item(order, after, g);
        // RE_MATCHED marks the new items so the inner search, which scans the whole list, matches
        // only old items.
        item->flags |= RE_MATCHED;
        after = &item->link;
        for (REPENTRY* old = first_entry(order); old; old = next_entry(old)) {
            if ((old->flags & RE_MATCHED) || !same_item(old, item)) continue;
            item->flags |= old->flags & RE_DESCENDING;
            item->summary = old->summary;
            remove_entry(order, old);
            break;
        }
    }
    // The marker is cleared so it does not remain on the list's entries.
    for (REPENTRY* e = first_entry(order); e; e = next_entry(e))
        e->flags &= static_cast<uint16_t>(~RE_MATCHED);
    if (!(q->options & QO_DISTINCT)) return;
    // DISTINCT: the items naming a column, then the columns no item names,
    // then the items naming no column.
    std::vector<REPENTRY*> others;
    LISTNODE* last_naming = nullptr;
    // Splits the items: last_naming ends up as the last item that names a column, and the rest are
    // collected in list order.
    for (REPENTRY* e = first_entry(order); e; e = next_entry(e)) {
        if (column_named(q, e))
            last_naming = &e->link;
        else
            others.push_back(e);
    }
    // Moving the others to the end in collected order keeps their relative order. For example,
    // [A(col), X, B(col)] becomes [A, B, X].
    for (REPENTRY* e : others) LISTMOVEAFTER(order, &e->link, order->last);
    after = last_naming;
    // Unnamed columns are inserted in column order right after the last naming item, so with
    // columns A and C, [A, X] becomes [A, C, X].
    for (const REPENTRY* c = FIRSTCOLUMN(&q->columns); c; c = NEXTCOLUMN(c)) {
        bool named = false;
        for (const REPENTRY* e = first_entry(order); e && !named; e = next_entry(e)) named = same_item(e, c);
        if (named) continue;
        after = &add_item(order, after, c)->link;
    }
}

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t QRYNEWQUERY(LISTHEAD* list, uint16_t kind, QUERYRECORD** out, REPORTHOST* host) {
    if (out) *out = nullptr;
    // Any missing argument gives 88, and *out is left null.
    if (!list || !out || !host) return msg::kNoMemory;
    // A list with no node size is initialized on first use. A list already holding smaller nodes
    // is refused at the next check.
    if (!list->node_size && LISTINIT(list, sizeof(QUERYRECORD), LIST_ZEROFILL, host->heap))
        return msg::kNoMemory;
    if (list->node_size < sizeof(QUERYRECORD)) return msg::kNoMemory;
    LISTNODE* node = nullptr;
    if (LISTADDNODE(list, nullptr, list->last, &node) || !node) return msg::kNoMemory;
    auto* q = reinterpret_cast<QUERYRECORD*>(node);
    // Zeroes everything past the link, so the list node header set by LISTADDNODE survives.
    std::memset(reinterpret_cast<char*>(q) + sizeof(LISTNODE), 0, sizeof(QUERYRECORD) - sizeof(LISTNODE));
    q->kind = kind;
    q->host = host;
    q->crosstab_summary = TK_COUNT;
    LISTINIT(&q->columns, sizeof(REPCOLUMN), kEntryListFlags, host->heap);
    LISTINIT(&q->report, sizeof(REPGROUP), kEntryListFlags, host->heap);
    LISTINIT(&q->order, sizeof(REPENTRY), kEntryListFlags, host->heap);
    if (kind == QK_QUERY || kind == QK_UPDATE) {
        q->report_options = 0x0810;
        // Only query and update kinds take the host's default optimize and consistency flags.
        QRYDEFAULTFLAGS(q);
    }
    *out = q;
    return 0;
}

QX_EXPORT uint16_t QRYDEFAULTFLAGS(QUERYRECORD* query) {
    if (!query) return 0;
    // Both bits are cleared first. With no host or no option byte, they stay clear.
    query->options &= static_cast<uint16_t>(~(QO_OPTIMIZE | QO_CONSISTENCY));
    const uint8_t bits = query->host && query->host->query_options ? *query->host->query_options : 0;
    if (bits & QOPT_OPTIMIZE) query->options |= QO_OPTIMIZE;
    if (bits & QOPT_EDC) query->options |= QO_CONSISTENCY;
    return 0;
}

QX_EXPORT uint16_t QRYSETBUFFERS(QUERYRECORD* query) {
    if (!query) return msg::kNoMemory;
    // The texts are allocated in this fixed order. The first failure returns at once, and the
    // texts already allocated are kept.
    static constexpr uint16_t kOrder[] = {QT_COLUMNS, QT_CONDITION, QT_REPORT, QT_ORDER, QT_FIFTH, QT_TITLE};
    const uint16_t mask = kind_mask(query->kind);
    for (uint16_t which : kOrder)
        if (mask & kTextMask[which])
            if (uint16_t e = ensure_text(query, which)) return e;
    return 0;
}

QX_EXPORT uint16_t QRYFREEQUERY(LISTHEAD* list, QUERYRECORD* query) {
    if (!query) return 0;
    // Frees every text slot whatever the kind, then the extra block and the three lists. The node
    // is unlinked only when its list is given.
    for (uint16_t k = 0; k < QT_COUNT; ++k) {
        if (query->text[k]) SUBHEAPFREE(query->text[k]);
        query->text[k] = nullptr;
        query->capacity[k] = 0;
    }
    if (query->extra) SUBHEAPFREE(query->extra);
    query->extra = nullptr;
    QRYCLRLISTS(query);
    if (list) LISTDELETE(list, &query->link);
    return 0;
}

QX_EXPORT uint16_t QRYCLRLISTS(QUERYRECORD* query) {
    if (!query) return 0;
    CLRREPLIST(&query->columns);
    CLRREPLIST(&query->report);
    CLRREPLIST(&query->order);
    // Clearing QO_LISTS makes the next QRYSETLISTS parse the texts again.
    query->options &= static_cast<uint16_t>(~QO_LISTS);
    return 0;
}

QX_EXPORT uint16_t QRYSETLISTS(QUERYRECORD* q) {
    if (!q || !q->host) return msg::kNoMemory;
    // The lists are already valid, so nothing is reparsed.
    if (q->options & QO_LISTS) return 0;
    QRYCLRLISTS(q);
    // Parsing may change options (DISTINCT, CROSSTAB, order flags), so they are saved to be
    // restored on failure.
    const uint16_t saved = q->options;
    const SUBHEAP heap = q->host->heap;
    const uint16_t e = qxplat::Catch([&] {
        // An update leaves its lists empty but still ends marked as parsed.
        if (q->kind == QK_UPDATE) return;  // assignments are edited as text
        if (q->text[QT_COLUMNS]) {
            // DISTINCT and CROSSTAB are cleared before parsing, so bits from an earlier column
            // text do not remain.
            q->options &= static_cast<uint16_t>(~(QO_DISTINCT | QO_CROSSTAB));
            parse_columns(q, q->text[QT_COLUMNS], heap);
        }
        if (q->text[QT_REPORT])
            if (uint16_t r = SETREPORT(q->text[QT_REPORT], &q->report, heap, nullptr)) fail(r);
        if (q->text[QT_ORDER])
            if (uint16_t r = SETORDER(q->text[QT_ORDER], &q->order, &q->options, heap)) fail(r);
    });
    // On any error, the partly built lists are dropped and the options are restored without
    // QO_LISTS, so a later call tries again.
    if (e) {
        QRYCLRLISTS(q);
        q->options = static_cast<uint16_t>(saved & ~QO_LISTS);
        return e;
    }
    q->options |= QO_LISTS;
    return 0;
}

QX_EXPORT uint16_t QRYSETDML(QUERYRECORD* q) {
    // Writes nothing unless the lists are valid.
    if (!q || !(q->options & QO_LISTS)) return 0;
    DmlText texts[3];
    write_columns(q, texts[0]);
    for (const REPENTRY* e = first_entry(&q->report); e; e = next_entry(e)) {
        const auto* g = static_cast<const REPGROUP*>(e);
        // The report band is skipped when it has no totals and no group bits, so an empty report
        // writes no text.
        const bool empty_report_band =
            g == find_band(&q->report, TK_REPORT) && !g->totals.first && !g->group_bits;
        if (!empty_report_band) group_dml(g, GOD_CALC_TEXT | GOD_AGGREGATE, texts[1]);
    }
    order_dml(&q->order, q->options, texts[2]);
    const uint16_t which[3] = {QT_COLUMNS, QT_REPORT, QT_ORDER};
    // All three sizes are checked before any copy. A clause too large returns 508 and leaves every
    // text unchanged.
    for (int k = 0; k < 3; ++k)
        if (q->text[which[k]] && texts[k].s.size() > q->capacity[which[k]]) return msg::kClauseTooLarge;
    for (int k = 0; k < 3; ++k)
        if (q->text[which[k]]) put_text(texts[k], q->text[which[k]], q->capacity[which[k]] + 1u);
    return 0;
}

// Texts are checked in place (input and output are the same buffer), in this order, and checking
// stops at the first error. *which receives that text's mask bit. The title is never checked.
QX_EXPORT uint16_t QRYCHKEVAL(QUERYRECORD* q, uint16_t* which) {
    if (which) *which = 0;
    if (!q || !q->host) return msg::kNoMemory;
    static constexpr struct {
        uint16_t text;
        uint16_t flags;
    } kChecks[] = {
        {QT_COLUMNS, EXC_BIND_ONLY | EXC_ALL_FILES},   {QT_REPORT, EXC_NO_CHECK | EXC_ALL_FILES},
        {QT_CONDITION, EXC_CONDITION | EXC_ALL_FILES}, {QT_ORDER, EXC_ORDER | EXC_ALL_FILES},
        {QT_FIFTH, EXC_BIND_ONLY | EXC_ALL_FILES},
    };
    for (const auto& c : kChecks) {
        char* text = q->text[c.text];
        if (!text) continue;
        uint16_t length = static_cast<uint16_t>(q->capacity[c.text] + 1u);
        if (uint16_t e = EXPRCHKEVAL(q->host, text, text, c.flags, &length)) {
            if (which) *which = kTextMask[c.text];
            return e;
        }
    }
    return 0;
}

// Groups bind only to columns, while order items may also bind to groups. Bands and commands skip
// their own binding but their totals are still bound. An unmatched quoted name stops with 16, and
// earlier bindings remain.
QX_EXPORT uint16_t QRYBINDCALCS(QUERYRECORD* q) {
    if (!q) return 0;
    return qxplat::Catch([&] {
        for (REPENTRY* g = first_entry(&q->report); g; g = next_entry(g)) {
            if (!is_band_or_command(g)) bind_entry(q, g, false);
            for (REPENTRY* t = first_entry(&static_cast<REPGROUP*>(g)->totals); t; t = next_entry(t))
                bind_entry(q, t, false);
        }
        for (REPENTRY* o = first_entry(&q->order); o; o = next_entry(o)) bind_entry(q, o, true);
    });
}

QX_EXPORT uint16_t QRYDEFORDER(QUERYRECORD* q) {
    if (!q) return 0;
    const uint16_t e = qxplat::Catch([&] { default_order(q); });
    // On failure the whole order list is cleared, old items included.
    if (e) CLRREPLIST(&q->order);
    return e;
}

QX_EXPORT uint16_t QRYUNLOCK(QUERYRECORD* query) {
    if (!query) return 0;
    UNLOCKNAMEDFILE(&query->file);
    // Releases the named file's lock and clears QO_FILE.
    query->options &= static_cast<uint16_t>(~QO_FILE);
    return 0;
}
