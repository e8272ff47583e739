// Recent-file lists: the list, its menu items and its settings.
#include "qx/mru.h"

#include <cstring>
#include <string>

#include "qx/settings.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

enum : uint16_t { kMsgCantAccessDir = 12, kMsgNameTooLong = 14, kMsgNotFound = 15, kMsgNoMemory = 88 };
// Four entries, most recent first; the first null name ends the used part, which count and
// QXGETMRU rely on.
constexpr int kEntries = 4;
constexpr size_t kPart = 128;
constexpr size_t kValueRoom = 160;

// The parts of a file path or an SQL table name.
struct Split {
    char dir[kPart] = {}, name[kPart] = {}, base[kPart] = {}, ext[kPart] = {}, database[kPart] = {};
    uint16_t kind = 0;  // 1: an SQL name
};

bool split(const char* path, Split* s) {
    return path && PATHSPLITSQLNAME(path, s->dir, s->name, s->base, s->ext, s->database, &s->kind) == 0;
}

// A colon past the second character marks an SQL name: C:\X.DB is a file path, DB:TABLE is not.
bool is_sql_name(const char* path) {
    const char* colon = path ? std::strchr(path, ':') : nullptr;
    return colon && colon - path > 1;
}

// The name as the list keeps it: file paths upper-case.
std::string list_name(const char* path) {
    std::string n = path ? path : "";
    if (!is_sql_name(path)) STRUPPER(n.data());
    return n;
}

// The index of the entry matching name regardless of case, or -1.
int find(const MRULIST* list, const std::string& name) {
    for (int i = 0; i < kEntries; ++i)
        if (list->entries[i].name && STRCOMPAREI(list->entries[i].name, name.c_str()) == 0) return i;
    return -1;
}

int count(const MRULIST* list) {
    int n = 0;
    while (n < kEntries && list->entries[n].name) ++n;
    return n;
}

void clear(MRUENTRY* e) {
    if (e->name) SUBHEAPFREE(e->name);
    e->name = nullptr;
    e->kind = MRU_NONE;
}

// Null when the sub-heap gives no block; the copy includes the terminator.
char* copy_to_heap(SUBHEAP heap, const std::string& s) {
    void* block = nullptr;
    if (SUBHEAPALLOC(heap, uint32_t(s.size() + 1), &block) || !block) return nullptr;
    std::memcpy(block, s.c_str(), s.size() + 1);
    return static_cast<char*>(block);
}

// Writes the entries into the menu as items first_id + i.
void rebuild_menu(HMENU menu, uint16_t first_id, const MRULIST* list) {
    const int n = count(list);
    for (int i = 0; i < n; ++i) {
        Split s;
        // An item shows the split name part, or the whole text if it does not split, after an
        // accelerator number: the second entry shows &2 and that part.
        std::string part = split(list->entries[i].name, &s) ? s.name : list->entries[i].name;
        std::string text = "&" + std::to_string(i + 1) + " " + part;
        // Entries are kept in OEM characters and converted to ANSI for the menu.
        OemToAnsiBuff(text.data(), text.data(), text.size());
        const UINT id = UINT(first_id + i);
        // GetMenuState gives -1 for a missing item: new items are appended, a separator before the
        // first, and existing ones renamed.
        if (GetMenuState(menu, id, MF_BYCOMMAND) == UINT(-1)) {
            if (i == 0) AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenu(menu, MF_STRING, id, text.c_str());
        } else {
            ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING, id, text.c_str());
        }
    }
    // With an empty list the separator is removed if it is the menu's last item.
    if (n == 0) {
        const int last = GetMenuItemCount(menu) - 1;
        if (last >= 0 && (GetMenuState(menu, UINT(last), MF_BYPOSITION) & MF_SEPARATOR))
            DeleteMenu(menu, UINT(last), MF_BYPOSITION);
    }
}

// Moves later entries up and empties the last slot, keeping used entries contiguous.
void remove_entry(MRULIST* list, int at) {
    clear(&list->entries[at]);
    for (int i = at; i < kEntries - 1; ++i) list->entries[i] = list->entries[i + 1];
    list->entries[kEntries - 1] = MRUENTRY{nullptr, MRU_NONE};
}

}  // namespace

QX_EXPORT uint16_t QXADDMRU(const char* path, uint16_t kind, uint16_t flags, HMENU menu, uint16_t first_id,
                            MRULIST* list, SUBHEAP heap) {
    if (!list) return 0;
    // An existing entry moves to the top, keeping its heap copy but taking the new kind; a new one
    // gets a fresh copy and the oldest entry is freed.
    if (flags & MRU_ADD) {
        Split s;
        if (!split(path, &s)) return kMsgNameTooLong;
        const std::string name = s.kind ? std::string(path) : list_name(path);
        int at = find(list, name);
        MRUENTRY top{nullptr, kind};
        if (at >= 0) {
            top.name = list->entries[at].name;
        } else {
            if (!(top.name = copy_to_heap(heap, name))) return kMsgNoMemory;
            at = kEntries - 1;
            clear(&list->entries[at]);
        }
        // Example: with A,B,C,D and B added again, at is 1 and the shift gives B,A,C,D.
        for (int i = at; i > 0; --i) list->entries[i] = list->entries[i - 1];
        list->entries[0] = top;
    }
    if ((flags & MRU_MENU) && menu) rebuild_menu(menu, first_id, list);
    return 0;
}

QX_EXPORT uint16_t QXREMOVEMRU(const char* path, HMENU menu, uint16_t first_id, MRULIST* list, SUBHEAP heap) {
    if (!list) return 0;
    // The count before removal names the last menu item, left without an entry: with four entries,
    // item first_id + 3 is deleted and the rest renamed.
    const int before = count(list);
    const int at = find(list, list_name(path));
    if (at < 0) return 0;
    remove_entry(list, at);
    if (menu) {
        DeleteMenu(menu, UINT(first_id + before - 1), MF_BYCOMMAND);
        // MRU_MENU alone only rebuilds the menu from the closed-up list.
        QXADDMRU(nullptr, 0, MRU_MENU, menu, first_id, list, heap);
    }
    return 0;
}

// A name that does not split, or a file path whose folder cannot be entered or which does not
// exist, is removed from list and menu and its message returned; 0 means usable.
QX_EXPORT uint16_t QXCHECKMRUSELECT(const char* path, HMENU menu, uint16_t first_id, MRULIST* list,
                                    SUBHEAP heap) {
    Split s;
    uint16_t result = 0;
    if (!split(path, &s))
        result = kMsgNameTooLong;
    else if (!s.kind && s.dir[0] && PATHCHANGEDIR(s.dir) != 0)
        result = kMsgCantAccessDir;
    else if (!s.kind && DOSTESTFILE(path) != 0)
        result = kMsgNotFound;
    if (result) QXREMOVEMRU(path, menu, first_id, list, heap);
    return result;
}

// Writes keys first_key onward, deleting keys of empty slots, and frees every name written, so the
// list is empty afterwards.
QX_EXPORT uint16_t QXSAVEMRU(MRULIST* list, uint16_t first_key) {
    if (!list) return 0;
    for (int i = 0; i < kEntries; ++i) {
        MRUENTRY& e = list->entries[i];
        const uint16_t key = uint16_t(first_key + i);
        if (!e.name) {
            WRITEPROFS(QXSEC_MRULISTS, key, nullptr);
            continue;
        }
        std::string value = e.name;
        OemToAnsiBuff(value.data(), value.data(), value.size());
        if (e.kind != MRU_NONE)
            value += (e.kind & MRU_EXCLUSIVE) ? std::string(",E") : "," + std::to_string(e.kind & 7);
        WRITEPROFS(QXSEC_MRULISTS, key, value.c_str());
        clear(&e);
    }
    return 0;
}

QX_EXPORT uint16_t QXGETMRU(MRULIST* list, uint16_t first_key, SUBHEAP heap, int16_t kinds) {
    if (!list) return 0;
    for (int i = 0; i < kEntries; ++i) {
        char value[kValueRoom] = {};
        // Stops at the first missing or empty key, leaving later slots untouched.
        if (GETPROFS(QXSEC_MRULISTS, uint16_t(first_key + i), "", value, sizeof value) == 0) break;
        std::string v = value;
        std::string part;
        if (size_t comma = v.rfind(','); comma != std::string::npos) {
            part = v.substr(comma + 1);
            v.resize(comma);
        }
        AnsiToOemBuff(v.data(), v.data(), v.size());
        char* name = copy_to_heap(heap, v);
        if (!name) return kMsgNoMemory;
        uint16_t kind = MRU_NONE;
        // With kinds 0 every entry gets MRU_NONE; otherwise a digit d gives MRU_SHARED + d, and
        // anything else, no comma included, gives MRU_EXCLUSIVE.
        if (kinds) {
            const bool digit = !part.empty() && part[0] >= '0' && part[0] <= '9';
            kind = digit ? uint16_t(MRU_SHARED + ((part[0] - '0') & 7)) : uint16_t(MRU_EXCLUSIVE);
        }
        list->entries[i] = MRUENTRY{name, kind};
    }
    return 0;
}
