// State of the file layer that the rest of the main program reads
// and sets: the lock retry settings, the DOS handle count, the file in use,
// the program-wide file settings.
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
// The general pair (SET LOCK without FILE or RECORD): stored for the parts
// that read it.
extern uint16_t LockRetryFile;
extern uint16_t LockDelayFile;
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
}  // extern "C"

namespace qx::records {

// Extended-file-handling flag of a file object's access word.
inline constexpr uint16_t kAccessExtended = 0x0100;

// The user's password set for one open: three fields of 11 bytes in the
// order read, read/write, all.
inline constexpr int kPasswordField = 11;
inline constexpr int kPasswordBlock = 33;

// What a caller of the engine lends the main session's callbacks for the
// length of one engine call: the count of refused locks retried so far (a
// read or a file lock), the user's password set (an open).
struct HostCall {
    int16_t* lock_retries = nullptr;
    uint8_t* passwords = nullptr;  // kPasswordBlock bytes; the request writes the answer in
    // Rights (FHO_RIGHTS bits) an open gives without checking a password,
    // as a file reopened after a copy keeps those it held; -1: none given.
    int16_t granted = -1;
};

// While it lives, the opens of the file layer give the rights named without
// asking for passwords; the grant in force before comes back when it ends.
class OpenGrant {
public:
    explicit OpenGrant(uint16_t rights);
    ~OpenGrant();
    OpenGrant(const OpenGrant&) = delete;
    OpenGrant& operator=(const OpenGrant&) = delete;
    // The grant in force (-1: none).
    static int16_t current();

private:
    int16_t saved_;
};

// The host call in force, null outside an engine call that lends one.
const HostCall* host_call();

// Lends a host call to the engine's callbacks while it lives; the one in
// force before comes back when it ends.
class HostCallScope {
public:
    explicit HostCallScope(const HostCall& call);
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    HostCall call_;
    const HostCall* saved_;
};

// Back to the state of a fresh start: settings and counters (tests).
void reset_formview_state();

// True while nothing may be asked of the user: a program or form code runs
// or prompts are switched off; with dde also while DDE commands run.
bool no_prompt(bool dde = false);

}  // namespace qx::records
