// This copy's log-on to the lock manager: the user and the frame's client
// from start-up to the end of the program.
#pragma once
#include <cstdint>

#include "qx/lock.h"
#include "records/records.h"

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

// lock_user() and logged_on() are declared in records/records.h.
// The name the last log-on used (the user name, ":" and the copy's number
// for a later running copy).
const char* lock_logon_name();

}  // namespace qx::records

// NETLOCKINIT and NETLOCKTERM are declared in records/records.h.
