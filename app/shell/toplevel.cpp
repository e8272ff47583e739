// Open at start and the top-level cycle with its recovery.
#include "shell/toplevel.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/ending.h"
#include "qxplat/user.h"
#include "shell/barprog.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/ports.h"

namespace qx::shell {

namespace {

bool g_top_run = false;
// A run the user started, and the runs it handed over to, are going on.
bool g_user_run = false;
bool g_error_seen = false;

// What the next pass of the top level does before its cycle.
struct TopLevel {
    bool opened = false;
    uint8_t resume_mode = 0;
    std::string run_name;
};


std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

std::string in_start_directory(const char* name) {
    std::string dir = start_directory();
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir + name;
}

// The start-up program: the user's own in multi-user use, else START.QXP;
// message 15 when there is none.
void run_start_program() {
    std::string start = in_start_directory("START.QXP");
    if (!qx::interp::current_program_has_lines()) {
        if (SHARINGMODE != SHARING_SINGLE) {
            std::string own = user_start_program(USERNAME);
            if (!own.empty() && DOSTESTFILE(own.c_str()) == 0) {
                note_top_level_run();
                qx::interp::run_named_program(own.c_str());
                return;
            }
        }
        if (DOSTESTFILE("START.QXP") == 0) {
            note_top_level_run();
            qx::interp::run_named_program("START.QXP");
            return;
        }
    }
    g_error_seen = true;
    ERRORBOX(start.c_str(), msg::kCantFindThisFile);
    SHOWNORMALCURSOR();
}

void open_at_start() {
    const CommandLine& line = start_command_line();
    SHOWWAITCURSOR();
    load_start_bars();
    if (line.has_open_word) {
        // A longer name is refused rather than cut.
        if (line.open_word.size() > 254) raise_error(line.open_word.substr(0, 80).c_str(), msg::kNameTooLong);
        std::string name = line.open_word;
        std::string ext = name.size() >= 4 ? upper(name.substr(name.size() - 4)) : "";
        if (ext == ".QXD") {
            name.replace(name.size() - 4, 4, ".QXF");
            ext = ".QXF";
        }
        if (ext == ".QXF") {
            // A file that does not open has been reported already.
            if (open_database_file(name.c_str(), 0, 0, nullptr)) g_error_seen = true;
            SHOWNORMALCURSOR();
            return;
        }
        if (ext == ".QXP" || ext == ".QXR" || qx::formview::open_form(name.c_str()) != 0) {
            note_top_level_run();
            qx::interp::run_named_program(name.c_str());
            return;
        }
        // The form named at start is open: no start program runs.
        SHOWNORMALCURSOR();
        return;
    }
    run_start_program();
}

void cycle_once() {
    if (qx::interp::program_running())
        qx::interp::reset_run_state();
    else
        RESETEVENTS(EVB_NOPROGRAM);
    // Only a run the top level started ends the program when it ends; one
    // that asked for the editor (EDIT) goes on in the editor.
    if (g_top_run && (qx::interp::g_run.chain_flags & RF2_EDITSAVE)) g_top_run = false;
    // So does one that opened a bar editor.
    if (g_top_run && (qx::editors::menu_editor_window(1) || qx::editors::menu_editor_window(0))) g_top_run = false;
    if (g_top_run && !qx::interp::run_handover_pending()) {
        g_top_run = false;
        write_screenshot();
        qx::interp::end_program_run(1);
    }
    if (!qx::interp::run_handover_pending()) g_user_run = false;
    RUNMAINLOOP();
    if (top_level_quit()) return;
    std::string text = pending_command_text() ? pending_command_text() : "";
    clear_pending_command_text();
    if (!text.empty()) note_top_level_run();
    qx::interp::run_statements(1, text.c_str());
}

void top_level_body(void* v) {
    auto* t = static_cast<TopLevel*>(v);
    if (!t->opened) {
        t->opened = true;
        open_at_start();
    }
    if (!t->run_name.empty()) {
        std::string name = std::move(t->run_name);
        t->run_name.clear();
        qx::interp::run_named_program(name.c_str());
    }
    if (t->resume_mode) {
        uint8_t mode = t->resume_mode;
        t->resume_mode = 0;
        qx::interp::run_statements(mode, nullptr);
    }
    for (;;) {
        cycle_once();
        if (top_level_quit()) return;
    }
}

void recover(uint16_t code, TopLevel* t) {
    if (code == 0x4000) return;
    g_error_seen = true;
    REPORTERROR(4, code);
    qx::interp::after_top_level_error();
    if (code & 0x1000) {
        t->resume_mode = 2;
        return;
    }
    if (!qx::interp::program_running()) {
        qx::interp::end_menu_command();
        return;
    }
    if (uint8_t mode = qx::interp::top_level_resume(code)) {
        t->resume_mode = mode;
        return;
    }
    if (qx::interp::run_handover_pending()) return;
    // A run the editor started goes back to the editor on its line.
    PROGRAMRECORD* program = nullptr;
    PROGRAMLINE* line = nullptr;
    if (qx::interp::error_place(&program, &line) && qx::editors::editor_run_ended(program, line)) {
        // The user goes on in the editor: the run's end does not end the program.
        g_top_run = false;
        qx::interp::reset_run_state();
        return;
    }
    // RESTART.QXP is looked for in the start directory only, wherever the
    // program has moved the current directory.
    std::string restart = in_start_directory("RESTART.QXP");
    if (DOSTESTFILE(restart.c_str()) == 0) {
        char file[80] = {};
        int32_t line = 0;
        if (!qx::interp::error_position(file, sizeof file, &line)) file[0] = 0;
        qx::interp::set_restart_variables(file, line);
        t->run_name = restart;
    } else {
        ERRORBOX("restart.qxp", msg::kCantFindThisFile);
        qx::interp::reset_run_state();
    }
}

}  // namespace

std::string user_start_program(const char* user) {
    std::string name;
    for (size_t i = 0; user && user[i] && i < 8; ++i) {
        uint8_t c = uint8_t(user[i]);
        if (!std::isalnum(c) && c != '_') return "";
        name.push_back(char(c));
    }
    return name.empty() ? "" : name + ".QXP";
}

void note_top_level_run() {
    g_top_run = true;
}

void note_run_request(bool handover) {
    if (handover && g_top_run && !g_user_run) return;
    g_user_run = true;
}

bool top_level_error_seen() {
    return g_error_seen || error_boxes_shown() > 0;
}

int run_top_level() {
    TopLevel t;
    for (;;) {
        uint16_t code = qx::interp::run_trapped(TRAP_CALLBACK, top_level_body, &t);
        if (int end = 0; top_level_quit(&end)) return end;
        recover(code, &t);
    }
}

int program_end_code(int quit_code) {
    if (qx::interp::program_running() && !qxplat::end_requested() && HWNDFRAME && qxplat::IsWindow(HWNDFRAME)) {
        std::fprintf(stderr, "Quaxel: the program's run was ended by a quit nobody asked for\n");
        g_error_seen = true;
    }
    return quit_code;
}

void reset_top_level() {
    g_top_run = false;
    g_user_run = false;
    g_error_seen = false;
}

}  // namespace qx::shell
