// The views' state per file and per window, the walk of the shown fields
// with the field selection, and the selection itself.
#include "formview/views/viewstate.h"

#include <algorithm>
#include <unordered_map>

#include "records/records.h"
#include "formview/views.h"
#include "ports/windows.h"

using namespace qx::host;

namespace qx::formview {

ViewMetrics g_metrics;

namespace {

std::unordered_map<const FILEOBJECT*, ViewFile> g_files;
std::unordered_map<const WINDOWCONTEXT*, ViewWindow> g_windows;

bool deleted(const FIELDREC* f) { return (f->attr & FA_DELETED) != 0; }

}  // namespace

// A state left by a file or window that went without telling is not taken
// over by another one made at the same address.
ViewFile& view_file(FILEOBJECT* file) {
    ViewFile& v = g_files[file];
    if (v.owner_fields != file->fields.first) {
        v = ViewFile{};
        v.owner_fields = file->fields.first;
    }
    return v;
}
void forget_view_file(FILEOBJECT* file) { g_files.erase(file); }
ViewWindow& view_window(WINDOWCONTEXT* window) {
    ViewWindow& v = g_windows[window];
    if (v.owner != window->window) {
        v = ViewWindow{};
        v.owner = window->window;
    }
    return v;
}

bool is_text_field(const FIELDREC* field) { return (field->attr & FA_TYPEMASK) == FA_TEXT; }
bool is_multiline_text(const FIELDREC* field) {
    return is_text_field(field) && (field->format.text.flags & TF_R);
}

bool field_names_shown() { return qx::host::field_names_shown(); }

FIELDREC* prev_view_field(FILEOBJECT* file, FIELDREC* field) {
    FIELDREC* before = nullptr;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f && f != field; f = NEXTVIEWFIELD(file, f)) before = f;
    return before;
}

uint32_t shown_field_count(FILEOBJECT* file) {
    uint32_t n = 0;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) ++n;
    return n;
}

// ---- The field selection ----

void clear_field_selection(FILEOBJECT* file) {
    ViewFile& v = view_file(file);
    v.selection.clear();
}

uint16_t add_selected_field(FILEOBJECT* file, FIELDREC* field) {
    if (!field || field->file != file) return 120;
    ViewFile& v = view_file(file);
    if (std::find(v.selection.begin(), v.selection.end(), field) == v.selection.end()) v.selection.push_back(field);
    return 0;
}

bool field_selection_on(FILEOBJECT* file) { return file && view_file(file).selection_on; }

std::vector<FIELDREC*> selected_fields(FILEOBJECT* file) {
    if (!file) return {};
    return view_file(file).selection;
}

void file_closing(FILEOBJECT* file) { forget_view_file(file); }

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

FIELDREC* NEXTVIEWFIELD(FILEOBJECT* file, FIELDREC* field) {
    if (!file) return nullptr;
    auto it = g_files.find(file);
    if (it != g_files.end() && it->second.selection_on && it->second.owner_fields == file->fields.first) {
        const auto& s = it->second.selection;
        size_t i = 0;
        if (field) {
            i = size_t(std::find(s.begin(), s.end(), field) - s.begin());
            if (i == s.size()) return nullptr;
            ++i;
        }
        for (; i < s.size(); ++i)
            if (!deleted(s[i])) return s[i];
        return nullptr;
    }
    LISTNODE* n = field ? field->link.next : file->fields.first;
    while (n && deleted(reinterpret_cast<FIELDREC*>(n))) n = n->next;
    return reinterpret_cast<FIELDREC*>(n);
}

uint16_t SETFIELDSELECTION(FILEOBJECT* file, uint16_t on) {
    if (!file) return 0;
    ViewFile& v = view_file(file);
    if (on) {
        if (v.selection.empty()) return 0;
        v.selection_on = true;
        SETFIELDCOLWIDTH(v.selection.back());
    } else {
        v.selection_on = false;
    }
    v.first_shown = nullptr;
    v.first_number = 0;
    v.hscroll = v.vscroll = 0;
    update_icon_bar_kind(4);
    if (WINDOWCONTEXT* w = current_window()) w->flags = uint16_t(w->flags & ~WCF_DISPLAYBITS);
    return 0;
}

}  // extern "C"
