// Menu trees: linked lists of items with their submenus, copied deeply
// together with their speed keys.
#include "editors/menu/menutree.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "editors/menu/shortcuts.h"

namespace {

// Returns a malloc'd copy for the caller to free; a null text is copied as "", and a failed
// allocation gives null.
char* copy_text(const char* text) {
    const char* t = text ? text : "";
    const size_t n = std::strlen(t);
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (out) std::memcpy(out, t, n + 1);
    return out;
}

// Frees the submenu first, and MENUTREEFREE then clears this item's submenu link. The item is not
// unlinked here, so callers either unlink it first or are discarding its whole list.
void free_item(MENUTREEITEM* item) {
    if (!item) return;
    if (item->submenu) MENUTREEFREE(item->submenu);
    std::free(item->text);
    std::free(item->help);
    std::free(item->procedure);
    std::free(item);
}

// The element (the head or an item) whose next link is the item.
MENUTREEITEM** link_to(MENUTREELIST* list, MENUTREEITEM* item) {
    // Returns the address of the link that points at the item. For a null or absent item the walk
    // stops on the final null link, so inserting there appends. Example: in the list A, B, asking
    // for B gives &A->next and asking for null gives &B->next.
    MENUTREEITEM** at = &list->first;
    while (*at && *at != item) at = &(*at)->next;
    return at;
}

// An item absent from its list leaves the list unchanged, because the returned link then holds
// null.
void unlink(MENUTREEITEM* item) {
    if (!item->list) return;
    MENUTREEITEM** at = link_to(item->list, item);
    if (*at == item) *at = item->next;
    item->next = nullptr;
}

void link_before(MENUTREEITEM* item, MENUTREELIST* list, MENUTREEITEM* before) {
    MENUTREEITEM** at = link_to(list, before);
    item->next = *at;
    *at = item;
    item->list = list;
}

}  // namespace

extern "C" {

// With an owner, the new empty list becomes that item's submenu.
MENUTREELIST* MENUTREENEWNODE(MENUTREEITEM* owner) {
    auto* list = static_cast<MENUTREELIST*>(std::calloc(1, sizeof(MENUTREELIST)));
    if (!list) return nullptr;
    list->owner = owner;
    if (owner) owner->submenu = list;
    return list;
}

// Nothing is linked unless all three copies succeed; otherwise the partial item is freed. Flags
// and reserved stay zero when no state is given.
MENUTREEITEM* MENUTREENEWITEM(MENUTREELIST* list, MENUTREEITEM* before, const char* text, const char* help,
                              const char* procedure, int32_t help_context, const MENUTREESTATE* state) {
    if (!list) return nullptr;
    auto* item = static_cast<MENUTREEITEM*>(std::calloc(1, sizeof(MENUTREEITEM)));
    if (!item) return nullptr;
    item->text = copy_text(text);
    item->help = copy_text(help);
    item->procedure = copy_text(procedure);
    if (!item->text || !item->help || !item->procedure) {
        free_item(item);
        return nullptr;
    }
    item->help_context = help_context;
    if (state) {
        item->reserved = state->reserved;
        item->flags = state->flags;
    }
    link_before(item, list, before);
    return item;
}

MENUTREEITEM* MENUTREENTHNODE(MENUTREELIST* list, int n) {
    if (!list || n < 0) return nullptr;
    MENUTREEITEM* item = list->first;
    while (item && n-- > 0) item = item->next;
    return item;
}

// Any out pointer may be null. The strings handed back are the item's own buffers. The index
// counts the items ahead of this one, and an item with no list reports 0.
uint16_t MENUTREEGETITEM(MENUTREEITEM* item, MENUTREELIST** list, int16_t* index, const char** text,
                         const char** help, const char** procedure, int32_t* help_context,
                         MENUTREESTATE* state, MENUTREELIST** submenu) {
    if (!item) return 0;
    if (list) *list = item->list;
    if (index) {
        int16_t n = 0;
        for (MENUTREEITEM* i = item->list ? item->list->first : item; i && i != item; i = i->next) ++n;
        *index = n;
    }
    if (text) *text = item->text;
    if (help) *help = item->help;
    if (procedure) *procedure = item->procedure;
    if (help_context) *help_context = item->help_context;
    if (state) {
        state->reserved = item->reserved;
        state->flags = item->flags;
    }
    if (submenu) *submenu = item->submenu;
    return 1;
}

uint16_t MENUTREESETITEM(MENUTREEITEM* item, const char* text, const char* help, const char* procedure,
                         int32_t help_context, const MENUTREESTATE* state) {
    if (!item) return 0;
    // A list control keeps its command number, whatever caption comes.
    const bool keeps_text = (item->flags & MTF_SEPARATOR) && qx::editors::reads_as_number(item->text);
    // A null argument leaves that field as it is. All copies are made before any field is
    // replaced, so a failed allocation leaves the item unchanged. Example: a separator whose text
    // is "12" keeps it whatever caption comes, while one whose text is "0" takes the caption.
    char* new_text = text && !keeps_text ? copy_text(text) : nullptr;
    char* new_help = help ? copy_text(help) : nullptr;
    char* new_procedure = procedure ? copy_text(procedure) : nullptr;
    if ((text && !keeps_text && !new_text) || (help && !new_help) || (procedure && !new_procedure)) {
        std::free(new_text);
        std::free(new_help);
        std::free(new_procedure);
        return 0;
    }
    if (new_text) std::free(item->text), item->text = new_text;
    if (new_help) std::free(item->help), item->help = new_help;
    if (new_procedure) std::free(item->procedure), item->procedure = new_procedure;
    item->help_context = help_context;
    if (state) {
        item->reserved = state->reserved;
        item->flags = state->flags;
    }
    return 1;
}

void MENUTREEMOVEITEM(MENUTREEITEM* item, MENUTREELIST* destination, MENUTREEITEM* before) {
    // An item is never linked before itself. Unlinking first lets an item move within its own
    // list.
    if (!item || !destination || item == before) return;
    unlink(item);
    link_before(item, destination, before);
}

// The copy is linked first, then its submenu is copied under it, and only then is the callback
// asked, so the callbacks for a submenu run before its parent's. Any failure deletes the copy
// together with its subtree.
uint16_t MENUTREECOPYITEM(MENUTREEITEM* item, MENUTREELIST* destination, MENUTREEITEM* before,
                          MENUTREECOPYPROC callback, void* data) {
    if (!item || !destination) return 0;
    MENUTREESTATE state{item->reserved, item->flags};
    MENUTREEITEM* copy = MENUTREENEWITEM(destination, before, item->text, item->help, item->procedure,
                                         item->help_context, &state);
    if (!copy) return 0;
    if (item->submenu && !MENUTREECOPYLIST(item->submenu, copy, callback, data)) {
        MENUTREEDELETEITEM(copy);
        return 0;
    }
    if (callback && !callback(item, copy, data)) {
        MENUTREEDELETEITEM(copy);
        return 0;
    }
    return 1;
}

// On failure the partial list is freed, and that also clears the owner's submenu link.
MENUTREELIST* MENUTREECOPYLIST(MENUTREELIST* list, MENUTREEITEM* owner, MENUTREECOPYPROC callback,
                               void* data) {
    if (!list) return nullptr;
    MENUTREELIST* copy = MENUTREENEWNODE(owner);
    if (!copy) return nullptr;
    for (MENUTREEITEM* item = list->first; item; item = item->next)
        if (!MENUTREECOPYITEM(item, copy, nullptr, callback, data)) {
            MENUTREEFREE(copy);
            return nullptr;
        }
    return copy;
}

void MENUTREEDELETEITEM(MENUTREEITEM* item) {
    if (!item) return;
    unlink(item);
    free_item(item);
}

void MENUTREEFREE(MENUTREELIST* list) {
    if (!list) return;
    // The owner's link is cleared only while it still names this list.
    if (list->owner && list->owner->submenu == list) list->owner->submenu = nullptr;
    for (MENUTREEITEM* item = list->first; item;) {
        MENUTREEITEM* next = item->next;
        item->list = nullptr;
        free_item(item);
        item = next;
    }
    std::free(list);
}

// Removes, depth first, the entry of this item and of every item beneath it, each found by the
// item's address.
void MENUTREEREMOVESHORTCUTS(MENUTREEITEM* item, ACCLIST* shortcuts) {
    if (!item || !shortcuts) return;
    if (item->submenu)
        for (MENUTREEITEM* sub = item->submenu->first; sub; sub = sub->next)
            MENUTREEREMOVESHORTCUTS(sub, shortcuts);
    ACCLISTREMOVE(shortcuts, reinterpret_cast<uintptr_t>(item));
}

// With no keys, or with no entry for the source, it returns 1 so the copy goes on. Otherwise the
// source's key is added under the copy's address, and a failed add stops the copy.
uint16_t MENUTREECOPYSHORTCUT(MENUTREEITEM* source, MENUTREEITEM* copy, void* keys) {
    auto* k = static_cast<MENUTREECOPYKEYS*>(keys);
    if (!k) return 1;
    ACCENTRY e{};
    if (!ACCLISTFIND(k->source, reinterpret_cast<uintptr_t>(source), &e)) return 1;
    e.command = reinterpret_cast<uintptr_t>(copy);
    return ACCLISTADD(k->destination, &e);
}

}  // extern "C"

namespace qx::editors {

int menu_list_count(const MENUTREELIST* list) {
    int n = 0;
    for (const MENUTREEITEM* i = list ? list->first : nullptr; i; i = i->next) ++n;
    return n;
}

// Spaces and one sign may come before a digit, which is required; strtol then reads the text and
// ignores anything after the number. Examples: "  -7" and "12abc" are true, while "0" and "abc"
// are false.
bool reads_as_number(const char* text) {
    if (!text || !*text) return false;
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '-' || *p == '+') ++p;
    if (!std::isdigit(uint8_t(*p))) return false;
    long v = std::strtol(text, nullptr, 10);
    return v != 0;
}

}  // namespace qx::editors
