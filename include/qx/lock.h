// QXLOCK30: the lock manager shared by every running copy on this machine.
// Users log on, each window that works with files opens a client, clients open
// files and take file, named and record locks on them. Every export returns
// one of the manager's own result codes (LOCKERR_*), 0 for success.
#pragma once
#include <cstdint>
#include <string>

#include "qx/export.h"

extern "C" {

// A window that receives a client's notifications.
typedef uintptr_t LOCKHWND;

// Share flags of LOCKOPENFILE.
enum : uint16_t {
    LOCKSHARE_OPEN = 0x01,
    LOCKSHARE_WRITE = 0x02,
    LOCKSHARE_EXCLUSIVE = 0x04,
    LOCKSHARE_DENYWRITE = 0x08,
};

// Result codes.
enum : uint16_t {
    LOCKERR_OK = 0,
    LOCKERR_UNLOCKBLOCK = 2,
    LOCKERR_GROWBLOCK = 4,
    LOCKERR_UNLOCKBLOCK2 = 16,
    LOCKERR_NOMEMORY = 18,  // also: the shared tables cannot be reached or are damaged
    LOCKERR_BLOCKLOCKED = 19,
    LOCKERR_NOCLIENTSLOT = 20,
    LOCKERR_NOUSERSLOT = 21,
    LOCKERR_BUSYFLAG = 24,
    LOCKERR_INVALID = 27,
    LOCKERR_NOTWINDOW = 28,
    LOCKERR_BADPATH = 29,
    LOCKERR_BADLOCKNUM = 30,
    LOCKERR_ALREADYOPEN = 31,
    LOCKERR_ALREADYHELD = 32,
    LOCKERR_ALREADYWATCHING = 33,
    LOCKERR_NOTHELD = 34,
    LOCKERR_NOTWATCHING = 35,
    LOCKERR_HELDBYOTHER = 36,
    LOCKERR_RECORDSLOCKED = 37,
    LOCKERR_FILELOCKED = 38,
    LOCKERR_NOTIFYOFF = 39,
    LOCKERR_NOTIFYON = 40,
    LOCKERR_NOUSER = 41,
    LOCKERR_NOOPENFLAG = 42,
    LOCKERR_EXCLUSIVE = 43,
    LOCKERR_DENYWRITE = 44,
    LOCKERR_NETWORKGUARD = 48,
};

// Messages posted to a client's window by LOCKPOLLCLIENT (word parameter 0).
enum : uint16_t {
    LOCKMSGRECCHANGED = 0x3800,    // long parameter: record-lock id
    LOCKMSGRECDELETED = 0x3801,    // record-lock id; watching ends
    LOCKMSGNAMEDCHANGED = 0x3802,  // named-lock id
    LOCKMSGNAMEDGONE = 0x3803,     // named-lock id; watching ends
};

// Length of a user name as stored and returned (blank padded, not terminated).
enum { LOCKNAMELEN = 19 };
// Named locks per file are numbered 1 to LOCKNAMEDMAX.
enum { LOCKNAMEDMAX = 19 };

// Users and clients (ordinals 2-13).
QX_EXPORT uint16_t LOCKCREATECONTROLFILE(const char* ignored);
QX_EXPORT uint16_t LOCKREFRESHCLIENT(uint32_t client);
QX_EXPORT uint16_t LOCKCHECKCONTROLDIR(const char* ignored);
QX_EXPORT uint16_t LOCKGETKIND(uint16_t* kind, uint16_t* version);
QX_EXPORT uint16_t LOCKLOGON(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const char* name,
                             uint32_t* user);
QX_EXPORT uint16_t LOCKLOGOFF(uint32_t user);
QX_EXPORT uint16_t LOCKSETUSERBUSY(uint32_t user);
QX_EXPORT uint16_t LOCKCLEARUSERBUSY(uint32_t user);
QX_EXPORT uint16_t LOCKOPENCLIENT(uint32_t user, LOCKHWND window, uint32_t* client);
QX_EXPORT uint16_t LOCKCLOSECLIENT(uint32_t client);
QX_EXPORT uint16_t LOCKENABLENOTIFY(uint32_t client);
QX_EXPORT uint16_t LOCKDISABLENOTIFY(uint32_t client);
QX_EXPORT uint16_t LOCKPOLLCLIENT(uint32_t client);

// Named locks (15-20).
QX_EXPORT uint16_t LOCKOPENNAMED(uint32_t client, const char* path, uint16_t number, uint32_t* named_id);
QX_EXPORT uint16_t LOCKCLOSENAMED(uint32_t named_id);
QX_EXPORT uint16_t LOCKSETNAMED(uint32_t named_id, char* name);
QX_EXPORT uint16_t LOCKCLEARNAMED(uint32_t named_id, int16_t signal);
QX_EXPORT uint16_t LOCKWATCHNAMED(uint32_t named_id);
QX_EXPORT uint16_t LOCKUNWATCHNAMED(uint32_t named_id);

// Files (21-25).
QX_EXPORT uint16_t LOCKOPENFILE(uint32_t client, const char* path, uint16_t share, uint32_t* file_id);
QX_EXPORT uint16_t LOCKCLOSEFILE(uint32_t file_id);
// The block count that the file engine passes along is not used.
QX_EXPORT uint16_t LOCKCHECKFILE(uint32_t file_id, uint32_t block_count);
QX_EXPORT uint16_t LOCKLOCKFILE(uint32_t file_id, char* name);
QX_EXPORT uint16_t LOCKUNLOCKFILE(uint32_t file_id);

// Records (26-30).
QX_EXPORT uint16_t LOCKMARKRECORD(uint32_t file_id, int32_t record, int16_t mark);
QX_EXPORT uint16_t LOCKLOCKRECORD(uint32_t file_id, int32_t record, char* name, uint32_t* record_id);
QX_EXPORT uint16_t LOCKUNLOCKRECORD(uint32_t record_id, int16_t mark);
QX_EXPORT uint16_t LOCKWATCHRECORD(uint32_t file_id, int32_t record, uint32_t* record_id);
QX_EXPORT uint16_t LOCKUNWATCHRECORD(uint32_t record_id);

// Who has a file open (31-37).
QX_EXPORT uint16_t LOCKWHOEXCLUSIVE(uint32_t client, const char* path, char* name);
QX_EXPORT uint16_t LOCKWHOOPEN(uint32_t client, const char* path, char* name);
QX_EXPORT uint16_t LOCKWHODENYWRITE(uint32_t client, const char* path, char* name);
QX_EXPORT uint16_t LOCKWHOWRITE(uint32_t client, const char* path, char* name);

// Update mode and change counter (38-41).
QX_EXPORT uint16_t LOCKBEGINUPDATE(uint32_t file_id);
QX_EXPORT uint16_t LOCKBEGINEXCLUPDATE(uint32_t file_id);
QX_EXPORT uint16_t LOCKENDUPDATE(uint32_t file_id);
QX_EXPORT uint16_t LOCKCHANGECOUNT(uint32_t file_id, uint16_t increment, uint32_t* counter);

QX_EXPORT uint16_t LOCKGETUSERNAME(uint32_t client, char* name);
QX_EXPORT uint16_t QXLOCKVERSION(LIBVERSIONRECORD* rec);

}  // extern "C"

#define QXLOCK_API __attribute__((visibility("default")))

namespace qxlock {

// Where LOCKOPENCLIENT checks windows and LOCKPOLLCLIENT posts. The window
// layer installs its own; without one, the process queue below stands in.
struct WindowPort {
    bool (*is_window)(LOCKHWND window);
    bool (*post_message)(LOCKHWND window, uint16_t msg, uint16_t wparam, int32_t lparam);
};
// Installs a port (copied); null restores the process queue.
QXLOCK_API void set_window_port(const WindowPort* port);

// The process queue: windows are plain numbers made here.
struct QueuedMessage {
    LOCKHWND window;
    uint16_t msg;
    uint16_t wparam;
    int32_t lparam;
};
QXLOCK_API LOCKHWND queue_create_window();
QXLOCK_API void queue_destroy_window(LOCKHWND window);
// Takes the oldest message posted to the window; false when there is none.
QXLOCK_API bool queue_take(LOCKHWND window, QueuedMessage* out);

// Grows whenever a copy gives up a lock (or a dead copy's locks are freed):
// a copy waiting to try a refused lock again may try at once when it
// changed. Read without taking the tables.
QXLOCK_API uint32_t release_count();
// Sleeps until the count moves from seen, or for at most ms milliseconds;
// true when it moved.
QXLOCK_API bool wait_release(uint32_t seen, uint32_t ms);

// Locks given in turn. A whole-file lock (as LOCKLOCKFILE) or an update
// mode (as LOCKBEGINUPDATE, LOCKBEGINEXCLUPDATE) that is refused gives the
// file's entry a place among the copies waiting for it; one of them given up
// while another waits is kept for the oldest waiter for a second, so copies
// that take it again at once take turns with those that wait. A caller that
// stops trying gives up its places with leave_turns. Dead copies are looked
// for whenever a call is refused (QX_LOCK_SWEEP_EACH_CALL=1: at every call).
QXLOCK_API uint16_t lock_file_in_turn(uint32_t file_id, char* name);
QXLOCK_API uint16_t begin_update_in_turn(uint32_t file_id, bool exclusive);
QXLOCK_API uint16_t leave_turns(uint32_t file_id);

// Name of the shared segment this process uses: $QX_LOCK_SEGMENT, else
// "/qxlock30-<uid>". A name without a leading slash gets one.
QXLOCK_API std::string segment_name();
// Removes the named segment (copies that have it mapped keep their view).
QXLOCK_API void remove_segment(const std::string& name);
// Gives up this process's view of the segment, as the end of the process
// does. The last copy to leave, with no user logged on in it still running,
// removes it; a later call maps it again (or a new one).
QXLOCK_API void leave_segment();

// Checks every table against the others: counts, holders, chains and ids;
// no record, named or whole-file lock held twice. false with the first fault.
QXLOCK_API bool check_tables(std::string* fault);
// Takes the tables' mutex and keeps it (a test ends its process holding it).
QXLOCK_API void hold_tables_for_test();

}  // namespace qxlock
