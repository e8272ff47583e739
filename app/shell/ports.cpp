// The ports the shell serves, filled at start-up: the interpreter's way up
// to the shell (ShellPort), the windows and menus ports of the parts below
// the interpreter, and the shell's own operations of the interpreter's
// ports (the interpreter fills the rest of those, qx::interp::install_host_ports).
#include "shell/ports.h"

#include <algorithm>
#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/records.h"
#include "interp/interp.h"
#include "exchange/exchange.h"
#include "ports/evaluation.h"
#include "ports/menus.h"
#include "ports/output.h"
#include "ports/programs.h"
#include "ports/recorder.h"
#include "ports/recordreads.h"
#include "ports/serial.h"
#include "ports/windows.h"
#include "interp/shellport.h"
#include "qx/appstate.h"
#include "qx/help.h"
#include "qxplat/profile.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/outwin.h"
#include "qx/splash.h"
#include "qx/statusbar.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "editors/editors.h"
#include "shell/macrec.h"
#include "shell/barprog.h"
#include "shell/bars.h"
#include "shell/bartree.h"
#include "qx/resloaders.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/filelink.h"
#include "shell/headless.h"
#include "shell/helpstate.h"
#include "shell/hostsvc.h"
#include "shell/iconbars.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/listreq.h"
#include "shell/navigate.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/navigate.h"
#include "shell/optdlg.h"
#include "shell/output.h"
#include "shell/prefs.h"
#include "shell/progbars.h"
#include "shell/print.h"
#include "shell/startup.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/windows.h"
#include "shell/editormenu.h"
#include "shell/keys.h"
#include "shell/ruler.h"
#include "shell/formcmds.h"
#include "shell/resids.h"
#include "formview/formview.h"

namespace qx::shell {

namespace {

using namespace qxplat;

// ---- Output windows ----

HWND output_window_owner(bool fresh) { return fresh && MDIMODE ? HWNDMDICLIENT : HWNDFRAME; }

HWND create_output_window(const char* title, bool) {
    // Without a display the finished lines of output windows join the text mirror.
    qx::uwin::set_output_line_hook([](HWND, const char* line) {
        if (std::FILE* out = text_mirror()) {
            flush_text_mirror();
            // Layout codes and attribute pairs are not text.
            std::string plain;
            for (const char* p = line; *p; ++p) {
                const auto c = static_cast<uint8_t>(*p);
                if (c == 4 && p[1]) ++p;
                else if (c == 1 || c >= 10) plain.push_back(*p);
            }
            const std::string text = ansi_to_utf8(plain) + "\n";
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
        }
    });
    if (MDIMODE && HWNDMDICLIENT)
        return CREATEOUTPUTWINDOW(HWNDMDICLIENT, reinterpret_cast<QXTEXT>(title), nullptr, nullptr, 0,
                                  THEHOSTCALLBACKS, nullptr);
    // A popup of the frame over its client area.
    if (!HWNDFRAME) return nullptr;
    RECT client{};
    GetClientRect(HWNDFRAME, &client);
    POINT origin{0, 0};
    ClientToScreen(HWNDFRAME, &origin);
    const RECT place{origin.x, origin.y, client.right > 0 ? client.right : 400, client.bottom > 0 ? client.bottom : 300};
    return CREATEOUTPUTWINDOW(HWNDFRAME, reinterpret_cast<QXTEXT>(title), nullptr, &place, 0, THEHOSTCALLBACKS,
                              nullptr);
}

// ---- Windows, bars and the status line ----

void notify_window_change(WINDOWCONTEXT* window, uint16_t kind) {
    NOTIFYWINDOWCHANGE(window ? window : CURWINDOW, kind);
}

void set_title_addition(const char* text) {
    std::strncpy(TITLEADDITION, text ? text : "", sizeof TITLEADDITION - 1);
    TITLEADDITION[sizeof TITLEADDITION - 1] = 0;
    SETFRAMETITLE(nullptr);
}

constexpr uint16_t kAllSelectionButtons = 0x7FFE;  // buttons 1 to 14

uint16_t show_selection_bar(uint16_t on) { return SHOWSELECTIONBAR(on ? 0 : 1); }

void enable_selection_buttons(bool on) { ENABLESELECTIONBUTTONS(kAllSelectionButtons, on ? 1 : 0); }

void show_splash() {
    if (!HWNDFRAME) return;
    RECT client{};
    GetClientRect(HWNDFRAME, &client);
    HWND splash = nullptr;
    SPLASHSCREEN(&splash, HWNDFRAME, &client);
}

uint16_t set_frame_icon(const char* file, int32_t number) {
    return SETAPPICON(file ? reinterpret_cast<uintptr_t>(file) : uintptr_t(uint16_t(number)));
}

// SET MENU ON puts up the program's bar (when it has one), SET MENU OFF
// the built-in one; the program's bar is kept for the next MENU ON.
void program_menus(bool on) {
    if (on) {
        REMOVEEMPTYMENUBAR();
        UISTATEWORD |= UI_MENUSON;
        show_program_menu_bar();
    } else {
        UISTATEWORD &= uint16_t(~UI_MENUSON);
        program_menu_bar(qx::interp::PMB_OFF);
    }
}

void help_buttons(bool on) {
    char value[8] = {};
    GetPrivateProfileString("Quaxel", "HelpButtons", "1", value, sizeof value, "QX30.INI");
    SETHELPBUTTONMODE(HWNDFRAME, on && std::atoi(value) != 0 ? 1 : 0);
}

// ---- Printing and fonts ----

// The printer's metrics read again: 0, or 4 when no printer context can be made.
uint16_t printer_metrics() { return GETPRINTERMETRICS() < 0 ? qx::msg::kCantOpenThePrinter : 0; }

bool printer_dialog() { return (PRINTERSETUPDIALOG() & 0xFFFF) != 0; }

uint16_t select_printer(const char* device, const char* driver, const char* port, bool driver_setup) {
    SELECTPRINTER(device, driver, port);
    if (driver_setup) SETPRINTERFIELDS();
    return printer_metrics();
}

void add_template(const char* name, const char* description) {
    std::string plain = name;
    plain.erase(std::min(plain.find(';'), plain.size()));
    const size_t dot = plain.find_last_of('.');
    if (dot == std::string::npos || plain.find_first_of("\\:", dot) != std::string::npos) plain += ".QXF";
    char full[128] = {};
    std::snprintf(full, sizeof full, "%s", plain.c_str());
    PATHMAKEFULL(full, 1);
    for (char* c = full; *c; ++c) *c = char(std::toupper(uint8_t(*c)));
    ADDTEMPLATE(full, description);
}

void printer_value(int16_t n, char* text, uint16_t size, int16_t* number) {
    if (n >= 1) {
        *number = GETDEVMODEFIELD(uint16_t(n));
        return;
    }
    char device[80] = {}, driver[80] = {}, port[80] = {};
    printer_names(device, driver, port, sizeof device);
    std::snprintf(text, size, "%s", n < 0 ? device : port);
}

uint16_t page_setup(const char* text) {
    if (!text) {
        if (!PAGESETUPDIALOG()) return qx::msg::kBreak;
    } else {
        // The printer's page is known first, so that the margins given are
        // measured against it rather than forgotten as a new printer's.
        if (GETPRINTERMETRICS() < 0) return msg::kCantOpenThePrinter;
        PARSEMARGINS(text);
    }
    const int16_t adjusted = GETPRINTERMETRICS();
    if (adjusted < 0) return qx::msg::kCantOpenThePrinter;
    return adjusted ? qx::msg::kInvalidMarginsSelected : 0;
}

uint16_t set_printer_font(const char* text) {
    PARSEFONTSPEC(text, 0);
    return printer_metrics();
}

uint16_t set_text_font(const char* text) {
    SETDISPLAYFONT(text);
    if (print_job_active()) SETPRINTATTRIBUTE(55);
    return printer_metrics();
}

// The program's own help file and default (SET HELP); the shell's fields
// hold them for the Help menu and F1.
void set_help_file(const char* file) {
    std::snprintf(CUSTOMHELPFILE, sizeof CUSTOMHELPFILE, "%s", file ? file : "");
}

void set_help_context(const char* key, int32_t context) {
    std::snprintf(CUSTOMHELPKEY, sizeof CUSTOMHELPKEY, "%s", key ? key : "");
    CUSTOMHELPCONTEXT = key ? 0 : context;
}

uint16_t request_dialog(QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length, const char* extension,
                        uint32_t flags, uint16_t kind, int16_t x, int16_t y, uint16_t* open_mode) {
    DLGPOSX = x;
    DLGPOSY = y;
    HELPCONTEXT = 0;
    OPENMODE = 0;
    const uint16_t confirmed = AUTODIALOGBOX(first, second, buffer, max_length, extension, flags, kind);
    if (open_mode) *open_mode = OPENMODE;
    return confirmed;
}

// The list request's source, handed to the list requester (kind 9) and
// to the lookup list of the request dialog (kind 8).
qx::interp::RequestList g_request_list{};

uint16_t read_request_row(void*, uint16_t mode, const LISTROWPOS* at, const char* key, LISTROWPOS* pos,
                          const char* values[4], uint16_t* count) {
    qx::interp::RequestRowPos from{}, to{};
    if (at) from = {at->key, at->record};
    const uint16_t e = g_request_list.read(g_request_list.data, mode, at ? &from : nullptr, key, &to, values, count);
    if (pos) *pos = {to.key, to.record};
    return e;
}

void set_request_list(const qx::interp::RequestList* list) {
    LookupRows& lookup = lookup_rows();
    LISTSOURCE = LISTREQSOURCE{};
    lookup = LookupRows{};
    g_request_list = list ? *list : qx::interp::RequestList{};
    if (!list) return;
    if (list->read) {
        LISTSOURCE.read = read_request_row;
        for (int i = 0; i < 4; ++i) LISTSOURCE.widths[i] = list->widths[i];
        LISTSOURCE.row_width = 72;
    }
    if (list->row) {
        lookup.in_memory = list->in_memory;
        lookup.rows = list->rows;
        lookup.row = list->row;
        lookup.data = list->data;
    }
}

qx::interp::ShellPort make_shell_port() {
    qx::interp::ShellPort p{};
    p.error_box = ERRORBOX;
    p.message_box = MESSAGEBOX;
    p.request_dialog = request_dialog;
    p.set_request_list = set_request_list;
    p.enable_tool_window = [](bool on) {
        HWND bar = reinterpret_cast<HWND>(HWNDICONBAR);
        if (bar && IsWindow(bar)) EnableWindow(bar, on ? TRUE : FALSE);
    };
    p.no_memory_box = NOMEMORYBOX;
    p.math_error = MATHERROR;
    p.put_char = TEXTPUTCHAR;
    p.set_attribute = SETOUTPUTATTRIBUTE;
    p.clear_text_area = CLEARCURRENTTEXTAREA;
    p.set_caret = SETTEXTCARET;
    p.home_caret = HOMETEXTCARET;
    p.create_output_window = create_output_window;
    p.output_window_owner = output_window_owner;
    p.list_directory = LISTDIRECTORY;
    p.message_loop = MESSAGELOOP;
    p.busy = shell_busy;
    p.end_busy = ENDBUSY;
    p.wait_cursor = SHOWWAITCURSOR;
    p.normal_cursor = SHOWNORMALCURSOR;
    p.key_to_command = KEYTOCOMMAND;
    p.key_buffer_count = key_buffer_count;
    p.take_buffered_key = take_buffered_key;
    p.clear_key_buffer = clear_key_buffer;
    p.type_next_input_line = [] { return headless_input() && type_next_input_line(); };
    p.unattended = headless_input;
    p.stop_key_text = [] { set_pending_key_text(nullptr); };
    p.activate_context = ACTIVATEWINDOWCONTEXT;
    p.new_data_window = [](HWND* made) -> uint16_t {
        *made = nullptr;
        return MDIMODE ? CREATEDATAWINDOW(made, 0, 0) : 0;
    };
    p.destroy_data_window = [](HWND window) {
        if (window && IsWindow(window)) SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
    };
    p.set_window_titles = SETWINDOWTITLES;
    p.set_app_title = [](const char* text) {
        SETAPPTITLE(text);
        SETFRAMETITLE(nullptr);
    };
    p.notify_window_change = notify_window_change;
    p.set_title_addition = set_title_addition;
    p.status_text = SHOWSTATUSTEXT;
    p.status_text_now = [](QXTEXT text) {
        if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, QXSB_TIMEDTEXT, 0, 0);
        SHOWSTATUSTEXT(text);
    };
    p.set_table_grid = [](bool on) { SETTABLEGRID(on ? 1 : 0); };
    p.show_field_names = [](bool on) { SETSHOWFIELDNAMES(on ? 1 : 0); };
    p.set_use_display_font = [](bool on) { SETUSEDISPLAYFONT(on ? 1 : 0); };
    p.show_selection_bar = show_selection_bar;
    p.selection_button = set_program_selection_button;
    p.enable_selection_buttons = enable_selection_buttons;
    p.update_stop_button = UPDATESTOPBUTTON;
    p.panel_waiting = enable_selection_buttons;
    p.update_icon_bar = [] { UPDATEICONBAR(0xFFFF); };
    p.show_splash = show_splash;
    p.set_frame_icon = set_frame_icon;
    p.program_menus = program_menus;
    p.program_menu_bar = program_menu_bar;
    p.program_menu_item = program_menu_item;
    p.program_icon_bar = program_icon_bar;
    p.program_icon_button = program_icon_button;
    p.help_buttons = help_buttons;
    p.set_display = SETDISPLAY;
    p.set_position = SETPOSITION;
    p.begin_print_job = BEGINPRINTJOB;
    p.end_print_job = ENDPRINTJOB;
    p.print_char = [](char c) { PRINTCHAR(uint8_t(c)); };
    p.print_attribute = SETPRINTATTRIBUTE;
    p.printer_dialog = printer_dialog;
    p.select_printer = select_printer;
    p.printer_value = printer_value;
    p.add_template = add_template;
    p.ask_condition = ASKCONDITION;
    p.page_setup = page_setup;
    p.set_printer_font = set_printer_font;
    p.set_text_font = set_text_font;
    p.load_settings = LOADPREFERENCES;
    p.save_settings = WRITESYSTEMSETTINGS;
    p.write_setting = WRITESETTING;
    p.stopped_menu_command = stopped_menu_command;
    p.set_help_file = set_help_file;
    p.set_help_context = set_help_context;
    p.system_item = GETSYSTEMINFO;
    p.set_file_limits = SETFILELIMITS;
    p.check_stack = CHECKSTACK;
    p.free_memory = GETFREEMEMORY;
    p.insert_name_node = INSERTNAMENODE;
    p.call_library_function = CALLDLLFUNCTION;
    p.file_operation = DOFILEOPERATION;
    p.record_directory = record_directory;
    return p;
}

// ---- The parts' ports (app/ports/) ----

// The output channels' state, the printer's page in it while output goes
// to a print job.
qx::host::ChannelState channels() {
    const qx::interp::Channels& c = qx::interp::g_channels;
    qx::host::ChannelState state{c.out, c.in, c.window, c.column, c.line, c.page_length, c.width, c.input_ended, c.ansi_convert};
    if ((qx::interp::g_output_kind & 0x02) && print_job_active()) {
        // The printer's page: its lines and characters per line.
        int16_t at[4] = {};
        print_position(at);
        state.page_length = static_cast<uint16_t>(at[2] > 0 ? at[2] : 1);
        state.width = static_cast<uint16_t>(at[3] > 0 ? at[3] : 1);
    }
    return state;
}

// The operations of the interpreter's ports that are the shell's own: the
// shell's name lists and the group filter, the printer, the recorder's lines
// of the shell's commands. The interpreter fills the rest
// (qx::interp::install_host_ports).
void fill_shell_operations() {
    using namespace qx::interp;
    qx::host::ProgramPort& programs = qx::host::g_programs;
    qx::host::RecordReadPort& records = qx::host::g_record_reads;
    qx::host::OutputPort& output = qx::host::g_output;
    qx::host::RecorderPort& recorder = qx::host::g_recorder;
    programs.add_name_node = INSERTNAMENODE;
    records.start_group_filter = begin_group_filter;
    records.finish_group_filter = end_group_filter;
    records.list_names = FILLNAMELIST;
    records.field_definition_line = FORMATFIELDLINE;
    records.set_file_limits = SETFILELIMITS;
    output.print_wrapped_char = PRINTERPUTCHAR;
    output.set_print_wrap = [](uint16_t start, uint16_t columns) {
        PRINTWRAPSTART = start;
        PRINTWRAPCOLUMNS = columns;
    };
    output.printer_output = [](uint16_t on) {
        RESETOUTPUTCHANNEL();
        if (!on) return;
        BEGINPRINTJOB();
        PRINTDOUBLESPACING = (on & 2) ? 1 : 0;
        g_output_kind = OUT_PRINTER;
        qx::interp::printer_counts();
    };
    output.print_job_cancelled = [] { return print_job_dc() && !ABPRINT(print_job_dc(), 0); };
    output.printer_character_cell = [](qx::host::PrinterCell* c) {
        printer_cell(&c->char_width, &c->line_height, &c->dpi_x, &c->dpi_y, &c->offset_x, &c->offset_y);
    };
    output.report_print_job = [](uint16_t op) -> qxplat::HDC {
        switch (op) {
            case 1: BEGINPRINTJOB(); return print_job_dc();
            case 2: EJECTPAGE(); return print_job_dc();
            default: ENDPRINTJOB(); return nullptr;
        }
    };
    output.ask_printer_setup = PRINTERSETUPDIALOG;
    output.current_printer_names = [](qx::host::PrinterNames* n) {
        printer_names(n->device, n->driver, n->port, sizeof n->device);
    };
    output.printer_mode_field = printer_field;
    output.use_printer = choose_printer;
    output.printer_metrics = GETPRINTERMETRICS;
    output.printer_font_text = [](char* out) { FORMATFONTSPEC(&PRINTFONT, 0, out); };
    output.set_printer_font = [](const char* text) { PARSEFONTSPEC(text, 0); };
    output.printing_position = print_position;
    output.move_printing_position = set_print_position;
    output.printable_page_mm = printer_page_mm;
    output.channels = channels;
    recorder.record_file_open = [](const char* name, uint16_t mode, uint16_t new_window) { MACRECFILECMD(name, mode, new_window); };
    recorder.record_form_open = [](const char* name, uint16_t mode) { MACRECOPENFORM(name, mode, 0); };
    recorder.record_field_layout = MACRECFIELDLAYOUT;
    recorder.record_field_selection = MACRECFIELDSELECTION;
    recorder.record_directory_change = MACRECDIRECTORY;
}

// The windows port: boxes, windows, the frame, keys, settings.
qx::host::WindowPort window_port() {
    using namespace qx::interp;
    qx::host::WindowPort p{};
    p.notify_window_change = notify_window_change;
    p.set_window_titles = SETWINDOWTITLES;
    p.ask_password = password_request;
    p.text_request = [](uint16_t title, char* buffer, uint16_t max_length, uint16_t help) {
        HELPCONTEXT = help;
        return AUTODIALOGBOX(title, 0, buffer, max_length, nullptr, 0, 0) == 1;
    };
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
    p.make_display_font = [] { return CreateFontIndirect(&DISPLAYFONT.font); };
    p.display_font_record = []() -> const LOGFONT* { return &DISPLAYFONT.font; };
    p.change_insert_mode = set_insert_mode;
    p.wait_edit_key = edit_key_wait;
    p.function_key_definition = function_key;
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
    p.new_named_data_window = [](const char* name, HWND* out) -> uint16_t {
        const uint16_t e = CREATEDATAWINDOW(out, reinterpret_cast<uintptr_t>(name), 0);
        if (!e) SETWINDOWTITLES();
        return e;
    };
    p.current_data_window = []() -> HWND { return CURWINDOW ? CURWINDOW->window : nullptr; };
    p.held_message = []() -> const MSG* { return &KEPTMESSAGE; };
    p.icon_command_name = [](uint16_t number, char* name) -> uint16_t {
        uint32_t object = 0;
        return FINDICONBARCOMMAND(number, name, &object);
    };
    p.insert_mode = [] { return (INSERTMODE & 1) != 0; };
    p.alert_sound = BEEP;
    p.text_cell = [](int16_t* w, int16_t* h) {
        *w = TEXTCHARWIDTH > 0 ? TEXTCHARWIDTH : 8;
        *h = TEXTLINEHEIGHT > 0 ? TEXTLINEHEIGHT : 16;
    };
    p.app_title = [](char* out) { return GETAPPTITLE(out, 0); };
    p.bottom_bar_room = full_size_cut;
    p.update_editor_scroll = SETEDITORSCROLLPOS;
    p.show_ruler_bar = SHOWRULER;
    p.draw_ruler = REDRAWRULER;
    p.run_dialog_template = RUNDIALOG;
    p.write_editor_setting = [](uint16_t which) {
        WRITESETTING(which == EDSET_TEXTMARGINS     ? PK_TEXTMARGINS
                     : which == EDSET_PROGRAMCOLORS ? PK_PROGRAMCOLORS
                                                    : PK_EDITORTAB);
    };
    p.pre_translate = loop_pretranslate;
    p.dispatch_in_main_loop = loop_dispatch;
    p.type_input_line = [] { return headless_input() && type_next_input_line(); };
    p.end_help_mode = [] {
        if (!in_help_mode()) return false;
        qx::shell::leave_help_mode();
        return true;
    };
    p.set_frame_title = [](const char* text) {
        FRAMETITLEFIXED = text && *text ? 1 : 0;
        SETFRAMETITLE(text && *text ? text : nullptr);
    };
    p.show_status_bar = [](uint16_t on) { return SHOWSTATUSBAR(on ? 0 : 1); };
    p.show_selection_bar = [](uint16_t on) { return SHOWSELECTIONBAR(on ? 0 : 1); };
    p.status_bar_shown = [] { return STATUSBARHIDDEN == 0; };
    p.selection_bar_shown = [] { return SELECTIONBARHIDDEN == 0; };
    p.selection_button_state = [](uint16_t n, uint16_t pressed) {
        if (pressed) PRESSSELECTIONBUTTON(n);
        else RELEASESELECTIONBUTTON(n);
    };
    p.save_property_setting = SAVEPROPERTYSETTING;
    p.save_all_settings = SAVEALLPROPERTYSETTINGS;
    p.close_frame = [] {
        if (HWNDFRAME) PostMessage(HWNDFRAME, WM_CLOSE, 0, 0);
    };
    p.remember_recent_file = ADDMRUFILE;
    p.forget_recent_file = REMOVEMRUFILE;
    p.recent_file_name = [](uint16_t list, uint16_t k) -> const char* {
        return list <= 2 && k < 4 ? RECENTFILES[list].entries[k].name : nullptr;
    };
    p.check_recent_file = OPENMRUFILE;
    p.help_text = [](uint16_t which) -> const char* { return which ? CUSTOMHELPKEY : CUSTOMHELPFILE; };
    p.set_help_text = [](uint16_t which, const char* text) -> uint16_t {
        const size_t n = std::strlen(text);
        if (which) {
            if (n >= sizeof CUSTOMHELPKEY) return qx::msg::kStringTooLong;
            std::memcpy(CUSTOMHELPKEY, text, n + 1);
        } else {
            if (n >= sizeof CUSTOMHELPFILE) return qx::msg::kStringTooLong;
            set_help_file(text);
        }
        return 0;
    };
    p.help_number = [](uint16_t which) -> int32_t {
        return which ? int32_t(HWNDFRAME ? INHELPBUTTONMODE(HWNDFRAME) : 0) : CUSTOMHELPCONTEXT;
    };
    p.set_help_number = [](uint16_t which, int32_t value) -> uint16_t {
        if (!which) {
            CUSTOMHELPCONTEXT = value;
            return 0;
        }
        if (HWNDFRAME) SETHELPBUTTONMODE(HWNDFRAME, uint16_t(value));  // answers the mode before
        return 0;
    };
    p.general_request = AUTODIALOGBOX;
    p.request_open_mode = [](int32_t set, uint16_t* new_window) -> uint16_t {
        if (set >= 0) OPENMODE = uint16_t(set);
        if (new_window) *new_window = NEWWINDOWCHOICE;
        return OPENMODE;
    };
    p.close_image_display = IMGCLOSECURRENT;
    p.new_data_window = [](HWND* out) { return CREATEDATAWINDOW(out, 0, 0); };
    p.with_window_context = [](WINDOWCONTEXT* c, uint16_t (*procedure)(void*), void* argument) {
        return WITHWINDOWCONTEXT(c, procedure, argument);
    };
    p.make_window_current = [](WINDOWCONTEXT* c) {
        if (!c) return;
        WINDOWCONTEXT* previous = CURWINDOW;
        CURWINDOW = c;
        if (MAINSESSION) MAINSESSION->client_ptr = &c->lock_client;
        if (previous != c) qx::interp::window_changed(c);
    };
    p.new_output_window = [](const char* name) -> HWND {
        HWND before = HWNDOUTPUT;
        if (!OPENOUTPUTWINDOW(qx::text_arg(""), 1, reinterpret_cast<uintptr_t>(name))) return nullptr;
        return HWNDOUTPUT != before ? HWNDOUTPUT : nullptr;
    };
    p.select_output_window = [](HWND w) {
        if (!w || !IsWindow(w)) return;
        HWNDOUTPUT = w;
        qx::interp::g_channels.window = w;
        qx::interp::set_output_destination(OUTD_WINDOWCOLUMNS);
    };
    p.redisplay_current = [](uint16_t code) { REDISPLAYWINDOW(code, CURWINDOW); };
    p.frame_client_rect = GETFRAMECLIENTRECT;
    p.status_menu_select = [](uint16_t item, uint16_t flags) {
        if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, WM_MENUSELECT, WPARAM(item) | (WPARAM(flags) << 16), 0);
    };
    p.ask_save_changes = ASKSAVECHANGES;
    p.end_busy_for_edit = [] {
        ENDBUSY(0);
        FLAGMENUINTERRUPT();
    };
    p.ask_condition = ASKCONDITION;
    p.out_of_memory_box = NOMEMORYBOX;
    p.show_about_box = SHOWABOUTBOX;
    p.show_icon_bar = [](uint16_t on) { return SETICONBARSHOWN(on ? 0 : 1); };
    p.icon_bar_shown = [] { return ICONBARHIDDEN == 0; };
    p.frame_tracking = [](int16_t* sizes) { std::copy(FRAMETRACK, FRAMETRACK + 4, sizes); };
    p.system_information = GETSYSTEMINFO;
    p.application_setting = app_setting;
    p.change_application_setting = set_app_setting;
    p.application_setting_text = app_setting_text;
    p.change_application_setting_text = set_app_setting_text;
    p.redraw_selection_buttons = [] { ENABLESELECTIONBUTTONS(uint16_t(-1), 0); };
    p.activate_current_window = [] {
        if (!HWNDFRAME) return;
        if (MDIMODE && CURWINDOW && CURWINDOW->window && HWNDMDICLIENT)
            SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(CURWINDOW->window), 0);
        SetActiveWindow(HWNDFRAME);
    };
    p.save_program_options = [] {
        WRITESETTING(PK_INSERTRETURNS);
        WRITESETTING(PK_SAVEPROGRAMASTEXT);
    };
    p.text_margins = PREFS.text_margins;

    return p;
}

// The menus port: menu bars, icon bars and their editors.
qx::host::MenuPort menu_port() {
    using namespace qx::interp;
    qx::host::MenuPort p{};
    p.make_menu_bar = new_object_menu_bar;
    p.menu_bar_of_set = [](uint16_t set) -> MENUBARRECORD* { return set < 3 ? MENUBARSETS[set].menu : nullptr; };
    p.menu_of_bar = [](MENUBARRECORD* bar) -> HMENU { return bar ? bar->menu : nullptr; };
    p.menu_bar_object = [](MENUBARRECORD* bar) -> uint32_t* { return bar ? &bar->object : nullptr; };
    p.current_menu_set = [] { return CURRENTMENUSET; };
    p.assign_menu_item = set_menu_item;
    p.assign_menu_shortcut = set_menu_shortcut;
    p.menu_item_shortcut = menu_shortcut_text;
    p.install_program_menu_bar = use_menu_bar;
    p.show_as_builtin_menu_bar = make_builtin_menu_bar;
    p.discard_menu_bar = free_object_menu_bar;
    p.draw_frame_menu = redraw_frame_menu;
    p.show_placeholder_menu = [](bool on) {
        if (on) SHOWEMPTYMENUBAR(1);
        else UISTATEWORD &= uint16_t(~UI_PLACEHOLDER);
    };
    p.placeholder_menu_up = placeholder_menu_shown;
    p.rebuild_menu_bar = REBUILDMENUBAR;
    p.show_editor_menu = set_editor_menu;
    p.editor_accelerators = [](uint16_t text_mode) {
        return editor_shortcuts(text_mode ? EDITORMENU_TEXT : EDITORMENU_PROGRAM);
    };
    p.menu_command = run_menu_command;
    p.icon_from_bitmap = ICONFROMBITMAP;
    p.new_icon_bar = new_object_icon_bar;
    p.icon_bar_of_set = [](uint16_t set) -> USERICONBAR* {
        return set < 3 ? static_cast<USERICONBAR*>(MENUBARSETS[set].iconbar) : nullptr;
    };
    p.current_icon_set = [] { return CURRENTICONSET; };
    p.install_program_icon_bar = use_icon_bar;
    p.show_as_native_icon_bar = make_native_icon_bar;
    p.free_icon_bar = free_object_icon_bar;
    p.insert_icon_button = insert_icon_item;
    p.drop_icon_item = remove_icon_item;
    p.assign_icon_item_text = set_icon_item_text;
    p.show_current_icon_bar = SHOWCURRENTICONBAR;
    p.leave_program_icon_bar = RESETUSERICONBAR;
    p.reload_icon_bar = []() -> uint16_t {
        MENUBARSET* set = &MENUBARSETS[CURRENTICONSET];
        auto* old = static_cast<USERICONBAR*>(set->iconbar);
        FREEICONBARRECORD(&old, 1);
        set->iconbar = nullptr;
        const uint16_t e = LOADMENUBARSET(set, MBS_ICONBAR | MBS_BUILTIN);
        if (auto* now = static_cast<USERICONBAR*>(set->iconbar)) now->changed = 1;
        SHOWCURRENTICONBAR();
        return e;
    };
    p.menu_editor_load = menu_editor_load;
    p.menu_editor_store = menu_editor_save;
    p.menu_editor_gone = [](uint16_t) {
        // The frame's own shortcuts come back.
        if (MENUBARSETS[CURRENTMENUSET].menu)
            use_bar_shortcuts(MENUBARSETS[CURRENTMENUSET].menu);
        else
            set_frame_accelerators(QXLOADACCELERATORS(MDIMODE ? res::kMdiShortcuts : res::kFrameShortcuts));
    };
    p.icon_button_size = GETBUTTONSIZE;
    p.draw_icon_button = DRAWICONBUTTON;
    p.fill_procedure_list = FILLPROCEDURELIST;
    p.check_procedure_name = CHECKPROCEDURENAME;
    p.show_command_info = SHOWCOMMANDINFO;
    p.pick_bitmap_file = PICKBITMAPFILE;
    return p;
}


}  // namespace

void install_ports() {
    qx::interp::g_shell = make_shell_port();
    qx::host::g_windows = window_port();
    qx::host::g_menus = menu_port();
    qx::interp::install_host_ports();
    fill_shell_operations();
    qx::formview::g_builder_new_file = create_new_file_ex;
    install_part_ports();
}

uint16_t open_database_file(const char* name, uint16_t mode1, uint16_t mode2, FILEOBJECT** out) {
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] { OPENDBFILE(name, mode2 ? mode2 : 33, mode1); });
    if (e) return REPORTERROR(REPORT_SHOW, e) & ERR_NUMBER;
    if (out) *out = CURWINDOW ? CURWINDOW->current_file : nullptr;
    // The window shows the file at once.
    if (CURWINDOW && CURWINDOW->current_file) REDISPLAYCURRENT();
    return 0;
}

}  // namespace qx::shell
