// Window titles: the base title of each child, the groups of children that
// share a base title (numbered ":1", ":2" ... among several), the frame's
// title and the application title.
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "formview/formview.h"
#include "qx/appstate.h"
#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/outwin.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "shell/context.h"
#include "shell/layout.h"
#include "shell/ports.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

constexpr size_t kTitleMax = 80;

struct TITLEGROUP {
    LISTNODE link;
    char key[kTitleMax + 1];  // the base title (ANSI), compared without case
    LISTHEAD entries;         // TITLEENTRY nodes; a position from 1 is the number
};

struct TITLEENTRY {
    LISTNODE link;
    HWND window;
    uint16_t kind;
    TITLEGROUP* group;
    uint8_t flags;  // TE_SEEN
};
constexpr uint8_t TE_SEEN = 1;

LISTHEAD g_groups{};
bool g_groups_made = false;
// The application title (OEM), in a block of the main heap.
char* g_app_title = nullptr;


// QXLOADSTRING gives the length it copied into the 256-byte buffer, and only a length above zero
// is used; zero or a negative result gives the fallback text instead.
std::string load(uint16_t id, const char* fallback = "") {
    char buf[256];
    int16_t n = QXLOADSTRING(id, buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string(fallback);
}

// The output has the same length as the input, and an empty string skips the conversion call.
std::string to_ansi(const std::string& oem) {
    std::string out(oem.size(), '\0');
    if (!oem.empty()) OemToAnsiBuff(oem.data(), out.data(), oem.size());
    return out;
}

// Makes the keyed group list the first time it is needed. It needs MAINHEAP, and a failed LISTINIT
// leaves g_groups_made false, so the next call tries again. Every public entry point goes through
// here before it touches g_groups.
bool groups() {
    if (g_groups_made) return true;
    if (!MAINHEAP) return false;
    if (LISTINIT(&g_groups, sizeof(TITLEGROUP), LIST_KEYED | LIST_KIND_NATIONAL | LIST_ZEROFILL, MAINHEAP)) return false;
    g_groups_made = true;
    return true;
}

TITLEGROUP* as_group(LISTNODE* n) {
    return reinterpret_cast<TITLEGROUP*>(n);
}
TITLEENTRY* as_entry(LISTNODE* n) {
    return reinterpret_cast<TITLEENTRY*>(n);
}

// Searches every entry of every group. SETWINDOWTITLEENTRY takes a window out of its old group
// before it adds it to another, so a window is found in at most one group.
TITLEENTRY* find_entry(HWND window) {
    for (LISTNODE* g = g_groups.first; g; g = g->next)
        for (LISTNODE* e = as_group(g)->entries.first; e; e = e->next)
            if (as_entry(e)->window == window) return as_entry(e);
    return nullptr;
}

// Counts from 1 along the group's entries up to this one, so the third entry gives 3. This
// position is the window's title number.
uint32_t position_of(TITLEENTRY* entry) {
    uint32_t n = 1;
    for (LISTNODE* e = entry->group->entries.first; e && e != &entry->link; e = e->next) ++n;
    return n;
}

void delete_group_if_empty(TITLEGROUP* group) {
    if (group && !group->entries.first) LISTDELETE(&g_groups, &group->link);
}

// Stores a title and its number into the window's own record.
void store_title(HWND window, uint16_t kind, const std::string& title, uint16_t number) {
    if (kind == WK_DATA) {
        if (WINDOWCONTEXT* c = window_context(window)) {
            std::strncpy(c->title, title.c_str(), sizeof c->title - 1);
            c->title[sizeof c->title - 1] = 0;
            c->title_number = number;
        }
    } else if (kind == WK_OUTPUT) {
        if (auto* r = reinterpret_cast<OUTPUTRECORD*>(GetWindowLongPtr(window, 0))) {
            std::strncpy(r->title, title.c_str(), sizeof r->title - 1);
            r->title[sizeof r->title - 1] = 0;
        }
    }
}

// Only a group of more than one entry numbers its windows. For example, two windows in group "File
// - A" show "File - A:1" and "File - A:2", and each stores "File - A" with its number. A lone
// window shows the plain key and stores 0. The caption is compared without case so that an
// unchanged title is not set again.
void set_numbered_title(TITLEENTRY* entry) {
    TITLEGROUP* g = entry->group;
    if (!g || !g->key[0]) return;
    std::string title = g->key;
    uint16_t number = 0;
    if (g->entries.count > 1) {
        number = uint16_t(position_of(entry));
        title += ":" + std::to_string(number);
    }
    if (IsWindow(entry->window)) {
        char present[kTitleMax + 8] = {};
        GetWindowText(entry->window, present, sizeof present);
        if (STRCOMPAREI(present, title.c_str()) != 0) SetWindowText(entry->window, title.c_str());
    }
    store_title(entry->window, entry->kind, g->key, number);
}

std::string cut(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

// The name of the form of a context: its file name, or "(untitled)".
std::string form_name(WINDOWCONTEXT* c) {
    char name[80] = {};
    if (c->form && GETFORMNAME(qx::formview::window_form_record(c), name, 78) == 0 && name[0]) return name;
    return load(20533, "(untitled)");
}

// The buffer starts empty, so APPENDDIRECTORY uses the current directory and not the file's.
std::string directory_title(uint16_t room) {
    char buf[96] = {};
    APPENDDIRECTORY(buf, room);
    return buf;
}

}  // namespace

// A fixed title is returned unchanged. A data window with no file and no form shows only the
// current directory. Every other data window gets "prefix - name", converted to ANSI and cut to 80
// characters.
std::string base_title(HWND window, uint16_t kind) {
    if (kind == WK_DATA) {
        WINDOWCONTEXT* c = window_context(window);
        if (!c) return "";
        if (c->reserved[WCR_TITLEFIXED]) return c->title;
        const bool form_view = (c->view & WCV_FORM) != 0;
        std::string prefix, name;
        if (!c->current_file) {
            if (form_view && c->form) {
                prefix = load(1681, "Form");
                name = form_name(c);
            } else {
                return to_ansi(directory_title(67));
            }
        } else if (!form_view) {
            prefix = load(1680, "File");
            name = c->current_file->name;
        } else {
            prefix = load(1681, "Form");
            char fname[80] = {};
            if (c->form && GETFORMNAME(qx::formview::window_form_record(c), fname, 78) == 0 && fname[0])
                name = fname;
            else if (c->current_file->name[0])
                name = c->current_file->name;
            else
                name = load(20533, "(untitled)");
        }
        return cut(to_ansi(prefix + " - " + name), kTitleMax);
    }
    if (kind == WK_OUTPUT) {
        auto* r = reinterpret_cast<OUTPUTRECORD*>(GetWindowLongPtr(window, 0));
        if (r) return r->title;
        char text[kTitleMax + 1] = {};
        GetWindowText(window, text, sizeof text);
        return text;
    }
    // Crosstab and image windows keep their title in their own records; their
    // caption stands for it.
    char text[kTitleMax + 8] = {};
    GetWindowText(window, text, sizeof text);
    std::string t = text;
    size_t colon = t.find_last_of(':');
    if (colon != std::string::npos && colon + 1 < t.size() &&
        t.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        t.resize(colon);
    return cut(t, kTitleMax);
}

// The empty title makes an empty base. The window therefore leaves any group with a non-empty key,
// and its caption and stored title are cleared.
void leave_title_group(HWND window) {
    if (g_groups_made) SETWINDOWTITLEENTRY(window, WK_DATA, 1, "");
}

// Resets the head, the flag and the title pointer, so groups() makes a new list on its next call.
void free_title_groups() {
    if (g_groups_made) {
        for (LISTNODE* g = g_groups.first; g; g = g->next) LISTDELETE(&as_group(g)->entries, nullptr);
        LISTDELETE(&g_groups, nullptr);
    }
    g_groups = LISTHEAD{};
    g_groups_made = false;
    g_app_title = nullptr;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// Marks and sweeps in MDI mode only. Every entry loses TE_SEEN, the child enumeration runs, and
// entries still unmarked afterwards are deleted, together with any group this leaves empty.
void SETWINDOWTITLES(void) {
    if (!MDIMODE || !MAINHEAP || !HWNDMDICLIENT || !groups()) return;
    for (LISTNODE* g = g_groups.first; g; g = g->next)
        for (LISTNODE* e = as_group(g)->entries.first; e; e = e->next) as_entry(e)->flags &= uint8_t(~TE_SEEN);
    ENUMREQUEST request{EC_TITLES, nullptr, nullptr, 0};
    ENUMCHILDREN(&request);
    // The next links are read before LISTDELETE, because the deleted node can no longer be
    // followed.
    for (LISTNODE* g = g_groups.first; g;) {
        LISTNODE* next_group = g->next;
        TITLEGROUP* group = as_group(g);
        for (LISTNODE* e = group->entries.first; e;) {
            LISTNODE* next = e->next;
            if (!(as_entry(e)->flags & TE_SEEN)) LISTDELETE(&group->entries, e);
            e = next;
        }
        delete_group_if_empty(group);
        g = next_group;
    }
}

// Returns 0 or kInsufficientMemory. A kind of 0 is looked up from the window, and a null title
// means the title is worked out from the window's own state.
uint16_t SETWINDOWTITLEENTRY(HWND window, uint16_t kind, uint16_t renumber, const char* title) {
    if (!groups()) return 0;
    if (!kind) kind = window_kind(window);
    std::string base = title ? cut(title, kTitleMax) : base_title(window, kind);
    TITLEENTRY* entry = find_entry(window);
    TITLEENTRY* moved = nullptr;
    // The key is compared without case. When the window's base title is unchanged, it keeps its
    // entry and its number.
    if (entry && STRCOMPAREI(entry->group->key, base.c_str()) != 0) {
        TITLEGROUP* old = entry->group;
        LISTNODE* last = old->entries.last;
        // This applies when the leaving entry is neither the last nor the one just before it. Take
        // entries A, B, C, D with B leaving: D is moved after B, giving A, B, D, C. Once B is
        // deleted, D holds B's number 2 and C keeps 3.
        if (&entry->link != last && entry->link.next != last) {
            // The last of the group takes over the leaving window's number.
            LISTMOVEAFTER(&old->entries, last, &entry->link);
            moved = as_entry(last);
        }
        LISTDELETE(&old->entries, &entry->link);
        entry = nullptr;
        if (moved && renumber) set_numbered_title(moved);
        delete_group_if_empty(old);
    }
    TITLEGROUP* group = entry ? entry->group : nullptr;
    if (!group) {
        // An empty base joins no group. With renumber set, the caption and the stored title are
        // cleared.
        if (base.empty()) {
            if (renumber && IsWindow(window)) {
                SetWindowText(window, "");
                store_title(window, kind, "", 0);
            }
            return 0;
        }
        LISTNODE* node = nullptr;
        // LISTFINDKEY failing or giving no node means a new group, keyed by base and appended. If
        // its entry list cannot be set up, the group is deleted again.
        if (LISTFINDKEY(&g_groups, base.c_str(), &node) != 0 || !node) {
            if (LISTADDNODE(&g_groups, base.c_str(), g_groups.last, &node) || !node)
                return qx::msg::kInsufficientMemory;
            auto* g = as_group(node);
            if (LISTINIT(&g->entries, sizeof(TITLEENTRY), LIST_ZEROFILL, MAINHEAP)) {
                LISTDELETE(&g_groups, node);
                return qx::msg::kInsufficientMemory;
            }
        }
        group = as_group(node);
        LISTNODE* e = nullptr;
        // The new entry goes at the end, so it takes the group's next number. If that fails, a
        // group that was just made is removed again while it is still empty.
        if (LISTADDNODE(&group->entries, nullptr, group->entries.last, &e) || !e) {
            delete_group_if_empty(group);
            return qx::msg::kInsufficientMemory;
        }
        entry = as_entry(e);
        entry->window = window;
        entry->kind = kind;
        entry->group = group;
    }
    // With renumber zero the entry is recorded but no caption changes. TE_SEEN is set in both
    // cases, so the sweep in SETWINDOWTITLES keeps the entry.
    if (renumber) set_numbered_title(entry);
    entry->flags |= TE_SEEN;
    return 0;
}

// Nothing is appended when room is below 7. A non-empty buffer asks for the current file's
// directory when it has one; otherwise the current directory is used. A longer path gets a
// trailing backslash, and a bare "C:" becomes "C:\".
void APPENDDIRECTORY(char* buffer, uint16_t room) {
    if (room < 7) return;
    std::string dir;
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    if (buffer[0] && file && file->directory && file->directory[0]) {
        dir = file->directory;
    } else {
        char cur[80] = {};
        PATHCURDIR(cur);
        dir = cur;
        if (dir.size() > 3 && dir.back() != '\\') dir += '\\';
        if (dir.size() == 2) dir += '\\';
    }
    // A long path is shortened to its drive letter, ":..." and the first tail that starts at a
    // backslash and fits in room-5 characters. "C:\DATA\SALES\2020\" (19 chars) with room 12
    // allows a tail of 7, so it becomes "C:...\2020\" (11 chars). If no tail fits, only "C:..." is
    // left.
    if (dir.size() > room) {
        std::string out = dir.substr(0, 1) + ":...";
        size_t fit = size_t(room) - 5;
        size_t at = std::string::npos;
        for (size_t i = 0; i < dir.size(); ++i)
            if (dir[i] == '\\' && dir.size() - i <= fit) {
                at = i;
                break;
            }
        if (at != std::string::npos) out += dir.substr(at);
        dir = out;
    }
    std::strcat(buffer, dir.c_str());
}

// A null or empty text takes the title from resource 1500. The new block is installed, set on the
// frame and passed to the exchange before the previous block is freed.
void SETAPPTITLE(const char* text) {
    std::string title = text && *text ? cut(text, kTitleMax) : load(1500, "Quaxel");
    void* block = nullptr;
    if (SUBHEAPALLOC(MAINHEAP, uint32_t(title.size() + 1), &block) || !block)
        raise_error(nullptr, qx::msg::kInsufficientMemory);
    std::memcpy(block, title.c_str(), title.size() + 1);
    char* previous = g_app_title;
    g_app_title = static_cast<char*>(block);
    if (HWNDFRAME) QXSETPROPL(HWNDFRAME, QXPROP_SYSNAME, reinterpret_cast<uintptr_t>(g_app_title));
    qx::exchange::qbe_title_changed(g_app_title);
    if (previous) SUBHEAPFREE(previous);
}

// Copies the title with its terminator, so the buffer needs 81 bytes. A nonzero ansi argument
// converts the copy to ANSI. Returns the length.
uint16_t GETAPPTITLE(char* buffer, uint16_t ansi) {
    std::string title = g_app_title ? g_app_title : load(1500, "Quaxel");
    title = cut(title, kTitleMax);
    if (ansi) title = to_ansi(title);
    std::memcpy(buffer, title.c_str(), title.size() + 1);
    return uint16_t(title.size());
}

// The stored base title is followed by ":n" when the context has a nonzero title number.
void GETCHILDTITLE(char* buffer) {
    buffer[0] = 0;
    if (!CURWINDOW) return;
    std::string t = CURWINDOW->title;
    if (CURWINDOW->title_number) t += ":" + std::to_string(CURWINDOW->title_number);
    std::strcpy(buffer, t.c_str());
}

void SETFRAMETITLE(const char* text) {
    if (!HWNDFRAME) return;
    // With a fixed frame title, only a given text replaces the caption.
    if (FRAMETITLEFIXED) {
        if (text) SetWindowText(HWNDFRAME, to_ansi(text).c_str());
        return;
    }
    char buf[kTitleMax + 1] = {};
    GETAPPTITLE(buf, 0);
    std::string title = buf;
    // The program's addition (SET HEADING) follows the application title.
    if (TITLEADDITION[0]) title = (title + " - " + TITLEADDITION).substr(0, kTitleMax);
    if (!MDIMODE) {
        title += " - ";
        if (text) {
            title += text;
        } else if (FILEOBJECT* f = CURWINDOW ? CURWINDOW->current_file : nullptr) {
            std::string part = f->name;
            // Share bit 0x10 adds the file's default extension to the name.
            if (f->share & 0x10) {
                char ext[8] = {};
                if (FILEDEFAULTEXT(f, ext) == 0) part += ext;
            }
            // Mode bit 0x40 gives "(L)" and all four low bits give "(E)". Bit 0x10 of the high
            // byte gives "(C)". Otherwise the mark is "(S n)", where n is 4 when bit 0 is clear,
            // plus 2 when bit 2 is set. For example, mode 0x05 gives "(S2)" and mode 0 gives
            // "(S4)".
            if (SHARINGMODE != SHARING_SINGLE) {
                uint8_t mode = uint8_t(f->share & 0xFF), second = uint8_t(f->share >> 8);
                if (mode & 0x40)
                    part += " (L)";
                else if ((mode & 0x0F) == 0x0F)
                    part += " (E)";
                else if (second & 0x10)
                    part += " (C)";
                else
                    part += " (S" + std::to_string(((mode & 1) ? 0 : 4) + ((mode & 4) ? 2 : 0)) + ")";
            }
            if (f->current_index) part += load(20536, " Indexed on ") + f->current_index->name;
            // The directory gets whatever room the title and file part leave, and only when that
            // is at least 7. The leading space of dir only asks for the file's directory, and dir
            // + 1 skips it. The part is added last, and only if it still fits in 80 characters.
            int room = int(kTitleMax) - int(part.size()) - int(title.size());
            char dir[96] = {};
            dir[0] = ' ';  // a non-empty buffer asks for the file's directory
            if (room >= 7) APPENDDIRECTORY(dir, uint16_t(room));
            title += dir + 1;
            if (title.size() + part.size() <= kTitleMax) title += part;
        } else {
            char dir[96] = {};
            APPENDDIRECTORY(dir, uint16_t(kTitleMax - title.size()));
            title += dir;
        }
    }
    SetWindowText(HWNDFRAME, to_ansi(cut(title, kTitleMax)).c_str());
    // In MDI mode the current child, but not the frame context, also gets its numbered caption
    // again.
    if (MDIMODE && CURWINDOW && CURWINDOW->window && CURWINDOW != FRAMECONTEXT && IsWindow(CURWINDOW->window)) {
        char child[kTitleMax + 8] = {};
        GETCHILDTITLE(child);
        if (child[0]) SetWindowText(CURWINDOW->window, child);
    }
}

}  // extern "C"
