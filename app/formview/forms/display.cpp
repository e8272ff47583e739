// Drawing an open form in its data window: the form library asks for every
// data object's value (GETDATA), redraws only what changed in an update
// pass, and the values are refreshed after records moved.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/forms/runtime.h"
#include "formview/formviewport.h"
#include "formview/views.h"
#include "formview/views/viewstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

namespace qx::formview {

namespace {

// Draws a form instance's current page in its window and gives the form library the value of each
// data object as it draws. PAINTFORMPARTS and PAINTFORMOBJECT store the requested parts in
// g_pending_parts, then paint_clip takes a window DC whose origin follows the scroll position and
// calls render, which switches the form context to units 2 around RENDERPAGE and restores them
// afterwards. During that drawing the library calls GETDATA, which reads the binding's held value,
// copies text into the shared g_value_buffer and answers with flags, consuming the change marks on
// update passes. REFRESHFILEVALUES and REFRESHFORMVALUES re-evaluate the bindings, top-level and
// in each block row, after records moved, and REDRAWFORM chains a refresh, a partial paint and an
// invalidation of the library's dirty rectangle. SETFORMPAGE, SETPAGEEXTENT and form_scroll_bars
// keep the scroll position and the bars within the page's pixel size.
template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// The pending redraw parts, handed to the form library as its flags.
uint16_t g_pending_parts = 0;
// The text GETDATA hands out; used by the form library before the next call.
std::vector<char> g_value_buffer(256, 0);

// Out flags of GETDATA.
enum : uint16_t {
    GD_WRAP = 0x0001,
    GD_PICTURE = 0x0002,
    GD_ON = 0x0004,
    GD_OFF = 0x0008,
    GD_BLANK = 0x0020,
    GD_LINE = 0x0080,
    GD_STATE = 0x0100,
    GD_OWNTEXT = 0x0200,
    GD_HOSTDRAW = 0x4000,
    GD_SKIP = 0x8000,
};

// The page's size in pixels.
bool page_pixels(FORMINSTANCE* fi, PAGERECORD* page, int* width, int* height) {
    // The units are switched to 2 only for the size query and put back afterwards, so the caller's
    // setting survives. Width and height are written even on failure, from values that start at 0,
    // and only a zero return from GETPAGESIZE counts as success.
    if (!fi || !page) return false;
    // kept starts at 1 so that a GETFORMUNITS that writes nothing still leaves a defined unit to
    // restore.
    uint16_t kept = 1;
    GETFORMUNITS(fi->context, &kept);
    SETFORMUNITS(fi->context, 2);
    uint16_t w = 0, h = 0;
    const uint16_t e = GETPAGESIZE(fi->context, page, &w, &h);
    SETFORMUNITS(fi->context, kept);
    *width = w;
    *height = h;
    return e == 0;
}

// True only on a display device that uses a palette and has at most 8 bits per pixel. The
// information context exists only to read these two capabilities and is deleted before returning.
bool palette_display() {
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!ic) return false;
    const bool palette = (GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE) && GetDeviceCaps(ic, BITSPIXEL) <= 8;
    DeleteDC(ic);
    return palette;
}

// A window bar shown has the range of 1000 the scrolling works in.
constexpr int kBarRange = 1000;

// A bar counts as shown only when its range tops out at kBarRange. form_scroll_bars sets
// 0..kBarRange when it shows a bar and 0..0 when it hides one, so this reads back the state it
// set.
bool bar_shown(HWND window, int bar) {
    int lo = 0, hi = 0;
    GetScrollRange(window, bar, &lo, &hi);
    return hi == kBarRange;
}

// Both strings must start with a number that strtod can parse, and text after the number is
// ignored. So "1.0" and "1abc" compare equal, while "abc" matches nothing.
bool same_number(const char* a, const char* b) {
    char* end_a = nullptr;
    char* end_b = nullptr;
    const double x = std::strtod(a, &end_a), y = std::strtod(b, &end_b);
    return end_a != a && end_b != b && x == y;
}

// Copies the text into the one shared buffer and terminates it, so each call overwrites what the
// previous one handed out. The buffer grows in steps of 256 and never shrinks: a length of 300
// needs 301 bytes and resizes to (300/256+1)*256 = 512.
const char* hand_out(const char* text, size_t length) {
    if (g_value_buffer.size() < length + 1) g_value_buffer.resize((length / 256 + 1) * 256);
    std::memcpy(g_value_buffer.data(), text, length);
    g_value_buffer[length] = 0;
    return g_value_buffer.data();
}

// The device context of the instance's window, its origin at the scroll position.
struct FormDc {
    HWND window = nullptr;
    HDC dc = nullptr;
    // With no owner window the DC stays null and every caller checks it. Shifting the origin lets
    // drawing use page coordinates while the window shows the scrolled part. The destructor
    // releases the DC only when one was obtained.
    explicit FormDc(FORMINSTANCE* fi) {
        WINDOWCONTEXT* w = fi->owner;
        if (!w || !w->window) return;
        window = w->window;
        dc = GetDC(window);
        if (dc) SetWindowOrg(dc, w->scroll_x, w->scroll_y);
    }
    ~FormDc() {
        if (dc) ReleaseDC(window, dc);
    }
};

// Returns 0 without drawing when there is no page or no context. The RECT becomes a clip with
// negative edges raised to 0, so a left edge of -5 clips from 0. Flags carrying 0x1000 pass a null
// clip instead.
uint16_t render(FORMINSTANCE* fi, HDC dc, const RECT* rect, uint16_t flags) {
    if (!fi->current_page || !fi->context) return 0;
    uint16_t kept = 1;
    GETFORMUNITS(fi->context, &kept);
    SETFORMUNITS(fi->context, 2);
    uint16_t clip[4] = {};
    const uint16_t* clipping = nullptr;
    if (rect && !(flags & 0x1000)) {
        clip[0] = uint16_t(std::max<int>(0, rect->left));
        clip[1] = uint16_t(std::max<int>(0, rect->top));
        clip[2] = uint16_t(std::max<int>(0, rect->right));
        clip[3] = uint16_t(std::max<int>(0, rect->bottom));
        clipping = clip;
    }
    const uint16_t e = RENDERPAGE(fi->context, dc, fi->current_page, clipping, flags, 0);
    SETFORMUNITS(fi->context, kept);
    return e;
}

// When the window's view lacks form view, nothing is drawn and WCF_FORM_SHOWN is cleared, which
// makes values_drawn_alone answer false later. Otherwise the page is drawn with the pending parts
// and the flag is set, whatever RENDERPAGE returned.
uint16_t paint_form(FORMINSTANCE* fi, HDC dc, const RECT* rect) {
    WINDOWCONTEXT* w = fi->owner;
    if (w && !(w->view & WCV_FORM)) {
        w->flags = uint16_t(w->flags & ~WCF_FORM_SHOWN);
        return 0;
    }
    const uint16_t e = render(fi, dc, rect, g_pending_parts);
    if (w) w->flags |= WCF_FORM_SHOWN;
    return e;
}

// The switch that values_drawn_alone tests first; set_values_drawn_alone changes it, and it starts
// on.
bool g_values_alone = true;

// Whether every data object of the page is a text box: a text box drawn
// again for its changed value fills its inside and draws the value there,
// as drawing the page whole does (the form library draws again whatever
// reaches what an update draws).
bool page_values_alone(PAGERECORD* page) {
    // A page with no data objects counts as all text boxes.
    for (LISTNODE* n = page->objects.first; n; n = n->next) {
        auto* o = reinterpret_cast<FORMOBJECT*>(n);
        if ((o->flags2 & FH2_DATA) && o->type != FT_TEXTBOX) return false;
    }
    return true;
}

// With an object, the clip is the object's rectangle from GETOBJECTRECT in units 2, and a failed
// lookup returns kCantFindFormObject. Without one, the clip is the client area shifted by the
// scroll position: a 400x300 client at scroll (20,10) clips to (20,10)-(419,309).
uint16_t paint_clip(FORMINSTANCE* fi, FORMHEAD* object) {
    FormDc d(fi);
    if (!d.dc) return 0;
    WINDOWCONTEXT* w = fi->owner;
    RECT r{};
    RECT client{};
    GetClientRect(w->window, &client);
    if (object) {
        uint16_t kept = 1;
        GETFORMUNITS(fi->context, &kept);
        SETFORMUNITS(fi->context, 2);
        FORMRECT fr{};
        const uint16_t e = GETOBJECTRECT(fi->context, object, &fr);
        SETFORMUNITS(fi->context, kept);
        if (e) return qx::msg::kCantFindFormObject;
        r = {fr.left, fr.top, fr.right, fr.bottom};
    } else {
        r = {client.left + w->scroll_x, client.top + w->scroll_y, client.right + w->scroll_x - 1,
             client.bottom + w->scroll_y - 1};
    }
    // Only a full-window pass whose parts include 0x8000 and exclude 0x1000 records what was
    // drawn. Object paints and other passes leave the drawn_* fields alone.
    const bool whole = !object && (g_pending_parts & 0x8000) && !(g_pending_parts & 0x1000);
    const uint16_t e = paint_form(fi, d.dc, &r);
    if (whole) {
        // drawn_page stays null after an error or when form view was off, so values_drawn_alone
        // refuses until the next good full paint. The scroll position and client size are kept for
        // the same comparison.
        fi->drawn_page = e || !(w->flags & WCF_FORM_SHOWN) ? nullptr : fi->current_page;
        fi->drawn_x = w->scroll_x;
        fi->drawn_y = w->scroll_y;
        fi->drawn_width = client.right - client.left;
        fi->drawn_height = client.bottom - client.top;
        fi->drawn_alone = fi->drawn_page && page_values_alone(fi->drawn_page);
    }
    return e;
}

// Re-evaluates the field bindings of a list that show file (all: every one).
uint16_t refresh_list(FORMINSTANCE* fi, LISTHEAD* list, bool all, FILEOBJECT* file) {
    for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) {
        auto* node = node_as<BINDINGNODE>(n);
        DATABINDING& b = node->binding;
        // Without all, only field bindings whose field belongs to file are evaluated again. With
        // all, every binding is, formula and variable ones included.
        if ((b.flags & DBF_KIND) != DBK_FIELD) {
            if (!all) continue;
        } else if (!all && (!b.target.field.field || b.target.field.field->file != file)) {
            continue;
        }
        // A binding whose has-record flag flipped during the evaluation is marked
        // DBF_STATECHANGED. GETDATA turns that mark into GD_STATE on the next update pass.
        const uint16_t before = b.flags & DBF_HASRECORD;
        // The first evaluation error stops the walk, and the later bindings keep their old values.
        if (uint16_t e = EVALDATAOBJECT(fi, node, nullptr, EDO_STORE)) return e;
        if ((b.flags & DBF_HASRECORD) != before) b.flags |= DBF_STATECHANGED;
    }
    return 0;
}

// Walks the data tree depth first, each node's child nodes before its own rows. stack_room is
// checked on every level, so a deep tree returns its error instead of recursing further.
uint16_t refresh_node(FORMINSTANCE* fi, DATATREENODE* d, bool all, FILEOBJECT* file, uint16_t events) {
    if (uint16_t e = stack_room()) return e;
    for (LISTNODE* g = d->children.first; g; g = g->next)
        for (LISTNODE* c = node_as<CHILDGROUP>(g)->nodes.first; c; c = c->next)
            if (uint16_t e = refresh_node(fi, node_as<TREENODEREF>(c)->node, all, file, events)) return e;
    TREEFILEENTRY* of_file = nullptr;
    for (LISTNODE* f = d->files.first; f; f = f->next)
        if (node_as<TREEFILEENTRY>(f)->file == file) of_file = node_as<TREEFILEENTRY>(f);
    // A node whose files do not include file is passed over unless all is set. Its children have
    // already been visited at this point.
    if (!all && !of_file) return 0;
    uint16_t row = 0;
    for (LISTNODE* r = d->rows.first; r; r = r->next, ++row) {
        // A linked node's rows show a window onto a longer list: row 2 with first_index 10 reads
        // slot 12. Slots at or past row_capacity are skipped.
        const uint32_t at = d->linked ? d->first_index + row : row;
        if (at >= row_capacity(d)) continue;
        // Without all, only the row that holds the file's current record is refreshed.
        if (!all && (!file->current_cursor || of_file->row_ids[at] != file->current_cursor->record_id)) continue;
        // A row whose files all hold a row id of 0 or less has no record to evaluate, so it is
        // skipped.
        bool holds = false;
        for (LISTNODE* f = d->files.first; f; f = f->next)
            if (node_as<TREEFILEENTRY>(f)->row_ids[at] > 0) holds = true;
        if (!holds) continue;
        PositionList saved;
        // The form's positions are saved before the row is made current and restored afterwards,
        // even after an error. The row is selected, the tree synchronised to it and the row
        // selected again before its bindings are evaluated.
        if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
        uint16_t e = GOTOBLOCKROW(d, row);
        if (!e) e = SYNCTREEPOSITIONS(fi, d);
        if (!e) e = GOTOBLOCKROW(d, row);
        if (!e) e = refresh_list(fi, &node_as<ROWGROUP>(r)->bindings, all, file);
        const uint16_t back = RESTOREFORMPOSITIONS(&saved, 1);
        // A data-file problem in one row is dropped so the remaining rows still refresh. The same
        // code from the restore is ignored as well, but any other restore error is returned.
        if (e == qx::msg::kThereIsAProblemInTheDataFile) e = 0;
        if (e) return e;
        if (back && back != qx::msg::kThereIsAProblemInTheDataFile) return back;
    }
    (void)events;
    return 0;
}

}  // namespace

// The parts most recently set by FORM_PAINT, PAINTFORMPARTS or PAINTFORMOBJECT.
uint16_t pending_redraw_parts() { return g_pending_parts; }

// FORM_* operations of view_call on a window that shows a form.
uint16_t form_view_call(uint16_t operation, WINDOWCONTEXT* window, intptr_t argument) {
    auto* fi = static_cast<FORMINSTANCE*>(window->form);
    if (!fi) return 0;
    switch (operation) {
        // The current page is shown again with redraw 0, so SETFORMPAGE neither invalidates the
        // window nor moves the focus.
        case FORM_SHOW_PAGE: return SETFORMPAGE(fi, fi->current_page, 0);
        case FORM_CLEAR_EXTERNAL: return fi->external_data ? CLEARFORMEXT(fi) : 0;
        case FORM_REDRAW: return PAINTFORMPARTS(fi, uint16_t(argument));
        case FORM_PAINT: {
            if (!window->window) return 0;
            // Only the records' current window updates its scroll bars before painting.
            if (window == records::current_window()) form_scroll_bars(window);
            FormDc d(fi);
            if (!d.dc) return 0;
            // A paint from the window draws every part, 0x87FF, and drops any pending refresh
            // request. paint_form is called directly, so the drawn_* record that paint_clip keeps
            // is not updated here.
            g_pending_parts = 0x87FF;
            if (fi->needs_refresh) fi->needs_refresh = 0;
            return paint_form(fi, d.dc, reinterpret_cast<const RECT*>(argument));
        }
        case FORM_ERASE: {
            auto dc = reinterpret_cast<HDC>(argument);
            if (!dc || !window->window) return 0;
            RECT client{};
            GetClientRect(window->window, &client);
            // The brush is created and deleted on each erase and fills the client area with the
            // system window colour.
            HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            return 0;
        }
        case FORM_SIZE: {
            // The page size goes out in pixels through the POINT. A null POINT or no page leaves
            // it untouched, and 0 is returned either way.
            auto* out = reinterpret_cast<POINT*>(argument);
            if (!out || !fi->current_page) return 0;
            uint16_t kept = 1;
            GETFORMUNITS(fi->context, &kept);
            SETFORMUNITS(fi->context, 2);
            uint16_t width = 0, height = 0;
            GETPAGESIZE(fi->context, fi->current_page, &width, &height);
            SETFORMUNITS(fi->context, kept);
            out->x = width;
            out->y = height;
            return 0;
        }
        case FORM_PLACE_EDIT: return PLACEFORMEDIT(fi);
        case FORM_START_ENTRY: return STARTFORMENTRY(uint16_t(argument));
        case FORM_MNEMONIC:
            if (entry_running()) return entry_mnemonic(uint8_t(argument)) ? 1 : 0;
            // Outside entry (and outside Process and programs) the button
            // is entered at once.
            if (g_above.form_loop_running() || program_running()) return 0;
            return start_object_edit(fi, uint8_t(argument)) ? 1 : 0;
        case VIEW_CLICK: {
            // A press in form view starts entry there; a program waiting
            // for form events gets the click of a button instead.
            const auto a = uint64_t(argument);
            // The argument packs the click kind from bit 32 up, x in the low 16 bits and y in the
            // next 16, each read as signed. For example, 0x0000000100140008 gives kind 1, x 8 and
            // y 20.
            const uint16_t kind = uint16_t(a >> 32);
            if (kind != VCK_PRESS && kind != VCK_DOUBLE) return 0;
            return CLICKFORMOBJECT(int16_t(a & 0xFFFF), int16_t((a >> 16) & 0xFFFF));
        }
        default: return 0;
    }
}

// Works only in MDI mode and form view. It compares the page's pixel size with the client size as
// it would be without bars, and shows or hides the bars only under VB_AUTO. Once past the early
// returns, vw.bars records the decision.
void form_scroll_bars(WINDOWCONTEXT* w) {
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!MDIMODE || !fi || !w->window || !(w->view & WCV_FORM)) return;
    int width = 0, height = 0;
    if (!page_pixels(fi, fi->current_page, &width, &height)) return;
    ViewWindow& vw = view_window(w);
    const int bar_width = GetSystemMetrics(SM_CXVSCROLL), bar_height = GetSystemMetrics(SM_CYHSCROLL);
    RECT r{};
    GetClientRect(w->window, &r);
    int cw = r.right - r.left, ch = r.bottom - r.top;
    // Bars that are already shown give back their room, so cw and ch become the client size
    // without any bars.
    if (bar_shown(w->window, SB_VERT)) cw += bar_width;
    if (bar_shown(w->window, SB_HORZ)) ch += bar_height;
    // A bar takes its room from the client area, which may call for the other.
    bool horizontal = width > cw;
    // Example with bars 17 pixels thick: a 600x500 page in a 580x520 client needs a horizontal
    // bar. That bar cuts ch to 503, which still holds the 500 rows, so no vertical bar follows.
    if (horizontal) ch -= bar_height;
    const bool vertical = height > ch;
    if (vertical) {
        cw -= bar_width;
        if (!horizontal && width > cw) horizontal = true;
    }
    if (vw.bars & VB_AUTO) {
        bool changed = false;
        auto set = [&](int bar, bool show, int16_t* position) {
            // A bar is touched only when its state differs from the one wanted. Hiding a bar also
            // resets its scroll position to 0 and its range to 0..0, which bar_shown then reads as
            // hidden.
            if (show == bar_shown(w->window, bar)) return;
            changed = true;
            if (show) {
                SetScrollRange(w->window, bar, 0, kBarRange, FALSE);
            } else {
                *position = 0;
                SetScrollRange(w->window, bar, 0, 0, FALSE);
            }
            ShowScrollBar(w->window, bar, show ? TRUE : FALSE);
        };
        set(SB_HORZ, horizontal, &w->scroll_x);
        set(SB_VERT, vertical, &w->scroll_y);
        // The client area changed under this drawing: all of it again.
        if (changed) InvalidateRect(w->window, nullptr, TRUE);
    }
    // VB_AUTO is kept, and the two direction bits are rewritten from this decision even when
    // VB_AUTO is off and no bar was changed.
    vw.bars = uint8_t((vw.bars & VB_AUTO) | (horizontal ? VB_HORZ : 0) | (vertical ? VB_VERT : 0));
}

// True only when the last whole paint drew this same page, its data objects all text boxes, at the
// same scroll position and client size, with form view on and no refresh pending. In that case an
// update pass can redraw the values alone.
bool values_drawn_alone(FORMINSTANCE* fi) {
    WINDOWCONTEXT* w = fi ? fi->owner : nullptr;
    if (!g_values_alone || !w || !w->window || fi->needs_refresh || !fi->drawn_alone || !fi->current_page ||
        fi->drawn_page != fi->current_page || !(w->flags & WCF_FORM_SHOWN) || !(w->view & WCV_FORM))
        return false;
    // Objects changed or moved since (the page's redraw rectangle).
    if (fi->current_page->redraw.left <= 31999) return false;
    RECT client{};
    GetClientRect(w->window, &client);
    return fi->drawn_x == w->scroll_x && fi->drawn_y == w->scroll_y && fi->drawn_width == client.right - client.left &&
           fi->drawn_height == client.bottom - client.top;
}

void set_values_drawn_alone(bool on) {
    g_values_alone = on;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// The form library calls this for each data object while it draws. It always returns 0 and fills
// *value with text, a picture handle or a host object, and *flag_word with GD_ flags. Bit 0x1000
// of *word marks an update pass.
uint16_t GETDATA(void* record, void* host_area, uint16_t type, uint16_t, void** value, uint16_t* word,
                 uint16_t* flag_word, uint32_t) {
    const bool update = word && (*word & 0x1000);
    *value = nullptr;
    // Type 0xFF00 asks about a block's scroll bar. The bar is skipped on an update pass unless its
    // node's scroll_state was set, and the state is cleared either way.
    if (type == 0xFF00) {
        DATATREENODE* d = scroll_bar_node(static_cast<SBARRECORD*>(record),
                                          uint32_t(reinterpret_cast<uintptr_t>(host_area)));
        *flag_word = update && d && !d->scroll_state ? GD_SKIP : 0;
        if (d) d->scroll_state = 0;
        return 0;
    }
    // host_area holds a pointer to the binding node. Without a node the object draws as empty
    // wrapped text.
    BINDINGNODE* node = host_area ? *static_cast<BINDINGNODE**>(host_area) : nullptr;
    if (!node) {
        *value = const_cast<char*>(hand_out("", 0));
        *flag_word = GD_WRAP;
        return 0;
    }
    DATABINDING& b = node->binding;
    const uint16_t kind = b.flags & DBF_KIND;
    uint16_t button = 0;
    // The text is the held value only when one is held, otherwise an empty text of length 0.
    const char* text = node->value_held && node->value_text ? node->value_text : "";
    size_t length = node->value_held ? node->value_length : 0;
    // An external field whose file's text was read shows that text.
    if (type == FT_TEXTBOX) external_text(node, &text, &length);
    // One whose picture was read hands out the picture and its options.
    uint16_t picture = 0;
    int16_t style = -1;
    const bool pictured = type == FT_TEXTBOX && external_picture(node, &picture, &style);
    void* object = type == FT_TEXTBOX ? external_object(node) : nullptr;
    switch (type) {
        case FT_COMMAND: button = (b.flags & 0x0040) ? GD_ON : GD_OFF; break;
        case FT_LIST:
        case FT_COMBO: button = GD_ON; break;
        case FT_OPTION:
        case FT_CHECK:
        case FT_TEXTBOX: break;
        // Object types not listed here show a single "?".
        default: text = "?", length = 1; break;
    }
    uint16_t flags = 0;
    // A value shows only when the binding both has a record and is shown. Otherwise the text path
    // hands out an empty text and GD_BLANK is added.
    const bool has_record = (b.flags & DBF_HASRECORD) && (b.flags & DBF_SHOWN);
    // Check boxes and option buttons on a field or variable compare their value with formula_text,
    // the on value. The comparison is numeric when DBF_NOTTEXT is set, so "1.00" matches "1", and
    // byte for byte otherwise; no value is handed out.
    if ((type == FT_OPTION || type == FT_CHECK) && kind != DBK_FORMULA && b.formula_text) {
        const char* on = b.formula_text;
        const bool equal = (b.flags & DBF_NOTTEXT) ? same_number(text, on) : std::strcmp(text, on) == 0;
        flags = equal ? GD_ON : GD_OFF;
        *value = nullptr;
    } else if (object && has_record) {
        // Drawn by the owner-draw callback.
        *value = object;
        flags = GD_HOSTDRAW;
    } else if (pictured && has_record) {
        *value = reinterpret_cast<void*>(uintptr_t(picture));
        if (word) *word = uint16_t(style);
        flags = GD_PICTURE;
    } else {
        if (!has_record) length = 0;
        *value = const_cast<char*>(hand_out(text, length));
        // Values that are not text draw on one line; text wraps.
        flags = (b.flags & DBF_NOTTEXT) ? GD_LINE : GD_WRAP;
    }
    if (!has_record) flags |= GD_BLANK;
    // The marker needs g_changed_marker, DBF_VALUECHANGED and a non-blank text value. For example,
    // "Smith" of length 5 is handed out as "*mith", and an empty value as "*".
    if (g_changed_marker && !(flags & (GD_PICTURE | GD_HOSTDRAW)) && (b.flags & DBF_VALUECHANGED) && *value &&
        !(flags & GD_BLANK)) {
        // A value that just changed shows "*" in place of its first character.
        const std::string marked = length ? "*" + std::string(text + 1, length - 1) : "*";
        *value = const_cast<char*>(hand_out(marked.data(), marked.size()));
    }
    // On an update pass the change marks are consumed: an unchanged value gets GD_SKIP, and a
    // state change adds GD_STATE once. Outside update passes both marks stay set for the next
    // update.
    if (update) {
        if (b.flags & DBF_VALUECHANGED)
            b.flags &= uint16_t(~DBF_VALUECHANGED);
        else
            flags |= GD_SKIP;
        if (b.flags & DBF_STATECHANGED) {
            b.flags &= uint16_t(~DBF_STATECHANGED);
            flags |= GD_STATE;
        }
    }
    flags |= button;
    // A command button bound to a formula gets GD_OWNTEXT in addition to its on or off flag.
    if (kind == DBK_FORMULA && type == FT_COMMAND) flags |= GD_OWNTEXT;
    *flag_word = flags;
    return 0;
}

// A pending refresh turns any request into a full one, 0x87FF. With 0x8000 in the parts,
// GETDIRTYRECT is called with its last argument 1, its rectangle unused, and the evaluation marks
// are cleared before the whole window is drawn through paint_clip.
uint16_t PAINTFORMPARTS(FORMINSTANCE* fi, uint16_t parts) {
    if (!fi || !fi->owner || !fi->owner->window) return 0;
    if (fi->needs_refresh) {
        fi->needs_refresh = 0;
        parts = 0x87FF;
    }
    if (parts & 0x8000) {
        if (fi->current_page && fi->context) {
            FORMRECT r{};
            GETDIRTYRECT(fi->context, fi->current_page, &r, 1);
        }
        CLEAREVALMARKS(fi);
    }
    g_pending_parts = parts;
    return paint_clip(fi, nullptr);
}

// Draws one object with parts 0x7FF. These lack 0x8000, so paint_clip clips to the object and
// leaves the drawn_* record as it was.
uint16_t PAINTFORMOBJECT(FORMINSTANCE* fi, FORMHEAD* object) {
    if (!fi || !fi->owner || !fi->owner->window) return 0;
    g_pending_parts = 0x7FF;
    return paint_clip(fi, object);
}

uint16_t REFRESHFILEVALUES(FORMINSTANCE* fi, uint16_t all, FILEOBJECT* file, uint16_t events) {
    if (!fi) return 0;
    // The top-level bindings are evaluated again only with all or when file has a record. Block
    // nodes are visited in every case, each applying its own file test.
    if (all || (file && file_has_record(file)))
        if (uint16_t e = refresh_list(fi, fi->bindings, all != 0, file)) return e;
    for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n; n = n->next)
        if (uint16_t e = refresh_node(fi, node_as<DATATREENODE>(n), all != 0, file, events)) return e;
    return 0;
}

// Refreshes every binding between a save and a restore of the form's positions, so the records
// current before the call are current again. An evaluation error takes precedence over a restore
// error.
uint16_t REFRESHFORMVALUES(FORMINSTANCE* fi) {
    if (!fi) return 0;
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    const uint16_t e = REFRESHFILEVALUES(fi, 1, nullptr, 0);
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    return e ? e : r;
}

// Refreshes all values, draws with parts 0x17E0, whose 0x1000 bit makes render pass no clip, then
// invalidates and updates the part of the window covered by the dirty rectangle. For example,
// (100,40)-(180,60) at scroll (30,50) invalidates (70,0)-(151,11), with the top raised from -10 to
// 0.
uint16_t REDRAWFORM(FORMINSTANCE* fi, uint16_t) {
    if (!fi) return 0;
    if (uint16_t e = REFRESHFORMVALUES(fi)) return e;
    if (uint16_t e = PAINTFORMPARTS(fi, 0x17E0)) return e;
    if (fi->owner && fi->owner->window && fi->current_page) {
        uint16_t kept = 1;
        GETFORMUNITS(fi->context, &kept);
        SETFORMUNITS(fi->context, 2);
        FORMRECT r{};
        const uint16_t d = GETDIRTYRECT(fi->context, fi->current_page, &r, 1);
        SETFORMUNITS(fi->context, kept);
        if (!d) {
            WINDOWCONTEXT* w = fi->owner;
            RECT area{std::max(0, r.left - w->scroll_x), std::max(0, r.top - w->scroll_y), r.right - w->scroll_x + 1,
                      r.bottom - w->scroll_y + 1};
            InvalidateRect(w->window, &area, false);
            UpdateWindow(w->window);
        }
    }
    return 0;
}

// Draws nothing for an object on another page, and an object without host data gives
// kCantFindFormObject. A given DC is used as it is; otherwise the window's own is taken through
// FormDc, whose origin already follows the scroll position.
uint16_t DRAWFORMFOCUS(FORMINSTANCE* fi, FORMHEAD* object, HDC dc, uint16_t) {
    if (!fi || !object) return 0;
    PAGERECORD* page = nullptr;
    if (GETOBJECTPAGE(fi->context, object, &page) || page != fi->current_page) return 0;
    void* host = nullptr;
    if (GETDATAINFO(object, nullptr, nullptr, &host) || !host) return qx::msg::kCantFindFormObject;
    FormDc own(fi);
    HDC use = dc ? dc : own.dc;
    if (!use) return qx::msg::kCantFindFormObject;
    uint16_t kept = 1;
    GETFORMUNITS(fi->context, &kept);
    SETFORMUNITS(fi->context, 2);
    const uint16_t e = DRAWFOCUS(fi->context, use, reinterpret_cast<FORMOBJECT*>(object));
    SETFORMUNITS(fi->context, kept);
    return e;
}

uint16_t SETFORMPAGE(FORMINSTANCE* fi, PAGERECORD* page, uint16_t redraw) {
    if (!fi || !page) return 0;
    if (fi->block_definition) return qx::msg::kInvalidStatement;  // a detail block is being defined
    // The external data of the old page goes; the new page's is read when
    // the old page showed its own.
    const bool other_page = page != fi->current_page;
    // The keyboard goes back to the control the window edits in.
    if (other_page && redraw && fi->owner && fi->owner->edit_control && IsWindow(fi->owner->edit_control))
        SetFocus(fi->owner->edit_control);
    const bool had_external = other_page && fi->external_data;
    if (had_external)
        if (uint16_t e = CLEARFORMEXT(fi)) return e;
    // current_page and shown_page both move to the new page before SETPAGEEXTENT clamps the scroll
    // position to it and before the external data is read again.
    fi->current_page = page;
    fi->shown_page = page;
    SETPAGEEXTENT(fi, page);
    if (had_external)
        if (uint16_t e = READFORMEXT(fi, 0, 0)) return e;
    // The palette follows the page only for the current window and only in form view.
    if (fi->owner && (fi->owner->view & WCV_FORM) && fi->owner == qx::records::current_window()) SETWINDOWPALETTE();
    if (redraw && fi->owner && fi->owner->window) InvalidateRect(fi->owner->window, nullptr, true);
    // The selection bar's page buttons follow the page shown.
    if (fi->owner && fi->owner == qx::records::current_window()) notify_window_change(fi->owner, kSelectionChange);
    return 0;
}

uint16_t SETPAGEEXTENT(FORMINSTANCE* fi, PAGERECORD* page) {
    WINDOWCONTEXT* w = fi ? fi->owner : nullptr;
    int width = 0, height = 0;
    // Without an owner window or a readable page size, nothing changes and 0 is returned.
    if (!w || !page_pixels(fi, page, &width, &height)) return 0;
    // Scrolling stays within the page: 0 to its width - 1 and height - 1.
    w->scroll_x = int16_t(std::clamp<int>(w->scroll_x, 0, std::max(0, width - 1)));
    w->scroll_y = int16_t(std::clamp<int>(w->scroll_y, 0, std::max(0, height - 1)));
    if (w == qx::records::current_window()) form_scroll_bars(w);
    return 0;
}

// Acts only on a palette display when the current window has a palette. A form page in view sets
// its own colours; otherwise all 256 entries come from SCOLPAL.
uint16_t SETWINDOWPALETTE(void) {
    WINDOWCONTEXT* w = qx::records::current_window();
    if (!w || !w->palette || !palette_display()) return 0;
    auto* fi = static_cast<FORMINSTANCE*>(w->form);
    if ((w->view & WCV_FORM) && fi && fi->current_page) return SETPALPAGE(w->palette, fi->current_page);
    std::vector<PALETTEENTRY> entries(256);
    SCOLPAL(entries.data());
    SetPaletteEntries(w->palette, 0, 256, entries.data());
    return 0;
}

}  // extern "C"
