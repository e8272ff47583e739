// State of the forms and data views that the rest of the main program reads
// and sets: the lock retry settings, the DOS handle count, the file in use,
// the program-wide file settings, and the hooks through which the file layer
// reaches parts of the program that are not built yet. A null hook is a part
// that is not there: its step is left out, or its least answer given.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/wincontext.h"

extern "C" {

// Retries of refused locks before the user is asked, and the waits between
// them in hundredths of a second.
extern uint16_t LockRetrySystem;  // 20: file-level locks
extern uint16_t LockDelaySystem;  // 4
extern uint16_t LockRetryRecord;  // 10: record locks
extern uint16_t LockDelayRecord;  // 25
// Retries of the current refused file-level lock so far.
extern uint16_t SYSLOCKRETRIES;
// DOS handles the engine and the main program hold open, and their limit.
extern uint16_t OPENHANDLECOUNT;
extern uint16_t OPENFILELIMIT;  // 12
// The file an operation in progress works on (SETFILEINUSE).
extern FILEOBJECT* FILEINUSE;
// While set, no operation of the file layer releases a record lock of its own.
extern uint16_t LockRetention;
// A new file object gets the engine's extended-file-handling flag.
extern uint16_t FileHandlingExtended;
// Passes of the recalculation before a record is checked (1).
extern uint16_t RECALCPASSES;
// Refresh interval of watched files in hundredths of a second (400).
extern uint16_t REFRESHINTERVAL;
// Set while code of a form control or data block runs: no prompts.
extern uint16_t FORMCODERUNNING;
// The main session's host context: a caller of the engine points it at its
// password set or retry counter for the length of one engine call.
extern void* FILEHOSTCONTEXT;

}  // extern "C"

namespace qx::formview {

// Extended-file-handling flag of a file object's access word.
inline constexpr uint16_t kAccessExtended = 0x0100;

// The user's password set for one open: three fields of 11 bytes in the
// order read, read/write, all.
inline constexpr int kPasswordField = 11;
inline constexpr int kPasswordBlock = 33;

struct Hooks {
    // Shell: a window's change (kind 2, 16, 32, 128) and the window titles.
    void (*notify_window_change)(WINDOWCONTEXT* window, uint16_t kind);
    void (*set_window_titles)();
    // Shell: the password request (file name as prompt, request flags 40 or
    // 41, at most 10 characters into answer); false when cancelled.
    bool (*password_request)(const char* file_name, uint16_t flags, char* answer, uint16_t size);
    // Shell: a quiet note in the status bar (string id).
    void (*status_note)(uint16_t string_id);
    // Interpreter: waits letting messages through (hundredths of a second);
    // without it the file layer waits on the platform clock itself.
    void (*wait_centiseconds)(uint16_t hundredths);
    // Interpreter: writes a file's pending changes (the engine's flush without it).
    uint16_t (*flush_file)(FILEOBJECT* file);
    // Interpreter: prompts switched off, DDE commands being executed.
    bool (*prompts_suppressed)();
    bool (*dde_executing)();
    // Interpreter: runs the REQUEST statement at the program pointer; 0 when
    // the user cancelled. Without it ELSE REQUEST fails as a plain validation.
    uint16_t (*request_statement)();
    // Interpreter: reads a record by navigation code with retries; 0 when none.
    uint16_t (*read_record_retry)(FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t retries);
    // Interpreter: moves a form file with refresh; DDE links of a file.
    void (*move_record_refresh)(WINDOWCONTEXT* window, FILEOBJECT* file, uint16_t move);
    void (*dde_advise_file)(FILEOBJECT* file, uint16_t kind);
    // Forms: closes the window's form or report form (flag 1).
    void (*close_form)(WINDOWCONTEXT* window, uint16_t flag);
    void (*close_report_form)(WINDOWCONTEXT* window, uint16_t flag);
    // Forms: the bindings of an index that is dropped and rebuilt.
    void (*form_index_dropped)(INDEXREC* index);
    void (*form_index_rebuilt)(INDEXREC* index);
    // Data views: shows the current record (refresh flag); a picture again.
    void (*show_current_record)(WINDOWCONTEXT* window, uint16_t refresh);
    void (*show_picture)(WINDOWCONTEXT* window);
    // Queries: releases the buffers that use a file; query by example.
    void (*release_query_buffers)(FILEOBJECT* file);
    void (*qbe_file_closing)(FILEOBJECT* file);
    // SQL link: connects a source unless a connection is open; 0 or an error.
    uint16_t (*sql_connect)(const char* source);
    // Embedded objects of a file's objects store (the store is the file's
    // host area pointer; no store, no call).
    uint16_t (*objects_save_record)(FILEOBJECT* file, int32_t record_id);
    uint16_t (*objects_close_record)(FILEOBJECT* file, int32_t record_id);
    uint16_t (*objects_delete)(void* store, int32_t number);
    uint16_t (*objects_free_store)(FILEOBJECT* file);
    // Forms: the records the current form's first repeating block holds.
    int32_t (*block_row_count)(WINDOWCONTEXT* window);
    // Embedded objects: the count (kind 9) or allocated size (kind 10) of
    // the objects store of that name; 0 or an error.
    uint16_t (*objects_store_info)(const char* name, uint16_t kind, int32_t* out);
    // SQL link: lists the open connections on the output channel.
    void (*list_sql_connections)();
};

extern Hooks g_hooks;

// Back to the state of a fresh start: settings, counters and hooks (tests).
void reset_formview_state();

// True while nothing may be asked of the user: a program or form code runs
// or prompts are switched off; with dde also while DDE commands run.
bool no_prompt(bool dde = false);

}  // namespace qx::formview
