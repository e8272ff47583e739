// Form instances: making and naming them, their form contexts, and the
// whole road of opening a form file into a slot.
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/forms/designer.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/runtime.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;

extern "C" {

// The slot that current_form_slot chose last. It points at REPORTFORM while a report is open and
// was picked last, at the current window's form slot otherwise, and is null when there is no
// current window.
FORMSLOT* CURFORMSLOT = nullptr;
// The single report slot. OPENREPORTFORM refuses to open a report while this slot holds an
// instance.
FORMSLOT REPORTFORM = nullptr;
// Points at g_defaults_record from init_form_defaults until end_form_defaults. MAKEFORMCONTEXT
// derives each new context from its context, and NEWFORMINSTANCE copies its three draw defaults.
FORMINSTANCE* FORMDEFAULTS = nullptr;

}  // extern "C"

namespace qx::formview {

namespace {

// File-level storage for FORMDEFAULTS, so the pointer stays valid after init_form_defaults
// returns.
FORMINSTANCE g_defaults_record{};

// The template every instance starts from.
FORMINSTANCE instance_template() {
    // Value-initialised first, so every field not set below starts at zero.
    FORMINSTANCE t{};
    t.shown_in_window = 1;
    t.store_display = 1;
    t.draw_default1 = 4;
    t.frame_word = -1;
    return t;
}

// Reads the display's logical pixels per inch through a temporary information context. Each axis
// stays at 96 when the context cannot be made or its reading is not positive.
void screen_ppi(uint16_t* x, uint16_t* y) {
    *x = *y = 96;
    if (qxplat::HDC ic = qxplat::CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
        const int px = qxplat::GetDeviceCaps(ic, qxplat::LOGPIXELSX);
        const int py = qxplat::GetDeviceCaps(ic, qxplat::LOGPIXELSY);
        if (px > 0) *x = uint16_t(px);
        if (py > 0) *y = uint16_t(py);
        qxplat::DeleteDC(ic);
    }
}

// The instance itself lives inside heap, so instance->second_heap must be read and destroyed
// before heap goes. The second heap is destroyed first for that reason.
void destroy_heaps(FORMINSTANCE* instance, SUBHEAP heap) {
    if (instance && instance->second_heap) SUBHEAPDESTROY(instance->second_heap);
    if (heap) SUBHEAPDESTROY(heap);
}

}  // namespace

// Resets the defaults record from the template, ties it to context and clears both slot pointers.
// FORMDEFAULTS is set even when context is null; only the return value reports that case.
bool init_form_defaults(FORMCONTEXT* context) {
    g_defaults_record = instance_template();
    g_defaults_record.context = context;
    FORMDEFAULTS = &g_defaults_record;
    REPORTFORM = nullptr;
    CURFORMSLOT = nullptr;
    return context != nullptr;
}

// Only the globals are cleared; g_defaults_record keeps its last contents.
void end_form_defaults() {
    FORMDEFAULTS = nullptr;
    REPORTFORM = nullptr;
    CURFORMSLOT = nullptr;
}

// The report slot is returned only while a report is open and CURFORMSLOT still points at it.
// Otherwise the slot is recomputed from the current window on each call, which also moves
// CURFORMSLOT off the report slot.
FORMSLOT* current_form_slot() {
    if (REPORTFORM && CURFORMSLOT == &REPORTFORM) return CURFORMSLOT;
    WINDOWCONTEXT* w = records::current_window();
    CURFORMSLOT = w ? window_slot(w) : nullptr;
    return CURFORMSLOT;
}

// A window's form slot is the address of its form member, viewed as a FORMSLOT.
FORMSLOT* window_slot(WINDOWCONTEXT* window) { return reinterpret_cast<FORMSLOT*>(&window->form); }

// A null owner never matches, so the report slot and any free-standing slot compare false.
bool is_window_slot(FORMSLOT* slot, WINDOWCONTEXT* owner) { return owner && slot == window_slot(owner); }

// Example: "C:\DATA\CUSTOMERLIST.QXV" loses "C:", then "\DATA\", then ".QXV", and "CUSTOMERLIST"
// is cut to "CUSTOMER". A null name gives "".
std::string form_base_name(const char* name) {
    std::string s = name ? name : "";
    // The first two characters count as a drive only when the first one is a letter.
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(uint8_t(s[0]))) s.erase(0, 2);
    const size_t slash = s.find_last_of("\\/");
    if (slash != std::string::npos) s.erase(0, slash + 1);
    // The cut is made at the first dot, so "A.B.QXV" gives "A".
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.erase(dot);
    if (s.size() > 8) s.resize(8);
    return s;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Builds the full path of a form file into out: PATHMAKEFULL makes the path full, then ".QXV" is
// appended unless the path already ends in ".Q2V" or ".QXV" in any letter case. Errors are raised
// with the given name rather than returned. For example, "orders" becomes the full path ending in
// "orders.QXV", while "ORDERS.q2v" keeps its extension.
void FORMFILENAME(const char* name, char* out, uint16_t size) {
    char path[260] = {};
    // At most 255 characters are copied into the zeroed 260-byte buffer, so path stays terminated.
    std::strncpy(path, name ? name : "", sizeof path - 5);
    if (uint16_t e = PATHMAKEFULL(path, 1)) raise_error_text(name, e);
    std::string s = path;
    auto ends_with = [&](const char* ext) {
        // Compares only the last four characters, case-insensitively.
        return s.size() >= 4 && strcasecmp(s.c_str() + s.size() - 4, ext) == 0;
    };
    if (!ends_with(".Q2V") && !ends_with(".QXV")) s += ".QXV";
    // size includes the terminator, so the name may hold at most size - 1 characters.
    if (s.size() >= size) raise_error_text(name, qx::msg::kNameTooLong);
    std::memcpy(out, s.c_str(), s.size() + 1);
}

// Gives the context a "System" font whose pitch, charset and height come from the stock system
// font when it can be read. Height becomes points as height * 72 / ppi_y: 16 pixels at 96 ppi
// gives 12 points, and at 120 ppi gives 9. The result is clamped to 1..255.
uint16_t DEFAULTFORMFONT(FORMINSTANCE* instance) {
    if (!instance || !instance->context) return qx::msg::kInvalidParameter;
    FONTLISTENTRY font{};
    std::strcpy(font.face, "System");
    qxplat::LOGFONT lf{};
    uint16_t ppi_x = 96, ppi_y = 96;
    screen_ppi(&ppi_x, &ppi_y);
    int height = 16;
    if (qxplat::HGDIOBJ system = qxplat::GetStockObject(qxplat::SYSTEM_FONT)) {
        if (qxplat::GetObject(system, sizeof lf, &lf)) {
            font.pitch_family = lf.lfPitchAndFamily;
            font.charset = lf.lfCharSet;
            // A LOGFONT height may be negative or positive; only its magnitude is used, and zero
            // keeps 16.
            if (lf.lfHeight) height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
        }
    }
    uint16_t points = uint16_t(height * 72 / (ppi_y ? ppi_y : 96));
    if (points == 0) points = 1;
    if (points > 255) points = 255;
    return SETFORMFONT(instance->context, nullptr, &font, points);
}

// Creates the second heap, then the block-node list and the data tree on it. The instance fields
// are written only after all three succeed; if a list fails, the second heap is destroyed with
// whatever was made on it.
uint16_t NEWFORMLISTS(FORMINSTANCE* instance) {
    SUBHEAP second = 0;
    // A zero handle counts as failure even when the call reports success.
    if (SUBHEAPCREATE(&second, 2048, SUBHEAP_ZEROFILL) || !second) return qx::msg::kProblemAllocatingMemory;
    LISTHEAD* blocks = nullptr;
    LISTHEAD* tree = nullptr;
    if (LISTCREATE(&blocks, sizeof(BLOCKNODE), LIST_ZEROFILL, second) ||
        LISTCREATE(&tree, sizeof(DATATREENODE), LIST_ZEROFILL, second)) {
        SUBHEAPDESTROY(second);
        return qx::msg::kInsufficientMemory;
    }
    instance->second_heap = second;
    instance->block_nodes = blocks;
    instance->data_tree = tree;
    return 0;
}

// Derives a context in heap from the defaults' context, or from none when FORMDEFAULTS is unset.
// It sets the aspect to the screen ppi, units to 1 and the host extra bytes, then installs
// callbacks in numbered slots 1–4, plus the owner's palette when there is one. Any failure
// releases the context and leaves instance->context unchanged.
uint16_t MAKEFORMCONTEXT(SUBHEAP heap, FORMINSTANCE* instance) {
    const FORMCONTEXT* base = FORMDEFAULTS ? FORMDEFAULTS->context : nullptr;
    FORMCONTEXT* ctx = GETFORMCONTEXT(base, heap);
    if (!ctx) return qx::msg::kInternalError;
    uint16_t ppi_x = 96, ppi_y = 96;
    screen_ppi(&ppi_x, &ppi_y);
    // The && chain stops at the first setter that fails, so later settings are skipped before the
    // release.
    bool ok = SETFORMASPECT(ctx, ppi_x, ppi_y) == 0 && SETFORMUNITS(ctx, 1) == 0 &&
              SETFIELDEXTRA(ctx, FORM_HOST_BYTES) == 0 &&
              SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(qx::formview::g_above.owner_draw), 2) == 0 &&
              SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&GETDATA), 1) == 0 &&
              SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(qx::formview::g_above.object_notify), 3) == 0 &&
              SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(qx::formview::g_above.object_host_data), 4) == 0;
    if (ok && instance->owner && instance->owner->palette) ok = SETFORMPALETTE(ctx, instance->owner->palette) == 0;
    if (!ok) {
        RELEASEFORMCONTEXT(ctx);
        return qx::msg::kInternalError;
    }
    instance->context = ctx;
    return 0;
}

// Replaces whatever the slot holds with a fresh, empty form of width by height. The order is: end
// the owner's window view, free the old instance, then build the heap, the instance, its lists,
// context, font and form, and finally name it. Each failure releases what was built so far in
// reverse order; *slot is written only on success.
uint16_t NEWFORMINSTANCE(uint16_t width, uint16_t height, const char* name, FORMSLOT* slot, WINDOWCONTEXT* owner,
                         const char* title, uint16_t shown_in_window) {
    if (!slot) return qx::msg::kInvalidParameter;
    if (is_window_slot(slot, owner)) ENDWINDOWFORMVIEW(owner);
    // The old instance is freed before anything is allocated; an error here returns with the slot
    // as FREEFORMINSTANCE left it.
    if (uint16_t e = FREEFORMINSTANCE(slot)) return e;
    SUBHEAP heap = 0;
    if (SUBHEAPCREATE(&heap, 2048, SUBHEAP_ZEROFILL) || !heap) return qx::msg::kProblemAllocatingMemory;
    void* block = nullptr;
    if (SUBHEAPALLOC(heap, sizeof(FORMINSTANCE), &block) || !block) {
        SUBHEAPDESTROY(heap);
        return qx::msg::kInsufficientMemory;
    }
    // Placement new puts the instance inside its own heap, so destroying the heap frees it; there
    // is no delete.
    auto* fi = new (block) FORMINSTANCE(instance_template());
    // NEWFORMLISTS cleans up its own second heap on failure, so only the main heap is destroyed
    // here.
    if (uint16_t e = NEWFORMLISTS(fi)) {
        SUBHEAPDESTROY(heap);
        return e;
    }
    fi->heap = heap;
    fi->shown_in_window = shown_in_window;
    fi->owner = owner;
    if (FORMDEFAULTS) {
        fi->draw_default1 = FORMDEFAULTS->draw_default1;
        fi->draw_default2 = FORMDEFAULTS->draw_default2;
        fi->draw_default3 = FORMDEFAULTS->draw_default3;
    }
    void* work = nullptr;
    // 163-byte work buffer. Its failure is folded into ok so that it shares the cleanup of the
    // lists below.
    bool ok = SUBHEAPALLOC(heap, 163, &work) == 0 && work;
    fi->work_buffer = static_cast<char*>(work);
    ok = ok && LISTINIT(&fi->small_list1, sizeof(LISTNODE) + 8, LIST_ZEROFILL, heap) == 0 &&
         LISTINIT(&fi->small_list2, sizeof(LISTNODE) + 8, LIST_ZEROFILL, heap) == 0 &&
         LISTINIT(&fi->saved_positions, sizeof(LISTNODE) + 2 * sizeof(void*), LIST_ZEROFILL, heap) == 0 &&
         LISTCREATE(&fi->bindings, sizeof(BINDINGNODE), LIST_ZEROFILL, heap) == 0 &&
         LISTCREATE(&fi->formulas, sizeof(FORMFORMULA), LIST_ZEROFILL, heap) == 0 &&
         LISTCREATE(&fi->list_fields, sizeof(LISTNODE) + 2 * sizeof(void*), LIST_ZEROFILL, heap) == 0 &&
         LISTCREATE(&fi->totals, sizeof(LISTNODE) + 129, LIST_ZEROFILL, heap) == 0;
    // destroy_heaps removes both the main heap and the second heap from NEWFORMLISTS, and with
    // them every list built on them.
    if (!ok) {
        destroy_heaps(fi, heap);
        return qx::msg::kInsufficientMemory;
    }
    if (uint16_t e = MAKEFORMCONTEXT(heap, fi)) {
        destroy_heaps(fi, heap);
        return e;
    }
    // From here on the context exists, so each failure releases it before the heaps.
    if (uint16_t e = DEFAULTFORMFONT(fi)) {
        RELEASEFORMCONTEXT(fi->context);
        destroy_heaps(fi, heap);
        return e;
    }
    // The base name is computed up front; at the end it names the form object when there is no
    // title.
    const std::string base = form_base_name(name);
    // Units are switched to 2 only around CREATEFORM, so width and height are read in those units.
    // The earlier units are then restored, or 1 if GETFORMUNITS leaves the value untouched.
    uint16_t units = 1;
    GETFORMUNITS(fi->context, &units);
    SETFORMUNITS(fi->context, 2);
    const bool has_title = title && title[0];
    // The instance pointer is passed as the form's user value alongside GETINFO, and an empty
    // title is passed as null.
    uint16_t e = CREATEFORM(fi->context, width, height, &GETINFO, reinterpret_cast<uintptr_t>(fi), &fi->form,
                            has_title ? title : nullptr);
    SETFORMUNITS(fi->context, units);
    if (e || !fi->form) {
        RELEASEFORMCONTEXT(fi->context);
        destroy_heaps(fi, heap);
        // A success code that yields no form still fails, as insufficient memory.
        return e ? e : qx::msg::kInsufficientMemory;
    }
    SETEVENTMSG(fi->form, 1151);
    uint16_t env = 0;
    FORMENV(fi->form, &env, 2);
    // A given name names the form. Otherwise the title's first 8 characters become a file name:
    // "Customer entry" gives "Customer" and then a full path ending in "Customer.QXV". With
    // neither, the form stays unnamed.
    if (name && name[0]) {
        SETFORMNAME(fi->form, name);
    } else if (has_title) {
        std::string cut(title, std::min<size_t>(std::strlen(title), 8));
        char full[260];
        FORMFILENAME(cut.c_str(), full, sizeof full);
        SETFORMNAME(fi->form, full);
    }
    fi->form_object = g_above.object_of_form(fi->form);
    // Only an untitled form with a non-empty base name has its object named, for example "ORDERS"
    // for "C:\X\ORDERS.QXV".
    if (!has_title && !base.empty() && fi->form_object) g_above.name_object(fi->form_object, base.c_str());
    *slot = fi;
    return 0;
}

void UNDOFORMOPEN(FORMSLOT* slot, OBREF* reference, bool had_object) {
    // A check_reference result of 3 means the Form object went meanwhile; the instance is then
    // left untouched.
    FORMINSTANCE* fi = *slot;
    const bool gone = had_object && g_above.check_reference(reference) == 3;
    if (fi && !gone) {
        if (is_window_slot(slot, fi->owner)) ENDWINDOWFORMVIEW(fi->owner);
        // Conditions keyed by this instance pointer are removed before its memory is freed.
        forget_list_conditions(fi);
        if (fi->form) DROPFORM(fi->context, fi->form);
        fi->form = nullptr;
        RELEASEFORMMARKS(fi);
        free_instance_memory(fi);
        *slot = nullptr;
    }
    // The reference is dropped whenever one was taken, whether or not the instance was freed.
    if (had_object) g_above.drop_reference(reference);
}

}  // extern "C"

namespace qx::formview {

// Releases the block definition, bindings and formulas, and the context, then the malloc-owned
// eval_states and both heaps. The instance itself lives in heap, so fi must not be used after this
// returns.
void free_instance_memory(FORMINSTANCE* fi) {
    free_block_definition(fi);
    free_bindings_and_formulas(fi);
    if (fi->context) RELEASEFORMCONTEXT(fi->context);
    fi->context = nullptr;
    // Both handles are copied out first, because fi sits inside heap.
    const SUBHEAP heap = fi->heap;
    const SUBHEAP second = fi->second_heap;
    std::free(fi->eval_states);
    fi->eval_states = nullptr;
    if (second) SUBHEAPDESTROY(second);
    if (heap) SUBHEAPDESTROY(heap);
}

namespace {

// The road from step 3 (files) to step 13 (link marks) on a loaded form;
// rebinding skips the object-reference checks. A raised error carries the
// global error text. Returns 0 or the error; *raise tells to raise it.
uint16_t bind_form(FORMINSTANCE* fi, WINDOWCONTEXT* owner, bool window_form, bool rebind, bool* raise) {
    *raise = false;
    // The error text is cleared so that a later raise cannot carry stale text.
    QXSETERRORTEXT("", 0);
    if (uint16_t e = PROCESSFILES(fi->form, &PARSEFILES, fi)) {
        *raise = true;
        return e;
    }
    // When the form's main file differs from the owner's current file, a rebind sets it directly
    // and refreshes titles only for the current window. A first open goes through SETCURFILE
    // instead; both paths notify change kind 2.
    if (fi->main_file && owner && owner->current_file != fi->main_file) {
        if (rebind) {
            owner->current_file = fi->main_file;
            if (owner == records::current_window()) {
                set_window_titles();
                notify_window_change(owner, 2);
            }
        } else {
            SETCURFILE(fi->main_file);
            notify_window_change(owner, 2);
        }
    }
    // The data walk sets this flag only when the global text names what failed; only then is
    // PROCESSDATA's error raised.
    g_error_text_valid = false;
    if (uint16_t e = PROCESSDATA(fi->form, nullptr, nullptr, 0xFFFF, &PARSEFIELDS, fi)) {
        *raise = g_error_text_valid;
        return e;
    }
    char text[128] = {};
    // RESOLVEFORMLINKS may write a name into text, which replaces the global text only when
    // non-empty; this error is always raised.
    if (uint16_t e = RESOLVEFORMLINKS(fi, text)) {
        if (text[0]) QXSETERRORTEXT(text, 0);
        *raise = true;
        return e;
    }
    // Errors from here on come back with raise false, so callers return them without raising.
    if (uint16_t e = walk_block_nodes(fi, &check_out_setup)) return e;
    if (uint16_t e = walk_block_nodes(fi, &make_db_data_tree)) return e;
    if (uint16_t e = prepare_external_buffers(fi, fi->bindings)) return e;
    UNLINKCHILDNODES(fi);
    if (uint16_t e = MAKEALLBLOCKROWS(fi)) return e;
    return 0;
}

// The open for the macro recorder: a plain OPEN FORM with the default open
// mode, else the statement's share mode (32: SHARE without a level).
void record_form_open(const char* full) {
    if (!macro_recording()) return;
    uint16_t mode = g_form_open_share;
    // Traced: share 0 records mode 8, share 32 records 288, and any other share is recorded as
    // given.
    if (mode == 0) mode = 8;
    if (mode == 32) mode = 288;
    qx::host::record_form_open(full, mode);
}

}  // namespace

}  // namespace qx::formview

extern "C" {

// A nonzero mode creates a fresh instance in the slot and loads the file into it; mode 0 works on
// the instance already in the slot. Both paths then bind, select a page, load records, show the
// page and, for window forms, run startup. A negative start_page loads without showing the page or
// resetting the scroll position.
uint16_t OPENFORMFILE(const char* name, int16_t start_page, uint16_t mode, FORMSLOT* slot, WINDOWCONTEXT* owner,
                      uint16_t add_recent) {
    if (!slot) return qx::msg::kInvalidParameter;
    const bool window_form = is_window_slot(slot, owner);
    const bool reset_display = window_form && start_page >= 0;
    // For example, start_page -1 or 0 selects page 1, and 2 selects page 3.
    const uint16_t select = start_page < 1 ? 1 : uint16_t(start_page + 1);
    char full[260] = {};
    FORMFILENAME(name, full, sizeof full);
    OBREF ref{};
    bool had_object = false;
    if (mode) {
        // The new form is made 100 by 100 and is then loaded from the file.
        if (uint16_t e = NEWFORMINSTANCE(100, 100, full, slot, owner, nullptr, window_form ? 1 : 0)) return e;
        if (!*slot) return qx::msg::kInvalidFormFile;
        FORMINSTANCE* fi = *slot;
        had_object = fi->form_object != nullptr;
        // A reference is held across the open, so code run meanwhile that destroys the Form object
        // shows up as check_reference == 3.
        if (had_object) g_above.take_reference(fi->form_object, &ref);
        fi->shown_in_window = window_form ? 1 : 0;
        const uint16_t flags = mode;
        bool by_designer = false;
        // Report forms go to the designer first; LOADFORM loads the file only when the designer
        // did not take it.
        uint16_t e = window_form ? 0 : designer_load_report(fi, full, flags, &by_designer);
        if (!by_designer) e = LOADFORM(fi->context, fi->form, full, flags, nullptr, 0);
        // On a first can't-open failure, file handles are freed and the load is tried once more.
        if (e == qx::msg::kCantOpenInputFile && !by_designer) {
            uint16_t count = 0;
            FREEFILEHANDLES(&count);
            e = LOADFORM(fi->context, fi->form, full, flags, nullptr, 0);
        }
        // A form file that is not there at all is named as such.
        if (e == qx::msg::kCantOpenInputFile && DOSTESTFILE(full)) e = qx::msg::kCantFindThisFile;
        if (e) {
            UNDOFORMOPEN(slot, &ref, had_object);
            return e;
        }
        fi->form_object = g_above.object_of_form(fi->form);
    } else {
        if (!*slot) return qx::msg::kInvalidFormFile;
        had_object = (*slot)->form_object != nullptr;
        if (had_object) g_above.take_reference((*slot)->form_object, &ref);
    }
    FORMINSTANCE* fi = *slot;
    // The error text is copied before UNDOFORMOPEN, which may change it, and raised only when
    // bind_form asked for that.
    auto fail = [&](uint16_t e, bool raise) -> uint16_t {
        std::string text = QXGETERRORTEXT();
        UNDOFORMOPEN(slot, &ref, had_object);
        if (raise) raise_error_text(text.c_str(), e);
        return e;
    };
    // Checked after each step that can run form code.
    auto gone = [&] { return had_object && g_above.check_reference(&ref) == 3; };
    bool raise = false;
    if (uint16_t e = bind_form(fi, owner, window_form, false, &raise)) return fail(e, raise);
    PAGERECORD* page = nullptr;
    if (SELECTPAGE(fi->form, nullptr, 16, select, &page) || !page) return fail(qx::msg::kCantFindFormObject, false);
    fi->current_page = page;
    // A non-empty data tree sets data mode 2; otherwise data_mode keeps its value.
    if (fi->data_tree && fi->data_tree->count) fi->data_mode = 2;
    fi->shown_page = fi->current_page;
    bool shown_changed = false;
    // shown_changed notes that this open first marked the owner as showing a form, so the icon bar
    // is updated at the end.
    if (window_form) {
        shown_changed = owner->form_loaded != 1;
        owner->form_loaded = 1;
        owner->scroll_x = owner->scroll_y = 0;
        if (reset_display && owner->window) {
            // Scroll code 6 is SB_TOP, so both scroll bars go to the top.
            qxplat::SendMessage(owner->window, qxplat::WM_HSCROLL, 6, 0);
            qxplat::SendMessage(owner->window, qxplat::WM_VSCROLL, 6, 0);
        }
    }
    fi->needs_refresh = 0;
    if (uint16_t e = MARKLINKFIELDS(fi)) return fail(e, false);
    if (uint16_t e = PREPARETOPNODES(fi)) return fail(e, false);
    if (reset_display && owner->current_file && fi->main_file) {
        // Moves the form's master to the owner's current record through its current index;
        // reaching end of file is tolerated.
        const uint16_t e = MOVEFORMMASTER(fi, 1, owner->current_file->current_index, owner->current_file);
        if (e && e != qx::msg::kEndOfFile) return fail(e, false);
    }
    if (gone()) return fail(qx::msg::kInvalidFormFile, false);
    // Forms with a data tree load their records; other forms only evaluate their bindings.
    uint16_t e = fi->data_tree->count ? LOADFORMRECORDS(fi) : EVALBINDINGLIST(fi, fi->bindings, nullptr, 1);
    if (e) return fail(e, false);
    if (gone()) return fail(qx::msg::kInvalidFormFile, false);
    if (reset_display) {
        // A window form being displayed evaluates its bindings once more after the records are
        // loaded.
        if ((e = EVALBINDINGLIST(fi, fi->bindings, nullptr, 1))) return fail(e, false);
    }
    if (gone()) return fail(qx::msg::kInvalidFormFile, false);
    if (start_page < 0) {
        CLEAREVALMARKS(fi);
    } else {
        if ((e = SETFORMPAGE(fi, fi->current_page, 1))) return fail(e, false);
        if (window_form) {
            owner->flags |= WCF_FORM_SHOWN;
            if (!(owner->view & WCV_FORM)) {
                owner->view |= WCV_FORM;
                set_window_titles();
                update_icon_bar_kind(2);
            }
            if (owner == qx::records::current_window()) notify_window_change(owner, kSelectionChange);
        }
        CLEAREVALMARKS(fi);
    }
    // A startup error, or the loss of the Form object, is raised rather than returned. Before the
    // raise, the open is recorded, the icon bar is updated, the reference is dropped and the slot
    // is cleared if the object went.
    if (window_form) {
        if (owner->window) qxplat::InvalidateRect(owner->window, nullptr, true);
        if (add_recent) remember_recent_file(full, 3, 0);
        owner->flags |= 0x4000;
        e = RUNFORMSTARTUP(fi);
        if (!e && gone()) e = qx::msg::kInvalidFormFile;
        if (e) {
            if (mode) record_form_open(full);
            if (shown_changed) update_icon_bar_kind(2);
            if (had_object) g_above.drop_reference(&ref);
            if (*slot && gone()) *slot = nullptr;
            raise_error_text(QXGETERRORTEXT(), e);
        }
    }
    // A report opened from a file is set up by the designer; on failure the report query is freed
    // and the open is undone.
    if (!window_form && mode)
        if (uint16_t e = designer_set_up_report(fi, owner)) {
            FREEREPORTQUERY();
            return fail(e, false);
        }
    if (had_object) g_above.drop_reference(&ref);
    if (shown_changed) update_icon_bar_kind(2);
    // Only a window form opened from a file is recorded, here on success or in the startup-error
    // path above.
    if (window_form && mode) record_form_open(full);
    return 0;
}

// Opens into the current window's slot after ASKSAVEFORMDATA, then raises OnLoad while holding a
// reference. The open counts as invalid if the handler destroyed the Form object or left another
// instance in the slot.
uint16_t OPENFORM(const char* name, int16_t start_page, uint16_t add_recent) {
    WINDOWCONTEXT* w = qx::records::current_window();
    if (!w) return qx::msg::kInvalidStatement;
    ASKSAVEFORMDATA();
    FORMSLOT* slot = window_slot(w);
    if (uint16_t e = OPENFORMFILE(name, start_page, FORMMODE_FORM, slot, w, add_recent)) return e;
    if (*slot) {
        FORMINSTANCE* fi = *slot;
        if (fi->form_object) {
            OBREF ref{};
            g_above.take_reference(fi->form_object, &ref);
            const uint16_t e = g_above.raise_form_event(fi->form_object, kOnLoadEvent, nullptr);
            const bool gone = g_above.check_reference(&ref) == 3;
            g_above.drop_reference(&ref);
            if (e) return e;
            // The form went while its OnLoad ran: what was opened is gone.
            if (gone || *slot != fi) return qx::msg::kInvalidFormFile;
        }
    }
    return 0;
}

// Only one report at a time. On success CURFORMSLOT points at REPORTFORM, so current_form_slot
// returns the report slot.
uint16_t OPENREPORTFORM(const char* name, int16_t start_page) {
    if (REPORTFORM) return qx::msg::kNotPermittedWhileReportIsOpen;
    WINDOWCONTEXT* w = qx::records::current_window();
    if (!w) return qx::msg::kInvalidStatement;
    if (uint16_t e = OPENFORMFILE(name, start_page, FORMMODE_REPORT, &REPORTFORM, w, 0)) return e;
    CURFORMSLOT = &REPORTFORM;
    return 0;
}

uint16_t REBINDFORM(FORMSLOT* slot) {
    if (!slot || !*slot) return qx::msg::kInvalidFormFile;
    FORMINSTANCE* fi = *slot;
    // While the owner is busy, no rebind happens and 0 is returned.
    if (fi->owner && window_busy(fi->owner)) return 0;
    return bind_form_files(slot);
}

}  // extern "C"

namespace qx::formview {

// Drops the bindings, the second heap with its block nodes and data tree, the link table and the
// main file, then makes fresh empty lists. The form, the context and the main heap are kept, so
// the instance stays usable.
void undo_form_bind(FORMSLOT* slot) {
    FORMINSTANCE* fi = *slot;
    if (!fi) return;
    if (is_window_slot(slot, fi->owner)) ENDWINDOWFORMVIEW(fi->owner);
    RELEASEFORMMARKS(fi);
    free_bindings_and_formulas(fi);
    if (fi->second_heap) SUBHEAPDESTROY(fi->second_heap);
    fi->second_heap = 0;
    // The fields are cleared after the destroy so that NEWFORMLISTS starts from empty values.
    fi->block_nodes = fi->data_tree = nullptr;
    fi->link_table = nullptr;
    fi->link_count = 0;
    fi->main_file = nullptr;
    fi->data_mode = 0;
    NEWFORMLISTS(fi);
}

// Rebinds an instance that is already loaded. It keeps the current page, or page 1 when there is
// none, and reloads records. A failure undoes the bind but leaves the instance and its form in the
// slot.
uint16_t bind_form_files(FORMSLOT* slot) {
    FORMINSTANCE* fi = slot ? *slot : nullptr;
    if (!fi) return qx::msg::kInvalidFormFile;
    WINDOWCONTEXT* owner = fi->owner;
    const bool window_form = is_window_slot(slot, owner);
    // The old bindings and tree go before the form is bound again.
    free_node_readers(fi);
    undo_form_bind(slot);
    auto fail = [&](uint16_t e, bool raise) -> uint16_t {
        std::string text = QXGETERRORTEXT();
        undo_form_bind(slot);
        if (raise) raise_error_text(text.c_str(), e);
        return e;
    };
    bool raise = false;
    if (uint16_t e = bind_form(fi, owner, window_form, true, &raise)) return fail(e, raise);
    PAGERECORD* page = fi->current_page;
    if (!page && (SELECTPAGE(fi->form, nullptr, 16, 1, &page) || !page))
        return fail(qx::msg::kCantFindFormObject, false);
    fi->current_page = page;
    fi->data_mode = fi->data_tree->count ? 2 : 0;
    if (window_form) {
        owner->form_loaded = 1;
        owner->scroll_x = owner->scroll_y = 0;
    }
    fi->needs_refresh = 0;
    if (uint16_t e = MARKLINKFIELDS(fi)) return fail(e, false);
    if (uint16_t e = PREPARETOPNODES(fi)) return fail(e, false);
    if (window_form && owner->current_file && fi->main_file) {
        const uint16_t e = MOVEFORMMASTER(fi, 1, owner->current_file->current_index, owner->current_file);
        if (e && e != qx::msg::kEndOfFile) return fail(e, false);
    }
    uint16_t e = fi->data_tree->count ? LOADFORMRECORDS(fi) : EVALBINDINGLIST(fi, fi->bindings, nullptr, 1);
    if (e) {
        // A record-load error is shown in a box and then undone, but not raised.
        show_error_box(QXGETERRORTEXT(), e);
        return fail(e, false);
    }
    if (window_form && (e = EVALBINDINGLIST(fi, fi->bindings, nullptr, 1))) return fail(e, false);
    // The page is shown only when the owner is the current window.
    if (window_form && owner == records::current_window()) {
        if ((e = SETFORMPAGE(fi, fi->current_page, 1))) return fail(e, false);
        owner->flags |= WCF_FORM_SHOWN;
        if (!(owner->view & WCV_FORM)) {
            owner->view |= WCV_FORM;
            set_window_titles();
            update_icon_bar_kind(2);
        }
        notify_window_change(owner, kSelectionChange);
    }
    CLEAREVALMARKS(fi);
    return 0;
}

}  // namespace qx::formview
