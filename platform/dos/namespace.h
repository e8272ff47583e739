// Internal: the DOS namespace shared by the files of platform/dos.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qxplat::dosns {

// A DOS path made absolute: drive and components (OEM, "." and ".." gone).
struct DosPath {
    int drive = 0;
    std::vector<std::string> comps;
};

// The lock over the namespace and the handle table.
std::mutex& lock();

// Caller holds lock(). Makes sure the drive map is read.
void ensure_init();
bool drive_mapped(int drive);
const std::string& drive_root(int drive);
int current_drive();
bool drive_is_remote_by_setting(int drive);

// Parses a DOS path against the current drive and directory; 3 on failure.
uint16_t parse(const char* path, DosPath* out);

// Host path of a parsed path. With allow_missing the last component need not
// exist (then its host name is the upper-case form and *exists is false).
// Returns 0, 2 (last missing and not allowed), 3 (folder missing), 5
// (ambiguous, or a device, which has no host path).
uint16_t resolve(const DosPath& p, bool allow_missing, std::string* host, bool* exists);

// The character devices of DOS that a name reaches in any folder and with
// any extension: NUL and CON. device_at: whether p names one (its folder
// there); 0, or the folder's error.
bool device_name(const std::string& comp);
uint16_t device_at(const DosPath& p, bool* device);

// Upper-case OEM form of a name.
std::string upper(const std::string& oem);
// DOS error code of an errno value.
uint16_t dos_error(int err);
// Joined components "A\B".
std::string join(const std::vector<std::string>& comps);
// Current directory components of a drive (caller holds lock()).
const std::string& current_dir(int drive);

// What a host file is, asking only for the fields wanted (STATX_ masks):
// asking for no time leaves the file's next change on the coarse clock,
// which a commit of the file then need not write out again. dirfd/path as
// statx; an empty path with AT_EMPTY_PATH asks about dirfd itself.
bool host_statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out);

// How many entries of a host folder have that upper-case OEM name without
// regard to case (names with no OEM form are none); with exactly one, its
// host name. A folder unchanged lately is listed once.
int find_without_case(const std::string& dir, const std::string& want, std::string* host_name);

// Sealed files (dos_seal_file); the caller holds lock(). sealed: the host
// path names a sealed file. sealed_way: it names one, or a folder on the
// way to one.
bool sealed(const std::string& host);
bool sealed_way(const std::string& host);

}  // namespace qxplat::dosns
