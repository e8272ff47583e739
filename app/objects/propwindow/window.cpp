// The Object Properties window: a modeless tool window over the frame with
// the class, object and filter lists, the owner-drawn member list with its
// editor over the value column, and the Back, Forward, Parent and Record
// buttons. Its lasting state lives in the Model object.
#include <algorithm>
#include <cstring>

#include "ports/programs.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "ports/recorder.h"
#include "objects/app/app.h"
#include "objects/core/valuelist.h"
#include "objects/objects.h"
#include "objects/propwindow/propwindow.h"
#include "qx/appstate.h"
#include "qx/buttonface.h"
#include "qx/cmdnum.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/stockobj.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

namespace qx::objects::propwindow {

using namespace core;
using namespace qxplat;

namespace {

// Child control IDs of the dialog template. kBack through kRecord must stay consecutive: layout
// loops over that range, and draw_button maps CtlID - kBack onto its four pictures, so Back,
// Forward, Parent and Record take pictures 0 to 3.
enum : int {
    kClassList = 100,
    kObjectList = 101,
    kFilterList = 102,
    kMemberList = 103,
    kTextEditor = 104,
    kChoiceEditor = 105,
    kEditorButton = 106,
    kBack = 107,
    kForward = 108,
    kParent = 109,
    kRecord = 110,
    kHelp = 4,
};
constexpr uint16_t kTemplate = 16104;
constexpr uint16_t kSlotMark = 15290;
// Private dialog message posted with an OBJECT* in lParam. window_procedure passes it to follow,
// so the object is shown only after the choice editor's close-up notification has finished.
constexpr UINT kShowObject = 1280;
// Opens the editor once the list has finished with the click that selected.
constexpr UINT kOpenEditor = 1281;
// kTopTimer is a one-shot 100 ms timer that raises the window after a position change; kNowTimer
// refreshes the Now line once a second while a Now line is listed.
constexpr UINT kTopTimer = 6, kNowTimer = 10;
constexpr uint16_t kHelpId = 243;
// Minimum tracking size in pixels, applied through WM_GETMINMAXINFO.
constexpr int kMinWidth = 262, kMinHeight = 178;
// Window properties on the editor. kListItem holds the edited line index plus one, so 0 means no
// change is pending. kListIndex holds the choice selected when the editor opened; Escape restores
// it, and a close applies a choice only if it differs.
constexpr const char* kListItem = "ListItem";
constexpr const char* kListIndex = "ListIndex";

// WF_ENABLED is cleared while a program runs under the shown debugger. WF_SHOWN tracks whether
// this code last showed or hid the window. WF_NOOBJECT comes from member_lines and disables Record
// and following object values.
enum : uint8_t { WF_ENABLED = 0x01, WF_SHOWN = 0x02, WF_NOOBJECT = 0x04 };

// The list's last button-down, in list coordinates. It lets a double click whose second press
// lands on the freshly opened editor still be recognised.
struct LastClick {
    DWORD time = 0;
    POINT at{};
    bool valid = false;
};
// All window state lives in one instance, g. It is reset to State{} when the window closes or
// fails to be created.
struct State {
    HWND window = nullptr;
    HWND list = nullptr;
    HWND editor = nullptr;  // the text or the choice editor
    bool choice = false;
    HWND button = nullptr;  // "..."
    WNDPROC list_proc = nullptr;
    WNDPROC editor_proc = nullptr;
    uint8_t flags = 0;
    // Set by draw_line from the font's average character width; the editor's x position and
    // follow_value_at's hit test both read it. It stays 0 until a line has been drawn.
    int value_column = 0;
    // Index of the Now line that kNowTimer refreshes; -1 when no such line is listed.
    int now_index = -1;
    OBMEMBER* now_member = nullptr;
    OBJECT* last_listed = nullptr;  // compared only, holds no use
    bool reopen_editor = false;
    LastClick last_click;
};
State g;

// Can return null. OBPROPWINDOWOPEN and update_buttons check for this; most other callers do not.
MODELOBJECT* model() { return OBCURRENTMODEL(); }
HWND item(int id) { return GetDlgItem(g.window, id); }

LRESULT send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessage(w, m, wp, lp); }

// LB_GETTEXTLEN returns LB_ERR, a negative value, for an index out of range, which gives an empty
// string. The buffer has one extra byte for the terminator and is then cut back to the C-string
// length.
std::string line_text(int index) {
    const LRESULT n = send(g.list, LB_GETTEXTLEN, WPARAM(index));
    if (n < 0) return {};
    std::string s(size_t(n) + 1, '\0');
    send(g.list, LB_GETTEXT, WPARAM(index), LPARAM(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}
// The item data of each member line is the OBMEMBER pointer stored when the line was added. A line
// stored with no data, or an invalid index (LB_ERR), both give null.
OBMEMBER* line_member(int index) {
    const LRESULT d = send(g.list, LB_GETITEMDATA, WPARAM(index));
    return d == LB_ERR ? nullptr : reinterpret_cast<OBMEMBER*>(d);
}
int selected_line() { return int(send(g.list, LB_GETCURSEL)); }
int top_line() { return int(send(g.list, LB_GETTOPINDEX)); }

// Same pattern as line_text and line_member, applied to a combo box's list.
std::string combo_text(HWND combo, int index) {
    const LRESULT n = send(combo, CB_GETLBTEXTLEN, WPARAM(index));
    if (n < 0) return {};
    std::string s(size_t(n) + 1, '\0');
    send(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}
void* combo_data(HWND combo, int index) {
    const LRESULT d = send(combo, CB_GETITEMDATA, WPARAM(index));
    return d == CB_ERR ? nullptr : reinterpret_cast<void*>(d);
}

// An object marked destroyed counts as no object, so callers never act on it.
OBJECT* shown_object() {
    MODELOBJECT* m = model();
    OBJECT* o = m ? m->object_shown : nullptr;
    return o && !o->destroyed ? o : nullptr;
}

// Stores the help context for the window as the QX_PROP_DIALOG property. It is removed on
// WM_DESTROY.
void set_help(uint16_t id) { SetProp(g.window, QX_PROP_DIALOG, HANDLE(uintptr_t(id))); }

// A code of 0 shows nothing, so callers can pass a result straight through without checking it.
void error_box(const char* name, uint16_t code) {
    if (code) qx::host::show_error_box(name, code);
}

// ---- Buttons ----

void update_buttons() {
    // Every button is disabled while WF_ENABLED is clear. Back asks the history whether it can
    // move in direction 2, Forward in direction 1. Parent needs a shown object that has an owner.
    MODELOBJECT* m = model();
    if (!m || !g.window) return;
    const bool enabled = g.flags & WF_ENABLED;
    EnableWindow(item(kBack), enabled && MODELHISTORYCANMOVE(m, 2));
    EnableWindow(item(kForward), enabled && MODELHISTORYCANMOVE(m, 1));
    EnableWindow(item(kRecord), enabled && !(g.flags & WF_NOOBJECT));
    OBJECT* o = shown_object();
    EnableWindow(item(kParent), enabled && o && o->owner);
}

// ---- The editor ----

void destroy_editor() {
    // The original window procedure is put back before the window is destroyed, so list_procedure
    // receives none of the editor's teardown messages. The properties are removed while the window
    // still exists.
    if (!g.editor) return;
    SetWindowLongPtr(g.editor, GWL_WNDPROC, intptr_t(g.editor_proc));
    RemoveProp(g.editor, kListItem);
    RemoveProp(g.editor, kListIndex);
    DestroyWindow(g.editor);
    g.editor = nullptr;
}

uint16_t apply_text(int line, bool from_choice, const std::string& text);

}  // namespace

// Closes the editor: a changed value is applied once.
uint16_t OBPROPCLOSEEDITOR() {
    // The "..." button can be visible without an editor (read-only members with an edit kind), so
    // it is hidden first and unconditionally.
    if (g.button && IsWindowVisible(g.button)) ShowWindow(g.button, SW_HIDE);
    // A hidden editor has no pending change, so there is nothing to apply.
    if (!g.editor || !IsWindowVisible(g.editor)) return 0;
    const int item_plus_one = int(uintptr_t(GetProp(g.editor, kListItem)));
    if (!g.choice) {
        // Only typed changes are applied; opening the editor clears the modify flag after filling
        // in the value.
        if (send(g.editor, EM_GETMODIFY)) {
            char text[kEditorLimit + 1] = {};
            GetWindowText(g.editor, text, sizeof text);
            if (item_plus_one) {
                // kListItem is cleared before apply_text runs, so a nested close during the set or
                // its error box finds 0 and does not apply the value a second time.
                SetProp(g.editor, kListItem, HANDLE(0));
                apply_text(item_plus_one - 1, false, text);
            }
            // g.editor is tested again because closing the window resets it to null.
            if (g.editor) send(g.editor, EM_SETMODIFY, 0);
        }
    } else {
        const int sel = int(send(g.editor, CB_GETCURSEL));
        // A selection equal to the one recorded at open time is not a change, so nothing is set.
        if (sel >= 0 && sel != int(uintptr_t(GetProp(g.editor, kListIndex))) && item_plus_one) {
            SetProp(g.editor, kListItem, HANDLE(0));
            // Entries carrying an object in their item data are not set as text; the close-up
            // handler in list_procedure shows that object instead.
            if (!combo_data(g.editor, sel)) apply_text(item_plus_one - 1, true, combo_text(g.editor, sel));
        }
    }
    if (g.editor) ShowWindow(g.editor, SW_HIDE);
    return 0;
}

namespace {

LRESULT list_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp);

// Looks up the member's value list by number. The result may be null, and callers treat null as
// "no choices and no edit kind".
VALUELIST* list_of(const OBMEMBER* m) { return VALUELISTBYNUMBER(m->value_list); }

// The member edited on a line, and the object it is edited on; false when
// the line gets no editor.
bool edited_member(int line, OBJECT** object, OBMEMBER** member, bool* slot_line) {
    OBMEMBER* m = line_member(line);
    *slot_line = false;
    if (!m) return false;
    if (!m->is_slot()) {
        *object = shown_object();
        *member = m;
        return *object != nullptr;
    }
    const uint16_t r = OBPROPRESOLVESLOT(shown_object(), m, line_text(line), object, member);
    if (r == 2 || !*member) return false;
    if (r == 1 && (m->marks & kExpanded)) {
        const uint16_t id = (*object)->desc->name_id;
        if (id == 26361 || id == 26332 || id == 26334 || id == 26360) return false;
    }
    *slot_line = r == 1;
    return true;
}

}  // namespace

// Closes any open editor first, which applies its pending change. Returns 1 when the line cannot
// be edited, no choices are bound, or the editor cannot be created; otherwise returns 0, including
// when only the "..." button or nothing is shown.
uint16_t OBPROPOPENEDITOR(HWND list, int line) {
    OBPROPCLOSEEDITOR();
    if (line < 0) return 0;
    MODELOBJECT* m = model();
    OBMEMBER* line_m = line_member(line);
    // A line without member data only sets help: its name part before the tab, minus a trailing
    // "()", is looked up in the shown class. For example, "Save()\tx" looks up "Save"; if nothing
    // is found, the window's own help id is used.
    if (!line_m) {
        OBMEMBER* named = nullptr;
        if (m->class_shown) {
            std::string name = line_text(line);
            name = name.substr(0, name.find('\t'));
            if (name.size() > 2 && name.compare(name.size() - 2, 2, "()") == 0) name.resize(name.size() - 2);
            named = OBFINDMEMBER(name.c_str(), m->class_shown);
        }
        set_help(named ? named->name_id : kHelpId);
        return 0;
    }
    // member_shown and help follow the line even when no editor opens, so the "..." button and F1
    // act on this member.
    m->member_shown = line_m;
    set_help(line_m->name_id);
    OBJECT* object = nullptr;
    OBMEMBER* member = nullptr;
    bool slot_line = false;
    if (!edited_member(line, &object, &member, &slot_line)) return 1;
    RECT r{};
    send(list, LB_GETITEMRECT, WPARAM(line), LPARAM(&r));
    // Borders are added so the editor covers the line's frame: it starts one border above the line
    // and is the line height plus two borders tall.
    const int frame_w = GetSystemMetrics(SM_CXBORDER), frame_h = GetSystemMetrics(SM_CYBORDER);
    VALUELIST* values = list_of(member);
    const uint16_t vflags = values ? values->GetFlags() : 0;
    bool choice = false;
    // A choice list is bound to the edited object before counting, because the count depends on
    // that object. A non-slot member without a setter gets nothing.
    if (vflags & VL_CHOICES) {
        if (!line_m->is_slot() && !member->setter) return 0;
        values->Bind(object);
        if (values->GetCount() == 0) return 1;
        choice = true;
    } else if (!member->setter || member->is_method() || member->is_array()) {
        const uint16_t kind = values ? values->GetEditKind("") : 0;
        if (!kind || member->is_method()) return 0;
        const int side = (r.bottom - r.top) + 2 * frame_h;
        if (!g.button)
            g.button = CreateWindow("BUTTON", "...", WS_CHILD | WS_TABSTOP, 0, 0, 10, 10, list,
                                    HMENU(uintptr_t(kEditorButton)), 0, nullptr);
        MoveWindow(g.button, r.right - side, r.top - frame_h, side, side, TRUE);
        EnableWindow(g.button, kind == 2);
        ShowWindow(g.button, SW_SHOW);
        return 0;
    }
    // The editor is reused between lines and recreated only when switching between text and choice
    // kinds.
    if (g.editor && g.choice != choice) destroy_editor();
    if (!g.editor) {
        g.editor = choice ? CreateWindow("COMBOBOX", "", WS_CHILD | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0,
                                         10, 10, list, HMENU(uintptr_t(kChoiceEditor)), 0, nullptr)
                          : CreateWindow("EDIT", "", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10, list,
                                         HMENU(uintptr_t(kTextEditor)), 0, nullptr);
        if (!g.editor) return 1;
        g.choice = choice;
        // The editor is subclassed with the same list_procedure as the list, which tells the two
        // apart by window handle. editor_proc keeps the original procedure.
        g.editor_proc = WNDPROC(SetWindowLongPtr(g.editor, GWL_WNDPROC, intptr_t(list_procedure)));
        send(g.editor, WM_SETFONT, send(list, WM_GETFONT), 0);
        if (!choice) send(g.editor, EM_LIMITTEXT, kEditorLimit);
    }
    // kListIndex starts at 0 and kListItem is set to line + 1, so close and Escape know which line
    // is being edited.
    SetProp(g.editor, kListIndex, HANDLE(0));
    SetProp(g.editor, kListItem, HANDLE(uintptr_t(line + 1)));
    const std::string text = line_text(line);
    const size_t tab = text.find('\t');
    // The value is everything after the first tab. "Left\t12" gives "12"; a line with no tab gives
    // an empty value.
    const std::string value = tab == std::string::npos ? std::string() : text.substr(tab + 1);
    int height = (r.bottom - r.top) + 2 * frame_h;
    if (!choice) {
        SetWindowText(g.editor, value.c_str());
        send(g.editor, EM_SETMODIFY, 0);
    } else {
        send(g.editor, CB_RESETCONTENT);
        std::string entry;
        int count = 0;
        // Enumeration restarts on the first call and continues until Enumerate returns nonzero.
        // Each entry's item data is FindObject's result, which is non-null only for entries that
        // stand for an object.
        for (uint16_t how = VL_RESTART; values->Enumerate(&entry, how) == 0; how = 0) {
            const int at = int(send(g.editor, CB_ADDSTRING, 0, LPARAM(entry.c_str())));
            send(g.editor, CB_SETITEMDATA, WPARAM(at), LPARAM(values->FindObject(entry)));
            ++count;
        }
        int sel = 0;
        std::string found;
        // The entry whose label FindLabel matches the current value is preselected; if there is no
        // match, entry 0 is. That index is saved as kListIndex.
        if (values->FindLabel(value, &found) == 0) {
            const LRESULT at = send(g.editor, CB_FINDSTRING, WPARAM(-1), LPARAM(found.c_str()));
            if (at != CB_ERR) sel = int(at);
        }
        send(g.editor, CB_SETCURSEL, WPARAM(sel));
        SetProp(g.editor, kListIndex, HANDLE(uintptr_t(sel)));
        // A combo box's height includes its drop-down, so up to ten line heights are added. With
        // 16 px lines, 1 px borders and 25 entries, the height is 18 + 160 = 178.
        height += (r.bottom - r.top) * std::min(count, 10);
    }
    // The editor spans from the value column to the line's right edge. A 400 px line with
    // value_column 210 gives width 190, and 172 if an 18 px "..." button takes the right end at x
    // + 172.
    int x = r.left + g.value_column - frame_w;
    int width = (r.right - r.left) - g.value_column;
    const uint16_t kind = (!choice && values) ? values->GetEditKind(value) : 0;
    if (kind) {
        const int side = (r.bottom - r.top) + 2 * frame_h;
        width -= side;
        if (!g.button)
            g.button = CreateWindow("BUTTON", "...", WS_CHILD | WS_TABSTOP, 0, 0, 10, 10, list,
                                    HMENU(uintptr_t(kEditorButton)), 0, nullptr);
        MoveWindow(g.button, x + width, r.top - frame_h, side, side, TRUE);
        EnableWindow(g.button, kind == 2);
        ShowWindow(g.button, SW_SHOW);
    }
    MoveWindow(g.editor, x, r.top - frame_h, width, height, TRUE);
    ShowWindow(g.editor, SW_SHOW);
    // Only the text editor takes focus and selects its text; the choice editor leaves focus on the
    // list.
    if (!choice) {
        send(g.editor, EM_SETSEL, 0, -1);
        SetFocus(g.editor);
    }
    (void)slot_line;
    return 0;
}

namespace {

// ---- Filling the lists ----

void fill_classes(OBCLASSDESC* select) {
    HWND box = item(kClassList);
    send(box, CB_RESETCONTENT);
    for (const ListEntry& e : OBPROPFILLCLASSES(model())) {
        const LRESULT at = send(box, CB_ADDSTRING, 0, LPARAM(e.text.c_str()));
        send(box, CB_SETITEMDATA, WPARAM(at), LPARAM(e.data));
    }
    if (select) {
        const LRESULT at = send(box, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(select->name()));
        send(box, CB_SETCURSEL, WPARAM(at == CB_ERR ? -1 : at));
    }
}

// Returns the selected index, or -1 when the class name is not in the box.
int select_class_entry(OBCLASSDESC* desc) {
    const LRESULT at = send(item(kClassList), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(desc->name()));
    send(item(kClassList), CB_SETCURSEL, WPARAM(at == CB_ERR ? -1 : at));
    return at == CB_ERR ? -1 : int(at);
}

// The chosen entry is found again by its exact text rather than by its index in entries, so the
// selection is right even if the box reorders what it adds. Returns the object on the box's first
// item, or null for an empty box, whatever is selected.
OBJECT* fill_objects(OBCLASSDESC* desc) {
    HWND box = item(kObjectList);
    send(box, CB_RESETCONTENT);
    int selected = -1;
    std::vector<ListEntry> entries = OBPROPFILLOBJECTS(model(), desc, &selected);
    for (const ListEntry& e : entries) {
        const LRESULT at = send(box, CB_ADDSTRING, 0, LPARAM(e.text.c_str()));
        send(box, CB_SETITEMDATA, WPARAM(at), LPARAM(e.data));
    }
    if (selected >= 0) {
        const LRESULT at =
            send(box, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(entries[size_t(selected)].text.c_str()));
        send(box, CB_SETCURSEL, WPARAM(at));
    }
    return static_cast<OBJECT*>(combo_data(box, 0));
}

// No selection counts as filter 0.
int current_filter() {
    const LRESULT f = send(item(kFilterList), CB_GETCURSEL);
    return f < 0 ? 0 : int(f);
}

}  // namespace

// top is -1 to scroll the selection to the top, -2 to keep the current scroll but bring a
// selection above it into view, or any other value to use as the top line. With no member given,
// listing the same object again keeps member_shown and the current scroll. A new object selects
// the member of the same name in its class, else the class's first member, and scrolls to it.
uint16_t OBPROPFILLMEMBERS(int top, OBMEMBER* member, OBJECT* object) {
    MODELOBJECT* m = model();
    if (object && object->destroyed) object = nullptr;
    bool keep_selected_visible = false;
    if (!member) {
        if (object && object == g.last_listed) {
            member = m->member_shown;
            if (top == -2) keep_selected_visible = true;
            top = top_line();
        } else {
            OBCLASSDESC* desc = object ? object->desc : m->class_shown;
            if (m->member_shown && desc) member = OBFINDMEMBER(m->member_shown->name, desc);
            if (!member && desc) member = desc->members.empty() ? nullptr : desc->members.front();
            top = -1;
        }
    }
    bool no_object = false;
    std::vector<ListEntry> lines = member_lines(m, uint16_t(current_filter()), object, &no_object);
    if (no_object) g.flags |= WF_NOOBJECT;
    else g.flags &= uint8_t(~WF_NOOBJECT);
    const int old_top = top_line();
    // Redraw is off while refilling, so the list does not flash through the empty state.
    send(g.list, WM_SETREDRAW, FALSE);
    send(g.list, LB_RESETCONTENT);
    std::string wanted;
    for (const ListEntry& l : lines) {
        const LRESULT at = send(g.list, LB_ADDSTRING, 0, LPARAM(l.text.c_str()));
        send(g.list, LB_SETITEMDATA, WPARAM(at), LPARAM(l.data));
    }
    // The member's own line: its name, and for a method "()".
    int sel = -1;
    if (member) {
        std::string head;
        OBPROPLINETEXT(LT_NAME, &head, member, nullptr);
        // A line matches when it starts with the member's name, compared without case, followed by
        // the end of the text, a tab or "(". With head "Top", "Top\t10" matches but "TopIndex\t0"
        // does not. The first match wins.
        for (size_t i = 0; i < lines.size() && sel < 0; ++i) {
            const std::string t = line_text(int(i));
            if (strncasecmp(t.c_str(), head.c_str(), head.size()) == 0 &&
                (t.size() == head.size() || t[head.size()] == '\t' || t[head.size()] == '('))
                sel = int(i);
        }
    }
    // With no match, the first line is selected; its member is used if the line has one.
    if (sel < 0 && !lines.empty()) {
        sel = 0;
        member = line_member(0) ? line_member(0) : member;
    }
    if (sel >= 0) send(g.list, LB_SETCURSEL, WPARAM(sel));
    m->member_shown = member;
    if (top == -1) top = sel < 0 ? 0 : sel;
    else if (keep_selected_visible && sel >= 0 && sel < old_top) top = sel;
    send(g.list, LB_SETTOPINDEX, WPARAM(std::max(top, 0)));
    send(g.list, WM_SETREDRAW, TRUE);
    InvalidateRect(g.list, nullptr, TRUE);
    OBCLASSDESC* desc = object ? object->desc : m->class_shown;
    // Only the class with this id and a listed object gets the Now timer. If several lines begin
    // "Now\t", the last one is kept.
    if (desc && desc->name_id == 26302 && object) {
        g.now_index = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (line_text(int(i)).rfind("Now\t", 0) == 0) {
                g.now_index = int(i);
                g.now_member = line_member(int(i));
            }
        SetTimer(g.window, kNowTimer, 1000, nullptr);
    } else {
        KillTimer(g.window, kNowTimer);
        g.now_index = -1;
    }
    // The model holds a reference to the shown object. The first 31 characters of its path are
    // saved so init_dialog can find the same object again by prefix. Each listing of an object
    // also pushes a history place.
    if (object) {
        OBSETHOLDER(&m->object_shown, object);
        std::string path;
        if (OBPATHNAME(object, 2, &path) == 0) m->object_path = path.substr(0, 31);
        g.last_listed = object;
        MODELHISTORYPUSH(m, {object, member, int16_t(top_line())});
    } else {
        // Listing no object drops the model's reference and the comparison target.
        if (m->object_shown) OBRELEASE(&m->object_shown);
        g.last_listed = nullptr;
    }
    update_buttons();
    return 0;
}

// object must not be null; its class is dereferenced before anything else. Members are filled
// before the object list, and fill_objects reads the class that OBPROPFILLMEMBERS has just used.
uint16_t OBPROPSHOWOBJECT(int top, OBMEMBER* member, OBJECT* object) {
    OBPROPCLOSEEDITOR();
    select_class_entry(object->desc);
    OBPROPFILLMEMBERS(top, member, object);
    fill_objects(object->desc);
    return 0;
}

namespace {

// The current history place is updated with the current scroll before leaving it, so Back returns
// to the same top line.
void save_top_into_history() {
    MODELOBJECT* m = model();
    MODELHISTORYUPDATE(m, {m->object_shown, m->member_shown, int16_t(top_line())});
}

// When following to a parent, the member selected there is the slot through which the old object
// is held, found by its slot number.
void follow(OBJECT* to, OBJECT* from, bool parent) {
    save_top_into_history();
    OBMEMBER* member = parent && from ? OBMEMBERBYSLOT(uint8_t(from->slot_number), to->desc) : nullptr;
    OBPROPSHOWOBJECT(-1, member, to);
}

// Returns 0 when there is nothing to set or no setter, 1 when a slot line cannot be resolved, or
// the setter's error after showing it. If a resolved slot returns 0, the line's prefix up to and
// including the first '.' is kept: "Font.Size\t10" keeps "Font." and appends the member's new
// text. A line without '.' keeps "", since npos + 1 is 0. A result of 1 rebuilds the line as the
// slot name, a tab, and the slot's value and label.
uint16_t apply_text(int line, bool from_choice, const std::string& text) {
    MODELOBJECT* m = model();
    OBJECT* shown = shown_object();
    if (!shown || !m->member_shown) return 0;
    OBMEMBER* line_m = line_member(line);
    if (!line_m) return 0;
    OBJECT* object = shown;
    OBMEMBER* member = line_m;
    uint16_t mode = 7;
    std::string keep;
    if (line_m->is_slot()) {
        const std::string old = line_text(line);
        const uint16_t r = OBPROPRESOLVESLOT(shown, line_m, old, &object, &member);
        if (r == 2) return 1;
        if (r == 0) keep = old.substr(0, old.find('.') + 1);
        else mode = 6;
    }
    if (!member->setter || member->is_array() || member->is_method()) return 0;
    DMLVALUE value{};
    std::string storage;
    value_from_text(member, text, from_choice, &value, &storage);
    if (uint16_t err = OBPROPSETVALUE(object, member, &value)) {
        error_box(member->name, err);
        return err;
    }
    std::string fresh;
    if (mode == 6) {
        if (uint16_t err = OBPROPLINETEXT(LT_VALUE | LT_LABEL, &fresh, line_m, shown)) return err;
        fresh = std::string(line_m->name) + "\t" + fresh;
    } else {
        if (uint16_t err = OBPROPLINETEXT(7, &fresh, member, object)) return err;
        fresh = keep + fresh;
    }
    send(g.list, WM_SETREDRAW, FALSE);
    const bool selected = selected_line() == line;
    const int top = top_line();
    // The line is removed and added back with LB_ADDSTRING, which may place it elsewhere in the
    // list; the selection and top line are restored from values taken before.
    if (line_member(line) == m->member_shown || line_member(line) == line_m) {
        send(g.list, LB_DELETESTRING, WPARAM(line));
        const LRESULT at = send(g.list, LB_ADDSTRING, 0, LPARAM(fresh.c_str()));
        send(g.list, LB_SETITEMDATA, WPARAM(at), LPARAM(line_m));
        if (selected) send(g.list, LB_SETCURSEL, WPARAM(at));
    }
    send(g.list, LB_SETTOPINDEX, WPARAM(top));
    send(g.list, WM_SETREDRAW, TRUE);
    InvalidateRect(g.list, nullptr, TRUE);
    return 0;
}

// The button's screen rectangle is packed two coordinates per 32 bits, with x in the low half and
// y in the high half. For example, left 100 and top 200 give 0x00C80064. A value of type DML_EMPTY
// returned from Edit means nothing is set. The list is then refilled with the scroll kept.
void editor_button() {
    MODELOBJECT* m = model();
    OBJECT* object = shown_object();
    OBMEMBER* member = m->member_shown;
    if (!object || !member) return;
    RECT r{};
    GetWindowRect(g.button, &r);
    if (member->is_slot()) {
        const int line = selected_line();
        if (OBPROPRESOLVESLOT(object, member, line_text(line), &object, &member) == 2) return;
    }
    VALUELIST* values = list_of(member);
    if (!values) return;
    values->SetAnchor(int32_t(uint32_t(uint16_t(r.left)) | (uint32_t(uint16_t(r.top)) << 16)),
                      int32_t(uint32_t(uint16_t(r.right)) | (uint32_t(uint16_t(r.bottom)) << 16)), object);
    DMLVALUE value{};
    error_box(member->name, object->GetProperty(member, &value));
    if (uint16_t err = values->Edit(&value)) {
        error_box(nullptr, err);
        return;
    }
    if (value.type != DML_EMPTY) error_box(member->name, OBPROPSETVALUE(object, member, &value));
    OBPROPFILLMEMBERS(-2, nullptr, shown_object());
}

// If the recorder is not running, the Record Macro command is issued. All properties are recorded
// only if the recorder is running afterwards.
void record_button() {
    if (!qx::host::macro_recording()) qx::host::menu_command(cmd::kProgramRecordMacro);
    if (qx::host::macro_recording() && shown_object()) OBPROPRECORDALL(shown_object());
}

// Escape in the editor: the text as it was, or the choice it had.
void undo_typing() {
    // The choice editor goes back to the index saved in kListIndex and its drop-down is closed.
    if (g.choice) {
        send(g.editor, CB_SETCURSEL, WPARAM(uintptr_t(GetProp(g.editor, kListIndex))));
        send(g.editor, CB_SHOWDROPDOWN, FALSE);
        return;
    }
    const int item_plus_one = int(uintptr_t(GetProp(g.editor, kListItem)));
    if (!item_plus_one) return;
    // The text editor gets back the value part of the line it edits, is marked unmodified, and has
    // all its text selected, so a later close applies nothing.
    const std::string text = line_text(item_plus_one - 1);
    const size_t tab = text.find('\t');
    SetWindowText(g.editor, tab == std::string::npos ? "" : text.c_str() + tab + 1);
    send(g.editor, EM_SETMODIFY, 0);
    send(g.editor, EM_SETSEL, 0, -1);
}

// A move past the first or last line is ignored. Closing before the move applies the pending
// change to the old line.
void move_selection(int step) {
    const int sel = selected_line();
    if (sel < 0) return;
    const int count = int(send(g.list, LB_GETCOUNT));
    const int to = sel + step;
    if (to < 0 || to >= count) return;
    OBPROPCLOSEEDITOR();
    send(g.list, LB_SETCURSEL, WPARAM(to));
    OBPROPOPENEDITOR(g.list, to);
}

// A double click at x (list coordinates) right of the value column of a
// line whose value is an object shows that object: true when it did.
bool follow_value_at(int x) {
    // Only a click right of the value column on a non-method member whose value is a non-null
    // object follows; otherwise false lets the click act normally.
    if (g.flags & WF_NOOBJECT) return false;
    MODELOBJECT* m = model();
    OBJECT* object = shown_object();
    DMLVALUE v{};
    if (!object || !m->member_shown || m->member_shown->is_method() || x <= g.value_column) return false;
    if (object->GetProperty(m->member_shown, &v) || !(v.type & (DML_OBJECT | DML_OBJECT2)) || !object_of(&v))
        return false;
    // A member named "Parent" (any case) is followed as a parent, so the slot holding the current
    // object is selected on arrival.
    const bool parent = strcasecmp(m->member_shown->name, "Parent") == 0;
    follow(object_of(&v), object, parent);
    return true;
}

// Serves both the member list and the editor; is_editor picks which original procedure unhandled
// messages go to.
LRESULT list_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    const bool is_editor = w == g.editor;
    WNDPROC old = is_editor ? g.editor_proc : g.list_proc;
    switch (message) {
    case WM_GETDLGCODE:
        // Enter and Escape belong to the editor, not to the dialog.
        if (is_editor) {
            const MSG* m = reinterpret_cast<const MSG*>(lp);
            if (m && m->message == WM_KEYDOWN && (m->wParam == VK_ESCAPE || m->wParam == VK_RETURN))
                return CallWindowProc(old, w, message, wp, lp) | DLGC_WANTALLKEYS;
        }
        break;
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE && is_editor) {
            undo_typing();
            return 0;
        }
        // Up and Down move between lines, except while the choice drop-down is open. Alt+Down on
        // the choice editor goes to the combo box so it can open its list.
        if ((wp == VK_DOWN || wp == VK_UP) && !(is_editor && g.choice && send(w, CB_GETDROPPEDSTATE))) {
            if (is_editor && g.choice && wp == VK_DOWN && (GetKeyState(VK_MENU) & 0x8000)) break;
            move_selection(wp == VK_DOWN ? 1 : -1);
            return 0;
        }
        // Page Up and Page Down are sent to the list, so the editor pages the list rather than
        // handling the keys itself.
        if (is_editor && (wp == VK_PRIOR || wp == VK_NEXT)) return send(g.list, message, wp, lp);
        // Enter posts IDOK, which closes the editor (applying the value) and reopens it on the
        // same line.
        if (is_editor && wp == VK_RETURN) {
            PostMessage(g.window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            return 0;
        }
        break;
    case WM_CHAR:
        // Enter and Escape are already handled as key-downs, so their characters are kept from the
        // edit control.
        if (is_editor && (wp == '\r' || wp == 27)) return 0;
        break;
    case WM_SETFOCUS:
        // The list taking focus from another control opens the editor on the selected line after
        // default handling. This does not happen when focus comes from the editor or while the
        // editor is visible.
        if (!is_editor && HWND(wp) != g.editor && (!g.editor || !IsWindowVisible(g.editor))) {
            LRESULT r = CallWindowProc(old, w, message, wp, lp);
            OBPROPOPENEDITOR(g.list, selected_line());
            return r;
        }
        break;
    case WM_VSCROLL:
        // Scrolling would leave the editor over the wrong line, so it is closed, which applies its
        // value.
        if (!is_editor) OBPROPCLOSEEDITOR();
        break;
    case WM_LBUTTONDOWN: {
        // The editor opens over the line after the list's click, so the
        // second click of a double click lands on the editor.
        POINT at{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
        if (!is_editor) {
            // Only a click on the list is recorded; it still gets default handling.
            g.last_click = {GetMessageTime(), at, true};
            break;
        }
        // The editor's point is mapped to list coordinates and compared with the recorded click.
        // The click is used at most once, and must fall within the double-click time and within
        // half the double-click box on each axis (a box 4 px wide gives 2 px).
        MapWindowPoints(w, g.list, &at, 1);
        const LastClick c = g.last_click;
        g.last_click.valid = false;
        if (c.valid && GetMessageTime() - c.time <= GetDoubleClickTime() &&
            std::abs(at.x - c.at.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            std::abs(at.y - c.at.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 && follow_value_at(at.x))
            return 0;
        break;
    }
    case WM_LBUTTONDBLCLK: {
        POINT at{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
        if (is_editor) MapWindowPoints(w, g.list, &at, 1);
        if (follow_value_at(at.x)) return 0;
        break;
    }
    case WM_COMMAND:
        // The "..." button is a child of the list, so its notification arrives here and is
        // reposted to the dialog.
        if (!is_editor && LOWORD(wp) == kEditorButton) {
            PostMessage(g.window, WM_COMMAND, wp, lp);
            return 0;
        }
        // On close-up, an object entry posts kShowObject. Any other entry posts a member-list
        // selection change, which closes the editor (applying the choice) and reopens it.
        if (!is_editor && LOWORD(wp) == kChoiceEditor && HIWORD(wp) == CBN_CLOSEUP && g.editor) {
            const int sel = int(send(g.editor, CB_GETCURSEL));
            if (sel >= 0) {
                if (OBJECT* o = static_cast<OBJECT*>(combo_data(g.editor, sel)))
                    PostMessage(g.window, kShowObject, 0, LPARAM(o));
                else PostMessage(g.window, WM_COMMAND, MAKEWPARAM(kMemberList, LBN_SELCHANGE), LPARAM(g.list));
            }
            return 0;
        }
        break;
    default: break;
    }
    return CallWindowProc(old, w, message, wp, lp);
}

// Lines with a negative item ID get no drawing. The Font guard puts the old font back on every
// return.
void draw_line(const DRAWITEMSTRUCT* d) {
    if (int(d->itemID) < 0) return;
    // Lines are measured in the list's font: drawn in it too.
    struct Font {
        HDC dc;
        HGDIOBJ old;
        ~Font() { SelectObject(dc, old); }
    } font{d->hDC, SelectObject(d->hDC, HGDIOBJ(send(g.list, WM_GETFONT)))};
    TEXTMETRIC tm{};
    GetTextMetrics(d->hDC, &tm);
    // The value column is 30 average character widths, and the second tab stop is 60. An average
    // width of 7 gives a column at 210 px and a stop at 420.
    g.value_column = tm.tmAveCharWidth * 30;
    const int tabs[2] = {g.value_column, tm.tmAveCharWidth * 60};
    const std::string text = line_text(int(d->itemID));
    const RECT& r = d->rcItem;
    FillRect(d->hDC, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
    SetBkMode(d->hDC, TRANSPARENT);
    const size_t tab = text.find('\t');
    // A '.' in the name part marks a sub-line of an expanded slot, which is indented 12 px.
    const bool sub = text.substr(0, tab).find('.') != std::string::npos;
    const int indent = sub ? 12 : 0;
    if (tab == std::string::npos) {
        TabbedTextOut(d->hDC, r.left + 2 + indent, r.top + 1, text.c_str(), int(text.size()), 2, tabs, r.left);
    } else {
        TabbedTextOut(d->hDC, r.left + 2 + indent, r.top + 1, text.c_str(), int(tab), 0, nullptr, r.left);
        const std::string value = text.substr(tab + 1);
        TabbedTextOut(d->hDC, r.left + g.value_column, r.top + 1, value.c_str(), int(value.size()), 0, nullptr,
                      r.left);
    }
    const auto* line_member = reinterpret_cast<const OBMEMBER*>(d->itemData);
    // A slot's own line gets a mark just left of the value column: 6 px gap, vertically centred
    // when shorter than the line. The bitmap is loaded and deleted on each draw.
    if (line_member && line_member->is_slot() && !sub) {
        if (auto mark = reinterpret_cast<HBITMAP>(QXLOADBITMAP(kSlotMark))) {
            BITMAP bm{};
            GetObject(mark, sizeof bm, &bm);
            const int height = r.bottom - r.top;
            const int y = bm.bmHeight < height ? r.top + (height - bm.bmHeight) / 2 : r.top;
            DRAWTRANSPARENTBITMAP(d->hDC, mark, r.left + g.value_column - 3 - 3 - bm.bmWidth, y, RGB(255, 255, 255));
            DeleteObject(mark);
        }
    }
    // The column separator is drawn only on lines with member data; every line gets a one-pixel
    // rule at its bottom.
    HGDIOBJ old = SelectObject(d->hDC, GETQXSTOCKOBJECT(4));
    if (d->itemData) PatBlt(d->hDC, r.left + g.value_column - 3, r.top, 1, r.bottom - r.top, PATCOPY);
    PatBlt(d->hDC, r.left, r.bottom - 1, r.right - r.left, 1, PATCOPY);
    SelectObject(d->hDC, old);
    if (d->itemState & ODS_SELECTED) InvertRect(d->hDC, &r);
}

// A control outside kBack..kRecord draws nothing. Disabled takes precedence over pressed, and the
// focus rectangle shifts with the pressed face.
void draw_button(const DRAWITEMSTRUCT* d) {
    static const uint16_t kPictures[] = {15332, 15334, 15480, 15481};
    const int index = int(d->CtlID) - kBack;
    if (index < 0 || index >= 4) return;
    const RECT& r = d->rcItem;
    const bool pressed = d->itemState & ODS_SELECTED;
    const uint16_t state = (d->itemState & ODS_DISABLED) ? BUTTON_DISABLED : pressed ? BUTTON_PRESSED : BUTTON_NORMAL;
    FDRAWBUTTON(d->hDC, r.left, r.top, r.right - 1, r.bottom - 1, kPictures[index], 0, 30, 22, 0, state);
    if (d->itemState & ODS_FOCUS) {
        RECT f = d->rcItem;
        f.left += pressed ? 5 : 3;
        f.top += pressed ? 2 : 3;
        f.right -= 4;
        f.bottom -= 4;
        DrawFocusRect(d->hDC, &f);
    }
}

// Converts dialog units to pixels through the dialog's own font metrics.
int dialog_units_x(int n) {
    RECT r{0, 0, n, 0};
    MapDialogRect(g.window, &r);
    return r.right;
}
int dialog_units_y(int n) {
    RECT r{0, 0, 0, n};
    MapDialogRect(g.window, &r);
    return r.bottom;
}

// The window's screen rectangle is kept in the model so a reopened window, or window_rect_changed,
// can restore it.
void save_rect() {
    MODELOBJECT* m = model();
    RECT r{};
    GetWindowRect(g.window, &r);
    m->rect[0] = int16_t(r.left);
    m->rect[1] = int16_t(r.top);
    m->rect[2] = int16_t(r.right);
    m->rect[3] = int16_t(r.bottom);
}

// An open editor is closed and reopened because the list moves under it. The list fills from 42
// dialog units down to 8 units plus the 22 px button row above the bottom. For example, a client
// height of 300 with y8 = 13 and y42 = 68 gives a list 197 px tall.
void layout() {
    if (!g.list) return;
    save_rect();
    const bool reopen = g.editor && IsWindowVisible(g.editor);
    if (reopen) OBPROPCLOSEEDITOR();
    RECT c{};
    GetClientRect(g.window, &c);
    const int x4 = dialog_units_x(4), y8 = dialog_units_y(8), y42 = dialog_units_y(42), y4 = dialog_units_y(4);
    MoveWindow(g.list, x4, y42, c.right - 2 * x4, std::max(0, c.bottom - y8 - 22 - y42), TRUE);
    RECT o{};
    GetWindowRect(item(kObjectList), &o);
    POINT p{o.left, o.top};
    ScreenToClient(g.window, &p);
    MoveWindow(item(kObjectList), p.x, p.y, std::max(10, c.right - x4 - p.x), o.bottom - o.top, TRUE);
    // The buttons keep their x positions and move to the bottom row; Help is aligned to the right
    // margin.
    const int row = c.bottom - y4 - 22;
    for (int id = kBack; id <= kRecord; ++id) {
        RECT b{};
        GetWindowRect(item(id), &b);
        POINT q{b.left, b.top};
        ScreenToClient(g.window, &q);
        MoveWindow(item(id), q.x, row, 30, 22, TRUE);
    }
    RECT h{};
    GetWindowRect(item(kHelp), &h);
    const int hw = h.right - h.left;
    MoveWindow(item(kHelp), c.right - x4 - hw, row, hw, 22, TRUE);
    InvalidateRect(g.window, nullptr, TRUE);
    if (reopen) OBPROPOPENEDITOR(g.list, selected_line());
}

// The shown class is selected again only when a shown object still exists. Otherwise, or when the
// name is not listed, the class with id 26302 is selected.
void init_dialog(HWND w) {
    g.window = w;
    g.flags = WF_ENABLED | WF_SHOWN;
    set_help(kHelpId);
    g.list = GetDlgItem(w, kMemberList);
    g.list_proc = WNDPROC(SetWindowLongPtr(g.list, GWL_WNDPROC, intptr_t(list_procedure)));
    HWND filter = item(kFilterList);
    for (uint16_t i = 0; i < kFilterCount; ++i)
        send(filter, CB_ADDSTRING, 0, LPARAM(load_oem_string(uint16_t(kFilterFirstString + i)).c_str()));
    send(filter, CB_SETCURSEL, 0);
    MODELOBJECT* m = model();
    OBCLASSDESC* select = nullptr;
    if (m->class_shown && shown_object()) select = m->class_shown;
    fill_classes(select);
    if (!select || send(item(kClassList), CB_GETCURSEL) < 0) {
        select = OBCLASSBYID(26302)->desc;
        select_class_entry(select);
    }
    if (HGDIOBJ font = GETQXSTOCKOBJECT(21)) send(g.list, WM_SETFONT, WPARAM(font), 0);
    OBJECT* candidate = fill_objects(select);
    // A saved path picks the first object whose text starts with it, compared without case, over
    // fill_objects's first entry.
    if (!m->object_path.empty()) {
        HWND objects = item(kObjectList);
        const int count = int(send(objects, CB_GETCOUNT));
        for (int i = 0; i < count; ++i)
            if (strncasecmp(combo_text(objects, i).c_str(), m->object_path.c_str(), m->object_path.size()) == 0) {
                send(objects, CB_SETCURSEL, WPARAM(i));
                candidate = static_cast<OBJECT*>(combo_data(objects, i));
                break;
            }
    }
    OBPROPFILLMEMBERS(-1, nullptr, candidate);
    MODELHISTORYRESET(m, {m->object_shown, m->member_shown, int16_t(top_line())});
    update_buttons();
    // With a 6 px margin and Back at x 10: Forward goes to 46, Parent to 88 (one extra margin of
    // gap), and Record to 124.
    const int margin = dialog_units_x(4);
    RECT b{};
    GetWindowRect(item(kBack), &b);
    POINT p{b.left, b.top};
    ScreenToClient(w, &p);
    MoveWindow(item(kBack), p.x, p.y, 30, 22, FALSE);
    MoveWindow(item(kForward), p.x + margin + 30, p.y, 30, 22, FALSE);
    MoveWindow(item(kParent), p.x + 3 * margin + 60, p.y, 30, 22, FALSE);
    MoveWindow(item(kRecord), p.x + 4 * margin + 90, p.y, 30, 22, FALSE);
    // An all-zero saved rectangle means none was saved, and the dialog is placed relative to the
    // frame instead.
    if (m->rect[0] || m->rect[1] || m->rect[2] || m->rect[3]) {
        MoveWindow(w, m->rect[0], m->rect[1], m->rect[2] - m->rect[0], m->rect[3] - m->rect[1], FALSE);
        SETHELPBUTTONS(w);
    } else {
        DLGPOSITION(w, HWNDFRAME, 0, 0, 0);
    }
    layout();
}

// Both subclasses are undone and both timers killed. g is reset before DestroyWindow, so WM_MOVE
// and position-change messages during destruction find g.window null.
void close_window() {
    if (!g.window) return;
    HWND w = g.window;
    destroy_editor();
    if (g.button) DestroyWindow(g.button);
    g.button = nullptr;
    if (g.list && g.list_proc) SetWindowLongPtr(g.list, GWL_WNDPROC, intptr_t(g.list_proc));
    KillTimer(w, kNowTimer);
    KillTimer(w, kTopTimer);
    g = State{};
    DestroyWindow(w);
}

// Only acts when the Now line is at least partly inside the list's client area and its text has
// changed. The line is replaced at the same index, then the top, selection and that line's area
// are restored.
void refresh_now_line() {
    if (g.now_index < 0 || !g.now_member) return;
    const int top = top_line();
    RECT c{}, r{};
    GetClientRect(g.list, &c);
    send(g.list, LB_GETITEMRECT, WPARAM(g.now_index), LPARAM(&r));
    if (r.bottom <= 0 || r.top >= c.bottom) return;
    std::string text;
    if (OBPROPLINETEXT(3, &text, g.now_member, application())) return;
    if (text == line_text(g.now_index)) return;
    const int sel = selected_line();
    send(g.list, WM_SETREDRAW, FALSE);
    send(g.list, LB_DELETESTRING, WPARAM(g.now_index));
    const LRESULT at = send(g.list, LB_INSERTSTRING, WPARAM(g.now_index), LPARAM(text.c_str()));
    send(g.list, LB_SETITEMDATA, WPARAM(at), LPARAM(g.now_member));
    send(g.list, LB_SETTOPINDEX, WPARAM(top));
    if (sel >= 0) send(g.list, LB_SETCURSEL, WPARAM(sel));
    send(g.list, WM_SETREDRAW, TRUE);
    InvalidateRect(g.list, &r, FALSE);
}

void command(int id, int code, LPARAM lp) {
    MODELOBJECT* m = model();
    switch (id) {
    // IDOK comes from Enter in the editor. The selection is read first, then the editor is closed
    // and reopened on it.
    case IDOK: {
        const int sel = selected_line();
        OBPROPCLOSEEDITOR();
        OBPROPOPENEDITOR(g.list, sel);
        break;
    }
    case kHelp: PostMessage(HWNDFRAME, 1158, 8, kHelpId); break;
    case kClassList:
        if (code == CBN_SELCHANGE) {
            OBPROPCLOSEEDITOR();
            auto* desc = static_cast<OBCLASSDESC*>(combo_data(item(kClassList), int(send(item(kClassList), CB_GETCURSEL))));
            if (!desc) break;
            OBJECT* first = fill_objects(desc);
            // fill_objects returns the first item's object, so item 0 is selected to match.
            if (first) send(item(kObjectList), CB_SETCURSEL, 0);
            OBPROPFILLMEMBERS(-1, nullptr, first);
        } else if (code == CBN_SETFOCUS) {
            OBPROPCLOSEEDITOR();
            set_help(kHelpId);
        }
        break;
    case kObjectList:
        if (code == CBN_DROPDOWN) {
            // The object list is rebuilt each time it drops down, so it shows the current objects
            // of the shown class.
            if (m->class_shown) fill_objects(m->class_shown);
        } else if (code == CBN_SELCHANGE) {
            OBPROPFILLMEMBERS(-1, nullptr,
                              static_cast<OBJECT*>(combo_data(item(kObjectList), int(send(item(kObjectList), CB_GETCURSEL)))));
        } else if (code == CBN_SETFOCUS) {
            OBPROPCLOSEEDITOR();
            set_help(kHelpId);
        }
        break;
    case kFilterList:
        if (code == CBN_SELCHANGE) {
            OBPROPCLOSEEDITOR();
            const LRESULT sel = send(item(kObjectList), CB_GETCURSEL);
            // A filter change keeps the selected object and relists its members.
            OBPROPFILLMEMBERS(-1, nullptr, sel < 0 ? nullptr : static_cast<OBJECT*>(combo_data(item(kObjectList), int(sel))));
        }
        break;
    case kMemberList:
        if (code == LBN_SELCHANGE) {
            OBPROPCLOSEEDITOR();
            PostMessage(g.window, kOpenEditor, 0, 0);
        } else if (code == LBN_DBLCLK) {
            const int sel = selected_line();
            OBMEMBER* member = sel >= 0 ? line_member(sel) : nullptr;
            if (member && member->is_slot()) {
                OBPROPCLOSEEDITOR();
                // Double clicking a slot line toggles its expansion. Expanding relists with the
                // slot scrolled to; collapsing passes -2.
                member->marks ^= kExpanded;
                OBPROPFILLMEMBERS((member->marks & kExpanded) ? -1 : -2, member, shown_object());
                // Expanding keeps the top line too.
                OBPROPOPENEDITOR(g.list, selected_line());
            }
        }
        break;
    case kBack:
    case kForward: {
        // The history call replaces place with the target; an extra reference keeps that object
        // alive while the window switches to it.
        MODELPLACE place{m->object_shown, m->member_shown, int16_t(top_line())};
        const uint16_t r = id == kBack ? MODELHISTORYBACK(m, &place) : MODELHISTORYFORWARD(m, &place);
        if (r == 0 && place.object) {
            OBJECT* held = OBADDREF(place.object);
            OBPROPSHOWOBJECT(place.top, place.member, held);
            OBRELEASE(&held);
        }
        break;
    }
    case kParent: {
        OBJECT* o = shown_object();
        if (o && o->owner) {
            // The member selected on the owner is the slot through which the current object is
            // held.
            OBMEMBER* member = OBMEMBERBYSLOT(uint8_t(o->slot_number), o->owner->desc);
            save_top_into_history();
            OBPROPSHOWOBJECT(-1, member, o->owner);
        }
        break;
    }
    case kRecord: record_button(); break;
    case kEditorButton:
        // The command is ignored unless the "..." button is visible.
        if (g.button && IsWindowVisible(g.button)) editor_button();
        break;
    default: break;
    }
    (void)lp;
}

BOOL window_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_INITDIALOG: init_dialog(w); return TRUE;
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        if (mi->CtlID == UINT(kMemberList)) {
            HDC dc = GetDC(w);
            HGDIOBJ old = SelectObject(dc, GETQXSTOCKOBJECT(21));
            TEXTMETRIC tm{};
            GetTextMetrics(dc, &tm);
            SelectObject(dc, old);
            ReleaseDC(w, dc);
            // Line height is the font's height plus external leading plus 2 px, measured in the
            // same stock font that init_dialog sets on the list.
            mi->itemHeight = UINT(tm.tmHeight + tm.tmExternalLeading + 2);
        }
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (d->CtlID == UINT(kMemberList)) draw_line(d);
        else draw_button(d);
        return TRUE;
    }
    case WM_COMMAND: command(LOWORD(wp), HIWORD(wp), lp); return TRUE;
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        mm->ptMinTrackSize.x = kMinWidth;
        mm->ptMinTrackSize.y = kMinHeight;
        return TRUE;
    }
    case WM_SIZE: layout(); return TRUE;
    case WM_MOVE:
        if (g.window) save_rect();
        return TRUE;
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
        // Each position change restarts the 100 ms timer, so the window is raised once after a
        // series of changes. FALSE leaves default processing in place.
        if (g.window) SetTimer(w, kTopTimer, 100, nullptr);
        return FALSE;
    case WM_TIMER:
        if (wp == kNowTimer) refresh_now_line();
        if (wp == kTopTimer) {
            KillTimer(w, kTopTimer);
            SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return TRUE;
    case kOpenEditor:
        if (g.list) OBPROPOPENEDITOR(g.list, selected_line());
        return TRUE;
    case kShowObject: follow(reinterpret_cast<OBJECT*>(lp), shown_object(), false); return TRUE;
    case WM_ACTIVATE:
        // The frame is told on activation with this window's handle and on deactivation with 0.
        if (HWNDFRAME) SendMessage(HWNDFRAME, 1136, LOWORD(wp) ? WPARAM(w) : 0, 0);
        return FALSE;
    case WM_CLOSE: close_window(); return TRUE;
    case WM_DESTROY: RemoveProp(w, QX_PROP_DIALOG); return FALSE;
    default: return FALSE;
    }
}

}  // namespace

bool is_open() { return g.window != nullptr; }

// An existing window is brought to the top instead of creating a second one. If creation fails,
// the frame is enabled again and the state reset before returning the error.
uint16_t OBPROPWINDOWOPEN() {
    if (!model()) return msg::kInsufficientMemory;
    if (g.window) {
        BringWindowToTop(g.window);
    } else {
        HWND w = QXCREATEDIALOG(kTemplate, HWNDFRAME, window_procedure);
        if (!w) {
            if (HWNDFRAME) EnableWindow(HWNDFRAME, TRUE);
            g = State{};
            return msg::kInsufficientMemory;
        }
        g.window = w;
        g.flags = WF_ENABLED | WF_SHOWN;
        g.flags &= uint8_t(~WF_SHOWN);
    }
    OBPROPWINDOWSHOW();
    SetWindowPos(g.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    model()->shown = 1;
    return 0;
}

// Returns 1 whenever the window exists. With no program running, it re-enables the window if
// needed and shows or hides it to match the model's shown value. Under the shown debugger, it
// disables the controls and the window. While a program runs otherwise, it hides the window.
uint16_t OBPROPWINDOWSHOW() {
    if (!g.window) return 0;
    MODELOBJECT* m = model();
    const bool running = qx::host::program_running();
    const bool debugging = running && qx::host::debugger_shown();
    if (!running) {
        if (!(g.flags & WF_ENABLED)) {
            EnableWindow(g.window, TRUE);
            g.flags |= WF_ENABLED;
            for (int id : {kClassList, kObjectList, kMemberList, kHelp}) EnableWindow(item(id), TRUE);
            update_buttons();
        }
        if (m->shown == 1 && !(g.flags & WF_SHOWN)) {
            ShowWindow(g.window, SW_SHOWNORMAL);
            g.flags |= WF_SHOWN;
        } else if (m->shown == 0 && (g.flags & WF_SHOWN)) {
            ShowWindow(g.window, SW_HIDE);
            g.flags &= uint8_t(~WF_SHOWN);
        }
    } else if (debugging) {
        if (g.flags & WF_ENABLED) {
            for (int id : {kClassList, kObjectList, kMemberList, kHelp, kParent, kBack, kForward})
                EnableWindow(item(id), FALSE);
            EnableWindow(g.window, FALSE);
            g.flags &= uint8_t(~WF_ENABLED);
        }
    } else if (g.flags & WF_SHOWN) {
        ShowWindow(g.window, SW_HIDE);
        g.flags &= uint8_t(~WF_SHOWN);
    }
    return 1;
}

void OBPROPWINDOWREFRESH(OBJECT* object) {
    if (!g.window) return;
    MODELOBJECT* m = model();
    OBJECT* shown = shown_object();
    // Nothing is relisted while recorder_source reports 7, the source OBPROPSETVALUE and
    // OBPROPRECORDALL pass to set_recorder_source.
    if (qx::host::recorder_source() != 7 && shown) {
        auto* shown_class = m->class_shown ? m->class_shown->entry : nullptr;
        // When the shown object belongs to the shown class and the changed object does not, the
        // first object MODELNEXTOBJECT yields is followed, or the changed object if it is among
        // them.
        if (shown_class && OBCHECKCLASS(shown_class, shown->desc->entry)) {
            if (!(object && OBCHECKCLASS(shown_class, object->desc->entry))) {
                for (OBJECT* o = MODELNEXTOBJECT(0x180, m->class_shown); o; o = MODELNEXTOBJECT(0x100, m->class_shown))
                    if (!object || o == object) {
                        follow(o, nullptr, false);
                        break;
                    }
            }
        } else if (!object) {
            OBPROPCLOSEEDITOR();
            OBPROPFILLMEMBERS(-2, nullptr, shown);
        } else if (object == shown || object->owner == shown) {
            OBPROPCLOSEEDITOR();
            OBPROPFILLMEMBERS(-2, nullptr, shown);
            fill_objects(shown->desc);
        }
    }
    OBPROPWINDOWSHOW();
}

// History state 0 leaves everything as it is. State 1 restarts the history at the shown object,
// and any other state restarts it at the application object, which is also used when no object is
// shown.
void OBPROPWINDOWRESET() {
    if (!g.window) return;
    MODELOBJECT* m = model();
    const uint16_t state = MODELHISTORYSTATE(m);
    if (state == 0) return;
    OBJECT* target = state == 1 ? shown_object() : application();
    if (!target) target = application();
    OBJECT* held = OBADDREF(target);
    MODELHISTORYRESET(m, {held, nullptr, 0});
    OBPROPSHOWOBJECT(0, nullptr, held);
    OBRELEASE(&held);
    OBPROPWINDOWSHOW();
}

// Moves the window to the rectangle stored in the model.
void window_rect_changed() {
    if (!g.window) return;
    const int16_t* r = model()->rect;
    MoveWindow(g.window, r[0], r[1], r[2] - r[0], r[3] - r[1], TRUE);
}

// Gives an empty string when no class is selected; fails only when the window is not open.
uint16_t selected_class(std::string* out) {
    if (!g.window) return msg::kObjectPropertiesDialogNotOpen;
    const LRESULT sel = send(item(kClassList), CB_GETCURSEL);
    *out = sel < 0 ? std::string() : combo_text(item(kClassList), int(sel));
    return 0;
}

uint16_t selected_object(std::string* out) {
    if (!g.window) return msg::kObjectPropertiesDialogNotOpen;
    const LRESULT sel = send(item(kObjectList), CB_GETCURSEL);
    *out = sel < 0 ? std::string() : combo_text(item(kObjectList), int(sel));
    return 0;
}

// The name must match exactly, ignoring case. Selecting it runs the same path as a user's choice,
// refilling objects and members.
uint16_t select_class(const std::string& name) {
    if (!g.window) return msg::kObjectPropertiesDialogNotOpen;
    const LRESULT at = send(item(kClassList), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str()));
    if (at == CB_ERR) return msg::kInvalidObjectType320;
    send(item(kClassList), CB_SETCURSEL, WPARAM(at));
    command(kClassList, CBN_SELCHANGE, 0);
    return 0;
}

// Works like select_class for the object list.
uint16_t select_object(const std::string& name) {
    if (!g.window) return msg::kObjectPropertiesDialogNotOpen;
    const LRESULT at = send(item(kObjectList), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str()));
    if (at == CB_ERR) return msg::kInvalidObject;
    send(item(kObjectList), CB_SETCURSEL, WPARAM(at));
    command(kObjectList, CBN_SELCHANGE, 0);
    return 0;
}

void OBPROPWINDOWGOTO(OBJECT* object) {
    if (!g.window || !object) return;
    follow(object, nullptr, false);
}

void OBPROPWINDOWCLOSE() { close_window(); }

HWND window_handle() { return g.window; }

}  // namespace qx::objects::propwindow

namespace qx::objects {

// Converts the handle and relists the window if the change concerns what is shown.
void notify_properties(QXOBJHANDLE object) {
    propwindow::OBPROPWINDOWREFRESH(core::OBFROMHANDLE(object));
}

uint16_t edit_properties() { return propwindow::OBPROPWINDOWOPEN(); }

// The window's visibility and enabled state are brought in line with the new run state first.
void run_state_changed() {
    propwindow::OBPROPWINDOWSHOW();
    // A program's end gives the windows of running forms back to the user.
    if (!qx::host::program_running()) core::OBENABLEFORMWINDOWS(0);
}

}  // namespace qx::objects
