// The DOS services (interrupt 21h) over the host file system.
//
// Drive letters map to host folders. Defaults: Z: is "/", C: is the user's
// home folder ($HOME). The environment variable QX_DRIVE_<letter> (for example
// QX_DRIVE_C=/srv/data) maps any drive to a host folder; an empty value unmaps
// it. QX_REMOTE_DRIVES lists letters whose files count as on a network drive
// (for tests of network behaviour); otherwise the host file system type
// decides (NFS, SMB/CIFS, AFS, Coda, Ceph, 9P and the like are remote).
//
// Paths are DOS paths: an optional drive "X:", "\" separators ("/" is
// accepted too), "." and "..". Each component is found on the host case-
// insensitively: the exact name first, then the upper-case name, then the one
// host name that matches without regard to case (two such names: access
// denied). New files and folders take the upper-case name. A path never leaves
// its drive's folder. Names are OEM bytes; host names are UTF-8.
//
// Every operation returns 0 or a DOS error code, and values come back through
// out-arguments, as the DOS services do.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

// DOS error codes.
inline constexpr uint16_t DOSERR_INVALID_FUNCTION = 1;
inline constexpr uint16_t DOSERR_FILE_NOT_FOUND = 2;
inline constexpr uint16_t DOSERR_PATH_NOT_FOUND = 3;
inline constexpr uint16_t DOSERR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint16_t DOSERR_ACCESS_DENIED = 5;
inline constexpr uint16_t DOSERR_INVALID_HANDLE = 6;
inline constexpr uint16_t DOSERR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint16_t DOSERR_INVALID_ACCESS = 12;
inline constexpr uint16_t DOSERR_INVALID_DATA = 13;
inline constexpr uint16_t DOSERR_INVALID_DRIVE = 15;
inline constexpr uint16_t DOSERR_CURRENT_DIRECTORY = 16;
inline constexpr uint16_t DOSERR_NOT_SAME_DEVICE = 17;
inline constexpr uint16_t DOSERR_NO_MORE_FILES = 18;
inline constexpr uint16_t DOSERR_WRITE_PROTECT = 19;
inline constexpr uint16_t DOSERR_SEEK = 25;
inline constexpr uint16_t DOSERR_WRITE_FAULT = 29;
inline constexpr uint16_t DOSERR_READ_FAULT = 30;
inline constexpr uint16_t DOSERR_GEN_FAILURE = 31;
inline constexpr uint16_t DOSERR_SHARING_VIOLATION = 32;
inline constexpr uint16_t DOSERR_LOCK_VIOLATION = 33;
inline constexpr uint16_t DOSERR_HANDLE_DISK_FULL = 39;
inline constexpr uint16_t DOSERR_FILE_EXISTS = 80;
inline constexpr uint16_t DOSERR_CANNOT_MAKE = 82;
inline constexpr uint16_t DOSERR_INVALID_PARAMETER = 87;

// Open mode byte: access in bits 0-2, sharing in bits 4-6, bit 7 not inherited.
inline constexpr uint8_t DOS_ACCESS_READ = 0x00;
inline constexpr uint8_t DOS_ACCESS_WRITE = 0x01;
inline constexpr uint8_t DOS_ACCESS_READWRITE = 0x02;
inline constexpr uint8_t DOS_SHARE_COMPAT = 0x00;     // treated as deny-none
inline constexpr uint8_t DOS_SHARE_EXCLUSIVE = 0x10;  // deny read and write
inline constexpr uint8_t DOS_SHARE_DENY_WRITE = 0x20;
inline constexpr uint8_t DOS_SHARE_DENY_READ = 0x30;
inline constexpr uint8_t DOS_SHARE_DENY_NONE = 0x40;
inline constexpr uint8_t DOS_NO_INHERIT = 0x80;

// File attributes.
inline constexpr uint16_t DOS_ATTR_READONLY = 0x01;
inline constexpr uint16_t DOS_ATTR_HIDDEN = 0x02;
inline constexpr uint16_t DOS_ATTR_SYSTEM = 0x04;
inline constexpr uint16_t DOS_ATTR_VOLUME = 0x08;
inline constexpr uint16_t DOS_ATTR_DIRECTORY = 0x10;
inline constexpr uint16_t DOS_ATTR_ARCHIVE = 0x20;

// Longest DOS path the system keeps (66 characters and the terminator).
inline constexpr size_t DOS_MAX_PATH = 67;

// ---- Drives and the namespace ----------------------------------------------

// Maps drive 0 = A .. 25 = Z to a host folder; null or "" unmaps it.
// Returns 0 or 15 (invalid drive number).
QXPLAT_API uint16_t dos_map_drive(int drive, const char* host_root);
// Host folder of a drive ("" when unmapped).
QXPLAT_API std::string dos_drive_root(int drive);
// Forgets the drive map and current directories and reads the environment
// again (QX_DRIVE_*, QX_REMOTE_DRIVES); the current drive and directory start
// from the host's current directory.
QXPLAT_API void dos_reset();

// The host path of a DOS path (relative paths use the current drive and
// directory). The last component need not exist: then the host name is the
// upper-case form. Returns 0, 3 (a folder on the way is missing, or the drive
// is not mapped), 5 (ambiguous name).
QXPLAT_API uint16_t dos_to_host(const char* dos_path, std::string* host_path);
// As dos_to_host, for a path that may name a file of a known host folder:
// when the path's folder is, component for component, that folder's DOS form
// (dos_from_host), the file is looked up in the folder alone (its exact name,
// its upper-case name, the one equal name), not from the drive's root. With
// exists, whether the last component was found.
QXPLAT_API uint16_t dos_to_host_in(const char* dos_path, const std::string& host_dir, std::string* host_path,
                                   bool* exists = nullptr);
// The DOS form of a host path (relative to the host's current directory):
// the drive whose folder holds it (the longest match), upper-case components.
// Returns 0, 3 (no drive holds it) or 87 (a name has no OEM form).
QXPLAT_API uint16_t dos_from_host(const char* host_path, std::string* dos_path);
// As dos_from_host into a buffer of the given size; 3 when it does not fit.
QXPLAT_API uint16_t dos_from_host(const char* host_path, char* buf, size_t size);

// 19h / 0Eh: current drive (0 = A).
QXPLAT_API uint16_t dos_get_drive(uint16_t* drive);
QXPLAT_API uint16_t dos_set_drive(uint16_t drive);  // 15 when not mapped
// 47h: current directory of a drive (0 = current, 1 = A) without drive and
// leading backslash, upper-case. 15 for a bad drive; 3 when it does not fit.
QXPLAT_API uint16_t dos_get_cur_dir(uint16_t drive, char* buf, size_t size);
// 3Bh / 39h / 3Ah.
QXPLAT_API uint16_t dos_chdir(const char* path);
QXPLAT_API uint16_t dos_mkdir(const char* path);
QXPLAT_API uint16_t dos_rmdir(const char* path);  // 16 for a current directory, 5 when not empty

// ---- Files -----------------------------------------------------------------

// 3Dh open. Share modes are honoured between handles and processes: a
// conflicting open fails with 32. Opening a folder gives 5.
QXPLAT_API uint16_t dos_open(const char* path, uint8_t mode, uint16_t* handle);
// 3Ch create or truncate; the handle has read-write access, deny-none sharing.
// Attribute DOS_ATTR_READONLY makes the host file read-only at once (this
// handle can still write).
QXPLAT_API uint16_t dos_create(const char* path, uint16_t attrs, uint16_t* handle);
// 5Bh create only when no file of that name exists (80 otherwise).
QXPLAT_API uint16_t dos_create_new(const char* path, uint16_t attrs, uint16_t* handle);
// 5Ah: dir_path names a folder and ends with "\"; the unique file name
// (8 characters, upper-case) is appended to it. size is the buffer's size.
QXPLAT_API uint16_t dos_create_temp(char* dir_path, size_t size, uint16_t attrs, uint16_t* handle);
// 3Eh close (region locks of the handle end with it).
QXPLAT_API uint16_t dos_close(uint16_t handle);
// 3Fh read: fewer bytes than asked at the end of the file.
QXPLAT_API uint16_t dos_read(uint16_t handle, void* buf, uint32_t count, uint32_t* done);
// 40h write: a short count means the disk is full. A count of 0 sets the
// file's size to the current position.
QXPLAT_API uint16_t dos_write(uint16_t handle, const void* buf, uint32_t count, uint32_t* done);
// 42h: origin 0 start (offset unsigned), 1 current, 2 end (offset signed).
// 25 when the position would be negative or beyond 32 bits.
QXPLAT_API uint16_t dos_seek(uint16_t handle, uint32_t offset, int origin, uint32_t* pos);
// 68h commit to disk.
QXPLAT_API uint16_t dos_commit(uint16_t handle);
// 4400h/4401h: binary mode (nothing to do on the host; 6 for a bad handle).
QXPLAT_API uint16_t dos_set_raw_mode(uint16_t handle);
// 5700h/5701h: the file's time and date words (see clock.h for their form).
QXPLAT_API uint16_t dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date);
QXPLAT_API uint16_t dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date);
// Size of an open file.
QXPLAT_API uint16_t dos_file_size(uint16_t handle, uint32_t* size);

// 41h delete (5 for a folder or a read-only file).
QXPLAT_API uint16_t dos_delete(const char* path);
// 56h rename or move within one drive: 17 across drives, 5 when the new name exists.
QXPLAT_API uint16_t dos_rename(const char* old_path, const char* new_path);
// Rename within one folder that replaces an existing file of the new name in
// one step (readers see the old file or the new one, never neither): 17
// across folders, 5 when the new name is a folder.
QXPLAT_API uint16_t dos_replace(const char* old_path, const char* new_path);
// Do two paths name one host file (one device and inode)? False when either
// is missing.
QXPLAT_API bool dos_same_file(const char* a, const char* b);
// Does the handle's file still bear the path's name (one device and inode)?
// False when the name is gone or names another file.
QXPLAT_API bool dos_handle_is(uint16_t handle, const char* path);
// A key that names a file on this machine whatever DOS name reaches it: the
// host folder by device and inode, and the base name (without extension,
// upper case), so a data file and its companions share one key. 0, or 3 when
// the folder cannot be found (then no key is made).
QXPLAT_API uint16_t dos_host_key(const char* path, std::string* key);
// Seals a host file against the DOS calls for the rest of the process: it
// may be opened for reading, but opening it for writing, creating, deleting
// or renaming it, and renaming or removing a folder on its way (which would
// let another file take its place), give 5. The path is taken as it stands
// now, symbolic links followed; a file not there yet is sealed by its name.
QXPLAT_API void dos_seal_file(const char* host_path);
// 4300h attributes (0 means the file exists).
QXPLAT_API uint16_t dos_get_attributes(const char* path, uint16_t* attrs);
// Existence test: 0, 2 or 3.
QXPLAT_API uint16_t dos_test_file(const char* path);

// ---- Region locks ----------------------------------------------------------

// 5C00h: locks a byte range; never waits: a range held by another handle (in
// this or another process) fails at once with 33. Offsets and lengths are 32
// bits; a range may lie beyond the end of the file. A handle cannot lock a
// range overlapping one it holds (33). Length 0 locks nothing.
QXPLAT_API uint16_t dos_lock(uint16_t handle, uint32_t offset, uint32_t length);
// As dos_lock, but a range held elsewhere is tried again for up to ms
// milliseconds of real time (for a lock that others hold only for moments).
QXPLAT_API uint16_t dos_lock_within(uint16_t handle, uint32_t offset, uint32_t length, uint32_t ms);
// 5C01h: unlocks a range exactly as it was locked (33 otherwise).
QXPLAT_API uint16_t dos_unlock(uint16_t handle, uint32_t offset, uint32_t length);

// ---- Remote test, disk space, names -----------------------------------------

// 440Ah: remote is 1 when the handle's file lies on a network drive.
QXPLAT_API uint16_t dos_is_remote(uint16_t handle, int* remote);
// As above for the drive of a path.
QXPLAT_API uint16_t dos_path_is_remote(const char* path, int* remote);

// ---- Views -----------------------------------------------------------------

// A read-only view of a local file's bytes: a shared mapping, so it shows
// what a read of the handle would give at that moment, this process's writes
// and other processes' alike. It covers the file's size when it was made; a
// byte beyond that is read through the handle. A page the file no longer
// holds (cut short since) reads as zeros and sets *broken instead of ending
// the process: a reader checks broken after copying and then reads through
// the handle.
struct DosView {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    const volatile int* broken = nullptr;
};
// 1 for a file on a network drive (its reads go to the server), an empty
// file, or while a read failure is armed (dos_fail_call); 5 for a handle
// that cannot read, 6 for a bad handle, 8 when no view can be made.
QXPLAT_API uint16_t dos_view_open(uint16_t handle, DosView* view);
// Ends the view (nothing for an empty one) and empties it.
QXPLAT_API void dos_view_close(DosView* view);

struct DosDiskSpace {
    uint32_t sectors_per_cluster;
    uint32_t bytes_per_sector;
    uint64_t free_clusters;
    uint64_t total_clusters;
    uint64_t free_bytes;  // for the caller (what it may still write)
    uint64_t total_bytes;
};
// 36h: drive 0 = current, 1 = A. 15 for a bad drive.
QXPLAT_API uint16_t dos_disk_free(uint16_t drive, DosDiskSpace* space);

// The machine's name: environment MACHINE, else the host name (up to its
// first full stop). At most 15 characters, upper-case.
QXPLAT_API std::string machine_name();
// The user's name on the host (the login name).
QXPLAT_API std::string user_name();

// ---- Find first / next -----------------------------------------------------

// What find first/next put into the transfer area. The search itself lives in
// the layer under the id; it ends with 18 or dos_find_close. Copyable bytes.
struct DosFindData {
    uint32_t search;  // 0 when no search is open
    uint8_t attrib;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];  // 8.3, upper-case, OEM
};
// 4Eh: pattern is a DOS path whose last component may hold * and ? (matched
// as DOS does, on the 8 + 3 name); attributes add hidden, system and folder
// entries to the normal files. Host names without an 8.3 OEM form are not
// listed. 3 when the folder is missing, 18 when nothing matches.
QXPLAT_API uint16_t dos_find_first(const char* pattern, uint16_t attrs, DosFindData* data);
// 4Fh: next entry or 18.
QXPLAT_API uint16_t dos_find_next(DosFindData* data);
// Ends a search early.
QXPLAT_API void dos_find_close(DosFindData* data);

// ---- Failure injection (a test switch) --------------------------------------

// The calls the switch counts and can fail.
enum class DosCall { read, write, seek, commit, rename };
// Arms the switch of this process: the nth call of that kind from now on (1:
// the next one) fails, once; n = 0 disarms it. A failed read answers 30, a
// write 29, a seek 25, a commit 29, a rename 5, each without doing anything. With
// short_write a write instead stores the first half of its bytes (rounded
// down) and answers 0 with that count, as on a full disk.
QXPLAT_API void dos_fail_call(DosCall kind, uint64_t n, bool short_write = false);
// Calls of that kind made by this process so far, failed ones included.
QXPLAT_API uint64_t dos_call_count(DosCall kind);

// A fault at the nth write, commit, rename (or replace) or delete, counted
// together, for the tests that stop a run in the middle: stop ends the
// process at once (a write stores the first half of its bytes first; a
// rename or delete is not done); fail answers 29 for a write or commit and 5
// for a rename or delete, and does nothing; full makes that write and every
// later one store only the bytes that lie within the file's present size, as
// on a full disk, until the switch is armed again (a rename or delete it
// meets is done as usual); call runs the hook of dos_fault_hook (a test's
// look at the run stopped at that point) and then does the call as usual.
enum class DosFault { none, stop, fail, full, call };
// Arms the fault switch of this process: the nth counted call from now on
// (1: the next one); n = 0 or DosFault::none disarms it (the disk has room
// again).
QXPLAT_API void dos_fault_at(uint64_t n, DosFault kind);
// Writes, commits, renames and deletes made by this process so far.
QXPLAT_API uint64_t dos_fault_count();
// The kind of call the armed fault met last (none before one is met; arming
// the switch again forgets it): a test tells a delete that failed, which an
// operation may pass over, from a failed write.
enum class DosFaultCall { none, write, commit, rename, remove };
QXPLAT_API DosFaultCall dos_fault_met();
// The hook DosFault::call runs (null: none). It runs on the thread of the
// call, outside the layer's lock, and may use the DOS calls (they are
// counted too).
QXPLAT_API void dos_fault_hook(void (*hook)());
// With false a commit is counted and can meet a fault but asks nothing of
// the host's disk (for tests of stopped processes, whose writes the host
// keeps anyway); true (the default) commits to the disk.
QXPLAT_API void dos_commit_to_disk(bool on);

// Host folders listed so far by this process to find a name without regard
// to case (a folder that has not changed lately is listed once per name).
QXPLAT_API uint64_t dos_folder_listings();

// ---- For callers that need the host side -----------------------------------

// The host descriptor of a handle, or -1.
QXPLAT_API int dos_host_fd(uint16_t handle);

}  // namespace qxplat
