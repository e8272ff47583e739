// Formulas of data objects: compiled once per block and text, checked for
// window forms with their aggregates turned into total records; the marks
// of master link fields; the form's get-information procedure.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/query.h"
#include "qx/reftable.h"

using namespace qx::host;
using namespace qx::formview;

namespace {

// Compiles the formula texts of data objects into bound code and keeps one FORMFORMULA per block
// and text in the instance's formula list, so a repeated text is found rather than compiled again.
// For a window form with checking asked, check_form_formula checks the expression chain and
// replaces each aggregate with a lead byte, the total token and a four-byte id. FORMTOTALID hands
// out that id for the REPTOTAL, and FORMTOTALOF and FORMTOTALRELEASE look it up and drop it
// through the shared total_ids registry. The checker hooks must be set with EXPRSETCALLBACK before
// a check and cleared after it, and their collector structs carry the state between hook calls.
// MARKLINKFIELDS walks the data tree to decide which master link fields take entry; GETINFO and
// the last entries answer questions about the current window's form.
constexpr uint8_t kLead = 0xFF;
constexpr uint8_t kTotalToken = 248;

// The registry of total ids and their total records, a function-local static so it exists on first
// use; the counter below only grows, so a released id is not handed out again before the counter
// wraps.
std::map<uint32_t, void*>& total_ids() {
    static std::map<uint32_t, void*> ids;
    return ids;
}
// Starts with all four bytes nonzero; FORMTOTALID steps past any value with a zero byte, so every
// id handed out has four nonzero bytes.
uint32_t g_next_total_id = 0x01010101;

// True when each of the four bytes of v is nonzero; for example 0x01010100 fails on its low byte.
bool no_zero_byte(uint32_t v) {
    return (v & 0xFF) && (v & 0xFF00) && (v & 0xFF0000) && (v & 0xFF000000);
}

// Views a list node as the record type asked for, with no check of what the node holds; the caller
// must know which list it came from.
template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// Maps a list error: LIST_NOMEMORY becomes insufficient memory, any other nonzero code becomes an
// internal error, and 0 stays 0.
uint16_t list_error(uint16_t e) { return e == LIST_NOMEMORY ? qx::msg::kInsufficientMemory : e ? qx::msg::kInternalError : 0; }

// p[1] is read only after the lead byte matched, so a shorter non-reference run of code is not
// read past its first byte; fields match the plain and the qualified kind.
bool at_ref(const uint8_t* p, bool field, bool variable) {
    if (p[0] != kLead) return false;
    return (field && (p[1] == qx::kRefField || p[1] == qx::kRefQualField)) || (variable && p[1] == qx::kRefVariable);
}

// Resolves the id stored after the two head bytes as a variable or a field by the kind byte;
// callers check at_ref first.
void* ref_target(const uint8_t* p) {
    const uint32_t id = qx::ref_get(p + 2);
    return p[1] == qx::kRefVariable ? qx_ref_resolve(id, QXREF_VARIABLE) : qx_ref_resolve(id, QXREF_FIELD);
}

// Allocates length + 1 bytes and adds the zero, so a 5-byte copy takes 6 bytes; null when the
// allocation fails.
char* heap_copy(SUBHEAP heap, const void* data, size_t length) {
    void* p = nullptr;
    if (SUBHEAPALLOC(heap, uint32_t(length + 1), &p) || !p) return nullptr;
    std::memcpy(p, data, length);
    static_cast<char*>(p)[length] = 0;
    return static_cast<char*>(p);
}

// ---- The checker's hooks ----

struct OffsetCollector {
    // The base that each recorded offset is measured from: the start of the expression, not of the
    // whole code.
    const char* start;
    std::vector<uint16_t>* offsets;
};
// Records the aggregate's offset in the order the checker reports it; returning 0 lets the check
// go on.
uint16_t aggregate_offset_hook(const char* at, void* data) {
    auto* h = static_cast<OffsetCollector*>(data);
    h->offsets->push_back(uint16_t(at - h->start));
    return 0;
}

// Fails on any aggregate, so checking an aggregate's argument with this hook set refuses a nested
// aggregate.
uint16_t nested_aggregate_hook(const char*, void*) { return qx::msg::kNestedAggregatesNotPermittedInCalculation; }

struct ReferenceCollector {
    FORMINSTANCE* fi;
    LISTHEAD** list;
    std::vector<char>* argument;  // the argument's bytes (a DROW closes up)
};
// A field reference adds a node of kind 1; a variable subscripted with exactly (DROW) adds kind 2
// after the subscript is rewritten to 0; any other reference adds nothing and lets the check go
// on.
uint16_t reference_hook(const char* at, void* data) {
    auto* h = static_cast<ReferenceCollector*>(data);
    const auto* p = reinterpret_cast<const uint8_t*>(at);
    uint16_t kind = 0;
    void* target = nullptr;
    if (at_ref(p, true, false)) {
        kind = 1;
        target = ref_target(p);
    } else if (at_ref(p, false, true)) {
        const char* after = at + qx::kRefSize;
        // A variable without a subscript is not recorded.
        if (*after != '(') return 0;
        int size = 0;
        if (qx::token_at(after + 1, &size) != TK_DROW) return 0;
        // A subscript that starts with DROW but holds more than that token is refused.
        if (after[1 + size] != ')') return qx::msg::kInappropriateUseOfDrowKeyword;
        // The subscript DROW becomes 0: the code closes up.
        auto* drow = const_cast<char*>(after + 1);
        std::vector<char>& a = *h->argument;
        // at points into the argument vector because the checker was started on argument.data();
        // an index past its end is an internal error.
        const size_t at_index = size_t(drow - a.data());
        if (at_index >= a.size()) return qx::msg::kInternalError;
        // The first byte of the DROW token becomes '0' and the rest of its size bytes are erased,
        // so "(DROW)" becomes "(0)" in the argument copy.
        a[at_index] = '0';
        a.erase(a.begin() + long(at_index + 1), a.begin() + long(at_index + size));
        kind = 2;
        target = ref_target(p);
    } else {
        return 0;
    }
    // The list is created on the first recorded reference, with zero-filled nodes from the
    // instance heap; nodes are appended, so they keep the checker's order.
    if (!*h->list && LISTCREATE(h->list, sizeof(FORMREFNODE), LIST_ZEROFILL, h->fi->heap))
        return qx::msg::kInsufficientMemory;
    LISTNODE* n = nullptr;
    if (LISTADDNODE(*h->list, nullptr, (*h->list)->last, &n)) return qx::msg::kInsufficientMemory;
    node_as<FORMREFNODE>(n)->kind = kind;
    node_as<FORMREFNODE>(n)->target = target;
    return 0;
}

// Checks one expression and advances the cursor past it; the kind the checker reports is not used.
uint16_t check_expression(const char** cursor) {
    uint16_t kind = 0;
    return EXPRCHECK(cursor, nullptr, 0, nullptr, &kind);
}

// The end of an expression chain: a zero byte, ELSE, a comment or REM.
bool at_code_end(const char* p) {
    const uint16_t t = qx::token_at(p);
    return *p == 0 || *p == '\'' || t == TK_ELSE || t == TK_REM;
}

}  // namespace

extern "C" {

// A total that is already registered gets its old id back by a linear scan of the registry; null
// gives 0 and is never registered.
uint32_t FORMTOTALID(void* total) {
    if (!total) return 0;
    for (const auto& [id, t] : total_ids())
        if (t == total) return id;
    while (!no_zero_byte(g_next_total_id)) ++g_next_total_id;
    const uint32_t id = g_next_total_id++;
    total_ids()[id] = total;
    return id;
}

// Null for any id that is not registered, 0 included.
void* FORMTOTALOF(uint32_t id) {
    auto it = total_ids().find(id);
    return it == total_ids().end() ? nullptr : it->second;
}

// Drops every id mapped to the total; erase returns the next position, so the loop stays valid
// while it removes entries.
void FORMTOTALRELEASE(void* total) {
    for (auto it = total_ids().begin(); it != total_ids().end();)
        it = it->second == total ? total_ids().erase(it) : std::next(it);
}

}  // extern "C"

namespace qx::formview {

// Checks the expression of a window form's formula at offset in code and
// turns its aggregates into total records (token 248 and the record's id).
uint16_t check_form_formula(FORMINSTANCE* fi, std::vector<char>& code, size_t offset, LISTHEAD** references,
                            LISTHEAD** totals) {
    std::vector<uint16_t> offsets;
    OffsetCollector oh{code.data() + offset, &offsets};
    uint16_t e = 0;
    const char* cursor = code.data() + offset;
    // The offset hook stays set across the whole ?: chain and is cleared before any error is
    // returned, so no hook outlives this check.
    EXPRSETCALLBACK(&aggregate_offset_hook, EXCB_AGGREGATE, &oh);
    e = check_expression(&cursor);
    // A chain of the form a ? b : c ? d : e ... is walked; the += 2 steps over the two bytes of
    // the query-mark token.
    while (!e && qx::token_at(cursor) == TK_QUERYMARK) {
        cursor += 2;
        if ((e = check_expression(&cursor))) break;
        if (*cursor != ':') {
            e = qx::msg::kIncompleteStatement84;
            break;
        }
        ++cursor;
        e = check_expression(&cursor);
    }
    EXPRCLRCALLBACK();
    if (e) return e;
    // After the chain only the end of the code, ELSE, a comment or REM may follow.
    if (!at_code_end(cursor)) return qx::msg::kInvalidStatement;
    // The offsets were taken before any rewrite, so each replacement's change of length is carried
    // forward: a 10-byte aggregate replaced by 6 bytes gives the next one a shift of -4.
    long shift = 0;
    for (uint16_t off : offsets) {
        const size_t at = size_t(long(offset + off) + shift);
        const char* token = code.data() + at;
        int size = 0;
        qx::token_at(token, &size);
        const char* arg = token + size;
        // A bare variable, or a variable in parentheses, is not totalled.
        const auto* a = reinterpret_cast<const uint8_t*>(arg);
        if (at_ref(a, false, true) && arg[qx::kRefSize] != '(') continue;
        if (*arg == '(' && at_ref(a + 1, false, true) && arg[1 + qx::kRefSize] == ')') continue;
        if (!*totals && LISTCREATE(totals, sizeof(FORMTOTALNODE), LIST_ZEROFILL, fi->heap))
            return qx::msg::kInsufficientMemory;
        LISTNODE* n = nullptr;
        if (LISTADDNODE(*totals, nullptr, (*totals)->last, &n)) return qx::msg::kInsufficientMemory;
        auto* tn = node_as<FORMTOTALNODE>(n);
        const char* end = token;
        REPTOTAL* total = nullptr;
        // SETTOTAL parses the aggregate starting at its token, moves end past it and makes the
        // total record in the instance's totals.
        if ((e = SETTOTAL(&end, fi->totals, &total, 0, fi->heap))) return e;
        if (!total) return qx::msg::kIncompleteStatement;
        CLRREPCALC(total);
        tn->total = total;
        // The argument without its parentheses.
        std::vector<char> argument(arg, end);
        if (!argument.empty() && argument.front() == '(') {
            if (argument.back() != ')') return qx::msg::kClosingParenthesisMissing;
            argument.erase(argument.begin());
            argument.pop_back();
        }
        if (argument.size() < 3) return qx::msg::kIncompleteStatement;
        // The zero lets the later checks stop at the argument's end.
        argument.push_back(0);
        // The aggregate becomes the total token with the record's id.
        char total_code[6] = {char(kLead), char(kTotalToken)};
        qx::ref_put(reinterpret_cast<uint8_t*>(total_code + 2), FORMTOTALID(total));
        const size_t old_length = size_t(end - token);
        code.erase(code.begin() + long(at), code.begin() + long(at + old_length));
        code.insert(code.begin() + long(at), total_code, total_code + 6);
        shift += 6 - long(old_length);
        // An aggregate inside the argument is refused; its references are kept.
        const char* c = argument.data();
        EXPRSETCALLBACK(&nested_aggregate_hook, EXCB_AGGREGATE, nullptr);
        e = check_expression(&c);
        EXPRCLRCALLBACK();
        if (e) return e;
        // This check may rewrite DROW subscripts inside argument, so the heap copy is taken only
        // after it.
        ReferenceCollector rh{fi, references, &argument};
        EXPRSETCALLBACK(&reference_hook, EXCB_FIELD | EXCB_VARIABLE, &rh);
        c = argument.data();
        e = check_expression(&c);
        EXPRCLRCALLBACK();
        if (e) return e;
        // The zero pushed above is left out of the copied length and added back by heap_copy;
        // argument_length counts it.
        tn->argument = heap_copy(fi->heap, argument.data(), argument.size() - 1);
        if (!tn->argument) return qx::msg::kInsufficientMemory;
        tn->argument_length = uint16_t(argument.size());
    }
    return 0;
}

}  // namespace qx::formview

extern "C" {

// Empty or null text yields 0 with *out null; the cache is matched on the block pointer and the
// exact text.
uint16_t COMPILEFORMFORMULA(FORMINSTANCE* fi, DETAILBLOCK* block, const char* text, uint16_t check, FORMFORMULA** out) {
    *out = nullptr;
    if (!text || !*text) return 0;
    for (LISTNODE* n = fi->formulas->first; n; n = n->next) {
        auto* f = node_as<FORMFORMULA>(n);
        if (f->block == block && f->text && std::strcmp(f->text, text) == 0) {
            *out = f;
            return 0;
        }
    }
    // Crunch and bind the text for the form.
    std::vector<char> scratch(std::strlen(text) * 2 + 8, 0);
    CBCRUNCH(text, scratch.data(), 0);
    std::vector<char> bound(4100, 0);
    uint16_t length = 0;
    WINDOWCONTEXT* w = qx::records::current_window();
    uint16_t e = EXVCRUNCH(query_report_host(), scratch.data(), bound.data(), &length, EXV_ALL_FILES | EXV_CURRENT_WINDOW,
                           w ? w->current_file : nullptr, uint16_t(bound.size()));
    if (e) return e;
    std::vector<char> code(bound.begin(), bound.begin() + length);
    code.push_back(0);
    // Prefix clauses.
    const char* p = code.data();
    uint16_t clauses = 0;
    void* trigger = nullptr;
    // at_token advances its cursor when the token matches, which the q copy below relies on;
    // "BEFORE AND AFTER field" sets both flags and takes the field as the trigger.
    if (qx::at_token(p, TK_POST)) {
        clauses |= FFC_POST;
    } else if (qx::token_at(p) == TK_BEFORE || qx::token_at(p) == TK_AFTER) {
        for (;;) {
            const uint16_t t = qx::token_at(p);
            if (t == TK_BEFORE) clauses |= FFC_BEFORE;
            else if (t == TK_AFTER) clauses |= FFC_AFTER;
            else break;
            p += 2;
            const char* q = p;
            if (qx::at_token(q, TK_AND) && (qx::token_at(q) == TK_BEFORE || qx::token_at(q) == TK_AFTER)) {
                p = q;
                continue;
            }
            break;
        }
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        if (at_ref(b, true, true)) {
            trigger = ref_target(b);
            p += qx::kRefSize;
        }
    }
    while (*p == ':') ++p;
    const size_t statements = size_t(p - code.data());
    // An assignment head: LET reference =.
    uint16_t assignment = FFA_NONE;
    void* target = nullptr;
    {
        const char* q = p;
        if (qx::at_token(q, TK_LET)) {
            const auto* b = reinterpret_cast<const uint8_t*>(q);
            if (at_ref(b, true, true) && qx::token_at(q + qx::kRefSize) == TK_EQ) {
                target = ref_target(b);
                if (b[1] == qx::kRefVariable) {
                    auto* v = static_cast<VARRECORD*>(target);
                    if (v && (v->flags2 & VAR2_LOCAL)) return qx::msg::kOperationNotPossibleOnLocalVariable;
                    assignment = FFA_VARIABLE;
                } else {
                    auto* f = static_cast<FIELDREC*>(target);
                    if (f && f->file) f->file->host.layer_flags |= fi->shown_in_window ? FHL_FORM : FHL_REPORT_FORM;
                    assignment = FFA_FIELD;
                }
                // Steps over the reference and the two bytes of the = token.
                p = q + qx::kRefSize + 2;
            }
        }
    }
    size_t offset = size_t(p - code.data());
    LISTHEAD* references = nullptr;
    LISTHEAD* totals = nullptr;
    // Only a window form with checking asked has its aggregates turned into totals; otherwise the
    // code is stored as crunched.
    if (check && fi->shown_in_window) {
        if ((e = check_form_formula(fi, code, offset, &references, &totals))) return e;
    }
    const size_t code_length = code.size();  // the zero included
    // The limit counts the terminating zero.
    if (code_length >= 514) return qx::msg::kStringTooLong;
    char* text_copy = heap_copy(fi->heap, text, std::strlen(text));
    char* code_copy = heap_copy(fi->heap, code.data(), code_length);
    if (!text_copy || !code_copy) return qx::msg::kInsufficientMemory;
    LISTNODE* n = nullptr;
    if ((e = LISTADDNODE(fi->formulas, nullptr, fi->formulas->last, &n))) return list_error(e);
    auto* f = node_as<FORMFORMULA>(n);
    f->block = block;
    f->text = text_copy;
    f->code = code_copy;
    f->code_length = uint16_t(code_length);
    f->statements = uint16_t(statements);
    // The expression points into the stored code past the prefix and the assignment head; its
    // length leaves out the zero.
    f->expression = code_copy + offset;
    f->expression_length = uint16_t(code_length - 1 - offset);
    f->assignment = assignment;
    f->target = target;
    f->trigger = trigger;
    f->totals = totals;
    f->references = references;
    f->clauses = clauses;
    *out = f;
    return 0;
}

// Decides per master link field whether its bindings take entry: a field keeps its flag only when
// every node linked through it has the same parent block and no ancestor above the parent, nor the
// parent itself unless its first file is the master's, shows more than one row.
uint16_t MARKLINKFIELDS(FORMINSTANCE* fi) {
    struct Entry {
        FIELDREC* field;
        BLOCKNODE* parent_block;
        int flag;
    };
    std::vector<Entry> entries;
    auto rows_over_one = [](DATATREENODE* d) { return d && d->rows_shown > 1; };
    // Walks a node and the nodes of its child groups.
    std::vector<DATATREENODE*> all;
    // Walks the tree with an explicit stack, checking stack_room at each step; all ends up holding
    // every node, top-level and child alike.
    std::vector<DATATREENODE*> stack;
    for (LISTNODE* n = fi->data_tree->first; n; n = n->next) stack.push_back(node_as<DATATREENODE>(n));
    while (!stack.empty()) {
        if (uint16_t e = stack_room()) return e;
        DATATREENODE* d = stack.back();
        stack.pop_back();
        all.push_back(d);
        for (LISTNODE* g = d->children.first; g; g = g->next)
            for (LISTNODE* r = node_as<CHILDGROUP>(g)->nodes.first; r; r = r->next)
                stack.push_back(node_as<TREENODEREF>(r)->node);
    }
    for (DATATREENODE* d : all) {
        if (!d->linked || !d->files.first) continue;
        auto* first = node_as<TREEFILEENTRY>(d->files.first);
        // The master field is the previous_field of the node's first file entry; a linked node
        // without one is skipped.
        FIELDREC* master = first->previous_field;
        if (!master) continue;
        BLOCKNODE* parent_block = d->parent ? d->parent->block_node : nullptr;
        Entry* found = nullptr;
        for (Entry& en : entries)
            if (en.field == master) found = &en;
        if (!found) {
            entries.push_back({master, parent_block, 1});
            found = &entries.back();
        } else if (found->parent_block != parent_block) {
            // A master used under two different parent blocks is switched off for good.
            found->flag = 0;
        }
        if (found->flag == 1 && d->parent) {
            DATATREENODE* parent = d->parent;
            bool first_entry = parent->files.first && node_as<TREEFILEENTRY>(parent->files.first)->file == master->file;
            if (rows_over_one(parent) && !first_entry) found->flag = 0;
            for (DATATREENODE* up = parent->parent; up && found->flag; up = up->parent)
                if (rows_over_one(up)) found->flag = 0;
        }
    }
    // Only field bindings whose field is a recorded master change; other bindings keep their
    // flags. Top-level bindings are matched with a null block, so they take entry only for masters
    // of nodes without a parent.
    auto mark = [&](BINDINGNODE* b, BLOCKNODE* block) {
        if ((b->binding.flags & DBF_KIND) != DBK_FIELD) return;
        for (const Entry& en : entries)
            if (en.field == b->binding.target.field.field) {
                if (en.parent_block == block && en.flag) b->binding.flags |= DBF_ENTRYON;
                else b->binding.flags &= uint16_t(~DBF_ENTRYON);
                return;
            }
    };
    for (LISTNODE* n = fi->bindings->first; n; n = n->next) mark(node_as<BINDINGNODE>(n), nullptr);
    for (DATATREENODE* d : all)
        for (LISTNODE* r = d->rows.first; r; r = r->next)
            for (LISTNODE* b = node_as<ROWGROUP>(r)->bindings.first; b; b = b->next)
                mark(node_as<BINDINGNODE>(b), d->block_node);
    return 0;
}

// Queries 3 and 4 add the object's file names to list, where a name already present is not an
// error; 3 also adds a list or combo box's source file and the files named in text. Query 5 tests
// bit 0x2000 of type; other queries give 0.
uint16_t GETINFO(FORMRECORD* form, FORMHEAD* object, uint16_t type, const char* text, LISTHEAD* list, uint16_t query) {
    switch (query) {
        case 3:
        case 4: {
            if (!object || !list) return qx::msg::kInvalidParameter;
            auto* d = static_cast<DATAOBJECT*>(object);
            auto add = [&](const char* name) -> uint16_t {
                if (!name || !*name) return 0;
                LISTNODE* n = nullptr;
                const uint16_t e = LISTADDNODE(list, name, list->last, &n);
                return e == LIST_DUPLICATE || e == 1001 ? 0 : list_error(e);
            };
            char name[40] = {};
            if (DATAFILE(form, d, name, 1) == 0)
                if (uint16_t e = add(name)) return e;
            const uint16_t t = object->type;
            // Only command buttons, text boxes, lists and combo boxes go past their data file.
            if (t != FT_COMMAND && t != FT_TEXTBOX && t != FT_LIST && t != FT_COMBO) return 0;
            if ((t == FT_LIST || t == FT_COMBO) && query == 3) {
                char source[32] = {};
                if (GETOBJSRCFILE(object, source, 31) == 0)
                    if (uint16_t e = add(source)) return e;
            }
            if (query == 3 && text && *text) {
                const uint16_t e = GCOMFILES(text, list, nullptr, nullptr);
                if (e && e != 1001) return e;
            }
            (void)type;
            return 0;
        }
        case 5: return (type & 0x2000) ? 0 : 1;
        case 6: return 0;
        default: return 0;
    }
}

// 1 when a top-level linked node of the current window's form has its master link field in file;
// child nodes are not looked at, and a busy window or an empty tree gives 0.
uint16_t FORMHASFILE(FILEOBJECT* file) {
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi || !fi->data_tree || !fi->data_tree->count || window_busy(w)) return 0;
    for (LISTNODE* n = fi->data_tree->first; n; n = n->next) {
        auto* d = node_as<DATATREENODE>(n);
        if (!d->linked || !d->files.first) continue;
        FIELDREC* master = node_as<TREEFILEENTRY>(d->files.first)->previous_field;
        if (master && master->file == file) return 1;
    }
    return 0;
}

// 1 when the current window's form has at least one list field, else 0.
uint16_t FORMHASLISTFIELDS(void) {
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    return fi && fi->list_fields && fi->list_fields->count ? 1 : 0;
}

// Returns the value stored, or 0 when the current window has no form, so a stored 0 and no form
// look the same.
uint16_t SETFORMKEEPWATCHES(uint16_t value) {
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi) return 0;
    fi->keep_watches = value;
    return value;
}

}  // extern "C"
