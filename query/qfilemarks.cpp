// The database files a query uses: marked in their file objects (the query
// byte of the host's area) through the open files of every window, and
// listed smallest first for the evaluator.
#include "qr_query.h"

namespace qx::query {
namespace {

template <typename F>
void each_open_file(LISTHEAD* windows, F&& f) {
    for (LISTNODE* w = windows ? windows->first : nullptr; w; w = w->next)
        for (LISTNODE* n = reinterpret_cast<WINDOWCONTEXT*>(w)->open_files.first; n; n = n->next)
            f(reinterpret_cast<FILEOBJECT*>(n));
}

bool any_marked(LISTHEAD* windows) {
    bool marked = false;
    each_open_file(windows, [&](FILEOBJECT* f) { marked = marked || (f->host.query & FHQ_USED); });
    return marked;
}

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT void CLRQFILE(LISTHEAD* window_list) {
    each_open_file(window_list, [](FILEOBJECT* f) {
        f->host.query &= static_cast<uint8_t>(~(FHQ_USED | FHQ_SECOND));
        f->host.query_counts[0] = f->host.query_counts[1] = f->host.query_counts[2] = 0;
        f->host.query_count16 = 0;
    });
}

QX_EXPORT void MARKQFILE(QUERYRECORD* query, uint16_t flags) {
    if (!query || !query->host) return;
    LISTHEAD* windows = window_list(query->host);
    CLRQFILE(windows);
    const WINDOWCONTEXT* current = current_window(query->host);
    FILEOBJECT* file = current ? current->current_file : nullptr;
    if (query->kind != QK_FIFTH) {
        const char* columns = query->text[QT_COLUMNS];
        if (!columns || !*columns) {
            if (file) file->host.query |= FHQ_USED;
        } else {
            // An update's assignments are separated by colons: every one is scanned.
            CBNDSTAT(columns, query->kind == QK_UPDATE ? flags | CBS_PAST_COLON : flags, file);
        }
    }
    for (uint16_t which : {QT_CONDITION, QT_REPORT, QT_ORDER})
        if (query->text[which]) CBNDSTAT(query->text[which], CBS_MARK_FIELDS, nullptr);
    if (!any_marked(windows) && file) file->host.query |= FHQ_USED;
}

QX_EXPORT uint16_t CHKQFILE(QUERYRECORD* query, FILEOBJECT* file) {
    if (!query || !query->host) return 0;
    MARKQFILE(query, CBS_MARK_FIELDS | CBS_MARK_ALL | 0x40);
    const uint16_t used = file && (file->host.query & FHQ_USED) ? 1 : 0;
    CLRQFILE(window_list(query->host));
    return used;
}

QX_EXPORT uint16_t ORDERQFILE(LISTHEAD* window_list, LISTHEAD* list) {
    if (!list || list->node_size < sizeof(QFILENODE)) return 0;
    uint16_t placed = 0;
    each_open_file(window_list, [&](FILEOBJECT* f) {
        LISTNODE* node = nullptr;
        if (!(f->host.query & FHQ_USED) || LISTADDNODE(list, nullptr, list->last, &node) || !node) return;
        reinterpret_cast<QFILENODE*>(node)->file = f;
        placed = 1;
    });
    // Selection sort in place: the smallest record count first, the earlier
    // node on equal counts; a count of 0x7FFFFFFF or more is never chosen.
    LISTNODE* last_placed = nullptr;
    for (;;) {
        LISTNODE* start = last_placed ? last_placed->next : list->first;
        LISTNODE* best = nullptr;
        uint32_t least = 0x7FFFFFFFu;
        for (LISTNODE* n = start; n; n = n->next) {
            const uint32_t count = reinterpret_cast<QFILENODE*>(n)->file->header.records;
            if (count < least) {
                least = count;
                best = n;
            }
        }
        if (!best) break;
        LISTMOVEAFTER(list, best, last_placed);
        last_placed = best;
    }
    return placed;
}

QX_EXPORT uint16_t SETQFILE(QUERYRECORD* query, uint16_t flags, LISTHEAD* list) {
    if (!query || !query->host) return 0;
    MARKQFILE(query, flags);
    return ORDERQFILE(window_list(query->host), list);
}
