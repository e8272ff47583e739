// File routines of the main program over the engine: opening with passwords
// and reuse of files other windows hold, new data files and copies of
// definitions, access checks and exclusive use, DOS files counted against
// the open-files limit, and the key images of values.
#include <cstring>
#include <string>

#include "records/filelayer.h"
#include "records/files/callbacks.h"
#include "records/recordsport.h"
#include "records/recstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/util_buffile.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

using namespace qx::host;

using namespace qx::records;

namespace qx::records {

namespace {

using qx::fe::driver;

// A data file whose handle equals this value counts as already closed, so close_window_files and
// EMPTYFILE skip closing it.
constexpr uint16_t kClosedHandle = 0xFFFF;
// Data files with this access bit set are never closed by close_window_files, even on a data pass.
constexpr uint16_t kAccessInUpdate = 0x0010;

void notify(WINDOWCONTEXT* w, uint16_t kind) {
    notify_window_change(w, kind);
}

// Another window holding a file of that directory and base name.
bool held_by_other_window(const char* full_name) {
    // A name that PATHSPLIT cannot split is reported as held by no other window.
    char dir[100] = {}, base[40] = {}, ext[8] = {}, name[40] = {};
    if (PATHSPLIT(full_name, dir, name, base, ext)) return false;
    // The current window is skipped. A file counts as held only when another window has one of the
    // same base name whose directory matches case-insensitively.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (w == CURWINDOW) continue;
        FILEOBJECT* f = find_open_file(w, base);
        if (f && f->directory && STRCOMPAREI(f->directory, dir) == 0) return true;
    }
    return false;
}

// Lock errors after which the engine's text names the user holding the file.
bool names_holder(uint16_t e) {
    // The 441..445 range is inclusive, so 441 and 445 both name a holder.
    return e == 131 || e == 132 || e == 139 || e == 140 || e == 142 || (e >= 441 && e <= 445);
}

// Raises an error of an engine call that a routine of this layer ran.
void raise_if(FILEOBJECT* f, uint16_t e) {
    // A zero result passes through silently, so callers can wrap any engine call whose success
    // needs no further handling.
    if (e) raise_file_error(f, e);
}

// Closes index files of a window's files (all indexes, or all but those the
// files are positioned by) and, with data, their data files.
uint16_t close_window_files(WINDOWCONTEXT* w, bool data, uint16_t* freed) {
    // Each index closed adds its driver's count to *freed. Each data file closed adds one. On the
    // first driver error the function returns at once, and *freed keeps what was already freed.
    for (LISTNODE* n = w->open_files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        auto release = driver<DRV_IDXRELEASE>(f);
        // With no release driver, the file's index loop is skipped entirely, while its data file
        // may still be closed.
        for (LISTNODE* m = f->indexes.first; m && release; m = m->next) {
            auto* ix = reinterpret_cast<INDEXREC*>(m);
            // Indexes without a driver handle are already closed. On an index-only pass, the index
            // the file is positioned by stays open.
            if (!ix->driver_handle || (!data && ix == f->current_index)) continue;
            uint16_t count = 0;
            if (uint16_t e = release(ix->driver_handle, &count)) return e;
            *freed = uint16_t(*freed + count);
        }
        // Data is left open when the file is already closed, when it is the file in use set by
        // SETFILEINUSE, or when it has the in-update access bit.
        if (!data || f->data_file.handle == kClosedHandle || f == FILEINUSE || (f->access & kAccessInUpdate))
            continue;
        // The flush runs before the close so buffered writes reach the file. A flush error stops
        // the whole walk.
        if (auto flush = driver<DRV_DATAFLUSH>(f))
            if (uint16_t e = flush(f)) return e;
        if (auto close = driver<DRV_DATACLOSE>(f))
            if (uint16_t e = close(f)) return e;
        ++*freed;
    }
    return 0;
}

// Password texts of a 33-byte block set into a hashed password area.
uint16_t hash_passwords(const uint8_t* passwords, uint8_t* area, bool* any) {
    *any = false;
    // The area is cleared first, so a password field with no text stays all zero in the hashed
    // area.
    std::memset(area, 0, kPasswordBlock);
    // The block holds three fixed-width fields of kPasswordField bytes each. Field i starts at i *
    // kPasswordField.
    for (uint16_t field = 0; field < 3; ++field) {
        const char* pw = reinterpret_cast<const char*>(passwords) + field * kPasswordField;
        // Empty fields are skipped. If all three are empty, *any stays false, and COPYFILEDEF then
        // passes no area at all.
        if (!pw[0]) continue;
        *any = true;
        if (uint16_t e = FILEPASSSET(area, field, pw)) return e;
    }
    return 0;
}

// The key image records, one per kind.
struct Image {
    // One byte beyond KEYIMAGE_MAX leaves room for the longest image.
    uint8_t bytes[KEYIMAGE_MAX + 1];
    // Each record's key points at its own byte array, so one image needs no allocation.
    KEYIMAGE key{0, bytes};
};
// There is one static image per key-image function. Each call overwrites its own previous result,
// so a returned pointer holds only until the next call of the same function.
Image g_int, g_long, g_real, g_text, g_field, g_value;

}  // namespace

}  // namespace qx::records

extern "C" {

// ---------------------------------------------------------------------------
// Opening and creating.

uint16_t SHAREMODEOF(uint16_t flags) {
    // Exclusive wins over the read and deny-write flags. With read alone the mode is 0x0D, and
    // with both flags it falls to the default 0x04. OPENREQ_OTHERWINDOW then ORs in 0x10, so read
    // plus other-window gives 0x1D.
    uint16_t mode;
    if (flags & OPENREQ_EXCLUSIVE) mode = 0x0F;
    else
        switch (flags & (OPENREQ_READ | OPENREQ_DENYWRITE)) {
            case 0: mode = 0x09; break;
            case OPENREQ_READ: mode = 0x0D; break;
            case OPENREQ_DENYWRITE: mode = 0x00; break;
            default: mode = 0x04; break;
        }
    if (flags & OPENREQ_OTHERWINDOW) mode |= 0x10;
    return mode;
}

// Raises on every failure. It returns a late message number only when the file did open but its
// index open failed, and *out is then already set. When a file already open in the window is
// reused, *out stays null.
uint16_t OPENDBFILECORE(FILEOBJECT** out, uint16_t options, uint16_t flags, const char* name, const char* alias,
                        const char* selection) {
    *out = nullptr;
    // Unless the caller asks to keep its watch flag, the watch bit follows bit 0x08 of
    // SHARINGMODE.
    if (!(flags & OPENREQ_KEEPWATCH))
        flags = uint16_t((flags & ~OPENREQ_WATCH) | ((SHARINGMODE & 0x08) ? OPENREQ_WATCH : 0));
    WINDOWCONTEXT* w = current_window();
    if (!w) raise_error(qx::msg::kNoFileSelected);
    char full[104];
    uint8_t passwords[kPasswordBlock];
    uint16_t kind = 0;
    FILEOBJECT* open = nullptr;
    // Parse errors are caught only so the password block can be wiped before the error is raised
    // again.
    if (uint16_t e = catch_errors(TRAP_CALLBACK, [&] { open = PARSEFILESPEC(name, full, passwords, 1, &kind); })) {
        explicit_bzero(passwords, sizeof passwords);
        raise_error(e);
    }
    // A name naming a file already open, with no alias, reuses that object. The object becomes
    // current, and only its share mode is changed.
    if (open && !alias) {
        explicit_bzero(passwords, sizeof passwords);
        if (w->current_file != open) {
            SETCURFILE(open);
            notify(w, 2);
        }
        uint16_t share = SHAREMODEOF(flags) & 0x0F;
        // The requested mode is cut down to what the host open allowed. Without full rights bit
        // 0x08 is dropped, and without write rights bit 0x01 is dropped.
        if (!(open->host.open_flags & FHO_FULL)) share &= uint16_t(~0x08);
        if (!(open->host.open_flags & FHO_WRITE)) share &= uint16_t(~0x01);
        // Pending writes are flushed before the share mode changes.
        flush_file(open);
        // Bits 0x30 of the existing share, which include the dBASE bit, are kept. Only the low
        // four bits are replaced.
        if (uint16_t e = FILESETSHARE(open, uint16_t((open->share & 0x30) | share))) return e;
        SETAUTOREFRESH(open, flags & OPENREQ_WATCH);
        notify(w, 16);
        return 0;
    }
    const char* colon = std::strchr(full, ':');
    uint16_t error = 0;
    // A colon at index 1 is a drive letter, so "C:X" is a path. A longer prefix, as in "srv:X",
    // gives the source "srv", which goes to connect_sql instead of path handling.
    if (colon && colon - full > 1) {
        const std::string source(full, size_t(colon - full));
        error = qx::records::g_above.connect_sql(source.c_str());
    } else if (held_by_other_window(full)) {
        flags |= OPENREQ_OTHERWINDOW;
    }
    // Only plain paths are made full. A source name is passed on as written.
    if (!error && !(colon && colon - full > 1)) error = PATHMAKEFULL(full, 1);
    // The engine's share flags take the low four bits; 0x10 is its dBASE bit.
    const uint16_t share =
        uint16_t((SHAREMODEOF(flags) & 0x0F) | ((kind == FILEKIND_DBASE || (options & 0x0800)) ? SH_DBASE : 0));
    FILEOBJECT* f = nullptr;
    if (!error) {
        // The error text is cleared so that any text after the open belongs to this call.
        if (MAINSESSION) MAINSESSION->error_text[0] = 0;
        // The scope makes the parsed passwords available to PASSWCALLBACK for the duration of this
        // single open.
        HostCallScope call(HostCall{nullptr, passwords, OpenGrant::current()});
        auto open_file = (flags & OPENREQ_NOPREP) ? FILEOPENNOPREP : FILEOPENBYNAME;
        error = open_file(MAINSESSION, 0, &w->open_files, full, alias, selection, share, qx::records::PASSWCALLBACK,
                          &f);
    }
    // The passwords are wiped on both the success and the failure path before anything can raise.
    explicit_bzero(passwords, sizeof passwords);
    if (error) {
        FILESESSION* s = MAINSESSION;
        if (s && s->error_text[0] && names_holder(error)) {
            set_lock_user_name(s->error_text);
            char dir[100], file_name[40], base[40], ext[8];
            std::string shown = PATHSPLIT(full, dir, file_name, base, ext) ? std::string(full) : file_name;
            shown += " " + qx::load_oem_string(20534) + LOCKUSERNAME;
            std::strncpy(s->error_text, shown.c_str(), sizeof s->error_text - 1);
        }
        // The text is copied before error_text is cleared, so the raise still shows it.
        std::string text = s && s->error_text[0] ? s->error_text : full;
        if (s) s->error_text[0] = 0;
        raise_error_text(text.c_str(), error);
    }
    // A freshly opened file has no saved share mode, so RESTORESHAREMODE has nothing to undo.
    f->host.layer_flags &= uint8_t(~FHL_SHARE_SAVED);
    SETAUTOREFRESH(f, flags & OPENREQ_WATCH);
    // The first cursor is moved to no record and made the file's cursor, so the file starts
    // unpositioned.
    if (LISTNODE* first = f->cursors.first) {
        auto* cursor = reinterpret_cast<CURSORREC*>(first);
        FILECURSORGOTO(cursor, FE_NO_RECORD);
        FILESETCURSOR(f, cursor);
    }
    f->current_index = reinterpret_cast<INDEXREC*>(f->indexes.first);
    *out = f;
    if (uint16_t e = qx::records::g_above.open_store(f)) raise_file_error(f, e);
    // An index failure during the open is consumed here and returned rather than raised, so the
    // file stays open and the caller decides how to report it.
    if (f->host.open_flags & FHO_INDEX_FAILED) {
        f->host.open_flags &= uint16_t(~FHO_INDEX_FAILED);
        return qx::msg::kCantOpenThisFile;
    }
    return 0;
}

uint16_t OPENDBFILE(const char* name, uint16_t options, uint16_t flags) {
    return OPENDBFILEAS(name, options, flags, nullptr, nullptr);
}

uint16_t OPENDBFILEAS(const char* name, uint16_t options, uint16_t flags, const char* alias, const char* selection) {
    WINDOWCONTEXT* w = current_window();
    const uint32_t before = w ? w->open_files.count : 0;
    FILEOBJECT* f = nullptr;
    const uint16_t late = OPENDBFILECORE(&f, options, flags, name, alias, selection);
    // No object with no late number is the reuse case: nothing more is done.
    if (!f) {
        if (late) raise_file_error(nullptr, late);
        return 0;
    }
    SETCURFILE(f);
    const uint32_t after = w->open_files.count;
    // Kind 128 is sent when the window had no files before, or when the open added more than one
    // file (for example 2 before, 4 after). Otherwise kind 32 is sent.
    notify(w, (before == 0 || after > before + 1) ? 128 : 32);
    // The walk starts at the new file and covers every file after it in the window's list. Each
    // ready file whose READRECORD returns 0 gets a blank new record and is marked as showing it.
    for (LISTNODE* n = &f->link; n; n = n->next) {
        auto* g = reinterpret_cast<FILEOBJECT*>(n);
        if (g->state != FS_READY) continue;
        if (READRECORD(g, g->current_index, nullptr, 0x10001) == 0) {
            raise_if(g, FILENEWREC(g, NR_BLANK | NR_RELEASE));
            g->host.open_flags |= FHO_SHOWS_NEW;
        }
    }
    // The late index error is raised only after the file is current and its records are set up.
    if (late) raise_file_error(f, late);
    return 0;
}

uint16_t TRYOPENDBFILE(const char* name, uint16_t options, uint16_t flags) {
    // Errors are caught and shown here, and the number is returned. Zero means the open succeeded.
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { OPENDBFILE(name, options, flags); });
    if (e) report_error(REPORT_SHOW, e);
    return e;
}

uint16_t MAKENEWDATAFILE(FILEOBJECT* file) {
    // Every index is marked for building before the data file is created, so the indexes are built
    // with it.
    for (LISTNODE* n = file->indexes.first; n; n = n->next) reinterpret_cast<INDEXREC*>(n)->flags |= IX_BUILD;
    if (file->session) file->session->error_text[0] = 0;
    raise_if(file, FILECREATEDATA(file, nullptr, 15));
    file->current_index = reinterpret_cast<INDEXREC*>(file->indexes.first);
    // The first record is read through the first index. The result is ignored.
    READRECORD(file, file->current_index, nullptr, 0x10001);
    file->host.open_flags |= FHO_RIGHTS;
    notify(window_of(file), 128);
    return 0;
}

uint16_t COPYFILEDEF(FILEOBJECT* file, const char* name) {
    char full[104];
    uint8_t passwords[kPasswordBlock];
    uint16_t kind = 0;
    if (uint16_t e = catch_errors(TRAP_CALLBACK, [&] { PARSEFILESPEC(name, full, passwords, 1, &kind); })) {
        explicit_bzero(passwords, sizeof passwords);
        raise_error(e);
    }
    uint8_t area[kPasswordBlock];
    bool any = false;
    uint16_t error = hash_passwords(passwords, area, &any);
    explicit_bzero(passwords, sizeof passwords);
    char dir[100] = {}, base[40] = {}, ext[8] = {}, file_name[40] = {};
    // A failure of either PATHMAKEFULL or PATHSPLIT is reported as kNameTooLong against the full
    // name.
    if (!error && (PATHMAKEFULL(full, 0) || PATHSPLIT(full, dir, file_name, base, ext)))
        error = qx::msg::kNameTooLong;
    if (error) raise_error_text(full, error);
    FILEOBJECT* copy = nullptr;
    if (file->session) file->session->error_text[0] = 0;
    // The hashed area is passed only when at least one password had text. The copy takes the split
    // directory and base name.
    error = FILECLONEFILE(file, base, dir, any ? area : nullptr, 0, &copy);
    if (error) raise_file_error(file, error);
    // The copied object is closed and freed at once, so only the files written remain.
    FILECLOSEFREE(copy, 0);
    return 0;
}

const char* GETFILEPARTNAME(FILEOBJECT* file, uint16_t kind) {
    // Static: the returned pointer holds until the next call.
    static std::string name;
    // Example: directory "C:\D\", base "CUST", dBASE share and kind 1 give "C:\D\CUST.DBD".
    // Without a base name, the object's name is used. SQL files get no extension for kind 1.
    name = std::string(file->directory ? file->directory : "") + (file->base_name ? file->base_name : file->name);
    if (kind == 1) {
        if (!(file->share & SH_SQL)) name += (file->share & SH_DBASE) ? ".DBD" : ".QXD";
    } else if (kind == 2) {
        name += ".QXO";
    } else {
        char ext[8] = {};
        FILEDEFAULTEXT(file, ext);
        name += ext;
    }
    return name.c_str();
}

// ---------------------------------------------------------------------------
// Writing and changing.

uint16_t STORERECORD(FILEOBJECT* file, uint16_t flags) {
    // The record number is taken before the write and handed to record_written after it.
    const int32_t record = file->current_record;
    const uint16_t e = FILEWRITEREC(file, flags);
    // The record is marked unchanged, and the layer above is told, only when the write succeeded.
    if (!e) {
        MARKRECORDUNCHANGED(file);
        qx::records::g_above.record_written(file, record);
    }
    return e;
}

uint16_t SAVEFILEDEF(FILEOBJECT* file, uint16_t exclusive) {
    // True when no share mode was saved on entry. A mode saved during this call, by
    // CHECKFILEACCESS, is then restored here, while one saved by a caller is left for that caller.
    const bool own_mode = !(file->host.layer_flags & FHL_SHARE_SAVED);
    // Callers passing a nonzero exclusive, such as MAKEFIELDINDEX with 1, already hold exclusive
    // use. dBASE and SQL files are never checked.
    if (!exclusive && !(file->share & (SH_DBASE | SH_SQL))) CHECKFILEACCESS(file, NEED_FULL | NEED_EXCLUSIVE);
    if (file->session) file->session->error_text[0] = 0;
    const uint16_t e = FILEWRITEDEF(file, 0);
    if (!e) file->host.open_flags &= uint16_t(~FHO_DEF_CHANGED);
    if (own_mode && (file->host.layer_flags & FHL_SHARE_SAVED)) {
        const uint16_t r = catch_errors(TRAP_CALLBACK, [&] { RESTORESHAREMODE(file); });
        // A restore error is raised only when the write succeeded. Otherwise the write error
        // raised below takes precedence.
        if (!e && r) raise_error(r);
    }
    raise_if(file, e);
    return 0;
}

uint16_t EMPTYFILE(FILEOBJECT* file) {
    if (file->host.objects_store) {
        raise_if(file, qx::records::g_above.free_store(file));
        file->host.objects_store = nullptr;
    }
    // The reset empties the index files with the data file, in one step.
    for (LISTNODE* n = file->indexes.first; n; n = n->next) qx::records::g_above.index_dropped(reinterpret_cast<INDEXREC*>(n));
    uint16_t first = 0;
    // keep records only the first nonzero error. Later steps still run, so the fields and layout
    // are prepared again even after a failure.
    auto keep = [&first](uint16_t e) {
        if (e && !first) first = e;
    };
    // Records are ended only for a file in the ready state.
    if (file->state == FS_READY) keep(FILEENDRECORDS(file));
    keep(FILEUNPREPFIELDS(file));
    // The share is saved because the reset may change it. It is put back right after.
    const uint16_t share = file->share;
    if (file->data_file.handle != kClosedHandle)
        if (auto close = driver<DRV_DATACLOSE>(file)) keep(close(file));
    if (!first) {
        auto reset = driver<DRV_DATARESET>(file);
        // A zero block size in the header falls back to 1024. With no reset driver, the error 41
        // is kept instead.
        keep(reset ? reset(file, file->header.block_size ? file->header.block_size : 1024) : 41);
        file->share = share;
        if (file->lock_file_id != -1) LOCKCHECKFILE(uint32_t(file->lock_file_id), 1);
        // The reset may leave the data file open, so it is closed again.
        if (file->data_file.handle != kClosedHandle)
            if (auto close = driver<DRV_DATACLOSE>(file)) keep(close(file));
    }
    keep(FILEPREPFIELDS(file));
    keep(FILELAYOUTREC(file));
    raise_if(file, first);
    // The layer above is told the indexes are rebuilt only when no step failed, because the raise
    // above leaves the function otherwise.
    for (LISTNODE* n = file->indexes.first; n; n = n->next) qx::records::g_above.index_rebuilt(reinterpret_cast<INDEXREC*>(n));
    return 0;
}

uint16_t MAKEFIELDINDEX(FILEOBJECT* file, FIELDREC* field, uint16_t options) {
    CHECKFILEACCESS(file, NEED_WRITE | NEED_EXCLUSIVE);
    // Everything after the access check runs trapped, so the share mode is restored even when the
    // build or the save raises.
    uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        SETFILEINUSE(file, NEED_WRITE);
        break_requested(0x0100);
        raise_if(file, BUILDFIELDINDEX(file, field, options));
        // Passing 1 skips SAVEFILEDEF's own exclusive check, since exclusive use is already held.
        SAVEFILEDEF(file, 1);
    });
    const uint16_t r = catch_errors(TRAP_CALLBACK, [&] { RESTORESHAREMODE(file); });
    // The body's error wins, and the restore error is raised only when the body succeeded.
    if (!e) e = r;
    if (e) raise_error(e);
    return 0;
}

uint16_t BUILDFIELDINDEX(FILEOBJECT* file, FIELDREC* field, uint16_t options) {
    // The key list is a single node on the stack, linked by hand as both first and last, with a
    // count of 1.
    KEYFIELDNODE node{{nullptr, nullptr}, field, 0};
    LISTHEAD keys{};
    keys.first = keys.last = &node.link;
    keys.count = 1;
    INDEXREC* index = nullptr;
    if (file->session) file->session->error_text[0] = 0;
    // The progress callback and its interval of 25 are used only when no program is running.
    const uint16_t e = FILEBUILDINDEX(&keys, field->name, options, program_running() ? nullptr : qx::records::MAKEINDEXPOLLCALLBACK,
                                      program_running() ? 0 : 25, &index);
    if (!e && index) file->current_index = index;
    return e;
}

bool CANOPENDBASEINDEX(FILEOBJECT* file) {
    return file && (file->share & SH_DBASE) && qx::fe::driver<DRV_EXTRALINE>(file);
}

// The new index is found by comparing the list tail before and after the open. When the tail is
// unchanged, the first index is reported.
uint16_t OPENDBASEINDEX(FILEOBJECT* file, const char* name, INDEXREC** out) {
    *out = nullptr;
    auto open = qx::fe::driver<DRV_EXTRALINE>(file);
    if (!open || !(file->share & SH_DBASE)) return qx::msg::kInvalidStatement;
    // A name without a folder is one of the file's folder, as the
    // definition's index lines are.
    const bool placed = std::strpbrk(name, "\\/:") != nullptr;
    // Example: "ORD.NDX" with directory "C:\D\" becomes "C:\D\ORD.NDX". A name containing a
    // backslash, slash or colon is used as given.
    const std::string path = placed || !file->directory ? std::string(name) : std::string(file->directory) + name;
    const LISTNODE* last = file->indexes.last;
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = open(file, path.c_str())) return e;
    LISTNODE* added = file->indexes.last != last ? file->indexes.last : file->indexes.first;
    *out = reinterpret_cast<INDEXREC*>(added);
    return 0;
}

// ---------------------------------------------------------------------------
// Rights.

uint16_t CHECKFILEACCESS(FILEOBJECT* file, uint16_t needs) {
    if (!file) raise_error(qx::msg::kNoFileSelected);
    // Write needs SH_WRITE and full rights need SH_DELETE. Either one missing raises with the
    // file's name.
    if (((needs & NEED_WRITE) && !(file->share & SH_WRITE)) || ((needs & NEED_FULL) && !(file->share & SH_DELETE)))
        raise_error_text(file->name, qx::msg::kAccessToFileNotAllowed);
    // Exclusive use is taken only for files that are neither dBASE nor SQL and are not already in
    // mode 0x0F, the mode SHAREMODEOF gives for an exclusive request.
    if ((needs & NEED_EXCLUSIVE) && !(file->share & (SH_DBASE | SH_SQL)) && (file->share & 0x0F) != 0x0F) {
        // The low six bits are saved and flagged so RESTORESHAREMODE can return to them. Bits 0x30
        // are kept in the new mode.
        file->host.saved_share = uint8_t(file->share & 0x3F);
        file->host.layer_flags |= FHL_SHARE_SAVED;
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t e = FILESETSHARE(file, uint16_t((file->share & 0x30) | 0x0F))) {
            // On failure the saved flag is cleared, so no restore is later attempted for a mode
            // never changed.
            file->host.layer_flags &= uint8_t(~FHL_SHARE_SAVED);
            raise_file_error(file, e);
        }
        notify(window_of(file), 16);
    }
    return 0;
}

uint16_t SETFILEINUSE(FILEOBJECT* file, uint16_t needs) {
    // A null file or one not in the ready state is refused. NEED_EXCLUSIVE is not passed on to the
    // access check.
    if (!file || file->state != FS_READY)
        raise_error_text(file ? file->name : nullptr, qx::msg::kAccessToFileNotAllowed);
    CHECKFILEACCESS(file, needs & (NEED_WRITE | NEED_FULL));
    // The file in use is never closed by FREEFILEHANDLES.
    FILEINUSE = file;
    return 0;
}

uint16_t VALUETOFIELDTYPE(DMLVALUE* value, FIELDREC* field) {
    const uint16_t type = field->attr & FA_TYPEMASK;
    // Text goes unchanged into text fields. It is parsed for date and time fields, and any other
    // field type is refused.
    if (value->type == DML_TEXT) {
        if (type == FA_TEXT) return 0;
        if (type != FA_DATE && type != FA_TIME) raise_error(qx::msg::kDataTypesDontMatch);
        char text[19] = {};
        // At most 18 characters are parsed. The zeroed buffer terminates them.
        const uint16_t n = value->v.str.len < 18 ? value->v.str.len : 18;
        std::memcpy(text, value->v.str.text, n);
        if (!n) {
            // Empty text becomes type 0x40, which VALUEKEYIMAGE turns into an empty text key.
            value->type = 0x40;
            return 0;
        }
        // Without a file, the main session's date names are used. With no session at all, none are
        // passed.
        FILESESSION* s = field->file ? field->file->session : MAINSESSION;
        int32_t parsed = 0;
        if (uint16_t e = FILEPARSETIME(text, &field->format.date, s ? &s->date_names : nullptr, &parsed,
                                       type == FA_TIME ? 1 : 0))
            raise_error_text(text, e);
        value->type = type == FA_TIME ? DML_TIME : DML_DATE;
        value->v.i32 = parsed;
        return 0;
    }
    if (type == FA_TEXT) raise_error(qx::msg::kDataTypesDontMatch);
    char converted[256];
    // Non-text values are converted in place by the engine. The local buffer is its scratch space.
    if (uint16_t e = FILECONVERTVALUE(value, field, converted)) raise_error(e);
    return 0;
}

// ---------------------------------------------------------------------------
// DOS files.

uint16_t OPENBUFFERED(const char* name, uint32_t mode, uintptr_t* handle) {
    *handle = 0;
    std::string path = name ? name : "";
    // Spaces are replaced, so "MY FILE.TXT" is opened as "MY_FILE.TXT".
    for (char& c : path)
        if (c == ' ') c = '_';
    // At the limit, handles are freed before the first try. The freed count is not checked here.
    if (OPENHANDLECOUNT >= OPENFILELIMIT) {
        uint16_t count = 0;
        if (uint16_t e = FREEFILEHANDLES(&count)) return e;
    }
    // The low 16 bits give the buffer setting, and zero means an unbuffered DOS handle. The high
    // 16 bits are the DOS open mode.
    const bool buffered = (mode & 0xFFFF) != 0;
    const uint16_t dos_mode = uint16_t(mode >> 16);
    for (;;) {
        uint16_t e;
        if (buffered) {
            BUFFILE* file = nullptr;
            e = BUFOPEN(path.data(), dos_mode, uint16_t(mode & 0xFFFF), MAINHEAP, &file);
            if (!e) *handle = reinterpret_cast<uintptr_t>(file);
        } else {
            uint16_t h = 0;
            e = DOSOPENBYMODE(path.data(), dos_mode, &h);
            if (!e) *handle = h;
        }
        if (!e) {
            ++OPENHANDLECOUNT;
            return 0;
        }
        DOSERROR = e;
        // Error 5 returns at once with no retry.
        if (e == 5) return qx::msg::kAccessDenied;
        uint16_t count = 0;
        // For errors 4 and 18, the open is retried only while FREEFILEHANDLES frees something, so
        // the loop ends once nothing more can be closed.
        if (e == 4 || e == 18) {
            if (uint16_t f = FREEFILEHANDLES(&count)) return f;
            if (count) continue;
        }
        // Bit 0x01000000 of mode chooses message 69 over 68 for buffered opens.
        if (buffered) return (mode & 0x01000000) ? 69 : 68;
        return qx::msg::kCantOpenThisFile;
    }
}

uintptr_t OPENDOSFILE(const char* name, uint16_t create) {
    uintptr_t handle = 0;
    // Example: create 1 gives mode 0x03020000. The low half is zero, so the open is unbuffered and
    // the handle is a DOS handle.
    if (uint16_t e = OPENBUFFERED(name, uint32_t(create ? 0x0302 : 0x0042) << 16, &handle)) raise_error_text(name, e);
    return handle;
}

uint16_t CLOSEBUFFERED(uintptr_t handle, uint16_t buffered) {
    const uint16_t e = buffered ? BUFCLOSE(reinterpret_cast<BUFFILE*>(handle)) : DOSCLOSEFILE(uint16_t(handle));
    // The count is decremented even when the close fails, but never below zero.
    if (OPENHANDLECOUNT) --OPENHANDLECOUNT;
    return e;
}

uint16_t DELETEDOSFILE(const char* name) {
    if (uint16_t e = DOSDELETEFILE(name)) {
        DOSERROR = e;
        raise_error_text(name, qx::msg::kCantDeleteFile);
    }
    return 0;
}

uint16_t FREEFILEHANDLES(uint16_t* count) {
    *count = 0;
    // The lock client is refreshed before any files are closed.
    if (FRAMECONTEXT) LOCKREFRESHCLIENT(FRAMECONTEXT->lock_client);
    // The four passes are: other windows' indexes, other windows' indexes and data, then the same
    // two for the current window. Passes stop after the first one that frees anything.
    for (int pass = 0; pass < 4 && !*count; ++pass) {
        const bool mine = pass >= 2;
        const bool data = pass & 1;
        for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
            auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
            if ((w == CURWINDOW) != mine) continue;
            if (uint16_t e = close_window_files(w, data, count)) return e;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Key images.

const KEYIMAGE* INTKEYIMAGE(int16_t value) {
    qx::fe::key_image(FA_INT16, 1, &value, &g_int.key);
    return &g_int.key;
}

const KEYIMAGE* LONGKEYIMAGE(int32_t value) {
    qx::fe::key_image(FA_INT32, 1, &value, &g_long.key);
    return &g_long.key;
}

const KEYIMAGE* REALKEYIMAGE(double value) {
    qx::fe::key_image(FA_REAL, 1, &value, &g_real.key);
    return &g_real.key;
}

const KEYIMAGE* TEXTKEYIMAGE(const char* text, uint16_t length) {
    char copy[101] = {};
    // Text longer than 100 characters is cut to 100. A null text gives an empty key.
    const uint16_t n = length < 100 ? length : 100;
    if (text) std::memcpy(copy, text, n);
    qx::fe::key_image(FA_TEXT, 1, copy, &g_text.key);
    return &g_text.key;
}

const KEYIMAGE* FIELDKEYIMAGE(FIELDREC* field) {
    // When the field's key cannot be built, the image becomes an empty text key.
    if (FILEKEYFROMFIELD(field, &g_field.key)) qx::fe::key_image(FA_TEXT, 1, nullptr, &g_field.key);
    return &g_field.key;
}

const KEYIMAGE* VALUEKEYIMAGE(const DMLVALUE* value, uint16_t long_dates) {
    KEYIMAGE* k = &g_value.key;
    switch (value->type) {
        case 0x40: qx::fe::key_image(FA_TEXT, 1, nullptr, k); break;
        case DML_TEXT: {
            char copy[101] = {};
            uint16_t n = value->v.str.len < 100 ? value->v.str.len : 100;
            std::memcpy(copy, value->v.str.text, n);
            while (n && copy[n - 1] == ' ') copy[--n] = 0;
            qx::fe::key_image(FA_TEXT, 1, copy, k);
            break;
        }
        case DML_INTEGER: qx::fe::key_image(FA_INT16, 1, &value->v.i16, k); break;
        case DML_LONG: qx::fe::key_image(FA_INT32, 1, &value->v.i32, k); break;
        case DML_DATE:
        case DML_TIME:
            // Dates and times become 32-bit keys with long_dates set. Otherwise the same number is
            // converted to a double and keyed as a real.
            if (long_dates) {
                qx::fe::key_image(FA_INT32, 1, &value->v.i32, k);
            } else {
                const double d = value->v.i32;
                qx::fe::key_image(FA_REAL, 1, &d, k);
            }
            break;
        // Every other type is keyed from its real value.
        default: qx::fe::key_image(FA_REAL, 1, &value->v.real, k); break;
    }
    return k;
}

}  // extern "C"
