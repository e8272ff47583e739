// Making and finding program variables, and finding fields in open files.
#include <cstring>

#include "qr_internal.h"
#include "qx/exprcrunch.h"
#include "qx/reftable.h"
#include "qx/util_string.h"

namespace qx::query {
namespace {

FIELDREC* search_files(LISTHEAD* files, const char* name, FILEOBJECT* skip) {
    if (!files) return nullptr;
    for (LISTNODE* n = files->first; n; n = n->next) {
        auto* file = reinterpret_cast<FILEOBJECT*>(n);
        if (file == skip) continue;
        if (FIELDREC* f = find_field(file, name)) return f;
    }
    return nullptr;
}

}  // namespace
}  // namespace qx::query

using namespace qx::query;

namespace {
uint32_t g_variables_made = 0;
}  // namespace

extern "C" {
__attribute__((visibility("default"))) constinit uint32_t qx_globals_made = 0;
}

QX_EXPORT uint32_t EXVARGENERATION(void) { return g_variables_made + qx_ref_release_count(); }

QX_EXPORT uint32_t EXGLOBALVARSMADE(void) { return qx_globals_made; }

namespace {

// A variable just linked into list: its type by its suffix, its marks.
[[gnu::always_inline]] inline void set_up_variable(VARRECORD* var, const char* name, size_t len, LISTHEAD* list, LISTHEAD* global) {
    ++g_variables_made;
    const qx::VariableKind t = qx::variable_kind_of_name(name, len);
    var->value.type = t.type;
    if (t.fixed) var->flags |= VAR_TYPED;
    if (list != global) var->flags2 |= VAR2_LOCAL;
    else ++qx_globals_made;
}

// A keyed list kept without a key index (a procedure's locals) is searched
// name by name: it must not hold the name yet. It gets its index once it
// has kIndexFrom variables, so that a long list is not searched through.
constexpr uint32_t kIndexFrom = 16;

bool unindexed(const LISTHEAD* list) { return !(list->flags & LIST_INDEXED); }

// The first characters of two names decide that they differ as the
// national comparison would (STRCOMPAREI).
bool first_differs(uint8_t a, uint8_t b) {
    if (a != 0 && (a == b || NATCASESWAPTABLE[a] == b)) return false;
    const auto lower = [](uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_UPPER) ? NATCASESWAPTABLE[c] : c; };
    return lower(a) != lower(b);
}

bool holds_name(const LISTHEAD* list, const char* name) {
    const auto first = static_cast<uint8_t>(name[0]);
    for (LISTNODE* n = list->first; n; n = n->next) {
        const char* key = list_node_key(n);
        if (!first_differs(first, static_cast<uint8_t>(key[0])) && STRCOMPAREI(name, key) == 0) return true;
    }
    return false;
}

// Gives an unindexed list its index when it has grown long; it stays
// unindexed (and correct) when no memory is left for one.
void index_when_long(LISTHEAD* list) {
    const uint16_t kind_bits = static_cast<uint16_t>((list->flags >> 8) & 3u);
    if (list->count < kIndexFrom || !kind_bits || list->key_index) return;
    SORTARRAY* index = nullptr;
    if (SORTARRCREATE(&index, static_cast<uint16_t>(kind_bits - 1), list->heap)) return;
    for (LISTNODE* n = list->first; n; n = n->next)
        if (SORTARRINSERT(&index, list_node_key(n))) {
            SORTARRFREE(index);
            return;
        }
    list->key_index = index;
    list->flags |= LIST_INDEXED;
}

}  // namespace

QX_EXPORT uint16_t EXMAKVAR(const char* name, LISTHEAD* list, VARRECORD** entry, LISTHEAD* global) {
    if (entry) *entry = nullptr;
    if (!name || !list) return msg::kNoMemory;
    const size_t len = std::strlen(name);
    if (len > kMaxVariableName) return msg::kNameTooLong;
    const bool plain = unindexed(list);
    if (plain && holds_name(list, name)) return msg::kAlreadyDeclared;
    LISTNODE* node = nullptr;
    const uint16_t r = LISTADDNODE(list, name, list->last, &node);
    if (r == LIST_DUPLICATE) return msg::kAlreadyDeclared;
    if (r || !node) return msg::kNoMemory;
    auto* var = reinterpret_cast<VARRECORD*>(node);
    set_up_variable(var, name, len, list, global);
    if (plain) index_when_long(list);
    if (entry) *entry = var;
    return 0;
}

QX_EXPORT uint16_t EXMAKVARIN(const char* name, LISTHEAD* list, VARRECORD* record, VARRECORD** entry,
                              LISTHEAD* global) {
    if (entry) *entry = nullptr;
    if (!name || !list || !record || list->node_size != sizeof(VARRECORD)) return msg::kNoMemory;
    if ((list->flags & (LIST_KEYED | LIST_VARSIZE)) != LIST_KEYED) return msg::kNoMemory;
    size_t len = 0;
    while (len <= kMaxVariableName && name[len]) ++len;
    if (len > kMaxVariableName) return msg::kNameTooLong;
    const bool plain = unindexed(list);
    if (plain && holds_name(list, name)) return msg::kAlreadyDeclared;
    std::memset(record, 0, sizeof *record);
    std::memcpy(record->name, name, len);
    const uint16_t r = LISTINSERTAFTER(list, &record->link, list->last);
    if (r == LIST_DUPLICATE) return msg::kAlreadyDeclared;
    if (r) return msg::kNoMemory;
    set_up_variable(record, name, len, list, global);
    if (plain) index_when_long(list);
    if (entry) *entry = record;
    return 0;
}

QX_EXPORT VARRECORD* TXTVAR(const char* name, LISTHEAD* global, LISTHEAD* local, uint16_t depth) {
    if (!name) return nullptr;
    LISTNODE* node = nullptr;
    if ((depth & 0xFF) && local && LISTFINDKEY(local, name, &node) == 0 && node)
        return reinterpret_cast<VARRECORD*>(node);
    if (global && LISTFINDKEY(global, name, &node) == 0 && node) return reinterpret_cast<VARRECORD*>(node);
    return nullptr;
}

QX_EXPORT FIELDREC* CHKFIELD(LISTHEAD* open_files, const char* name, FILEOBJECT* default_file,
                             LISTHEAD* window_list) {
    if (!name || !*name) return nullptr;
    if (FIELDREC* f = search_files(open_files, name, default_file)) return f;
    if (!window_list) return nullptr;
    for (LISTNODE* n = window_list->first; n; n = n->next)
        if (FIELDREC* f = search_files(&reinterpret_cast<WINDOWCONTEXT*>(n)->open_files, name, default_file))
            return f;
    return nullptr;
}
