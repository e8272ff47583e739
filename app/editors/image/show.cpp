// Showing the external data of a window: IMGSHOWFILE, closing and releasing
// a window's display, the SHOW statement and the shown external field.
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/image/image.h"
#include "editors/ole/ole.h"
#include "editors/text/editor.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qxplat/user.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// This is the selection button switched off when a window's external display ends. IMGSHOWFILE
// switches the same button on.
constexpr uint16_t kPictureButton = 12;

bool is_external(const FIELDREC* field) {
    // A field counts as external only with FA_EXTERNAL set and bit 0x8000 clear.
    return field && (field->attr & FA_EXTERNAL) && !(field->attr & 0x8000);
}

// Only blanks are stripped from both ends. A null text gives an empty string.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// The window switched to another context for one call.
struct ContextSwitch {
    WINDOWCONTEXT* saved;
    explicit ContextSwitch(WINDOWCONTEXT* to) : saved(CURWINDOW) {
        if (to) CURWINDOW = to;
    }
    ~ContextSwitch() { CURWINDOW = saved; }
};

}  // namespace

// The remembered field is kept while it is still an external field of this file. Otherwise the
// first external field is remembered and returned, or null when there is none.
FIELDREC* shown_external_field(FILEOBJECT* file) {
    if (!file) return nullptr;
    FIELDREC* first = nullptr;
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (f == file->host.shown_external && is_external(f)) return f;
        if (!first && is_external(f)) first = f;
    }
    file->host.shown_external = first;
    return first;
}

// A null context does nothing. The steps run in this order: free the picture, reset scrolling,
// leave the text editor, release the shown object, clear the marks, switch the button off for the
// current window only, then close the image window.
void release_display(WINDOWCONTEXT* c) {
    if (!c) return;
    IMAGEDISPLAY* d = &c->image;
    IMGFREEHANDLE(&d->image);
    d->scroll_x = d->scroll_y = 0;
    if ((d->shows & IDS_TEXT) && editor_window()) exit_editor_window();
    if ((d->shows & IDS_OBJECT) && c->current_file && c->current_file->host.objects_store)
        if (OLEOBJRECORD* r = ole::record_of_id(static_cast<OLEDOCUMENT*>(c->current_file->host.objects_store),
                                                d->object_number))
            OLERELEASEOBJECT(r, 0);
    d->shows = 0;
    d->object_number = OLE_NONE;
    const bool marked = c->flags & WCF_EXTERNAL;
    c->flags &= uint16_t(~WCF_EXTERNAL);
    if (marked && c == CURWINDOW) g_windows.selection_button_state(kPictureButton, 0);
    destroy_image_window(c);
}

void release_image_display(WINDOWCONTEXT* c) {
    release_display(c);
}

void release_image_windows() {
    // This releases every context in the window list, in list order.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) release_display(reinterpret_cast<WINDOWCONTEXT*>(n));
}

void show_external_field(FIELDREC* field) {
    // Fields that are not external, or that have no file, are ignored without an error.
    if (!is_external(field) || !field->file) return;
    field->file->host.shown_external = field;
    IMGSHOWFILE(field->file, nullptr, 1);
}

void show_window_picture(WINDOWCONTEXT* window) {
    // IMGSHOWFILE always works on CURWINDOW, so only the current window is refreshed.
    if (!window || window != CURWINDOW || !window->current_file) return;
    IMGSHOWFILE(window->current_file, nullptr, 1);
}

void show_external_command(WINDOWCONTEXT* window) {
    if (!window) raise_error(qx::msg::kNoActiveWindow);
    // A window already showing external data has its image window brought forward, or its field
    // shown again, or its display released when neither is possible.
    if (window->flags & WCF_EXTERNAL) {
        IMAGEDISPLAY* d = &window->image;
        if (d->window && IsWindow(d->window)) {
            BringWindowToTop(d->window);
            ShowWindow(d->window, SW_SHOWNA);
        } else if (window->current_file && shown_external_field(window->current_file)) {
            IMGSHOWFILE(window->current_file, nullptr, 1);
        } else {
            release_display(window);
        }
        return;
    }
    // STEPEXTERNAL(0) shows the file's first external field. A zero result means the file has
    // none.
    if (!STEPEXTERNAL(0)) raise_error(qx::msg::kNoExternalFileFieldDefined);
}

// SHOW picture-field; SHOW [name].
void STMTSHOW() {
    const char* p = program_pointer();
    while (*p == ' ') ++p;
    resume_at(p);
    const uint16_t token = token_at(p);
    // A lone field reference shows that field. When more clauses follow, return_to rewinds so that
    // the reference is read as a file name instead.
    if (token == kRefField || token == kRefQualField) {
        const char* after = p + kRefSize;
        while (*after == ' ') ++after;
        resume_at(after);
        if (no_more_clauses()) {
            auto* field = static_cast<FIELDREC*>(reference_at(p, QXREF_FIELD));
            if (!field) raise_error(qx::msg::kFieldNotDefined);
            if (!is_external(field)) raise_error_text(field->name, qx::msg::kNotAnExternalField);
            field->file->host.shown_external = field;
            IMGSHOWFILE(field->file, nullptr, 1);
            return;
        }
        return_to(p);
    }
    if (no_more_clauses()) {
        // SHOW with nothing after it closes the current window's display, but only in
        // single-window mode.
        if (!MDIMODE) IMGCLOSECURRENT();
        return;
    }
    read_text_clause(78);
    const std::string name = trimmed(shared_text());
    if (MDIMODE) {
        if (name.empty()) return;
        // In MDI mode a named file is shown in the frame's context, and the current window is
        // restored afterwards. An empty name does nothing there.
        ContextSwitch main(FRAMECONTEXT);
        IMGSHOWFILE(nullptr, name.c_str(), 0);
        return;
    }
    if (name.empty()) {
        IMGCLOSECURRENT();
        return;
    }
    IMGSHOWFILE(nullptr, name.c_str(), 0);
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

void IMGSHOWFILE(FILEOBJECT* file, const char* name, uint16_t flag) {
    // The display shown or changed always belongs to the current window.
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c) raise_error(qx::msg::kNoActiveWindow);
    IMAGEDISPLAY* d = &c->image;
    IMGFREEHANDLE(&d->image);
    d->scroll_x = d->scroll_y = 0;
    std::string spec;
    // Bit 1 of flag takes the spec from the value of the file's shown external field. Otherwise
    // name is the spec.
    if (flag & 1) {
        FIELDREC* field = shown_external_field(file);
        if (field) spec = trimmed(FIELDVALUETEXT(field));
    } else {
        spec = trimmed(name);
    }
    // An empty spec, including a file with no external field, ends the display and notes it in the
    // status bar.
    if (spec.empty()) {
        release_display(c);
        g_windows.note_in_status(qx::msg::kNoExternalData);
        return;
    }
    // The previous text editor and object are released before loading, so the kind shown next
    // starts clean.
    if ((d->shows & IDS_TEXT) && editor_window()) exit_editor_window();
    if ((d->shows & IDS_OBJECT) && c->current_file && c->current_file->host.objects_store)
        if (OLEOBJRECORD* r = ole::record_of_id(static_cast<OLEDOCUMENT*>(c->current_file->host.objects_store),
                                                d->object_number))
            OLERELEASEOBJECT(r, 0);
    d->shows = 0;
    uint16_t kind = 0;
    uint16_t e = IMGLOADFILE(file, spec.c_str(), nullptr, d, nullptr, IMG_WINDOW, &kind);
    // The window title and text window use the name part only, without the options after the
    // comma.
    const std::string file_name = parse_file_spec(spec.c_str()).name;
    if (!e && kind == IMK_IMAGE) e = open_image_window(c, file_name.c_str());
    // A text file replaces any image window with a text window.
    if (!e && kind == IMK_TEXT) {
        destroy_image_window(c);
        e = TXSHOWWINDOW(file_name.c_str());
    }
    // On any error the display is released, then the error is raised with the file name.
    if (e) {
        release_display(c);
        raise_error_text(file_name.c_str(), e);
    }
    // A shown object's links are brought up to date when the settings ask it.
    if (kind == IMK_OBJECT && PREFS.ole_auto_update && (d->shows & IDS_OBJECT) && c->current_file &&
        c->current_file->host.objects_store)
        if (OLEOBJRECORD* r = ole::record_of_id(static_cast<OLEDOCUMENT*>(c->current_file->host.objects_store),
                                                d->object_number))
            OLECHECKLINKS(r);
    // The media and object kinds open no window here, but they still mark the context as showing
    // external data.
    g_windows.selection_button_state(12, 1);
    c->flags |= WCF_EXTERNAL;
}

int16_t STEPEXTERNAL(int16_t direction) {
    WINDOWCONTEXT* c = CURWINDOW;
    FILEOBJECT* file = c ? c->current_file : nullptr;
    if (!file) return 0;
    // Direction 0 takes the first external field, above 0 the next after the shown one, below 0
    // the one before it. Example: with externals A, B and C and B shown, +1 gives C and -1 gives
    // A. With A shown, -1 gives none, and with C shown, +1 gives none.
    FIELDREC* now = direction ? shown_external_field(file) : nullptr;
    FIELDREC* found = nullptr;
    bool past = false;
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (!is_external(f)) continue;
        if (direction == 0) {
            found = f;
            break;
        }
        if (f == now) {
            if (direction > 0) past = true;
            else break;
            continue;
        }
        if (direction > 0 && past) {
            found = f;
            break;
        }
        if (direction < 0) found = f;
    }
    if (direction < 0 && !now) found = nullptr;
    if (!found) return 0;
    file->host.shown_external = found;
    IMGSHOWFILE(file, nullptr, 1);
    // The function returns -1 when a field was shown and 0 when nothing changed.
    return -1;
}

void IMGCLOSECURRENT(void) {
    // The frame's own context is left alone; IMGCLOSEMAIN handles it.
    if (CURWINDOW && CURWINDOW != FRAMECONTEXT) release_display(CURWINDOW);
}

void IMGCLOSEMAIN(void) {
    if (FRAMECONTEXT) release_display(FRAMECONTEXT);
}

}  // extern "C"
