// The data-entry loop of forms: ENTER, the ranges of objects it covers, the
// editing of one data object (the field edit control for text boxes, a key
// loop for buttons), the choice of the next object, clicks during and
// outside entry, and the end of entry with its question about saving.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/entry.h"
#include "formview/forms/textwindow.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/forms/runtime.h"
#include "formview/views.h"
#include "formview/views/celledit.h"
#include "formview/views/viewstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "formview/formviewport.h"
#include "records/recordsport.h"
#include "qx/appstate.h"
#include "qx/fe_recordops.h"
#include "qx/msgnum.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

namespace qx::formview {

namespace {

// Runs form data entry. ENTERFORMDATA keeps a queue of ENTRYRANGE records in the global g_entry,
// edits the current object of the front range through edit_data_object, and picks the next object
// with NEXTFORMOBJECT, ISROWSCROLLCONTROL and SCROLLBLOCKROWS. Text boxes are edited in a field
// edit control from CREATEFIELDEDIT, buttons and embedded objects on keys from wait_edit_key, and
// lists and combos in the library's control filtered by KILLCTRL through g_kill; each loop returns
// an EK_ code that becomes a move, a jump to a clicked or mnemonic-named object, or the end.
// Requests made while the loop runs, by ENTER statements or event procedures, cancel the front
// range and queue a new one instead of nesting. At the end the outer state and the form's
// positions are restored and, when the user left the form, a question offers to save the changes.
constexpr uint16_t kAutoSelect = 0x02;       // EditAttr: the whole text selected on entry
constexpr uint16_t kNoFormQuestion = 0x0002;  // message option: Record/Form Modified off
constexpr uint16_t kModifiedTitle = 20003;   // "Form data has been modified"
constexpr uint16_t kSaveQuestion = 20007;    // "Save current changes?"
constexpr UINT kGotoObjectMessage = 1133;     // entry: go to the object in lParam

// The state of the one running entry loop. ranges[0] is the range being worked and later entries
// are requests queued during it. order is the data number being edited, made negative when the
// edit ended by Escape. ENTERFORMDATA saves the whole struct when it begins and restores it at the
// end, keeping only order.
struct EntryState {
    FORMINSTANCE* instance = nullptr;
    std::vector<ENTRYRANGE> ranges;
    bool running = false;
    int32_t order = 0;
    DATAOBJECT* focus = nullptr;  // the object being edited
    bool has_click = false;       // a click point for the next edit
    POINT click{};
};
EntryState g_entry;

FORMINSTANCE* window_instance(WINDOWCONTEXT* w) { return w ? static_cast<FORMINSTANCE*>(w->form) : nullptr; }

// 0 for a null object.
uint16_t number_of(DATAOBJECT* o) {
    uint16_t n = 0;
    if (o) DATANUMBER(o, &n);
    return n;
}

uint16_t type_of(DATAOBJECT* o) {
    uint16_t t = 0;
    if (o) GETDATAINFO(o, &t, nullptr, nullptr);
    return t;
}

// Scans every page, not only the current one, with the 0xFFFF mask; a NEXTDATA error stops that
// page's scan. Callers then walk data numbers 1..high and skip the gaps where by_number finds
// nothing.
uint16_t highest_number(FORMINSTANCE* fi) {
    uint16_t high = 0;
    for (LISTNODE* p = fi->form->pages.first; p; p = p->next) {
        DATAOBJECT* d = nullptr;
        for (FIRSTDATA(reinterpret_cast<PAGERECORD*>(p), 0xFFFF, &d); d;) {
            high = std::max(high, d->data_number);
            DATAOBJECT* next = nullptr;
            if (NEXTDATA(d, 0xFFFF, &next)) break;
            d = next;
        }
    }
    return high;
}

// Number 0, and any number FINDDATANUMBER fails on, give null.
DATAOBJECT* by_number(FORMINSTANCE* fi, uint16_t n) {
    DATAOBJECT* o = nullptr;
    if (!n || FINDDATANUMBER(fi->form, n, nullptr, &o)) return nullptr;
    return o;
}

// The object's rectangle in window pixels.
RECT object_rect(FORMINSTANCE* fi, DATAOBJECT* o) {
    uint16_t kept = 1;
    GETFORMUNITS(fi->context, &kept);
    SETFORMUNITS(fi->context, 2);
    FORMRECT fr{};
    const uint16_t e = GETOBJECTRECT(fi->context, o, &fr);
    SETFORMUNITS(fi->context, kept);
    WINDOWCONTEXT* w = fi->owner;
    // A failed lookup gives a fixed 50x50 box at the window's corner rather than an error.
    if (e) return RECT{0, 0, 50, 50};
    // A page rectangle (120,80)-(220,100) at scroll (100,50) becomes (20,30)-(120,50) in window
    // pixels.
    return RECT{fr.left - w->scroll_x, fr.top - w->scroll_y, fr.right - w->scroll_x, fr.bottom - w->scroll_y};
}

// The data object at a point of the window (window pixels), or null.
DATAOBJECT* object_at(FORMINSTANCE* fi, int x, int y, bool* scroll_bar, SBARRECORD** bar_out = nullptr) {
    *scroll_bar = false;
    if (bar_out) *bar_out = nullptr;
    if (!fi->current_page || !fi->context) return nullptr;
    WINDOWCONTEXT* w = fi->owner;
    uint16_t kept = 1;
    GETFORMUNITS(fi->context, &kept);
    SETFORMUNITS(fi->context, 2);
    FORMHEAD* start = nullptr;
    DATAOBJECT* found = nullptr;
    // FINDOBJ is asked again from the last hit, so objects stacked under the point are tried in
    // turn until a data object or a scroll bar turns up. A zero answer from ISDATAOBJECT is taken
    // as a data object, and the guard caps the walk at 10000 hits.
    for (int guard = 0; guard < 10000; ++guard) {
        FORMHEAD* h = FINDOBJ(fi->context, fi->current_page, int16_t(x + w->scroll_x), int16_t(y + w->scroll_y), 0xFFFF,
                              start, 0);
        if (!h) break;
        // A scroll bar on top ends the search with no object and is reported through scroll_bar
        // and bar_out.
        if (h->type == FT_SBAR) {
            *scroll_bar = true;
            if (bar_out) *bar_out = static_cast<SBARRECORD*>(h);
            break;
        }
        if (ISDATAOBJECT(h) == 0) {
            found = static_cast<DATAOBJECT*>(h);
            break;
        }
        start = h;
    }
    SETFORMUNITS(fi->context, kept);
    return found;
}

// Only field bindings can be read-only here: the field has FA_READONLY, or its file is shared
// without SH_WRITE.
bool field_read_only(const DATABINDING& b) {
    if ((b.flags & DBF_KIND) != DBK_FIELD || !b.target.field.field) return false;
    FIELDREC* f = b.target.field.field;
    return (f->attr & FA_READONLY) || !(f->file->share & SH_WRITE);
}

// Bit 0x01 of the object's data flags, the same bit ENTERDATAOBJECT tests for check boxes and
// option buttons.
bool object_read_only(DATAOBJECT* o) {
    uint16_t flags = 0;
    DATAFLAGS(o, &flags, 1);
    return (flags & 0x01) != 0;
}

// any relaxes two tests: hidden or disabled objects and read-only fields are accepted, as when the
// loop checks the object it stands on. The entry flags, DBF_SHOWN and ROWAVAILABLE apply either
// way.
bool can_enter(DATAOBJECT* o, bool any) {
    BINDINGNODE* n = object_binding(o);
    if (!n) return false;
    const DATABINDING& b = n->binding;
    if ((b.flags & DBF_DISPLAYKIND) == 0x2000) return false;  // a picture
    uint32_t dmode = 0;
    GETOBJDMODE(o, &dmode);
    // Hidden or off (disabled): the requests 0x10 and 0x40 of the high word.
    if (!any && (dmode & (uint32_t(0x50) << 16))) return false;
    if (!(b.flags & DBF_ENTRYON) || (b.flags & DBF_NOENTRY)) return false;
    if (!(b.flags & DBF_SHOWN)) return false;
    if (!ROWAVAILABLE(n)) return false;
    if (!any && field_read_only(b)) return false;
    return true;
}

// The value text an edit starts from (ANSI).
std::string format_value(BINDINGNODE* n) {
    const DATABINDING& b = n->binding;
    std::string oem;
    switch (b.flags & DBF_KIND) {
        case DBK_FIELD:
            if (b.target.field.field && file_has_record(b.target.field.field->file))
                oem = FIELDVALUETRIMMED(b.target.field.field);
            break;
        case DBK_VARIABLE:
            if (b.target.variable.variable) {
                const uint32_t element = b.target.variable.element;
                // Variable text loses its leading spaces, field values come trimmed by
                // FIELDVALUETRIMMED, and other bindings use the held value.
                oem = variable_as_text(b.target.variable.variable, element, 0, 0);
                while (!oem.empty() && oem.front() == ' ') oem.erase(oem.begin());
            }
            break;
        default:
            if (n->value_held && n->value_text) oem.assign(n->value_text, n->value_length);
            break;
    }
    // The value is kept in OEM characters and converted to ANSI byte for byte, so its length stays
    // the same.
    std::string ansi(oem.size(), '\0');
    if (!oem.empty()) OemToAnsiBuff(oem.c_str(), ansi.data(), uint32_t(oem.size()));
    return ansi;
}

uint16_t object_max_length(BINDINGNODE* n, DATAOBJECT* o) {
    const DATABINDING& b = n->binding;
    uint16_t max = kMaxText;
    if ((b.flags & DBF_KIND) == DBK_FIELD && b.target.field.field) {
        FIELDREC* f = b.target.field.field;
        // A field's display width, at least what its value may be typed as.
        max = is_text_field(f) ? records::field_entry_width(f) : std::max<uint16_t>(f->display_width, records::field_entry_width(f));
    } else if ((b.flags & DBF_KIND) == DBK_VARIABLE && b.target.variable.variable) {
        // A variable that is not text, bound as not text, is limited to 22 characters.
        max = (b.target.variable.variable->value.type & DML_TEXT) || !(b.flags & DBF_NOTTEXT) ? kMaxText : 22;
    }
    // A command button's string is its caption, not a length.
    if (o->str_len && o->str_len < max && type_of(o) != FT_COMMAND) max = o->str_len;
    return max;
}

// Reads the text of the edit control (OEM).
std::string edit_text(HWND edit, uint16_t max) {
    // The buffer of max+2 lets GetWindowText copy at most max+1 characters, so longer text is cut.
    // The length is then taken up to the first NUL before the text is converted to OEM.
    std::string typed(size_t(max) + 2, '\0');
    GetWindowText(edit, typed.data(), int(typed.size()));
    typed.resize(std::strlen(typed.c_str()));
    std::string oem(typed.size(), '\0');
    if (!typed.empty()) AnsiToOemBuff(typed.c_str(), oem.data(), uint32_t(typed.size()));
    return oem;
}

bool click_message(const MSG* m, WINDOWCONTEXT* w, POINT* at) {
    // Only a left press or double click in the form window itself counts. The point is read as
    // signed 16-bit values, so a point left of or above the window comes out negative.
    if (!m || !w || m->hwnd != w->window) return false;
    if (m->message != WM_LBUTTONDOWN && m->message != WM_LBUTTONDBLCLK) return false;
    at->x = int16_t(LOWORD(m->lParam));
    at->y = int16_t(HIWORD(m->lParam));
    return true;
}

// A wait that ended on a message the loop has used up already (a go-to
// request taken while the wait also ended on its own code).
bool used_up_interrupt() {
    // The mark is message number 0, which ENTERFORMDATA writes into the held message when it takes
    // a go-to request; the key loops then keep waiting instead of ending.
    const MSG* m = held_message();
    return m && m->message == 0;
}

// The object's OnClick when a procedure is bound to it: 0 or the error.
uint16_t raise_click(DATAOBJECT* o) {
    // false marks a single click; edit_embedded_object passes true for a double click.
    return g_above.raise_click(reinterpret_cast<FORMHEAD*>(o), false);
}

// Edits a text box in the window's field edit control: the end code.
uint16_t edit_text_box_once(FORMINSTANCE* fi, DATAOBJECT* o, BINDINGNODE* n, uint16_t* changed) {
    WINDOWCONTEXT* w = fi->owner;
    const std::string start = format_value(n);
    // A click point goes to CREATEFIELDEDIT so the caret lands where the user clicked. Without
    // one, -1 marks no click and the selection is set here: the whole text with kAutoSelect,
    // otherwise the caret after the last character.
    int16_t cx = -1, cy = -1;
    if (g_entry.has_click) {
        cx = int16_t(g_entry.click.x);
        cy = int16_t(g_entry.click.y);
    }
    if (uint16_t e = CREATEFIELDEDIT(fi, o, start.c_str(), cx, cy)) raise_error(e);
    HWND edit = w->edit_control;
    const uint16_t max = object_max_length(n, o);
    const bool click_inside = cx >= 0;
    if (!click_inside && (PREFS.edit_attr & kAutoSelect)) SendMessage(edit, EM_SETSEL, 0, -1);
    else if (!click_inside) SendMessage(edit, EM_SETSEL, start.size(), LPARAM(start.size()));
    // Entry that came by a click raises the box's OnClick first.
    if (g_entry.has_click) {
        // An OnClick error closes the edit control before it is raised. An OnClick that closed the
        // edit control ends this edit with EK_MESSAGE so that the loop looks again.
        if (uint16_t e = raise_click(o)) {
            ENDCELLEDIT(w);
            raise_error(e);
        }
        if (!w->edit_control) return EK_MESSAGE;
        edit = w->edit_control;
    }
    const DATABINDING& b = n->binding;
    FIELDREC* field = (b.flags & DBF_KIND) == DBK_FIELD ? b.target.field.field : nullptr;
    // A required field starts marked as modified, so leaving it unchanged still stores its value
    // below. This does not apply in a block row whose file has no record.
    const bool required = field && (field->attr & FA_REQUIRED) && !(field->attr & FA_NOVALUE) &&
                          !(n->tree_node && !file_has_record(field->file));
    SendMessage(edit, EM_SETMODIFY, required ? 1 : 0, 0);
    const char* help = field ? field->texts[TEXT_HLP] : nullptr;
    // The field's help text shows in the status bar while editing, otherwise the standard editing
    // text.
    show_status_text(help && *help ? reinterpret_cast<QXTEXT>(help) : QXTEXT{kStatusEditing});
    SetFocus(edit);
    // g_cell_field and g_cell_mnemonic hold only for this edit; they are cleared after the loop,
    // before any Break is raised.
    g_cell_field = field;
    g_cell_mnemonic = entry_mnemonic;
    uint16_t code = 0;
    bool modified = false;
    bool confirmed = false;
    std::string typed;
    for (;;) {
        g_cell_end = 0;
        // Keys are read until one sets g_cell_end, or until the wait returns -1, which leaves the
        // end code 0. Keys 446..449 go to the edit menu, and a message ends the edit only when it
        // is not one already used up.
        while (!g_cell_end) {
            const int16_t k = wait_edit_key(&g_cell_end);
            if (k == -1) break;
            if (k == KEY_BREAK) g_cell_end = EK_BREAK;
            else if (k >= 446 && k <= 449) EDITMENUCOMMAND(uint16_t(k));
            else if (k == EK_MESSAGE && !used_up_interrupt()) g_cell_end = EK_MESSAGE;
            else if (k == 27) g_cell_end = EK_ESCAPE;
        }
        code = g_cell_end;
        // Undo puts the starting text back, marks it modified and lets the edit go on.
        if (code == EK_UNDO) {
            SetWindowText(edit, start.c_str());
            SendMessage(edit, EM_SETMODIFY, 1, 0);
            continue;
        }
        if (code == EK_BREAK || code == EK_ESCAPE) break;
        modified = SendMessage(edit, EM_GETMODIFY, 0, 0) != 0;
        // An unmodified edit ends without storing.
        if (!modified) break;
        typed = edit_text(edit, max);
        if (!field || !(field->attr & FA_EXTERNAL)) break;
        // An object field asks before its object goes; a refusal puts the
        // old value back and the edit goes on.
        uint16_t allowed = 1;
        if (uint16_t e = qx::records::g_above.external_field_changing(field, typed.c_str(), &allowed)) {
            report_error(REPORT_SHOW, e);
            allowed = 0;
        }
        if (allowed) {
            confirmed = true;
            break;
        }
        if (!w->edit_control) break;
        SetWindowText(edit, start.c_str());
        if (PREFS.edit_attr & kAutoSelect) SendMessage(edit, EM_SETSEL, 0, -1);
        else SendMessage(edit, EM_SETSEL, start.size(), LPARAM(start.size()));
        SendMessage(edit, EM_SETMODIFY, required ? 1 : 0, 0);
        SetFocus(edit);
        modified = false;
    }
    // Up and Down end a text edit as Previous and Next.
    if (code == EK_UP) code = EK_PREVIOUS;
    if (code == EK_DOWN) code = EK_NEXT;
    g_cell_field = nullptr;
    g_cell_mnemonic = nullptr;
    // Break closes the edit control and raises kBreak, so nothing is stored.
    if (code == EK_BREAK) {
        ENDCELLEDIT(w);
        raise_error(msg::kBreak);
    }
    ENDCELLEDIT(w);
    // Escape discards the typed text.
    if (code != EK_ESCAPE && modified) {
        // The store does not ask again what the edit confirmed.
        struct Confirmed {
            explicit Confirmed(FIELDREC* f) { records::confirm_field_change(f); }
            ~Confirmed() { records::confirm_field_change(nullptr); }
        } confirmation(confirmed ? field : nullptr);
        // Confirmed holds the field's confirmation only while STOREFORMVALUE runs and clears it
        // when the block ends.
        if (uint16_t e = STOREFORMVALUE(fi, n, typed.c_str(), uint16_t(typed.size()), 0)) raise_error(e);
        *changed = 1;
    }
    return code;
}

// A text box on a text field of several elements edits them one after
// another: Return after a change goes on to the next element, Ctrl+Down
// and Ctrl+Up step through them; the edit ends on the first element again.
uint16_t edit_text_box(FORMINSTANCE* fi, DATAOBJECT* o, BINDINGNODE* n, uint16_t* changed) {
    const DATABINDING& b = n->binding;
    FIELDREC* field = (b.flags & DBF_KIND) == DBK_FIELD ? b.target.field.field : nullptr;
    // Single-element fields, non-text fields and other bindings are edited once.
    if (!field || !is_text_field(field) || field->format.text.count < 2) return edit_text_box_once(fi, o, n, changed);
    struct ElementReset {
        FIELDREC* field;
        ~ElementReset() { field->element = 0; }
    } reset{field};
    const int count = field->format.text.count;
    field->element = 0;
    for (;;) {
        uint16_t stored = 0;
        const uint16_t code = edit_text_box_once(fi, o, n, &stored);
        if (stored) *changed = 1;
        const int element = field->element;
        // A click places the caret only in the first element's edit.
        g_entry.has_click = false;
        // With 3 elements, Return after a change steps from element 0 to 1 and then to 2; on
        // element 2, or without a change, Return hands EK_NEXT to the loop. Ctrl+Down on element 2
        // stays on 2, and Ctrl+Up on element 0 stays on 0.
        if (code == EK_NEXT && stored && element + 1 < count) field->element = uint8_t(element + 1);
        else if (code == EK_NEXTELEMENT) field->element = uint8_t(std::min(element + 1, count - 1));
        else if (code == EK_PREVELEMENT) field->element = uint8_t(std::max(element - 1, 0));
        else return code;
        // The element's value is shown where the edit goes on.
        if (uint16_t e = EVALDATAOBJECT(fi, n, nullptr, EDO_STORE)) raise_error(e);
    }
}

// The keys that end the edit of a button or an embedded object: the answer,
// or 0 for a key that does not; the break key raises Break.
uint16_t ending_key(int16_t k) {
    switch (k) {
        // Tab maps to EK_NEXT and Shift+Tab to EK_PREVIOUS; the other move codes pass through
        // unchanged.
        case '\t': return EK_NEXT;
        case EK_SHIFTTAB: return EK_PREVIOUS;
        case EK_PREVIOUS:
        case EK_NEXT:
        case EK_NEXTOUT:
        case EK_PREVOUT:
        case EK_UP:
        case EK_DOWN: return uint16_t(k);
        case KEY_BREAK: raise_error(msg::kBreak);
        default: return 0;
    }
}

// The key loop of check boxes, option buttons and command buttons.
uint16_t edit_button(FORMINSTANCE* fi, DATAOBJECT* o, bool by_click, uint16_t* changed) {
    WINDOWCONTEXT* w = fi->owner;
    const uint16_t type = type_of(o);
    // The form window takes the keys, since no edit control is made for a button.
    if (w->window) SetFocus(w->window);
    bool first = true;
    for (;;) {
        int16_t k;
        // On the first pass the button is pressed at once when entry came by a click or the object
        // is an option button. So a click toggles it, and stepping onto an option selects it.
        if (first && (by_click || type == FT_OPTION)) {
            k = ' ';
        } else {
            uint16_t never = 0;
            k = wait_edit_key(&never);
        }
        first = false;
        switch (k) {
            case ' ': {
                uint16_t c = 0;
                // The button's OnClick runs before its action.
                if (uint16_t e = raise_click(o)) raise_error(e);
                // The OnClick or the button's action may close the form; the edit then ends as
                // Escape.
                if (window_instance(w) != fi) return EK_ESCAPE;
                if (uint16_t e = PRESSFORMBUTTON(fi, o, &c)) raise_error(e);
                if (c) *changed = 1;
                if (window_instance(w) != fi) return EK_ESCAPE;
                // After a press the edit moves on only when there is no range or the front one was
                // cancelled; otherwise the button keeps the focus for more keys.
                if (g_entry.ranges.empty() || g_entry.ranges.front().count == -1) return EK_NEXT;
                continue;
            }
            case EK_MESSAGE: {
                const MSG* m = held_message();
                // Escape arrives as a held WM_CHAR of 27 and ends the edit; a message already used
                // up is passed over.
                if (m && m->message == WM_CHAR && m->wParam == 27) return EK_ESCAPE;
                if (used_up_interrupt()) continue;
                return EK_MESSAGE;
            }
            default:
                if (const uint16_t end = ending_key(k)) return end;
                continue;
        }
    }
}

// The key loop of an embedded object shown in a text box: Space does
// nothing; a double click on the object raises its OnDblClick and runs the
// object's primary verb; the other keys end the edit as a button's do.
uint16_t edit_embedded_object(FORMINSTANCE* fi, DATAOBJECT* o, void* object) {
    WINDOWCONTEXT* w = fi->owner;
    if (w->window) SetFocus(w->window);
    for (;;) {
        uint16_t never = 0;
        const int16_t k = wait_edit_key(&never);
        switch (k) {
            case EK_MESSAGE: {
                const MSG* m = held_message();
                if (m && m->message == WM_CHAR && m->wParam == 27) return EK_ESCAPE;
                if (used_up_interrupt()) continue;
                bool bar = false;
                // Only a double click landing on this same object acts. The mouse messages queued
                // behind it are removed first, so the double click is not seen again.
                if (m && m->message == WM_LBUTTONDBLCLK && m->hwnd == w->window &&
                    object_at(fi, int16_t(LOWORD(m->lParam)), int16_t(HIWORD(m->lParam)), &bar) == o) {
                    MSG gone;
                    while (PeekMessage(&gone, w->window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
                    }
                    if (uint16_t e = g_above.raise_click(reinterpret_cast<FORMHEAD*>(o), true)) raise_error(e);
                    if (window_instance(w) != fi) return EK_ESCAPE;
                    // A verb error other than Break is shown, not raised, and the edit stays on
                    // the object.
                    if (uint16_t e = qx::formview::g_above.object_verb(object, 0); e && e != qx::msg::kBreak)
                        report_error(REPORT_SHOW, e);
                    continue;
                }
                return EK_MESSAGE;
            }
            default:
                if (const uint16_t end = ending_key(k)) return end;
                continue;  // Space and the other keys change nothing
        }
    }
}

// True while the window still shows fi in form view. The loop tests it after each step that can
// run user code.
bool form_shown(WINDOWCONTEXT* w, FORMINSTANCE* fi) { return w && w->form == fi && (w->view & WCV_FORM); }

// The end of a list or combo edit as the message filter saw it.
struct KillState {
    WINDOWCONTEXT* window = nullptr;
    // code is what KILLCTRL ended the control with; message keeps the press or frame message
    // behind an EK_MESSAGE for the loop.
    uint16_t code = 0;
    bool has_message = false;
    MSG message{};
};
KillState g_kill;

// Edits a list or combo box in the form library's control: the end code.
uint16_t edit_list(FORMINSTANCE* fi, DATAOBJECT* o, BINDINGNODE* n, uint16_t* changed) {
    WINDOWCONTEXT* w = fi->owner;
    if (!w || !w->window) return EK_NEXT;
    bool click = g_entry.has_click;
    for (;;) {
        // g_kill is reset and pointed at this window before each run, since KILLCTRL reads the
        // window from it.
        g_kill = KillState{};
        g_kill.window = w;
        HDC dc = GetDC(w->window);
        if (!dc) raise_error(qx::msg::kInternalError);
        SetWindowOrg(dc, w->scroll_x, w->scroll_y);
        // With a click, flag 0x0001 and the click point go to the control; otherwise 0 and the
        // point (0,0).
        uint16_t flags = click ? 0x0001 : 0;
        const int16_t x = click ? int16_t(g_entry.click.x) : 0;
        const int16_t y = click ? int16_t(g_entry.click.y) : 0;
        const int16_t answer = DOFCTRL(fi->context, reinterpret_cast<FORMOBJECT*>(o), w->window, dc, x, y, &flags,
                                       KILLCTRL, 0);
        ReleaseDC(w->window, dc);
        if (answer == -1 && click) {
            // The click fell outside the list: the control runs from the keys.
            click = false;
            continue;
        }
        // Bit 0x0100 of the returned flags reports a changed choice, and a positive answer is an
        // error. Either way the choice is stored before the error is raised.
        const bool modified = (flags & 0x0100) != 0;
        const uint16_t error = answer > 0 ? uint16_t(answer) : 0;
        if (modified || error) {
            if (uint16_t e = STORELISTCHOICE(fi, n, type_of(o), 0)) raise_error(e);
            if (modified) *changed = 1;
        }
        if (error) raise_error(error);
        if (g_kill.code == 0) {
            // Nothing more could arrive: in a headless run the next line of
            // the input is typed into the control, else it is a break.
            if (answer == 0 && type_input_line()) {
                click = false;
                continue;
            }
            raise_error(msg::kBreak);
        }
        // Break from KILLCTRL is raised. Every other code, EK_MESSAGE with its remembered message
        // included, goes back to the loop.
        if (g_kill.code == EK_BREAK) raise_error(msg::kBreak);
        return g_kill.code;
    }
}

}  // namespace

// Waits for the left button to come up, or the right one when the buttons are swapped. A
// WM_LBUTTONUP tells whether the release fell inside r, right and bottom edges excluded: for
// (20,30)-(120,50), a release at (120,40) is outside. A button found up with no message, or a
// failed wait, counts as released on it.
bool released_on(WINDOWCONTEXT* w, const RECT& r) {
    for (;;) {
        MSG m;
        while (PeekMessage(&m, w->window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            if (m.message != WM_LBUTTONUP) continue;
            const int x = int16_t(LOWORD(m.lParam)), y = int16_t(HIWORD(m.lParam));
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        }
        const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
        if (!(GetAsyncKeyState(swapped ? VK_RBUTTON : VK_LBUTTON) & 0x8000)) return true;
        if (!WaitMessage()) return true;
    }
}

int32_t entry_order() { return g_entry.order; }
bool entry_running() { return g_entry.running; }

bool object_can_enter(DATAOBJECT* object, bool any) { return can_enter(object, any); }
std::string object_start_text(BINDINGNODE* node) { return format_value(node); }
uint16_t object_text_limit(BINDINGNODE* node, DATAOBJECT* object) { return object_max_length(node, object); }
std::string field_edit_text(HWND edit, uint16_t max) { return edit_text(edit, max); }
DATAOBJECT* data_object_at(FORMINSTANCE* instance, int x, int y, bool* scroll_bar) {
    return object_at(instance, x, y, scroll_bar);
}

// Only the bar record is answered; a data object at the point gives null.
SBARRECORD* scroll_bar_at(FORMINSTANCE* instance, int x, int y) {
    bool bar = false;
    SBARRECORD* found = nullptr;
    object_at(instance, x, y, &bar, &found);
    return found;
}
RECT data_object_rect(FORMINSTANCE* instance, DATAOBJECT* object) { return object_rect(instance, object); }

// Edits one data object: the key code that ended the edit.
uint16_t edit_data_object(FORMINSTANCE* fi, DATAOBJECT* o, bool by_click, uint16_t* changed, bool* edited) {
    *edited = false;
    // g_kill is cleared so that a message remembered by an earlier list edit is not read as this
    // edit's.
    g_kill = KillState{};
    BINDINGNODE* n = object_binding(o);
    if (!n) return EK_NEXT;
    DATABINDING& b = n->binding;
    // Objects closed to entry beep and are passed over.
    if (!(b.flags & DBF_ENTRYON) || (b.flags & DBF_NOENTRY)) {
        alert_sound();
        return EK_NEXT;
    }
    // A row's object first makes its block row current, so the edit reads and stores that row's
    // record.
    if (n->tree_node) {
        if (uint16_t e = SYNCTREEPOSITIONS(fi, n->tree_node)) raise_error(e);
        if (uint16_t e = GOTOBLOCKROW(n->tree_node, n->row)) raise_error(e);
    }
    const uint16_t type = type_of(o);
    // Read-only fields, and read-only objects other than command buttons, are not edited: their
    // value is evaluated again and the loop moves on.
    if (field_read_only(b) || (object_read_only(o) && type != FT_COMMAND)) {
        if (uint16_t e = EVALDATAOBJECT(fi, n, nullptr, EDO_STORE)) raise_error(e);
        return EK_NEXT;
    }
    // A field showing the picture its file holds is not typed into: the
    // page is set once more (its palette renewed) and the edit ends.
    uint16_t image = 0;
    int16_t style = 0;
    if ((b.flags & DBF_KIND) == DBK_FIELD && external_picture(n, &image, &style)) {
        if (uint16_t e = SETFORMPAGE(fi, fi->current_page, 1)) raise_error(e);
        return EK_NEXT;
    }
    // A field showing the text its file holds is edited in the text editor's
    // window over the object; the edit ends when that window is closed.
    if (type == FT_TEXTBOX && shows_external_text(n)) {
        *edited = true;
        if (uint16_t e = edit_external_text(fi, o, n, false, changed)) raise_error(e);
        return EK_NEXT;
    }
    // focus is set only for objects that reach a real edit; PLACEFORMEDIT and entry_mnemonic read
    // it.
    g_entry.focus = o;
    uint16_t data_flags = 0;
    DATAFLAGS(o, &data_flags, 1);
    // An embedded object is not typed into: its server edits it.
    if (type == FT_TEXTBOX)
        if (void* object = external_object(n)) {
            *edited = true;
            const uint16_t code = edit_embedded_object(fi, o, object);
            g_entry.has_click = false;
            return code;
        }
    uint16_t code;
    switch (type) {
        case FT_CHECK:
        case FT_OPTION:
            *edited = true;
            code = edit_button(fi, o, by_click, changed);
            break;
        case FT_COMMAND:
            *edited = true;
            // A command button with data flag 0x04 is edited as text like a text box; otherwise it
            // is pressed like the other buttons.
            code = (data_flags & 0x04) ? edit_text_box(fi, o, n, changed) : edit_button(fi, o, by_click, changed);
            break;
        case FT_TEXTBOX:
            *edited = true;
            code = edit_text_box(fi, o, n, changed);
            break;
        case FT_LIST:
        case FT_COMBO:
            *edited = true;
            code = edit_list(fi, o, n, changed);
            break;
        default:
            // No other kind of object takes entry.
            alert_sound();
            code = EK_NEXT;
            break;
    }
    // A click point is used by one edit at most.
    g_entry.has_click = false;
    return code;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// The edit's colours: the object's pen, and its paper when the paper is shown
// (else white), looked up in the page's palette; a brush of the background.
uint16_t set_edit_colours(FORMINSTANCE* fi, DATAOBJECT* o, WINDOWCONTEXT* w) {
    // A copy of the form context is pointed at the object so its pen and paper can be read, and it
    // is released before any error is returned; on error the window is left unchanged. The new
    // brush is kept in w->edit_brush.
    FORMCONTEXT* copy = fi->context ? GETFORMCONTEXT(fi->context, fi->heap) : nullptr;
    if (!copy) return qx::msg::kInsufficientMemory;
    SETFORMCONTEXT(copy, fi->form, reinterpret_cast<FORMHEAD*>(o));
    constexpr uint32_t kPaperShown = 0x04;
    uint16_t pen = 0, paper = 0;
    uint32_t text = 0, back = 0xFFFFFF;
    uint16_t e = GETFORMPEN(copy, &pen);
    if (!e) e = GETPAGECOLOUR(fi->current_page, pen, &text);
    if (!e && (GETFORMDMODE(copy) & kPaperShown)) {
        e = GETFORMPAPER(copy, &paper);
        if (!e) e = GETPAGECOLOUR(fi->current_page, paper, &back);
    }
    RELEASEFORMCONTEXT(copy);
    if (e) return qx::msg::kInternalError;
    w->edit_text_colour = int32_t(text & 0xFFFFFF);
    w->edit_back_colour = int32_t(back & 0xFFFFFF);
    w->edit_brush = CreateSolidBrush(COLORREF(back & 0xFFFFFF));
    return 0;
}

// Lays a multi-line edit over the object, no wider or taller than the client area and at least 1
// pixel each way. An edit control that is still open is restored first by RESTORECELLEDIT, and a
// failed window gives back its colours through forget_edit_colours.
uint16_t CREATEFIELDEDIT(FORMINSTANCE* fi, DATAOBJECT* o, const char* text, int16_t click_x, int16_t click_y) {
    WINDOWCONTEXT* w = fi->owner;
    if (!w || !w->window) return qx::msg::kCantCreateChildWindow;
    RECT r = object_rect(fi, o);
    RECT client{};
    GetClientRect(w->window, &client);
    const int width = std::max<int>(1, std::min<int>(r.right - r.left, client.right));
    const int height = std::max<int>(1, std::min<int>(r.bottom - r.top, client.bottom));
    BINDINGNODE* n = object_binding(o);
    const uint16_t max = n ? object_max_length(n, o) : kMaxText;
    DWORD style = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL;
    if (w->edit_control) RESTORECELLEDIT(w);
    if (uint16_t e = set_edit_colours(fi, o, w)) return e;
    HWND edit = CreateWindow("edit", text, style, r.left, r.top, width, height, w->window,
                             reinterpret_cast<HMENU>(uintptr_t(kFieldEditId)), 0, nullptr);
    if (!edit) {
        forget_edit_colours(w);
        return qx::msg::kCantCreateChildWindow;
    }
    w->edit_control = edit;
    SUBCLASSCELLEDIT(edit);
    // The edit shows the text in the object's own font.
    SETCELLEDITFONT(edit, OBJECTFONT(fi, reinterpret_cast<FORMHEAD*>(o)));
    // The typed length is limited to object_max_length.
    SendMessage(edit, EM_LIMITTEXT, max, 0);
    ShowWindow(edit, SW_SHOW);
    UpdateWindow(edit);
    SetFocus(edit);
    // A click at or right of and below the object's top-left corner is replayed into the edit as a
    // press and release. For example, an object at (20,30) clicked at (55,38) gets the point
    // (35,8).
    if (click_x >= r.left && click_y >= r.top) {
        const LPARAM at = MAKELONG(click_x - r.left, click_y - r.top);
        SendMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(edit, WM_LBUTTONUP, 0, at);
    }
    return 0;
}

// The message filter handed to DOFCTRL while a list or combo runs: answering 1 lets a message
// through, answering 0 ends the control with g_kill.code set. Keys are removed from the queue so
// they do not act again afterwards. Mouse, scroll and close messages in the form window, and the
// listed frame messages including the go-to request 1133, are remembered for the loop.
// Deactivation, menus and commands on the frame end the control as Escape.
uint16_t KILLCTRL(HWND hwnd, UINT message, WPARAM wp, LPARAM lp, uint32_t) {
    WINDOWCONTEXT* w = g_kill.window;
    auto end = [&](uint16_t code, bool remember) -> uint16_t {
        g_kill.code = code;
        if (remember) {
            g_kill.has_message = true;
            g_kill.message = MSG{hwnd, message, wp, lp, 0, {}};
        }
        return 0;
    };
    auto take_key = [&](uint16_t code) -> uint16_t {
        MSG gone;
        PeekMessage(&gone, hwnd, message, message, PM_REMOVE);
        return end(code, false);
    };
    if (w && hwnd == w->window) {
        switch (message) {
            case WM_KEYDOWN:
                switch (wp) {
                    case VK_ESCAPE: return take_key(EK_ESCAPE);
                    case VK_CANCEL: return take_key(EK_BREAK);
                    case VK_TAB: return take_key((GetKeyState(VK_SHIFT) & 0x8000) ? EK_PREVIOUS : EK_NEXT);
                    case VK_RETURN: return take_key(EK_NEXT);
                    default: return 1;
                }
            case WM_DESTROY:
            case WM_CLOSE:
            case WM_QUIT:
            case WM_NCLBUTTONDOWN:
            case WM_HSCROLL:
            case WM_VSCROLL:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK: return end(EK_MESSAGE, true);
            default: return 1;
        }
    }
    if (hwnd && hwnd == HWNDFRAME) {
        switch (message) {
            case WM_ACTIVATE:
                if (LOWORD(wp) == 0) return end(EK_ESCAPE, false);
                return 1;
            case WM_COMMAND:
            case WM_SYSCOMMAND:
            case WM_MENUSELECT: return end(EK_ESCAPE, false);
            case 1124:
            case 1126:
            case 1129:
            case 1133:
            case 1137:
            case 1138:
            case 1139: return end(EK_MESSAGE, true);
            default: return 1;
        }
    }
    return 1;
}

// Finds the object bound to n by scanning data numbers 1..high and stores the selected row's text.
// A multi-selection list, list flag 0x02, bound to an array variable fills successive elements
// instead.
uint16_t STORELISTCHOICE(FORMINSTANCE* fi, BINDINGNODE* n, uint16_t type, uint16_t) {
    if (!n) return qx::msg::kCantFindFormObject;
    DATAOBJECT* o = nullptr;
    for (uint16_t k = 1, high = highest_number(fi); k <= high && !o; ++k)
        if (DATAOBJECT* c = by_number(fi, k); c && object_binding(c) == n) o = c;
    if (!o) return qx::msg::kCantFindFormObject;
    auto* h = reinterpret_cast<FORMHEAD*>(o);
    uint16_t list_flags = 0;
    GETOBJLISTFLAGS(h, &list_flags);
    DATABINDING& b = n->binding;
    char text[260] = {0};
    if (type == FT_LIST && (list_flags & 0x02) && (b.flags & DBF_KIND) == DBK_VARIABLE &&
        b.target.variable.variable && b.target.variable.variable->array) {
        // Each selected row into the next element of the array, then an
        // empty text after the last one.
        VARRECORD* v = b.target.variable.variable;
        uint32_t total = 1, last = 1;
        bool dims = false;
        // Dimensions {5, 3} give total 15, last 3 and step 5, so from element 1 the selections go
        // into 1, 6 and 11. An array without a dimension of 2 or more uses its count with step 1.
        for (uint32_t d : v->array->dims) {
            if (d < 2) break;
            total *= d;
            last = d;
            dims = true;
        }
        if (!dims) total = last = std::max<uint32_t>(1, v->array->count);
        const uint32_t step = std::max<uint32_t>(1, total / last);
        // Elements are counted from 1 by the store.
        uint32_t at = std::max<uint32_t>(1, b.target.variable.element);
        uint32_t sel = 0;
        uint16_t after = 0;
        // Each GETOBJCURSEL asks for the selection after the row last read, starting from 0. Row 0
        // ends the list after storing an empty text, and selections past the last element are not
        // stored.
        for (; at <= total; at += step) {
            GETOBJCURSEL(h, &sel, after);
            const uint16_t row = uint16_t(sel & 0xFFFF);
            text[0] = 0;
            if (row) {
                GETOBJUSECOLTXT(h, row, text);
                after = row;
            }
            store_variable_text(v, at, text, uint16_t(std::strlen(text)));
            if (!row) break;
        }
        return VARIABLECHANGED(fi, v);
    }
    uint32_t sel = 0;
    GETOBJCURSEL(h, &sel, 0);
    const uint16_t row = uint16_t(sel & 0xFFFF);
    // A single choice stores the selected row's text. A combo with no selected row takes its typed
    // text, or refuses it with kEnteredValueIsNotInList when list flag 0x08 is set; a list with
    // nothing selected stores an empty text.
    if (row) {
        GETOBJUSECOLTXT(h, row, text);
    } else if (type == FT_COMBO) {
        if (list_flags & 0x08) return qx::msg::kEnteredValueIsNotInList;
        GETCOMBOTEXT(h, text, 256);
    }
    return STOREFORMVALUE(fi, n, text, uint16_t(std::strlen(text)), 0);
}

uint16_t PLACEFORMEDIT(FORMINSTANCE* fi) {
    // Acts only for the instance whose entry is running.
    if (!g_entry.running || g_entry.instance != fi) return 0;
    return PLACEFORMEDITFOR(fi, g_entry.focus);
}

// Keeps the edit control over the focused object after scrolling, clipped to the client area. An
// object scrolled fully out of view sends the edit off-window to (-100,-100); an object at
// (-10,20)-(90,40) is clipped to (0,20)-(90,40).
uint16_t PLACEFORMEDITFOR(FORMINSTANCE* fi, DATAOBJECT* focus) {
    WINDOWCONTEXT* w = fi ? fi->owner : nullptr;
    if (!w || !w->edit_control || !focus) return 0;
    RECT r = object_rect(fi, focus);
    RECT client{};
    GetClientRect(w->window, &client);
    if (r.right <= client.left || r.left >= client.right || r.bottom <= client.top || r.top >= client.bottom) {
        MoveWindow(w->edit_control, -100, -100, 50, 50, TRUE);
        return 0;
    }
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    MoveWindow(w->edit_control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return 0;
}

// Locks the current record of each open form file flagged FUM_WRITTEN. Files with no stored record
// (record_id 0 or less) and records whose entry already holds a lock are skipped, and the first
// error stops the walk.
uint16_t LOCKFORMFILES(FORMINSTANCE* fi) {
    WINDOWCONTEXT* w = fi ? fi->owner : nullptr;
    for (LISTNODE* n = w ? w->open_files.first : nullptr; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        if (!(f->host.layer_flags & FHL_FORM) || !(f->host.form_usage & FUM_WRITTEN)) continue;
        CURSORREC* c = f->current_cursor;
        if (!c || c->record_id <= 0 || (c->entry && c->entry->lock_count)) continue;
        uint16_t locked = 0;
        if (uint16_t e = LOCKFORMRECORD(fi, f, 0, &locked)) return e;
    }
    return 0;
}

// The point carries x in its high word and y in its low word. *number stays 0 off any data object
// or outside form view.
uint16_t FORMDEONUMATPOS(uint32_t point, uint16_t* number) {
    *number = 0;
    WINDOWCONTEXT* w = qx::records::current_window();
    FORMINSTANCE* fi = window_instance(w);
    if (!fi || !(w->view & WCV_FORM)) return 0;
    bool bar = false;
    DATAOBJECT* o = object_at(fi, int16_t(HIWORD(point)), int16_t(LOWORD(point)), &bar);
    *number = number_of(o);
    return 0;
}

// Walks data numbers from o, forwards for Next, Down and NextOut and backwards otherwise, and
// returns the first object can_enter accepts. Element codes return o itself, Escape returns null
// and unknown codes return kInternalError. NextOut and PrevOut skip objects in o's block, and Up
// and Down treat option buttons one at a time.
uint16_t NEXTFORMOBJECT(FORMINSTANCE* fi, DATAOBJECT* o, uint16_t code, uint16_t any, DATAOBJECT** out) {
    *out = nullptr;
    switch (code) {
        case EK_NEXTELEMENT:
        case EK_PREVELEMENT: *out = o; return 0;
        case EK_ESCAPE: return 0;
        case EK_NEXT:
        case EK_DOWN:
        case EK_NEXTOUT:
        case EK_PREVIOUS:
        case EK_UP:
        case EK_PREVOUT: break;
        default: return qx::msg::kInternalError;
    }
    const int step = (code == EK_NEXT || code == EK_DOWN || code == EK_NEXTOUT) ? 1 : -1;
    const bool leave_block = code == EK_NEXTOUT || code == EK_PREVOUT;
    const bool groups = code != EK_UP && code != EK_DOWN;
    BINDINGNODE* from = object_binding(o);
    if (!from) return qx::msg::kInternalError;
    // Two bindings share a source when they are in the same tree node and row and bound to the
    // same field, or to the same element of the same variable; formula bindings never match.
    auto same_source = [](BINDINGNODE* a, BINDINGNODE* b) {
        if (!a || !b || a->tree_node != b->tree_node || a->row != b->row) return false;
        const DATABINDING &x = a->binding, &y = b->binding;
        if ((x.flags & DBF_KIND) != (y.flags & DBF_KIND)) return false;
        if ((x.flags & DBF_KIND) == DBK_FIELD) return x.target.field.field == y.target.field.field;
        if ((x.flags & DBF_KIND) == DBK_VARIABLE)
            return x.target.variable.variable == y.target.variable.variable &&
                   x.target.variable.element == y.target.variable.element;
        return false;
    };
    const int high = highest_number(fi);
    int m = number_of(o);
    // An option button steps past its group.
    if (groups && type_of(o) == FT_OPTION) {
        for (;;) {
            DATAOBJECT* next = by_number(fi, uint16_t(m + step));
            if (!next || type_of(next) != FT_OPTION || !same_source(from, object_binding(next))) break;
            m += step;
        }
    }
    // With options 4, 5 and 6 on one variable and o at 4, Next starts its scan from 7.
    for (m += step; m >= 1 && m <= high; m += step) {
        DATAOBJECT* c = by_number(fi, uint16_t(m));
        if (!c) continue;
        BINDINGNODE* cb = object_binding(c);
        if (leave_block && from->tree_node && cb) {
            bool below = false;
            // An object counts as inside o's block when any node up its parent chain has the same
            // block_node.
            for (DATATREENODE* d = cb->tree_node; d && !below; d = d->parent)
                below = d->block_node == from->tree_node->block_node;
            if (below) continue;
        }
        if (groups && type_of(c) == FT_OPTION && cb) {
            // The group's selected member takes the focus.
            DATAOBJECT* pick = c;
            // The group is scanned in the step's direction from the first member reached, and the
            // last member holding the on value wins. If that member cannot take entry, the first
            // member reached is tried.
            for (int k = m;; k += step) {
                DATAOBJECT* g = by_number(fi, uint16_t(k));
                if (!g || type_of(g) != FT_OPTION || !same_source(cb, object_binding(g))) break;
                BINDINGNODE* gb = object_binding(g);
                const char* on = gb->binding.formula_text;
                if (on && gb->value_held && gb->value_text && std::strcmp(gb->value_text, on) == 0) pick = g;
            }
            if (can_enter(pick, any)) {
                *out = pick;
                return 0;
            }
        }
        if (can_enter(c, any)) {
            *out = c;
            return 0;
        }
    }
    // Backwards past number 1 answers o itself, which ENTERFORMDATA can take as the start of the
    // form; forwards past the end answers null.
    if (step < 0) *out = o;
    return 0;
}

// Answers 1 with a direction when a move key leaves the last shown row going down or row 0 going
// up, and the next object does not stay in the same row.
uint16_t ISROWSCROLLCONTROL(FORMINSTANCE* fi, DATAOBJECT* o, uint16_t code, int16_t* direction) {
    *direction = 0;
    BINDINGNODE* b = object_binding(o);
    DATATREENODE* d = b ? b->tree_node : nullptr;
    if (!fi || !d || !d->files.first || !d->rows_shown) return 0;
    const bool down = code == EK_NEXT || code == EK_DOWN;
    if (!down && code != EK_PREVIOUS && code != EK_UP) return 0;
    if (down ? b->row + 1 != d->rows_shown : b->row != 0) return 0;
    // Only when the key leaves the row: its next object lies elsewhere.
    DATAOBJECT* next = nullptr;
    NEXTFORMOBJECT(fi, o, code, 0, &next);
    if (next && next != o) {
        BINDINGNODE* nb = object_binding(next);
        DATATREENODE* t = nb ? nb->tree_node : nullptr;
        uint16_t row = nb ? nb->row : 0;
        // The next object's row is traced up through its parents to this node, so an object in a
        // nested block of the same row counts as the same row.
        while (t && t != d) {
            row = t->parent_row;
            t = t->parent;
        }
        if (t == d && row == b->row) return 0;
    }
    auto* first = reinterpret_cast<TREEFILEENTRY*>(d->files.first);
    const uint32_t slot = d->linked ? d->first_index + b->row : b->row;
    if (down) {
        // Down needs a stored record in the row: a new one not yet written
        // keeps its row.
        if (slot >= row_capacity(d) || !first->row_ids || first->row_ids[slot] <= 0) return 0;
    } else if (d->linked && d->first_index == 0) {
        return 0;
    }
    *direction = down ? 1 : -1;
    return 1;
}

// Moves the block by a row through step_block_rows. When it moved, the form is drawn with parts
// 0x17E0 and the first enterable object of the same shown row is returned, so the focus stays on
// the edge row over new data. *out stays null when nothing moved, and a missing node or no shown
// rows beeps.
uint16_t SCROLLBLOCKROWS(FORMINSTANCE* fi, DATATREENODE* d, uint16_t row, int16_t direction, DATAOBJECT** out) {
    *out = nullptr;
    if (!fi || !d || !d->rows_shown) {
        alert_sound();
        return 0;
    }
    uint16_t moved = 0;
    if (uint16_t e = step_block_rows(fi, d, direction, &moved)) return e;
    if (!moved) return 0;
    if (uint16_t e = PAINTFORMPARTS(fi, 0x17E0)) return e;
    // The row's first object that can take entry.
    for (uint16_t k = 1, high = highest_number(fi); k <= high; ++k) {
        DATAOBJECT* c = by_number(fi, k);
        BINDINGNODE* cb = object_binding(c);
        if (cb && cb->tree_node == d && cb->row == row && can_enter(c, false)) {
            *out = c;
            break;
        }
    }
    return 0;
}

// A command button runs its statements and redraws if its form is still shown. Buttons on formulas
// flip their state in the library, and buttons on fields or variables store the off text when on
// and the on text otherwise.
uint16_t PRESSFORMBUTTON(FORMINSTANCE* fi, DATAOBJECT* o, uint16_t* changed) {
    *changed = 0;
    BINDINGNODE* n = object_binding(o);
    if (!n) return qx::msg::kCantFindFormObject;
    DATABINDING& b = n->binding;
    const uint16_t type = type_of(o);
    const uint16_t kind = b.flags & DBF_KIND;
    if (type == FT_COMMAND) {
        FORMFORMULA* f = kind == DBK_FORMULA ? b.target.formula.formula
                         : kind == DBK_VARIABLE ? b.target.variable.formula
                                                : b.target.field.formula;
        // The statements run from their text: the runner crunches and binds
        // them itself, so the form's crunched copy would read as nothing.
        if (f && f->text && *f->text)
            if (uint16_t e = RUNOBJECTSTATEMENTS(fi, nullptr, f->text, uint16_t(std::strlen(f->text)),
                                                 n->tree_node ? 1 : 0))
                return e;
        if (form_shown(fi->owner, fi)) return REDRAWFORM(fi, 0);
        return 0;
    }
    if (kind != DBK_FIELD && kind != DBK_VARIABLE) {
        uint16_t state = 0;
        BUTTONONOFF(fi->context, fi->current_page, nullptr, o, &state);
        b.flags |= DBF_VALUECHANGED;
        return PAINTFORMPARTS(fi, 0x17E0);
    }
    // on defaults to "1" and off to an empty text; a numeric binding compares with atof, so "1.0"
    // counts as on for "1".
    const char* on = b.formula_text ? b.formula_text : "1";
    const char* off = b.second_text ? b.second_text : "";
    const bool is_on = n->value_held && n->value_text &&
                       ((b.flags & DBF_NOTTEXT) ? std::atof(n->value_text) == std::atof(on)
                                                : std::strcmp(n->value_text, on) == 0);
    // An option button that is already on stays on: pressing it again changes nothing.
    if (type == FT_OPTION && is_on) return 0;
    const char* text = is_on ? off : on;
    if (uint16_t e = STOREFORMVALUE(fi, n, text, uint16_t(std::strlen(text)), 0)) return e;
    *changed = 1;
    return PAINTFORMPARTS(fi, 0x17E0);
}

// Presses only a command button at data number 1 whose data flags 0x01 and 0x04 are both set and
// DF_MEMBER is clear. Errors are caught and reported with 0x16, never returned.
uint16_t AUTOSTARTBUTTON(FORMINSTANCE* fi) {
    DATAOBJECT* o = fi ? by_number(fi, 1) : nullptr;
    BINDINGNODE* n = object_binding(o);
    if (!n || type_of(o) != FT_COMMAND) return 0;
    uint16_t data_flags = 0;
    DATAFLAGS(o, &data_flags, 1);
    if ((data_flags & 0x05) != 0x05 || (data_flags & DF_MEMBER)) return 0;
    WINDOWCONTEXT* w = fi->owner;
    uint16_t changed = 0, result = 0;
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] { result = PRESSFORMBUTTON(fi, o, &changed); });
    if (const uint16_t e = caught ? caught : result) report_error(0x16, e);
    // It runs once: afterwards the button takes no entry.
    if (w && window_instance(w) == fi && object_binding(o) == n) n->binding.flags &= uint16_t(~DBF_ENTRYON);
    return 0;
}

uint16_t RUNFORMSTARTUP(FORMINSTANCE* fi) { return AUTOSTARTBUTTON(fi); }

// Outside entry, a click acts only on a button bound to a variable that is shown and open to
// entry; a check or option button must not be read-only, and a command button must not be edited
// as text. Anything else beeps.
uint16_t ENTERDATAOBJECT(int16_t x, int16_t y, uint16_t) {
    WINDOWCONTEXT* w = qx::records::current_window();
    FORMINSTANCE* fi = window_instance(w);
    if (!fi || !(w->view & WCV_FORM)) return 0;
    bool bar = false;
    DATAOBJECT* o = object_at(fi, x, y, &bar);
    if (!o) {
        if (!bar) alert_sound();
        return 0;
    }
    BINDINGNODE* n = object_binding(o);
    // A row's object can't act while the recorder records a program.
    if (n && n->tree_node && macro_recording()) raise_error(qx::msg::kCantRecordDetailBlockOperations);
    const uint16_t type = type_of(o);
    uint16_t data_flags = 0;
    DATAFLAGS(o, &data_flags, 1);
    const bool button = type == FT_CHECK || type == FT_OPTION || type == FT_COMMAND;
    const bool ok = n && button && (n->binding.flags & DBF_KIND) == DBK_VARIABLE && (n->binding.flags & DBF_SHOWN) &&
                    (n->binding.flags & DBF_ENTRYON) && !(n->binding.flags & DBF_NOENTRY) &&
                    !(type != FT_COMMAND && (data_flags & 0x01)) && !(type == FT_COMMAND && (data_flags & 0x04));
    if (!ok) {
        alert_sound();
        return 0;
    }
    PositionList saved;
    const bool in_block = n->tree_node != nullptr;
    // In a block, the row is made current for the press, and the positions are restored afterwards
    // only while the form is still in its window.
    if (in_block) {
        if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) raise_error(e);
        if (uint16_t e = SYNCTREEPOSITIONS(fi, n->tree_node)) raise_error(e);
        if (uint16_t e = GOTOBLOCKROW(n->tree_node, n->row)) raise_error(e);
    }
    uint16_t changed = 0;
    const uint16_t e = PRESSFORMBUTTON(fi, o, &changed);
    if (in_block && window_instance(w) == fi) RESTOREFORMPOSITIONS(&saved, 1);
    if (e) raise_error(e);
    if (changed && window_instance(w) == fi)
        if (uint16_t r = FREEZEMASTERFIELDS(fi, n)) raise_error(r);
    return 0;
}

// Finds the check, option or command button on the current page whose caption has "&" before the
// typed character, compared in upper case after conversion to OEM. The current object's block row
// is searched first, then the objects outside blocks, and the lowest matching data number wins.
uint16_t MNEMONICOBJECT(FORMINSTANCE* fi, uint8_t ch, DATAOBJECT* current, DATAOBJECT** out) {
    *out = nullptr;
    if (!fi || !fi->current_page) return 0;
    auto upper = [](uint8_t c) -> uint8_t {
        return (NATCLASSTABLE[c] & CHARCLASS_LOWER) ? NATCASESWAPTABLE[c] : c;
    };
    const uint8_t wanted = upper(ansi_to_oem(ch));
    BINDINGNODE* here = current ? object_binding(current) : nullptr;
    // The caption's character after its "&" (OEM), or 0.
    auto key_of = [&](DATAOBJECT* o, BINDINGNODE* b, uint16_t* error) -> uint8_t {
        std::string caption;
        const uint16_t kind = b->binding.flags & DBF_KIND;
        if (type_of(o) == FT_COMMAND && kind == DBK_FIELD) {
            *error = qx::msg::kInternalError;
            return 0;
        }
        if (type_of(o) == FT_COMMAND && kind == DBK_VARIABLE && b->binding.target.variable.variable) {
            const uint32_t e = b->binding.target.variable.element;
            caption = variable_as_text(b->binding.target.variable.variable, e ? e - 1 : 0, 0, 0);
        } else {
            std::vector<char> text(4004, 0);
            DATASTRING(fi->form, o, text.data(), 4000, 1);
            caption = text.data();
        }
        // In "Save && &Close" the doubled "&&" is skipped and C is the key; a "&" at the very end
        // gives no key.
        for (size_t i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != '&') continue;
            if (caption[i + 1] == '&') {
                ++i;
                continue;
            }
            return uint8_t(caption[i + 1]);
        }
        return 0;
    };
    const uint16_t high = highest_number(fi);
    uint16_t error = 0;
    // The current block row first, then the form's own objects.
    for (int pass = 0; pass < 2 && !*out; ++pass) {
        for (uint16_t n = 1; n <= high && !*out; ++n) {
            DATAOBJECT* o = by_number(fi, n);
            BINDINGNODE* b = object_binding(o);
            if (!b || o->page != fi->current_page) continue;
            const uint16_t type = type_of(o);
            if (type != FT_CHECK && type != FT_OPTION && type != FT_COMMAND) continue;
            uint16_t data_flags = 0;
            DATAFLAGS(o, &data_flags, 1);
            // Command buttons edited as text are skipped.
            if (type == FT_COMMAND && (data_flags & 0x04)) continue;
            if (pass == 0 && !(here && here->tree_node && b->tree_node == here->tree_node && b->row == here->row))
                continue;
            if (pass == 1 && b->tree_node) continue;
            const uint8_t key = key_of(o, b, &error);
            if (error) return error;
            if (key && upper(key) == wanted) *out = o;
        }
    }
    return 0;
}

// Kinds 1 and 2 blank the form first through BLANKFORM. Entry then starts at the lowest data
// number, with free movement and no count, turning to that object's page and redrawing when it
// lies on another.
uint16_t STARTFORMENTRY(uint16_t kind) {
    WINDOWCONTEXT* w = qx::records::current_window();
    FORMINSTANCE* fi = window_instance(w);
    if (!fi || !(w->view & WCV_FORM)) return 0;
    if (kind == 1 || kind == 2)
        if (uint16_t e = BLANKFORM(kind)) return e;
    const uint16_t high = highest_number(fi);
    if (!high) return qx::msg::kCantFindFormObject;
    DATAOBJECT* first = nullptr;
    for (uint16_t n = 1; n <= high && !first; ++n) first = by_number(fi, n);
    if (!first) return qx::msg::kInternalError;
    if (first->page != fi->current_page) {
        if (uint16_t e = SETFORMPAGE(fi, first->page, 1)) return e;
        REDRAWFORM(fi, 0);
    }
    g_entry.has_click = false;
    uint16_t changed = 0;
    return ENTERFORMDATA(first, 0, 0, 1, &changed);
}

uint16_t CLICKFORMOBJECT(int16_t x, int16_t y) {
    WINDOWCONTEXT* w = qx::records::current_window();
    FORMINSTANCE* fi = window_instance(w);
    // Acts only outside entry.
    if (!fi || !(w->view & WCV_FORM) || g_entry.running) return 0;
    bool bar = false;
    DATAOBJECT* o = object_at(fi, x, y, &bar);
    if (!o) return 0;
    BINDINGNODE* n = object_binding(o);
    if (!n || !(n->binding.flags & DBF_SHOWN)) {
        alert_sound();
        return 0;
    }
    uint16_t data_flags = 0;
    DATAFLAGS(o, &data_flags, 1);
    // A command button not edited as text acts only when the button is released over it. The click
    // point reaches the edit through g_entry and is cleared afterwards.
    if (type_of(o) == FT_COMMAND && !(data_flags & 0x04) && !released_on(w, object_rect(fi, o))) return 0;
    g_entry.has_click = true;
    g_entry.click = POINT{x, y};
    uint16_t changed = 0;
    const uint16_t e = ENTERFORMDATA(o, 1, 0, 1, &changed);
    g_entry.has_click = false;
    return e;
}

// A count of 0 makes a range of low 0 and high 0xFFFF, while a positive count covers count numbers
// from first's: first 5 with count 3 covers 5 to 7. Called while the loop runs, it cancels the
// front range and queues the new one, returning at once. Otherwise it saves g_entry and
// FORMINENTRY, loops until ranges run out, Escape, an error or the form leaving, and restores
// both.
uint16_t ENTERFORMDATA(DATAOBJECT* first, uint16_t by_click, int16_t count, uint16_t free_move, uint16_t* changed) {
    *changed = 0;
    WINDOWCONTEXT* w = qx::records::current_window();
    FORMINSTANCE* fi = window_instance(w);
    if (!fi) return qx::msg::kInvalidFormFile;
    ENTRYRANGE range{first, count, free_move, 0, 0xFFFF};
    if (count > 0 && first) {
        range.low = number_of(first);
        range.high = uint16_t(std::min<uint32_t>(0xFFFF, uint32_t(range.low) + uint32_t(count) - 1));
    }
    if (g_entry.running) {
        // A request from an event procedure of the running loop replaces its range.
        if (!g_entry.ranges.empty()) g_entry.ranges.front().count = -1;
        g_entry.ranges.push_back(range);
        return 0;
    }
    // Begin.
    EntryState outer = g_entry;
    g_entry = EntryState{};
    g_entry.instance = fi;
    g_entry.running = true;
    g_entry.ranges.push_back(range);
    g_entry.has_click = outer.has_click;
    g_entry.click = outer.click;
    const uint16_t kept_in_entry = FORMINENTRY;
    FORMINENTRY = 1;
    PositionList saved;
    uint16_t error = SAVEFORMPOSITIONS(fi, &saved);
    bool ask = false;
    bool forced = true;
    bool click = by_click != 0;
    uint16_t last_code = EK_NEXT;
    while (!error) {
        if (g_entry.ranges.empty()) break;
        ENTRYRANGE& r = g_entry.ranges.front();
        // A cancelled range, or one without an object, is dropped, and the next one starts at its
        // own object.
        if (r.count == -1 || !r.current) {
            g_entry.ranges.erase(g_entry.ranges.begin());
            forced = true;
            continue;
        }
        const uint16_t number = number_of(r.current);
        // forced marks an object chosen by a range's start, a jump or a click, which may lie
        // outside low..high. An object reached by stepping must lie inside, or the range ends.
        if (!forced && (number < r.low || number > r.high)) {
            g_entry.ranges.erase(g_entry.ranges.begin());
            forced = true;
            continue;
        }
        // Objects that cannot take entry are passed over.
        if (!can_enter(r.current, true)) {
            DATAOBJECT* next = nullptr;
            // The step follows the last move's direction, so going back also skips closed objects
            // backwards.
            const uint16_t dir = last_code == EK_PREVIOUS || last_code == EK_UP ? EK_PREVIOUS : EK_NEXT;
            NEXTFORMOBJECT(fi, r.current, dir, 0, &next);
            if (!next || next == r.current) {
                alert_sound();
                ask = true;
                break;
            }
            r.current = next;
            continue;
        }
        g_entry.order = number;
        uint16_t data_flags = 0;
        DATAFLAGS(r.current, &data_flags, 1);
        // Objects without data flag 0x02 lock the written files' current records before the edit.
        if (!(data_flags & 0x02)) {
            error = LOCKFORMFILES(fi);
            if (error) break;
        }
        uint16_t edit_changed = 0;
        bool edited = false;
        uint16_t code = 0;
        DATAOBJECT* object = r.current;
        BINDINGNODE* node = object_binding(object);
        // Errors raised during the edit are caught here and end the loop.
        error = catch_errors(TRAP_CALLBACK, [&] {
            code = edit_data_object(fi, object, click, &edit_changed, &edited);
        });
        forced = false;
        click = false;
        if (error || !form_shown(w, fi)) break;
        if (edit_changed) {
            *changed = 1;
            // A button edited as a text acts once its text changed.
            if (type_of(object) == FT_COMMAND && !object_read_only(object)) {
                uint16_t data_flags2 = 0;
                DATAFLAGS(object, &data_flags2, 1);
                uint16_t pressed = 0;
                if (data_flags2 & 0x04) error = PRESSFORMBUTTON(fi, object, &pressed);
                if (error || !form_shown(w, fi)) break;
            }
            if (node && node->tree_node) error = FREEZEMASTERFIELDS(fi, node);
            // A text box that holds a link's master field re-reads its blocks.
            if (!error && node && type_of(object) == FT_TEXTBOX && form_shown(w, fi))
                error = RELINKBLOCKS(fi, node);
            if (error) break;
            REDRAWFORM(fi, 0);
        }
        ENTRYRANGE& cur = g_entry.ranges.front();
        // An event procedure run during the edit may have cancelled the range with its own ENTER;
        // the loop then moves to the queued one.
        if (cur.count == -1) {
            g_entry.ranges.erase(g_entry.ranges.begin());
            forced = true;
            continue;
        }
        // Escape ends entry without the save question and records the number as negative in order.
        if (code == EK_ESCAPE) {
            g_entry.order = -int32_t(number);
            break;
        }
        // Moving on from the last number of a counted range ends that range, so a range 5..7 ends
        // on Next from 7; a queued range, if any, takes over.
        if ((code == EK_NEXT || code == EK_DOWN || code == EK_NEXTOUT) && cur.count > 0 && number >= cur.high) {
            g_entry.ranges.erase(g_entry.ranges.begin());
            forced = true;
            if (g_entry.ranges.empty()) break;
            continue;
        }
        if (code == EK_MESSAGE) {
            // A mnemonic's request to go to an object.
            DATAOBJECT* wanted = nullptr;
            bool go_request = false;
            MSG go{};
            const MSG* held = held_message();
            // A go-to request held by the wait is copied and its number zeroed, which is how
            // used_up_interrupt recognises it.
            if (held && held->message == kGotoObjectMessage) {
                go = *held;
                const_cast<MSG*>(held)->message = 0;
                go_request = true;
                // The wait left the request queued: it is used up here.
                MSG queued;
                if (HWNDFRAME) PeekMessage(&queued, HWNDFRAME, kGotoObjectMessage, kGotoObjectMessage, PM_REMOVE);
            } else if (HWNDFRAME &&
                       PeekMessage(&go, HWNDFRAME, kGotoObjectMessage, kGotoObjectMessage, PM_REMOVE)) {
                go_request = true;
            }
            if (go_request) {
                // lParam must be one of the form's data objects; anything else is ignored and the
                // edit resumes.
                for (uint16_t k = 1, high = highest_number(fi); k <= high && !wanted; ++k)
                    if (DATAOBJECT* c = by_number(fi, k); c == reinterpret_cast<DATAOBJECT*>(go.lParam)) wanted = c;
            }
            if (go_request) {
                if (!wanted) continue;
                const uint16_t tn = number_of(wanted);
                // The jump is allowed with free movement or inside a counted range; otherwise it
                // beeps and the edit resumes.
                if (cur.free_move || (cur.count > 0 && tn >= cur.low && tn <= cur.high)) {
                    cur.current = wanted;
                    forced = true;
                } else {
                    alert_sound();
                }
                continue;
            }
            POINT at{};
            // A message kept by KILLCTRL takes precedence over the held one. Anything but a left
            // click in the form window ends entry without the save question.
            const MSG* kept = g_kill.has_message ? &g_kill.message : held_message();
            if (!click_message(kept, w, &at)) break;
            // The click is used up, and the mouse messages behind it.
            MSG gone;
            while (PeekMessage(&gone, w->window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            }
            bool bar = false;
            SBARRECORD* bar_record = nullptr;
            DATAOBJECT* target = object_at(fi, at.x, at.y, &bar, &bar_record);
            if (bar_record) {
                // The block's rows move with its scroll bar; the entry stays.
                error = BLOCKSCROLLCLICK(fi, bar_record);
                if (error || !form_shown(w, fi)) break;
                PLACEFORMEDIT(fi);
                continue;
            }
            // A click on no object ends entry unless a program runs, in which case the edit
            // resumes.
            if (bar || !target) {
                if (!program_running()) break;
                continue;
            }
            const uint16_t tn = number_of(target);
            const bool inside = cur.count > 0 && tn >= cur.low && tn <= cur.high;
            // A click inside a counted range, or anywhere under free movement with no count, moves
            // the edit there with the click point; otherwise it beeps.
            if (inside || (cur.free_move && cur.count == 0)) {
                cur.current = target;
                g_entry.has_click = true;
                g_entry.click = at;
                forced = true;
                click = true;
            } else {
                alert_sound();
            }
            continue;
        }
        int16_t direction = 0;
        if (ISROWSCROLLCONTROL(fi, cur.current, code, &direction)) {
            // Past the last (first) shown row the block moves by a row.
            BINDINGNODE* b = object_binding(cur.current);
            DATAOBJECT* first = nullptr;
            error = SCROLLBLOCKROWS(fi, b->tree_node, b->row, direction, &first);
            if (error || !form_shown(w, fi)) break;
            if (first) {
                last_code = code;
                cur.current = first;
                continue;
            }
        }
        last_code = code;
        DATAOBJECT* next = nullptr;
        NEXTFORMOBJECT(fi, cur.current, code, 0, &next);
        // Without a next object the form is left at its end, and the save question follows unless
        // a program runs.
        if (!next) {
            ask = !program_running();
            break;
        }
        // Backing up from data number 1 without having edited anything also leaves the form.
        if (next == cur.current && number == 1 && !edited &&
            (code == EK_PREVOUT || code == EK_UP || code == EK_PREVIOUS || code == EK_PREVELEMENT)) {
            ask = !program_running();
            break;
        }
        if (number_of(next) < cur.low) continue;
        cur.current = next;
    }
    // End.
    const bool alive = w->form == fi;
    // Only a form still in its window gets its edit control closed and its positions restored; a
    // form that went away also skips the question and the redraw.
    if (alive) {
        if (w->edit_control) ENDCELLEDIT(w);
        RESTOREFORMPOSITIONS(&saved, 1);
    }
    g_entry.ranges.clear();
    g_entry.running = false;
    g_entry.focus = nullptr;
    const int32_t order = g_entry.order;
    // The outer state comes back, but this loop's order is kept so that entry_order reports where
    // entry ended.
    g_entry = outer;
    g_entry.order = order;
    FORMINENTRY = kept_in_entry;
    if (alive && !error && ask && !program_running() && FORMHASCHANGES()) {
        // With the message option kNoFormQuestion set, the changes are saved without asking.
        bool save = (MESSAGEOPTIONS & kNoFormQuestion) != 0;
        if (!save) save = show_message_box(kModifiedTitle, kSaveQuestion, MBS_YESNO) == 1;
        if (save) {
            uint32_t count_written = 0;
            error = catch_errors(TRAP_CALLBACK, [&] { SAVEFORMRECORDSEX(0, &count_written); });
        }
    }
    if (alive) REDRAWFORM(fi, 0);
    // A changed value is told to the DDE links of the window's current file.
    if (alive && *changed && w->current_file) {
        FILEOBJECT* f = w->current_file;
        uint16_t notices = 0;
        // Each DDE link kind set on the file adds its notice bit.
        if (f->host.dde & FHD_SELECTION_LINKS) notices |= 512;
        if (f->host.dde & FHD_RECORD_LINKS) notices |= 256;
        if (notices) advise_file_change(f, notices);
    }
    // Only the ERR_NUMBER part of the error is compared. Validation and not-in-list failures, and
    // number 130, are not returned outside programs.
    const uint16_t number = error & ERR_NUMBER;
    if ((number == qx::msg::kFieldDoesntMatchValidation || number == qx::msg::kEnteredValueIsNotInList) &&
        !program_running())
        return 0;
    if (number == 130 && !program_running()) return 0;
    return error;
}

}  // extern "C"

namespace qx::formview {

// Null unless fi is g_entry's instance.
DATAOBJECT* entry_focus(FORMINSTANCE* fi) { return fi && g_entry.instance == fi ? g_entry.focus : nullptr; }


// ENTER [object [, count | TO object] [, ON | OFF]] | ENTER END.
void STMTENTER() {
    WINDOWCONTEXT* w = records::current_window();
    FORMINSTANCE* fi = window_instance(w);
    if (!fi || !(w->view & WCV_FORM)) {
        // Without a form the window's view is edited in place.
        if (!w || !w->current_file) raise_error(qx::msg::kNoFileSelected);
        edit_view_record();
        return;
    }
    uint16_t changed = 0;
    // ENTER END calls ENTERFORMDATA with no object. Inside a running loop this cancels the current
    // range and queues an empty one, so the loop goes on to whatever else is queued and ends when
    // nothing is. Outside a loop it starts and stops at once.
    if (accept_keyword(TK_END)) {
        if (uint16_t e = ENTERFORMDATA(nullptr, 0, 0, 1, &changed)) raise_error(e);
        return;
    }
    // An object by data number, or the object bound to a field (which 0 the
    // lowest data number, 1 the highest), in a given row or else among the
    // form's own objects on the current page, then in the rows of blocks.
    auto read_object = [&](uint16_t which, bool page_change) -> DATAOBJECT* {
        if (FIELDREC* field = NEXTFIELDTOKEN()) {
            const uint16_t high = highest_number(fi);
            auto find = [&](auto accept) {
                DATAOBJECT* best = nullptr;
                for (uint16_t n = 1; n <= high; ++n) {
                    DATAOBJECT* o = by_number(fi, n);
                    BINDINGNODE* b = object_binding(o);
                    if (!b || (b->binding.flags & DBF_KIND) != DBK_FIELD || b->binding.target.field.field != field)
                        continue;
                    if (!accept(o, b)) continue;
                    best = o;
                    // which 0 keeps the first match, the lowest number; which 1 runs on to the
                    // last, the highest.
                    if (which == 0) break;
                }
                return best;
            };
            DATAOBJECT* best = nullptr;
            std::string block;
            int32_t n = 0;
            if (read_row_clause(&block, &n)) {
                DATATREENODE* node = nullptr;
                uint16_t row = 0;
                if (uint16_t e = form_row_address(fi, block.c_str(), n, &node, &row)) raise_error(e);
                best = find([&](DATAOBJECT*, BINDINGNODE* b) { return b->tree_node == node && b->row == row; });
            } else {
                best = find([&](DATAOBJECT* o, BINDINGNODE* b) { return !b->tree_node && o->page == fi->current_page; });
                if (!best)
                    best = find([&](DATAOBJECT* o, BINDINGNODE* b) { return b->tree_node && o->page == fi->current_page; });
            }
            if (!best) {
                char name[64];
                raise_error_text(FIELDDISPLAYNAME(field, name), qx::msg::kCantFindThisField);
            }
            return best;
        }
        const int16_t n = read_number_clause(0);
        DATAOBJECT* o = by_number(fi, uint16_t(n));
        if (!o) raise_error(qx::msg::kInvalidNumericParameter);
        // A start object on another page turns the form to that page first; an end object does
        // not.
        if (page_change && o->page != fi->current_page) SETFORMPAGE(fi, o->page, 1);
        return o;
    };
    DATAOBJECT* start = nullptr;
    int16_t count = 0;
    int free_switch = -1;  // set by a trailing ON or OFF
    auto on_off = [&] {
        if (accept_keyword(TK_ON)) return free_switch = 1, true;
        if (accept_keyword(TK_OFF)) return free_switch = 0, true;
        return false;
    };
    if (no_more_clauses()) {
        // ENTER alone starts at data number 1 with count 0, which means free movement over the
        // whole form.
        start = by_number(fi, 1);
        if (!start) raise_error(qx::msg::kInvalidNumericParameter);
    } else {
        start = read_object(0, true);
        count = 1;
        if (accept_keyword(TK_TO)) {
            DATAOBJECT* end = read_object(1, false);
            const uint16_t a = number_of(start), b = number_of(end);
            // TO turns the two numbers into a count, so objects 3 TO 7 give 5; an end at or below
            // the start leaves the count at 1.
            if (b > a) count = int16_t(b - a + 1);
            if (take_comma() && !on_off()) raise_error(qx::msg::kInvalidStatement);
        } else if (take_comma() && !on_off()) {
            const int16_t c = read_number_clause(0);
            if (c < 0) raise_error(qx::msg::kInvalidNumericParameter);
            count = c;
            if (take_comma() && !on_off()) raise_error(qx::msg::kInvalidStatement);
        }
    }
    // A trailing ON or OFF sets free movement; without one it is on only for a count of 0.
    const uint16_t free_move = free_switch >= 0 ? uint16_t(free_switch) : count == 0 ? 1 : 0;
    // Values are refreshed before entry; kNoRecordSelected is the only error not raised.
    if (uint16_t e = REFRESHFORMVALUES(fi); e && e != qx::msg::kNoRecordSelected) raise_error(e);
    if (uint16_t e = ENTERFORMDATA(start, 0, count, free_move, &changed)) raise_error(e);
}

// A click of the left button on the current window's form (window pixels):
// during entry the edit ends with it and the loop decides; otherwise a
// button bound to a variable acts at once.
bool form_click(uint16_t x, uint16_t y) {
    WINDOWCONTEXT* w = records::current_window();
    if (!w || !(w->view & WCV_FORM) || !w->form) return false;
    // During entry the click is left to the loop, and false is returned.
    if (g_entry.running) return false;
    ENTERDATAOBJECT(int16_t(x), int16_t(y), 0);
    return true;
}

// Alt with a character in a form while no entry runs: the button its
// caption names is entered (STARTOBJECTEDIT); true when one is named.
bool start_object_edit(FORMINSTANCE* fi, uint8_t ch) {
    DATAOBJECT* o = nullptr;
    if (!fi || MNEMONICOBJECT(fi, ch, nullptr, &o) || !o) return false;
    BINDINGNODE* n = object_binding(o);
    uint16_t e = 0;
    if (n && n->tree_node && macro_recording()) {
        e = qx::msg::kCantRecordDetailBlockOperations;
    } else if (!n || !(n->binding.flags & DBF_SHOWN) || !(n->binding.flags & DBF_ENTRYON) ||
               (n->binding.flags & DBF_NOENTRY)) {
        alert_sound();
        return true;
    } else {
        uint16_t changed = 0;
        // Entry covers just this object: count 1, no free movement.
        e = ENTERFORMDATA(o, 0, 1, 0, &changed);
    }
    // No program runs: the error is shown, not raised.
    if (e) report_error(0x16, e);
    return true;
}

// An Alt mnemonic typed in the field edit control during entry: the edit
// ends and the loop is asked to go to the object.
bool entry_mnemonic(uint8_t ch) {
    if (!g_entry.running || !g_entry.instance) return false;
    DATAOBJECT* o = nullptr;
    if (MNEMONICOBJECT(g_entry.instance, ch, g_entry.focus, &o) || !o) return false;
    // The object being edited already: nothing to move to (the key and its
    // character both name it).
    if (o == g_entry.focus) return true;
    // The request goes through the frame's queue; the loop finds it with PeekMessage, or as the
    // held message when the wait ended on it.
    if (HWNDFRAME) PostMessage(HWNDFRAME, kGotoObjectMessage, 0, reinterpret_cast<LPARAM>(o));
    return true;
}

}  // namespace qx::formview
