// Named-file locks and the saving of named files through a temporary file.
//
// The stamp of a record is the file's DOS date (high word) and time when
// this copy last read or wrote it. A file whose time is later than the stamp
// plus 1 (two seconds) was written by another copy.
//
// A save: BEGINSAVENAMEDFILE creates a temporary file (an eight-digit hex
// name) in the target's folder and makes it the output channel; the caller
// writes; STAMPNAMEDFILE commits and closes it and renames it over the
// target in one step. One save is pending at a time.
#include "editors/namedfile.h"

#include <cstring>

#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/dos.h"

using namespace qx::host;

namespace qx::editors {

namespace {

constexpr uint16_t kModified = 141;
constexpr uint16_t kCantOpen = 52;
constexpr uint16_t kWrongFormat = 67;

// The save between BEGINSAVENAMEDFILE and STAMPNAMEDFILE.
struct PendingSave {
    bool active = false;
    NAMEDFILELOCK* record = nullptr;
    NAMEDFILELOCK target{};  // the record as it will be once the file is in place
    bool same = false;       // the target is the record's own file
    bool was_held = false;   // the record held its lock before the save
    BUFFILE* out = nullptr;  // the temporary file while it is the output channel
    char temp[sizeof NAMEDFILELOCK::path + 16] = {};
};

PendingSave g_save;

uint32_t client_of(const REPORTHOST* host) { return *host->lock_client; }

void copy_path(char* out, const char* path) {
    const size_t n = strnlen(path, sizeof NAMEDFILELOCK::path - 1);
    std::memcpy(out, path, n);
    out[n] = 0;
}

// The lock and the stamp check; the error number.
uint16_t lock_and_check(NAMEDFILELOCK* file) {
    REPORTHOST* host = query_report_host();
    // Without the shell's lock client (before the copy logged on to the lock
    // manager) there is no lock to take.
    const bool lockable = host && host->lock_client;
    if (lockable && !(file->flags & (NFL_NOLOCK | NFL_HELD | NFL_NOLOCKWANTED))) {
        LOCKREFRESHCLIENT(client_of(host));
        // The library takes the lock; the stamp is checked below for every record.
        const uint32_t stamp = file->stamp;
        file->stamp = 0;
        const uint16_t e = QRYLOCKQFILE(file, 0, host);
        file->stamp = stamp;
        if (e) return e;
    }
    if (file->stamp) {
        uint16_t handle = 0;
        if (DOSOPENFILE(file->path, 0x42, &handle)) {
            UNLOCKNAMEDFILE(file);
            return kCantOpen;
        }
        const uint32_t now = file_stamp(handle);
        DOSCLOSEFILE(handle);
        if (qx::named_stamp_changed(file->stamp, now)) {
            UNLOCKNAMEDFILE(file);
            return kModified;
        }
    }
    file->write_locked = 1;
    return 0;
}

// The output channel lets go of the temporary file; the close's error.
uint16_t close_temp_output() {
    BUFFILE* f = g_save.out;
    g_save.out = nullptr;
    if (!let_go_of_output_file(f)) return 0;  // the channel moved on and closed it
    return BUFCLOSE(f);
}

// The locks the pending save took go; the record's lock is as before it.
void release_save_locks() {
    if (!g_save.same) UNLOCKNAMEDFILE(&g_save.target);
    else if (!g_save.was_held) UNLOCKNAMEDFILE(g_save.record);
}

void folder_of(const char* path, char* out) {
    const char* slash = std::strrchr(path, '\\');
    const size_t n = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    std::memcpy(out, path, n);
    out[n] = 0;
}

}  // namespace

uint32_t file_stamp(uint16_t handle) {
    uint16_t time_date[2] = {0, 0};
    if (DOSFILETIME(handle, time_date, 0)) return 0;
    return static_cast<uint32_t>(time_date[1]) << 16 | time_date[0];
}

void name_failed_save(const char* name) {
    const char* text = QXGETERRORTEXT();
    if (!text || !text[0]) QXSETERRORTEXT(name, 0);
}

void abandon_named_file_save() {
    if (!g_save.active) return;
    g_save.active = false;
    close_temp_output();
    DOSDELETEFILE(g_save.temp);
    release_save_locks();
}

}  // namespace qx::editors

using namespace qx::editors;

uint16_t ISLOCALDRIVE(uint16_t handle) {
    const REPORTHOST* host = query_report_host();
    const uint16_t mode = host && host->sharing_mode ? *host->sharing_mode : 0;
    uint16_t remote = 1;
    return (mode & 1) && DOSISREMOTE(handle, &remote) == 0 && !remote ? 1 : 0;
}

uint16_t LOCKNAMEDFILE(NAMEDFILELOCK* file, uint16_t options) {
    if (!file->path[0]) {
        file->write_locked = 1;
        return 0;
    }
    const uint16_t e = lock_and_check(file);
    if (!e || (options & NFO_QUIET)) return e;
    // A lock held by another user names its holder; anything else the file.
    const REPORTHOST* host = query_report_host();
    const char* text =
        e == qx::msg::kFileIsLockedBy && host && host->lock_user ? host->lock_user : file->path;
    if (options & NFO_REPORT) {
        QXSETERRORTEXT(text, 0);
        report_error(REPORT_SHOW, e);
        return e;
    }
    raise_error_text(text, e);
}

void GETNAMEDFILESTAMP(NAMEDFILELOCK* file) {
    if (!g_output.channels().in) return;
    const uint16_t handle = g_output.channels().in->handle;
    file->stamp = file_stamp(handle);
    file->flags = static_cast<uint8_t>((file->flags & ~NFL_NOLOCK) | (ISLOCALDRIVE(handle) ? NFL_NOLOCK : 0));
}

void BEGINSAVENAMEDFILE(NAMEDFILELOCK* file, const char* name) {
    abandon_named_file_save();
    if (std::strlen(name) >= sizeof file->path) raise_error_text(name, qx::msg::kNameTooLong);
    const bool exists = DOSTESTFILE(name) == 0;
    PendingSave s;
    s.record = file;
    s.was_held = (file->flags & NFL_HELD) != 0;
    s.same = exists && file->path[0] && STRCOMPAREI(file->path, name) == 0;
    if (s.same) {
        // What is held is only part of the file: writing it would cut the file.
        if (file->flags & NFL_INCOMPLETE) raise_error_text(file->path, kWrongFormat);
    } else {
        copy_path(s.target.path, name);
        if (exists && !program_running() && !confirm_replace(name)) raise_error(qx::msg::kBreak | ERR_SILENT);
    }

    folder_of(name, s.temp);
    uint16_t handle = 0;
    if (uint16_t err = DOSCREATETEMPFILE(s.temp, 0, &handle)) raise_error_text(name, message_for_open_error(err));
    const bool local = ISLOCALDRIVE(handle) != 0;
    DOSCLOSEFILE(handle);
    if (!s.same) s.target.flags = local ? NFL_NOLOCK : 0;

    // A new file needs no lock yet; an existing one is locked under its own record.
    const uint16_t e = s.same || exists ? LOCKNAMEDFILE(s.same ? file : &s.target, NFO_QUIET) : 0;
    if (e) {
        DOSDELETEFILE(s.temp);
        const REPORTHOST* host = query_report_host();
        raise_error_text(e == qx::msg::kFileIsLockedBy && host && host->lock_user ? host->lock_user : name, e);
    }
    if (s.same) s.target = *file;
    g_save = s;
    g_save.active = true;
    try {
        send_output_to_file(g_save.temp, 0);
    } catch (...) {
        abandon_named_file_save();
        throw;
    }
    g_save.out = g_output.channels().out;
    // Named files are written as they are: no line breaking of a paged channel.
    output_kind() = OUT_FILE;
}

void STAMPNAMEDFILE(NAMEDFILELOCK* file, const char* name) {
    if (!g_save.active || g_save.record != file) {
        UNLOCKNAMEDFILE(file);
        end_file_output();
        return;
    }
    char target[sizeof file->path];
    copy_path(target, g_save.target.path);
    uint16_t e = 0;
    if (g_save.out && g_output.channels().out == g_save.out) {
        if (uint16_t err = BUFCOMMIT(g_save.out)) e = err == 0xFFFF ? 153 : 65;
    }
    if (uint16_t err = close_temp_output(); err && !e) e = qx::msg::kProblemWritingFile;
    if (!e) {
        if (uint16_t err = qxplat::dos_replace(g_save.temp, target)) {
            DOSERROR = (err);
            e = qx::msg::kProblemWritingFile;
        }
    }
    if (e) {
        abandon_named_file_save();
        raise_error_text(name && *name ? name : target, e);
    }
    g_save.active = false;
    uint32_t stamp = 0;
    uint16_t handle = 0;
    if (DOSOPENFILE(target, 0x40, &handle) == 0) {
        stamp = file_stamp(handle);
        DOSCLOSEFILE(handle);
    }
    if (!g_save.same) {
        UNLOCKNAMEDFILE(file);
        *file = g_save.target;
    }
    file->stamp = stamp;
    file->flags &= static_cast<uint8_t>(~(NFL_INCOMPLETE | NFL_CHANGED));
    // Releasing the lock tells those who watch it that the file changed.
    UNLOCKNAMEDFILE(file);
}

void RELEASENAMEDFILE(NAMEDFILELOCK* file) {
    UNLOCKNAMEDFILE(file);
    file->flags &= static_cast<uint8_t>(~NFL_CHANGED);
}

void MAKEFULLPATH(char* name, uint16_t keep_extension) {
    if (uint16_t err = PATHMAKEFULL(name, keep_extension)) raise_error_text(name, err);
}

void MAKEABSPATH(char* path) {
    if (uint16_t err = PATHMAKEABSDIR(path)) raise_error_text(path, err);
}
