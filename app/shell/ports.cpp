// The ports the shell serves, installed at start-up: the interpreter's way
// up to the shell (ShellPort, filled here), the windows and menus ports of
// the parts below the interpreter (windowport.cpp, menubars.cpp), and the
// shell's own operations of the interpreter's ports (the printer's in
// printops.cpp; the interpreter fills the rest, qx::interp::install_host_ports).
#include "shell/ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formview/formview.h"
#include "interp/interp.h"
#include "interp/shellport.h"
#include "ports/menus.h"
#include "ports/output.h"
#include "ports/programs.h"
#include "ports/recorder.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/help.h"
#include "qx/outwin.h"
#include "qx/splash.h"
#include "qx/statusbar.h"
#include "qxplat/charset.h"
#include "qxplat/profile.h"
#include "qxplat/user.h"
#include "records/records.h"
#include "shell/bars.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/formcmds.h"
#include "shell/headless.h"
#include "shell/helpstate.h"
#include "shell/hostsvc.h"
#include "shell/iconbars.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/listreq.h"
#include "shell/macrec.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/navigate.h"
#include "shell/output.h"
#include "shell/prefs.h"
#include "shell/progbars.h"
#include "shell/startup.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/windows.h"

namespace qx::shell {

namespace {

using namespace qxplat;

// ---- Output windows ----

HWND output_window_owner(bool fresh) { return fresh && MDIMODE ? HWNDMDICLIENT : HWNDFRAME; }

// Each call installs the line hook again, replacing the one before. The hook writes only when a
// text mirror exists, and flushes the mirror first so its earlier text comes out ahead of the
// line.
HWND create_output_window(const char* title, bool) {
    // Without a display the finished lines of output windows join the text mirror.
    qx::uwin::set_output_line_hook([](HWND, const char* line) {
        if (std::FILE* out = text_mirror()) {
            flush_text_mirror();
            // Layout codes and attribute pairs are not text.
            std::string plain;
            // Byte 4 takes the byte after it along with it. Bytes 2 to 9 other than 4 are dropped,
            // as is a 4 at the end. Byte 1 and everything from 10 up, high bytes included, are
            // kept. So 'A', 4, 'x', 'B' comes out as AB.
            for (const char* p = line; *p; ++p) {
                const auto c = static_cast<uint8_t>(*p);
                if (c == 4 && p[1]) ++p;
                else if (c == 1 || c >= 10) plain.push_back(*p);
            }
            // Each line is written as UTF-8 with a newline and flushed at once.
            const std::string text = ansi_to_utf8(plain) + "\n";
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
        }
    });
    // In MDI mode the window gets neither a font nor a place, leaving both to CREATEOUTPUTWINDOW.
    if (MDIMODE && HWNDMDICLIENT)
        return CREATEOUTPUTWINDOW(HWNDMDICLIENT, reinterpret_cast<QXTEXT>(title), nullptr, nullptr, 0,
                                  THEHOSTCALLBACKS, nullptr);
    // A popup of the frame over its client area.
    if (!HWNDFRAME) return nullptr;
    RECT client{};
    GetClientRect(HWNDFRAME, &client);
    POINT origin{0, 0};
    ClientToScreen(HWNDFRAME, &origin);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height carried
    // in the third and fourth members. An empty client area falls back to 400 by 300.
    const RECT place{origin.x, origin.y, client.right > 0 ? client.right : 400, client.bottom > 0 ? client.bottom : 300};
    return CREATEOUTPUTWINDOW(HWNDFRAME, reinterpret_cast<QXTEXT>(title), nullptr, &place, 0, THEHOSTCALLBACKS,
                              nullptr);
}

// ---- Windows, bars and the status line ----

void set_title_addition(const char* text) {
    // strncpy leaves the last byte alone on a long text, so the next line terminates it. A null
    // text clears the addition.
    std::strncpy(TITLEADDITION, text ? text : "", sizeof TITLEADDITION - 1);
    TITLEADDITION[sizeof TITLEADDITION - 1] = 0;
    SETFRAMETITLE(nullptr);
}

constexpr uint16_t kAllSelectionButtons = 0x7FFE;  // buttons 1 to 14

// SHOWSELECTIONBAR takes the opposite sense: on passes 0 and off passes 1.
uint16_t show_selection_bar(uint16_t on) { return SHOWSELECTIONBAR(on ? 0 : 1); }

void enable_selection_buttons(bool on) { ENABLESELECTIONBUTTONS(kAllSelectionButtons, on ? 1 : 0); }

void show_splash() {
    // Does nothing without a frame. The splash covers the frame's client area, and its handle is
    // not kept.
    if (!HWNDFRAME) return;
    RECT client{};
    GetClientRect(HWNDFRAME, &client);
    HWND splash = nullptr;
    SPLASHSCREEN(&splash, HWNDFRAME, &client);
}

uint16_t set_frame_icon(const char* file, int32_t number) {
    // A file name travels as its pointer value. Without one, the number is cut to its low 16 bits,
    // so 70000 becomes 4464.
    return SETAPPICON(file ? reinterpret_cast<uintptr_t>(file) : uintptr_t(uint16_t(number)));
}

// SET MENU ON puts up the program's bar (when it has one), SET MENU OFF
// the built-in one; the program's bar is kept for the next MENU ON.
void program_menus(bool on) {
    // MENU ON removes an empty bar before the program's bar goes up, and the UI_MENUSON bit
    // records the state. OFF clears the bit and switches the program bar off with PMB_OFF.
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
    // The HelpButtons setting defaults to 1. Help buttons are shown only when asked for and when
    // the setting reads as a nonzero number; a non-number counts as 0.
    GetPrivateProfileString("Quaxel", "HelpButtons", "1", value, sizeof value, "QX30.INI");
    SETHELPBUTTONMODE(HWNDFRAME, on && std::atoi(value) != 0 ? 1 : 0);
}

// Each member hands one interpreter need to a shell function. The printer members come from
// fill_printer_operations, the same routine that fills the output port.
qx::interp::ShellPort make_shell_port() {
    qx::interp::ShellPort p{};
    p.error_box = ERRORBOX;
    p.message_box = MESSAGEBOX;
    p.request_dialog = request_dialog;
    p.set_request_list = set_request_list;
    // The icon bar is enabled or disabled only while its handle names a live window.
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
    // Input lines are typed only in headless mode. Otherwise the answer is false and the input
    // queue is not touched.
    p.type_next_input_line = [] { return headless_input() && type_next_input_line(); };
    p.unattended = headless_input;
    p.stop_key_text = [] { set_pending_key_text(nullptr); };
    p.activate_context = ACTIVATEWINDOWCONTEXT;
    // Outside MDI mode no data window is made: the result is 0 and made stays null.
    p.new_data_window = [](HWND* made) -> uint16_t {
        *made = nullptr;
        return MDIMODE ? CREATEDATAWINDOW(made, 0, 0) : 0;
    };
    // A window is destroyed through the MDI client, and only while it still exists.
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
    // The status bar, when it exists, gets QXSB_TIMEDTEXT before the text is shown.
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
    // Waiting panels reuse enable_selection_buttons: true enables buttons 1 to 14 and false
    // disables them.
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
    fill_printer_operations(p);
    p.add_template = add_template;
    p.ask_condition = ASKCONDITION;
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

// The operations of the interpreter's ports that are the shell's own: the
// shell's name lists and the group filter, the printer (printops.cpp), the
// recorder's lines of the shell's commands. The interpreter fills the rest
// (qx::interp::install_host_ports).
void fill_shell_operations() {
    using namespace qx::interp;
    // These are references to the global ports, so the assignments below change them in place.
    qx::host::ProgramPort& programs = qx::host::g_programs;
    qx::host::RecordReadPort& records = qx::host::g_record_reads;
    qx::host::RecorderPort& recorder = qx::host::g_recorder;
    programs.add_name_node = INSERTNAMENODE;
    records.start_group_filter = begin_group_filter;
    records.finish_group_filter = end_group_filter;
    records.list_names = FILLNAMELIST;
    records.field_definition_line = FORMATFIELDLINE;
    records.set_file_limits = SETFILELIMITS;
    fill_printer_operations(qx::host::g_output);
    // The recorder lambdas fit the shell's recorder calls to the port; a form open always passes 0
    // as the third argument.
    recorder.record_file_open = [](const char* name, uint16_t mode, uint16_t new_window) { MACRECFILECMD(name, mode, new_window); };
    recorder.record_form_open = [](const char* name, uint16_t mode) { MACRECOPENFORM(name, mode, 0); };
    recorder.record_field_layout = MACRECFIELDLAYOUT;
    recorder.record_field_selection = MACRECFIELDSELECTION;
    recorder.record_directory_change = MACRECDIRECTORY;
}

}  // namespace

void install_ports() {
    // The shell, windows and menus ports are in place before install_host_ports runs.
    // fill_shell_operations follows it, so wherever both set a member, the shell's assignment
    // stays.
    qx::interp::g_shell = make_shell_port();
    qx::host::g_windows = window_port();
    qx::host::g_menus = menu_port();
    qx::interp::install_host_ports();
    fill_shell_operations();
    qx::formview::g_builder_new_file = create_new_file_ex;
    install_part_ports();
}

uint16_t open_database_file(const char* name, uint16_t mode1, uint16_t mode2, FILEOBJECT** out) {
    // mode2 goes to OPENDBFILE first and mode1 after it, and a zero mode2 becomes 33. Errors are
    // caught with TRAP_CALLBACK instead of leaving the function.
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] { OPENDBFILE(name, mode2 ? mode2 : 33, mode1); });
    // A caught error is shown by REPORTERROR and only its ERR_NUMBER bits are returned; out is
    // left untouched in that case.
    if (e) return REPORTERROR(REPORT_SHOW, e) & ERR_NUMBER;
    // On success, out gets the current window's current file, or null when there is no current
    // window.
    if (out) *out = CURWINDOW ? CURWINDOW->current_file : nullptr;
    // The window shows the file at once.
    if (CURWINDOW && CURWINDOW->current_file) REDISPLAYCURRENT();
    return 0;
}

}  // namespace qx::shell
