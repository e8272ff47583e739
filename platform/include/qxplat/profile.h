// Profiles: INI files as the system reads and writes them.
//
// The Windows directory is $QX_WINDIR, else $XDG_CONFIG_HOME/quaxel, else
// $HOME/.config/quaxel; it holds the private settings file QX30.INI and our
// own WIN.INI. A file name without a folder lives there; a DOS path ("C:\..")
// goes through the DOS namespace; a name starting with "/" is a host path.
//
// Section and key names compare without regard to case; blanks around names
// and values are dropped; a line that is neither "[section]", "key=value",
// a comment (";") nor blank is kept but ignored. Every call reads the file
// afresh; writes take a lock beside the file (<name>.lck), rewrite the file
// into a temporary one and rename it over the old, so running copies that
// write the same file lose nothing.
#pragma once
#include <cstdint>
#include <string>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

// The Windows directory (host path, no trailing slash).
QXPLAT_API std::string windows_dir();
// The Windows directory in DOS form (no trailing backslash); returns the
// length copied, 0 when it does not fit or no drive holds it.
QXPLAT_API uint32_t GetWindowsDirectory(char* buf, uint32_t size);
// Host path of a profile file name as described above ("" when a DOS path
// cannot be resolved).
QXPLAT_API std::string profile_host_path(const char* file);

// Copies the value of key in section into buf (at most size - 1 characters
// and a terminator) and returns the number copied. A missing key copies the
// default (null: ""). A null key copies the names of the section's keys,
// each ended by NUL, and a final NUL; when they do not fit the list is cut
// and size - 2 is returned.
QXPLAT_API uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                            uint32_t size, const char* file);
// The value as an integer (leading decimal digits, optional sign; 0 when the
// value starts otherwise), or def when the key is missing.
QXPLAT_API int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t def, const char* file);
// Writes key=value. A null value deletes the key, a null key deletes the
// section; all three null only flush (nothing is cached: returns 1).
// Returns non-zero on success.
QXPLAT_API int WritePrivateProfileString(const char* section, const char* key, const char* value,
                                         const char* file);

// The same on WIN.INI. Keys of section "intl" that WIN.INI lacks answer from
// the host locale (see intl_default) instead of the caller's default.
QXPLAT_API uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buf,
                                     uint32_t size);
QXPLAT_API int32_t GetProfileInt(const char* section, const char* key, int32_t def);
QXPLAT_API int WriteProfileString(const char* section, const char* key, const char* value);
// How many times a profile file was read for reading a value. A file whose
// times were settled when read is kept, and read again only once it changed.
QXPLAT_API uint64_t profile_file_reads();

// While one lives on a thread, that thread's reads of a profile answer from
// the file as the first of them found and read it, as if they all happened
// at that moment (a set of settings read together is read as one); a write
// by the thread lets the next read look again. For a burst of reads with no
// waiting for anything between them.
class QXPLAT_API ProfileReadBatch {
public:
    ProfileReadBatch();
    ~ProfileReadBatch();
    ProfileReadBatch(const ProfileReadBatch&) = delete;
    ProfileReadBatch& operator=(const ProfileReadBatch&) = delete;
};

// The thread is about to wait (for input, a timer, another process): what
// its batch read is let go, so the next read looks at the file again.
QXPLAT_API void profile_reads_wait();

// The [intl] value the host locale gives for a key (sDate, iDate, sTime,
// iTime, s1159, s2359, sDecimal, sThousand, sCurrency, iCurrency, iDigits,
// iCountry, iMeasure, iLzero, sList, sShortDate, sLongDate); locale null means
// the environment's locale. false for a key it does not know.
QXPLAT_API bool intl_default(const char* key, std::string* value, const char* locale = nullptr);

}  // namespace qxplat
