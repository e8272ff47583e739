// This copy's log-on to the lock manager: the user and the frame's client
// from start-up to the end of the program.
#pragma once
#include <cstdint>

#include "qx/lock.h"

namespace qx::records {

// The lock manager's calls the log-on makes. Tests put in a manager of
// their own; null puts back QXLOCK30.
struct LockManagerCalls {
    uint16_t (*get_kind)(uint16_t* kind, uint16_t* version);
    uint16_t (*check_control_dir)(const char* path);
    uint16_t (*create_control_file)(const char* path);
    uint16_t (*log_on)(uint16_t mode, const char* name, uint32_t* user);
    uint16_t (*log_off)(uint32_t user);
    uint16_t (*open_client)(uint32_t user, LOCKHWND window, uint32_t* client);
    uint16_t (*close_client)(uint32_t client);
    uint16_t (*enable_notify)(uint32_t client);
    uint16_t (*disable_notify)(uint32_t client);
};
void set_lock_manager_calls(const LockManagerCalls* calls);

// This copy's user in the lock manager (0 before the log-on or after it ended).
uint32_t lock_user();
bool logged_on();
// The name the last log-on used (the user name, ":" and the copy's number
// for a later running copy).
const char* lock_logon_name();

}  // namespace qx::records

extern "C" {

// Logs this copy on at start-up: directory is the -n switch's text (empty
// when none), mode 2. 0, or a message number; 169 and 138 are raised.
uint16_t NETLOCKINIT(const char* directory, uint16_t mode);
// At the end of the program: the frame's client closed, then the log-off.
// The first error.
uint16_t NETLOCKTERM(void);

}  // extern "C"
