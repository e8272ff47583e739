// Small KERNEL services.
#pragma once
#include <cstdint>
#include <string>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

inline constexpr uint32_t WF_PMODE = 0x0001;
inline constexpr uint32_t WF_CPU386 = 0x0004;
inline constexpr uint32_t WF_CPU486 = 0x0008;
inline constexpr uint32_t WF_STANDARD = 0x0010;
inline constexpr uint32_t WF_ENHANCED = 0x0020;
inline constexpr uint32_t WF_80x87 = 0x0400;

// The system's flags: protected, enhanced mode on a 486 with a coprocessor.
QXPLAT_API uint32_t GetWinFlags();

// Ends the program at once with the exit code (nothing is cleaned up).
[[noreturn]] QXPLAT_API void FatalExit(int code);

// Windows 3.10 on DOS 6.22: low word Windows (major in the low byte, minor
// in the high byte), high word DOS (major in the high byte, minor in the low).
QXPLAT_API uint32_t GetVersion();

// Free memory in bytes (what the host can still hand out), at most
// 0xFFFFFFFF; flags are not used.
QXPLAT_API uint32_t GetFreeSpace(uint16_t flags);

// A new, empty temporary file made exclusively: in the folder named by TEMP
// (a DOS path, or a host path under a drive), else the Windows directory;
// its name is the first three characters of prefix, four hexadecimal digits
// (unique, or the given number when it is not 0) and ".TMP". The DOS path
// goes into out (at least 144 bytes); the result is the number used, 0 when
// no file could be made. drive is not used.
QXPLAT_API uint16_t GetTempFileName(uint8_t drive, const char* prefix, uint16_t unique, char* out);

// Asks for room for count file handles of the task (at most 255); the
// number it can have.
QXPLAT_API uint16_t SetHandleCount(uint16_t count);

// ---- Running copies of the program --------------------------------------
// A registry of this user's running copies in a folder of the user's own
// (mode 0700): per live process its user name and instance number. A copy
// finds its predecessor there, as a previous instance.
struct RunningCopy {
    int pid = 0;
    uint16_t instance = 0;
    std::string user;
};
// The user's private folder: $QX_RUNTIME_DIR, else $XDG_RUNTIME_DIR/quaxel,
// else /tmp/quaxel-<uid>; made with mode 0700 and refused ("") when it is
// not a folder of this user's alone.
QXPLAT_API std::string runtime_dir();
// Registers (or registers again) this process; false when the registry
// cannot be written.
QXPLAT_API bool register_running_copy(const std::string& user, uint16_t instance);
QXPLAT_API void unregister_running_copy();
// The copy registered last among the other live processes; false when none.
// Entries of processes that ended are removed.
QXPLAT_API bool previous_running_copy(RunningCopy* out);

}  // namespace qxplat
