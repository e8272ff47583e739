// Preparing a query: the term buffer, the normaliser, the work area with its
// files, the condition tree, the evaluation stack and constant folding; and
// releasing the area. Everything of one query lives in the area's own heap,
// so a failed preparation is undone by destroying that heap.
#include <algorithm>
#include <cstring>
#include <new>

#include "exchange/query/optinternal.h"
#include "ports/evaluation.h"
#include "qx/msgnum.h"
#include "qx/fe_sql.h"
#include "qx/query.h"
#include "qxplat/error.h"

namespace qx::exchange {

// Turns a condition text into a prepared query area held in one sub-heap of its own, and releases
// that area again. QOPTPREPARE copies the text into a two-half term buffer and normalises it. It
// then builds the area, its chained files and its first sort key, and has QOPTBUILDTREE, QOPTFOLD
// and QOPTPLAN work on it. The node and text helpers allocate from the area's heap, so destroying
// that heap undoes any failed or raised preparation. QOPTFREE releases each file's SQL statement
// first, because the file array it reads lives in the heap it then destroys.
void query_raise(uint16_t code) { qx::host::raise_error(code); }

namespace qopt {

uint16_t stack_room() { return qx::host::stack_room(); }

// The node and its table of room argument pointers are one zeroed block, with args just past the
// node; for example, room 2 adds two pointer slots. value.data starts at the node's own store.
// Each node raises node_count, which later sizes the evaluation stack. Returns null if allocation
// fails.
QOPTNODE* new_node(QOPTAREA* area, uint16_t kind, uint16_t room) {
    void* block = nullptr;
    const uint32_t size = uint32_t(sizeof(QOPTNODE) + room * sizeof(QOPTNODE*));
    if (SUBHEAPALLOC(area->heap, size, &block) || !block) return nullptr;
    std::memset(block, 0, size);
    auto* node = new (block) QOPTNODE{};
    node->kind = kind;
    node->selectivity = 1.0;
    node->room = room;
    node->args = room ? reinterpret_cast<QOPTNODE**>(node + 1) : nullptr;
    node->value.data = &node->store;
    ++area->node_count;
    return node;
}

// Allocates room + 1 zeroed bytes so a terminating zero always fits. Room is capped at 0xFFFF
// because capacity is 16 bits, so 65535 is allowed and 65536 is refused.
bool give_text_buffer(QOPTAREA* area, QOPTNODE* node, uint32_t room) {
    void* block = nullptr;
    if (room > 0xFFFF || SUBHEAPALLOC(area->heap, room + 1, &block) || !block) return false;
    std::memset(block, 0, room + 1);
    node->value.data = block;
    node->value.capacity = uint16_t(room);
    node->value.length = 0;
    node->owns_text = 1;
    return true;
}

// Only grows: a room already within capacity returns at once, and the length is kept. The same
// 0xFFFF cap as give_text_buffer applies, with one extra byte for the terminator.
bool ensure_text_room(QOPTVALUE* value, uint32_t room) {
    if (room <= value->capacity) return true;
    if (room > 0xFFFF) return false;
    void* block = value->data;
    if (SUBHEAPREALLOC(room + 1, &block) || !block) return false;
    value->data = block;
    value->capacity = uint16_t(room);
    return true;
}

}  // namespace qopt

}  // namespace qx::exchange

using namespace qx::exchange;
using namespace qx::exchange::qopt;

namespace {

// A unit of the term buffer: each half holds 6 bytes of text per unit.
constexpr uint32_t kUnitBytes = 12;

// The files of the area in the caller's order, chained in that order first.
uint16_t set_up_files(QOPTAREA* area, FILEOBJECT** files) {
    // With no files, no array is made and first_file keeps the null value from the zeroed area.
    if (!area->file_count) return 0;
    void* block = nullptr;
    const uint32_t size = uint32_t(area->file_count * sizeof(QOPTFILE));
    if (SUBHEAPALLOC(area->heap, size, &block) || !block) return qx::msg::kInsufficientMemory;
    std::memset(block, 0, size);
    area->files = static_cast<QOPTFILE*>(block);
    for (uint16_t i = 0; i < area->file_count; ++i) {
        QOPTFILE* f = new (&area->files[i]) QOPTFILE{};
        f->file = files[i];
        // The files are linked both ways in the caller's order; the last file's next and the first
        // file's previous stay null.
        f->next = i + 1 < area->file_count ? &area->files[i + 1] : nullptr;
        f->previous = i ? &area->files[i - 1] : nullptr;
        f->access = QA_STORAGE;
        f->key2_pointer = f->key2;
        // Each file's prerequisite list lives in the area heap. A failure here leaves the partly
        // built array to be freed with the heap.
        if (LISTINIT(&f->prerequisites, sizeof(QOPTPREREQ), LIST_ZEROFILL, area->heap)) return qx::msg::kInsufficientMemory;
    }
    area->first_file = &area->files[0];
    return 0;
}

// The first sort key's field and direction.
void set_sort(QOPTAREA* area, LISTHEAD* sort_list) {
    // These defaults stand when the list is empty or its first entry has no field. Only the first
    // entry is ever read.
    area->sort_direction = QSORT_NONE;
    area->sort_field = nullptr;
    if (!sort_list || !sort_list->first) return;
    const auto* entry = reinterpret_cast<const REPENTRY*>(sort_list->first);
    if (!entry->field) return;
    area->sort_field = entry->field;
    area->sort_direction = (entry->flags & RE_DESCENDING) ? QSORT_DESCENDING : QSORT_ASCENDING;
}

// Clears every node's done flag.
void clear_done(QOPTNODE* node) {
    // The recursion reaches every node through arg_count, so its depth equals the tree's depth.
    node->done = 0;
    for (uint16_t i = 0; i < node->arg_count; ++i) clear_done(node->args[i]);
}

}  // namespace

extern "C" {

// Returns 0 with *out set, or 8 with *error set and *out null. A null condition is prepared as
// empty text.
uint16_t QOPTPREPARE(const char* condition, LISTHEAD* sort_list, FILEOBJECT** files, uint16_t fold,
                     QOPTAREA** out, uint16_t* order_delivered, uint16_t* error) {
    *out = nullptr;
    *error = 0;
    const auto* text = reinterpret_cast<const uint8_t*>(condition ? condition : "");
    const uint32_t units = term_units(QOPTTEXTLENGTH(text));
    // An overlong text is refused before any heap exists, so there is nothing to release.
    if (units > kMaxTermUnits) {
        *error = qx::msg::kInsufficientMemory;
        return 8;
    }
    SUBHEAP heap = 0;
    if (SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL)) {
        *error = qx::msg::kInsufficientMemory;
        return 8;
    }
    uint16_t file_count = 0;
    while (files && files[file_count]) ++file_count;

    QOPTAREA* area = nullptr;
    void* terms = nullptr;
    // Each step's failure leaves its number here and skips to the clean-up.
    auto prepare = [&]() -> uint16_t {
        // Each half holds units × 6 bytes; for example, 10 units make a 120-byte buffer with two
        // 60-byte halves.
        const uint32_t half = units * kUnitBytes / 2;
        if (SUBHEAPALLOC(heap, units * kUnitBytes, &terms) || !terms) return qx::msg::kInsufficientMemory;
        auto* current = static_cast<uint8_t*>(terms);
        auto* other = current + half;
        const uint32_t length = QOPTTEXTLENGTH(text);
        std::memcpy(current, text, length);
        current[length] = 0;
        // Both halves are passed by address, so the tree is built from whatever current points to
        // afterwards.
        if (uint16_t e = QOPTNORMALISE(&current, &other, half)) return e;

        void* head = nullptr;
        if (SUBHEAPALLOC(heap, sizeof(QOPTAREA), &head) || !head) return qx::msg::kInsufficientMemory;
        area = new (head) QOPTAREA{};
        area->heap = heap;
        area->file_count = file_count;
        if (uint16_t e = set_up_files(area, files)) return e;
        area->types = QOptTypeData;
        set_sort(area, sort_list);
        area->order_delivered = order_delivered;
        // The root node is part of the area itself, not made by new_node, so node_count leaves it
        // out. Its one argument slot is root_arg.
        area->root.kind = QN_ROOT;
        area->root.selectivity = 1.0;
        area->root.room = 1;
        area->root.args = area->root_arg;
        area->root.value.data = &area->root.store;

        if (uint16_t e = QOPTBUILDTREE(current, area)) return e;
        // Sized only after the tree is built, because node_count is final only then; for example,
        // 5 nodes and 2 files give 9 steps.
        const uint32_t steps = uint32_t(area->node_count) + area->file_count + 2;
        void* stack = nullptr;
        if (SUBHEAPALLOC(heap, uint32_t(steps * sizeof(QOPTSTEP)), &stack) || !stack) return qx::msg::kInsufficientMemory;
        std::memset(stack, 0, steps * sizeof(QOPTSTEP));
        area->stack = static_cast<QOPTSTEP*>(stack);
        if (fold)
            if (uint16_t e = QOPTFOLD(area)) return e;
        if (uint16_t e = QOPTPLAN(area)) return e;
        // Runs after folding and planning, so evaluation starts with every done flag clear.
        clear_done(&area->root);
        area->stack_top = 0;
        area->stack[0].kind = QST_START;
        // An SQL link may deliver the sort order itself.
        QOPTFILE* first = area->first_file;
        // Asked only when the caller gave order_delivered, it is still zero, a sort list was
        // passed, and the first file has an SQL statement.
        if (order_delivered && !*order_delivered && first && first->sql_statement && sort_list)
            FILESQLQRYPLAN(first->sql_statement, sort_list, order_delivered);
        return 0;
    };
    uint16_t e = 0;
    // An error raised through query_raise leaves prepare by exception; the heap is destroyed and
    // the exception passed on, with *out still null.
    try {
        e = prepare();
    } catch (...) {
        // An error raised by a delegated function leaves nothing behind.
        SUBHEAPDESTROY(heap);
        throw;
    }
    if (e) {
        SUBHEAPDESTROY(heap);
        *error = e;
        return 8;
    }
    // The term buffer is freed on success only; on failure it goes with the heap.
    SUBHEAPFREE(terms);
    area->types = nullptr;
    *out = area;
    return 0;
}

// A null area is accepted and returns 0.
uint16_t QOPTFREE(QOPTAREA* area) {
    if (!area) return 0;
    for (uint16_t i = 0; i < area->file_count; ++i)
        if (area->files[i].sql_statement) FILESQLQRYFREE(area->files[i].sql_statement);
    SUBHEAPDESTROY(area->heap);
    return 0;
}

}  // extern "C"
