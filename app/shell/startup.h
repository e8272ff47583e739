// Start-up of the main program: the command line, the start sequence, the
// application initialisation and the top-level cycle that runs until the
// program ends; the floating-point and math error routine.
#pragma once
#include "interp/shellport.h"
#include <cstdint>
#include <string>

#include "qx/types.h"
#include "qx/wincontext.h"
#include "qxplat/gdi.h"
#include "qxplat/wintypes.h"

extern "C" {

// The entry: 0 when start-up fails, else the quit message's code.
int WINMAIN(qxplat::HINSTANCE instance, qxplat::HINSTANCE previous, const char* command_line, int show);
// Window classes of the program; 0 or 144.
uint16_t REGISTERWINDOWCLASSES(qxplat::HINSTANCE instance);
// Raises 295 with the file name of the first library that does not match.
void CHECKLIBRARYVERSIONS(void);
// Shows the message in a task-modal box titled with the application title
// and unwinds to the start-up's trap with code 1024.
[[noreturn]] void FATALSTARTERROR(qxplat::HWND owner, uint16_t number);
// The font of attribute bits (1 underline, 2 bold, 4 italic) of the table.
qxplat::HFONT CREATEAPPFONT(uint16_t attributes);
void DELETEAPPFONTS(void);
// Fills the callback slots of the main session; safe to call again.
void ENGINECALLBACKS(void);

// The evaluator's routine for faults of floating-point arithmetic and of the
// math functions: a partial loss of precision is ignored; a domain error
// raises 27, other math errors 161, both with the function's name (upper
// case, at most 20 characters); a floating-point fault resets the
// exception state and raises 159.
void MATHERROR(uint16_t kind, const char* function);

// 1 when a temporary file in "C:\" lies on a local drive and takes a region
// lock: the local sharing mode can be used.
uint16_t LOCALLOCKINGWORKS(void);

}  // extern "C"

namespace qx::shell {

// What the command line asks for.
struct CommandLine {
    uint16_t cache = 9;          // -c
    bool hide = false;           // -h
    std::string lock_directory;  // -n
    std::string open_word;       // the first other word not starting with ":"
    bool has_open_word = false;
};
CommandLine parse_command_line(const char* text);
// The show command with -h applied.
int start_show_command(const CommandLine& line, int show);

// Steps 1 to 25 of the start: false when the program cannot start (what
// was made is undone). WINMAIN is start_up, run_top_level and shut_down.
bool start_up(qxplat::HINSTANCE instance, const char* command_line, int show);
// Frees what start-up made: windows, menus, lock clients, the session, the
// heaps, the classes.
void shut_down();

// The edition this executable is (set by main before WINMAIN).
void set_edition(uint16_t edition);

// How the program ended, for the exit status: start-up failed, an error
// reached the top level or nothing could be run.
bool start_failed();
bool top_level_error_seen();

// Marks that the top level started a run (a command line or the run
// request): its end is then tidied up and ends the program.
void note_top_level_run();
// The run request (1137): a hand-over of RUN from a top-level run goes on
// as the top level's; any other is the user's (Program > Run, the editor's
// Run, the debugger's Run, RUN typed in Program Command), whose end, and
// the end of the runs it hands over to, leaves the program idle.
void note_run_request(bool handover);

// The start directory (DOS path) in which RESTART.QXP is looked for.
const std::string& start_directory();

// The lock manager's windows are the program's; then the log-on
// (NETLOCKINIT) with the -n switch's directory.
uint16_t set_up_locking(const char* directory, uint16_t mode);
// True once locking is set up.
bool locking_set_up();
// The lock client of a data window's context (opened when locking is set
// up; notifications in multi-user use or MDIMODE), and its release.
void open_window_lock_client(WINDOWCONTEXT* context);
void close_window_lock_client(WINDOWCONTEXT* context);
// Closes the frame's lock client and logs this copy off (shutdown).
void end_locking();

// A library version function, and the table CHECKLIBRARYVERSIONS walks.
struct LibraryCheck {
    const char* file;
    uint16_t (*version)(LIBVERSIONRECORD*);
};
void set_library_checks(const LibraryCheck* table, int count);  // null: the linked libraries

// Back to the state before WINMAIN: shuts down what runs and forgets every
// setting of the shell (tests).
void reset_shell();

}  // namespace qx::shell
