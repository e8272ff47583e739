// The views' state per file and per window.
#include "formview/views/viewstate.h"

#include <algorithm>
#include <unordered_map>

#include "records/records.h"
#include "formview/views.h"
#include "ports/windows.h"

using namespace qx::host;

namespace qx::formview {

// The metrics start from the struct's defaults until a painting measures the font.
ViewMetrics g_metrics;

namespace {

// Entries are keyed by address and made by operator[] on the first lookup.
std::unordered_map<const FILEOBJECT*, ViewFile> g_files;
std::unordered_map<const WINDOWCONTEXT*, ViewWindow> g_windows;

}  // namespace

// A state left by a file or window that went without telling is not taken
// over by another one made at the same address.
ViewFile& view_file(FILEOBJECT* file) {
    ViewFile& v = g_files[file];
    // A state whose recorded first field differs from the file's is reset to defaults, label width
    // 15 included.
    if (v.owner_fields != file->fields.first) {
        v = ViewFile{};
        v.owner_fields = file->fields.first;
    }
    return v;
}
void forget_view_file(FILEOBJECT* file) {
    // The file's field selection in the records layer is dropped together with its view state.
    g_files.erase(file);
    records::forget_field_selection(file);
}
ViewWindow& view_window(WINDOWCONTEXT* window) {
    ViewWindow& v = g_windows[window];
    // The same check, with the window's handle in place of the first field.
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
    // Walks from the first shown field; the result is null for the first field, and the last shown
    // field for a field that is not shown.
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f && f != field; f = NEXTVIEWFIELD(file, f)) before = f;
    return before;
}

uint32_t shown_field_count(FILEOBJECT* file) {
    uint32_t n = 0;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) ++n;
    return n;
}

void file_closing(FILEOBJECT* file) { forget_view_file(file); }

void field_selection_switched(FILEOBJECT* file) {
    ViewFile& v = view_file(file);
    // The views start again from the first field of the new selection, scrolled to the start.
    v.first_shown = nullptr;
    v.first_number = 0;
    v.hscroll = v.vscroll = 0;
}

}  // namespace qx::formview

