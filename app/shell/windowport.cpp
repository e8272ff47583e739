// The windows port the shell fills for the parts below it: boxes and
// requests, data and output windows, the frame and its bars, keys and the
// editors' text area, recent files, help and the settings.
#include <algorithm>
#include <cstring>

#include "editors/editors.h"
#include "interp/interp.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/msgnum.h"
#include "shell/bars.h"
#include "shell/barprog.h"
#include "shell/context.h"
#include "shell/editormenu.h"
#include "shell/filelink.h"
#include "shell/headless.h"
#include "shell/helpstate.h"
#include "shell/hostsvc.h"
#include "shell/iconbars.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/navigate.h"
#include "shell/output.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/ruler.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/windows.h"

namespace qx::shell {

namespace {

using namespace qxplat;

// ---- Boxes and requests ----

bool text_request(uint16_t title, char* buffer, uint16_t max_length, uint16_t help) {
    // The help context is set before the dialog box runs and is left in place afterwards.
    HELPCONTEXT = help;
    // Only a result of 1 gives true; any other result gives false.
    return AUTODIALOGBOX(title, 0, buffer, max_length, nullptr, 0, 0) == 1;
}

// The open-mode word of the generic request (set when set >= 0) and the
// new-window choice of the last request.
uint16_t request_open_mode(int32_t set, uint16_t* new_window) {
    // A negative set only reads the mode, so -1 changes nothing, while 0 to 65535 replace it and
    // larger values are cut to 16 bits by the cast.
    if (set >= 0) OPENMODE = uint16_t(set);
    // new_window may be null when the caller wants the open mode alone.
    if (new_window) *new_window = NEWWINDOWCHOICE;
    return OPENMODE;
}

// ---- Data and output windows ----

uint16_t new_named_data_window(const char* name, HWND* out) {
    // The name's address travels as the creation value, and 0 means success, so titles are
    // renumbered only after a window was really made.
    const uint16_t e = CREATEDATAWINDOW(out, reinterpret_cast<uintptr_t>(name), 0);
    if (!e) SETWINDOWTITLES();
    return e;
}

// CURWINDOW is switched first and the main session's client pointer follows it; the interpreter
// hears of the change only when the context differs from the previous one, so setting the same
// context twice notifies it once. A null context does nothing.
void make_window_current(WINDOWCONTEXT* c) {
    if (!c) return;
    WINDOWCONTEXT* previous = CURWINDOW;
    CURWINDOW = c;
    // Before a main session exists only CURWINDOW changes.
    if (MAINSESSION) MAINSESSION->client_ptr = &c->lock_client;
    if (previous != c) qx::interp::window_changed(c);
}

void activate_current_window() {
    // Without a frame there is nothing to activate.
    if (!HWNDFRAME) return;
    // In MDI mode the current data window is activated through the MDI client before the frame is
    // made active; otherwise only the frame is activated.
    if (MDIMODE && CURWINDOW && CURWINDOW->window && HWNDMDICLIENT)
        SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(CURWINDOW->window), 0);
    SetActiveWindow(HWNDFRAME);
}

// A new output window named (null when none was made).
HWND new_output_window(const char* name) {
    // The handle before opening is kept so that a new window can be told apart from one that was
    // already open.
    HWND before = HWNDOUTPUT;
    if (!OPENOUTPUTWINDOW(qx::text_arg(""), 1, reinterpret_cast<uintptr_t>(name))) return nullptr;
    // If the open succeeded but HWNDOUTPUT is unchanged, null is returned, so an existing window
    // is never handed back as new.
    return HWNDOUTPUT != before ? HWNDOUTPUT : nullptr;
}

// Output goes to the window, in its columns.
void select_output_window(HWND w) {
    // A null or destroyed handle leaves output where it was.
    if (!w || !IsWindow(w)) return;
    // The window becomes both the shell's output window and the interpreter's channel window
    // before the destination switches, so output written after this call lands in it.
    HWNDOUTPUT = w;
    qx::interp::g_channels.window = w;
    qx::interp::set_output_destination(OUTD_WINDOWCOLUMNS);
}

// ---- The frame, its bars and the status line ----

void set_frame_title(const char* text) {
    // Null and "" behave alike: the fixed flag is cleared and null is passed on; any other text
    // fixes the title.
    FRAMETITLEFIXED = text && *text ? 1 : 0;
    SETFRAMETITLE(text && *text ? text : nullptr);
}

void selection_button_state(uint16_t n, uint16_t pressed) {
    // A nonzero pressed presses button n and zero releases it.
    if (pressed) PRESSSELECTIONBUTTON(n);
    else RELEASESELECTIONBUTTON(n);
}

void status_menu_select(uint16_t item, uint16_t flags) {
    // WM_MENUSELECT gets the item in the low word of wParam and the flags in the high word, so
    // item 5 with flags 0x0080 sends 0x00800005; nothing is sent without a status bar.
    if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, WM_MENUSELECT, WPARAM(item) | (WPARAM(flags) << 16), 0);
}

// ---- Keys and the editors ----

uint16_t icon_command_name(uint16_t number, char* name) {
    // The object the lookup finds is dropped; only the result and the name written into name reach
    // the caller.
    uint32_t object = 0;
    return FINDICONBARCOMMAND(number, name, &object);
}

// The text area's character cell (8 by 16 before it is measured).
void text_cell(int16_t* w, int16_t* h) {
    *w = TEXTCHARWIDTH > 0 ? TEXTCHARWIDTH : 8;
    *h = TEXTLINEHEIGHT > 0 ? TEXTLINEHEIGHT : 16;
}

void end_busy_for_edit() {
    ENDBUSY(0);
    FLAGMENUINTERRUPT();
}

// ---- Help ----

bool end_help_mode() {
    // Gives true only when help mode was on and has now been left; otherwise nothing changes.
    if (!in_help_mode()) return false;
    leave_help_mode();
    return true;
}

// The program's help file (which 0) or its default key word (else).
uint16_t set_help_text(uint16_t which, const char* text) {
    // text must not be null, since its length is taken first.
    const size_t n = std::strlen(text);
    if (which) {
        // The check leaves room for the terminating zero: with a 20-byte buffer a 19-character
        // text fits, while 20 characters give kStringTooLong and leave the old key.
        if (n >= sizeof CUSTOMHELPKEY) return qx::msg::kStringTooLong;
        // n + 1 copies the terminator as well.
        std::memcpy(CUSTOMHELPKEY, text, n + 1);
    } else {
        // The help file name is checked against CUSTOMHELPFILE's size but stored through
        // set_help_file.
        if (n >= sizeof CUSTOMHELPFILE) return qx::msg::kStringTooLong;
        set_help_file(text);
    }
    return 0;
}

// The program's help context (which 0) or the help-button mode (else).
int32_t help_number(uint16_t which) {
    // Without a frame the help-button mode reads as 0.
    return which ? int32_t(HWNDFRAME ? INHELPBUTTONMODE(HWNDFRAME) : 0) : CUSTOMHELPCONTEXT;
}

uint16_t set_help_number(uint16_t which, int32_t value) {
    if (!which) {
        CUSTOMHELPCONTEXT = value;
        return 0;
    }
    // The value is cut to 16 bits and the previous mode is dropped; without a frame the value is
    // ignored, and 0 is returned in every case.
    if (HWNDFRAME) SETHELPBUTTONMODE(HWNDFRAME, uint16_t(value));  // answers the mode before
    return 0;
}

// ---- Settings ----

void write_editor_setting(uint16_t which) {
    // Margins and program colours have keys of their own; every other which value writes the
    // editor tab setting.
    WRITESETTING(which == EDSET_TEXTMARGINS     ? PK_TEXTMARGINS
                 : which == EDSET_PROGRAMCOLORS ? PK_PROGRAMCOLORS
                                                : PK_EDITORTAB);
}

void save_program_options() {
    // Both program options are written, insert returns first.
    WRITESETTING(PK_INSERTRETURNS);
    WRITESETTING(PK_SAVEPROGRAMASTEXT);
}

}  // namespace

// The port is built anew by value on each call; its lambdas read the shell's globals when they are
// called, so answers such as whether a bar is shown are current at the time of asking.
qx::host::WindowPort window_port() {
    qx::host::WindowPort p{};
    p.notify_window_change = notify_window_change;
    p.set_window_titles = SETWINDOWTITLES;
    p.ask_password = password_request;
    p.text_request = text_request;
    p.note_in_status = status_note;
    p.show_status_text = SHOWSTATUSTEXT;
    p.show_error_box = ERRORBOX;
    p.show_message_box = MESSAGEBOX;
    p.wait_for_events = MESSAGELOOP;
    p.clear_output_area = CLEARCURRENTTEXTAREA;
    p.show_record_by_code = SELECTBYCODEERR;
    p.place_text_caret = SETTEXTCARET;
    p.memory_available = GETFREEMEMORY;
    p.set_view_mode = SETVIEWMODE;
    p.field_names_shown = [] { return SHOWFIELDNAMES != 0; };
    p.update_icon_bar_kind = UPDATEICONBAR;
    // Each call creates a new font from DISPLAYFONT's record, which the caller has to delete with
    // DeleteObject.
    p.make_display_font = [] { return CreateFontIndirect(&DISPLAYFONT.font); };
    p.display_font_record = []() -> const LOGFONT* { return &DISPLAYFONT.font; };
    p.change_insert_mode = set_insert_mode;
    p.wait_edit_key = edit_key_wait;
    p.function_key_definition = function_key;
    // The editor's window is only recorded in HWNDEDITOR.
    p.editor_window_changed = [](HWND w) { HWNDEDITOR = w; };
    p.draw_text_line = REDRAWTEXTLINE;
    p.put_text_line = PUTTEXTLINE;
    p.show_caret = SHOWTEXTCARET;
    p.hide_caret = HIDETEXTCARET;
    p.move_caret_to = MOVECARET;
    p.next_key = GETNEXTKEY;
    p.command_of_key = KEYTOCOMMAND;
    p.window_defaults = []() -> int16_t* { return CREATEPLACE; };
    p.new_window_flags = []() -> uint16_t* { return &CREATEFLAGS; };
    p.new_named_data_window = new_named_data_window;
    p.current_data_window = []() -> HWND { return CURWINDOW ? CURWINDOW->window : nullptr; };
    p.held_message = []() -> const MSG* { return &KEPTMESSAGE; };
    p.icon_command_name = icon_command_name;
    // Only bit 0 counts: INSERTMODE 1 and 3 mean insert, 2 does not.
    p.insert_mode = [] { return (INSERTMODE & 1) != 0; };
    p.alert_sound = BEEP;
    p.text_cell = text_cell;
    p.app_title = [](char* out) { return GETAPPTITLE(out, 0); };
    p.bottom_bar_room = full_size_cut;
    p.update_editor_scroll = SETEDITORSCROLLPOS;
    p.show_ruler_bar = SHOWRULER;
    p.draw_ruler = REDRAWRULER;
    p.run_dialog_template = RUNDIALOG;
    p.write_editor_setting = write_editor_setting;
    p.pre_translate = loop_pretranslate;
    p.dispatch_in_main_loop = loop_dispatch;
    // A line is typed only in headless input, and the result is true only when one was typed.
    p.type_input_line = [] { return headless_input() && type_next_input_line(); };
    p.end_help_mode = end_help_mode;
    p.set_frame_title = set_frame_title;
    // The port's on flag becomes the library's hide flag: on 1 passes 0 and on 0 passes 1.
    p.show_status_bar = [](uint16_t on) { return SHOWSTATUSBAR(on ? 0 : 1); };
    p.show_selection_bar = [](uint16_t on) { return SHOWSELECTIONBAR(on ? 0 : 1); };
    // A bar counts as shown when its hidden flag is zero.
    p.status_bar_shown = [] { return STATUSBARHIDDEN == 0; };
    p.selection_bar_shown = [] { return SELECTIONBARHIDDEN == 0; };
    p.selection_button_state = selection_button_state;
    p.save_property_setting = SAVEPROPERTYSETTING;
    p.save_all_settings = SAVEALLPROPERTYSETTINGS;
    p.close_frame = [] {
        // Posting WM_CLOSE closes the frame later, from the message loop, not during this call.
        if (HWNDFRAME) PostMessage(HWNDFRAME, WM_CLOSE, 0, 0);
    };
    p.remember_recent_file = ADDMRUFILE;
    p.forget_recent_file = REMOVEMRUFILE;
    p.recent_file_name = [](uint16_t list, uint16_t k) -> const char* {
        // Only lists 0 to 2 and entries 0 to 3 are read; list 3 or entry 4 gives null.
        return list <= 2 && k < 4 ? RECENTFILES[list].entries[k].name : nullptr;
    };
    p.check_recent_file = OPENMRUFILE;
    // which 0 gives the help file and any other value the key word, as in set_help_text.
    p.help_text = [](uint16_t which) -> const char* { return which ? CUSTOMHELPKEY : CUSTOMHELPFILE; };
    p.set_help_text = set_help_text;
    p.help_number = help_number;
    p.set_help_number = set_help_number;
    p.general_request = AUTODIALOGBOX;
    p.request_open_mode = request_open_mode;
    p.close_image_display = IMGCLOSECURRENT;
    // A data window with creation value 0 is made, so it has no name.
    p.new_data_window = [](HWND* out) { return CREATEDATAWINDOW(out, 0, 0); };
    p.with_window_context = WITHWINDOWCONTEXT;
    p.make_window_current = make_window_current;
    p.new_output_window = new_output_window;
    p.select_output_window = select_output_window;
    // CURWINDOW is read at call time, not when the port was built.
    p.redisplay_current = [](uint16_t code) { REDISPLAYWINDOW(code, CURWINDOW); };
    p.frame_client_rect = GETFRAMECLIENTRECT;
    p.status_menu_select = status_menu_select;
    p.ask_save_changes = ASKSAVECHANGES;
    p.end_busy_for_edit = end_busy_for_edit;
    p.ask_condition = ASKCONDITION;
    p.out_of_memory_box = NOMEMORYBOX;
    p.show_about_box = SHOWABOUTBOX;
    // As with the other bars, on is turned into a hide flag.
    p.show_icon_bar = [](uint16_t on) { return SETICONBARSHOWN(on ? 0 : 1); };
    p.icon_bar_shown = [] { return ICONBARHIDDEN == 0; };
    // Exactly four values are copied, so sizes must have room for four.
    p.frame_tracking = [](int16_t* sizes) { std::copy(FRAMETRACK, FRAMETRACK + 4, sizes); };
    p.system_information = GETSYSTEMINFO;
    p.application_setting = app_setting;
    p.change_application_setting = set_app_setting;
    p.application_setting_text = app_setting_text;
    p.change_application_setting_text = set_app_setting_text;
    p.redraw_selection_buttons = [] { ENABLESELECTIONBUTTONS(uint16_t(-1), 0); };
    p.activate_current_window = activate_current_window;
    p.save_program_options = save_program_options;
    p.text_margins = PREFS.text_margins;
    return p;
}

}  // namespace qx::shell
