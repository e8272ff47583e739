// The storage driver tables: native files, dBASE files through QXXDBF30 and
// SQL tables through QXODBC30, one table of 71 operations each.
#include "qx/fe_driver.h"
#include "qxplat/module.h"
#include "storage_internal.h"

namespace qx::fe {

// Header read and write for the native table.
uint16_t data_read_header(FILEOBJECT* f);
uint16_t data_write_header(FILEOBJECT* f);

namespace {

// Opening and creating the data handle through the exports' own steps.
uint16_t native_open_handle(FILEOBJECT* f) {
    // A handle that is already open is kept, and 0 is returned; only a closed one goes to
    // FILEOPENDATA.
    if (f->data_file.handle != kClosed) return 0;
    return FILEOPENDATA(f);
}

uint16_t native_create_handle(FILEOBJECT* f) {
    uint16_t h = kClosed;
    // Opens the FK_QXF companion with mode 2 and the create flag. Only on success does the file
    // object get the handle, with position -1, so a failure leaves data_file untouched.
    uint16_t e = storage_open(f, companion_name(f, FK_QXF), 2, true, &h);
    if (!e) {
        f->data_file.handle = h;
        f->data_file.position = -1;
    }
    return e;
}

// The native read-error filter turns every code into 0.
uint16_t read_error_filter(FILEOBJECT*, uint16_t) {
    return 0;
}
// Key-deletion results pass through unchanged.
uint16_t key_delete_filter(FILEOBJECT*, uint16_t result) {
    return result;
}
// These lock stubs do nothing and report 0. The dBASE and SQL tables use them for registration.
uint16_t lock_register_none(FILEOBJECT*, uint16_t) {
    return 0;
}
uint16_t lock_unregister_none(int32_t) {
    return 0;
}

// Defining an index in the dBASE table before its library is loaded: the
// field named by the second argument loses its indexed bit.
uint16_t dbase_define_index_stub(FILEOBJECT* f, const char* key_field, const char*, const char*, const char*,
                                 uint16_t, uint16_t, uint16_t, INDEXREC**) {
    // A null file or a null field name gives 41. A field name not in the list is not an error, and
    // nothing changes.
    if (!f || !key_field) return 41;
    if (LISTNODE* n = list_find(&f->fields, key_field)) {
        // The node found by list_find is used directly as the field record.
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        fld->attr &= uint16_t(~FA_INDEXED);
    }
    return 0;
}

// Builds the native table by value. Slots not set here stay null until register_native fills them.
FILEDRIVER make_native() {
    FILEDRIVER d{};
    set_driver<DRV_DATAOPEN, &FILEDATAOPEN>(d);
    set_driver<DRV_DATACREATE, &FILEDATACREATE>(d);
    set_driver<DRV_OPENDATA, &FILEOPENDATA>(d);
    set_driver<DRV_DATAFLUSH, &FILEDATAFLUSH>(d);
    set_driver<DRV_DATACLOSE, &FILEDATACLOSE>(d);
    set_driver<DRV_READHEADER, &data_read_header>(d);
    set_driver<DRV_WRITEHEADER, &data_write_header>(d);
    set_driver<DRV_OPENHANDLE, &native_open_handle>(d);
    set_driver<DRV_CREATEHANDLE, &native_create_handle>(d);
    set_driver<DRV_READRECORD, &data_read_record>(d);
    set_driver<DRV_SCAN, &data_scan>(d);
    set_driver<DRV_READERROR, &read_error_filter>(d);
    set_driver<DRV_WRITERECORD, &data_write_record>(d);
    set_driver<DRV_IDXOPEN, &FILEIDXOPEN>(d);
    set_driver<DRV_IDXSETNAME, &FILEIDXSETNAME>(d);
    set_driver<DRV_IDXCLOSE, &FILEIDXCLOSE>(d);
    set_driver<DRV_IDXFLUSH, &FILEIDXFLUSH>(d);
    set_driver<DRV_IDXRELEASE, &FILEIDXRELEASE>(d);
    set_driver<DRV_IDXRELEASEALL, &FILEIDXRELEASEALL>(d);
    set_driver<DRV_IDXREFRESH, &FILEIDXREFRESH>(d);
    set_driver<DRV_IDXINSERT, &FILEIDXINSERT>(d);
    set_driver<DRV_IDXFIND, &FILEIDXFIND>(d);
    set_driver<DRV_IDXRANGE, &FILEIDXRANGE>(d);
    set_driver<DRV_IDXDELETE, &FILEIDXDELETE>(d);
    set_driver<DRV_IDXMOVE, &FILEIDXMOVE>(d);
    set_driver<DRV_IDXPOSITION, &FILEIDXPOSITION>(d);
    set_driver<DRV_KEYFROMFIELD, &FILEKEYFROMFIELD>(d);
    set_driver<DRV_KEYFROMINDEX, &FILEKEYFROMINDEX>(d);
    set_driver<DRV_KEYFROMVALUE, &FILEKEYFROMVALUE>(d);
    set_driver<DRV_KEYDELETED, &key_delete_filter>(d);
    set_driver<DRV_DATAATTACH, &FILEDATAATTACH>(d);
    set_driver<DRV_DATACOMMIT, &FILEDATACOMMIT>(d);
    set_driver<DRV_DATADETACH, &FILEDATADETACH>(d);
    set_driver<DRV_DATARESET, &FILEDATARESET>(d);
    set_driver<DRV_GETPASSAREA, &FILEGETPASSAREA>(d);
    set_driver<DRV_SETPASSAREA, &FILESETPASSAREA>(d);
    set_driver<DRV_READDEF, &FILEREADDEF>(d);
    set_driver<DRV_FREEDEF, &FILEFREEDEF>(d);
    set_driver<DRV_DEFINEINDEX, &FILEDEFINEINDEX>(d);
    set_driver<DRV_FREECHAIN, &data_free_chain>(d);
    // The record layer, locking, expression and index-building slots are
    // filled by their parts of the engine through register_native.
    return d;
}

// Defined before g_init in this file, so it is already built when g_init's engine_entries copies
// from it.
FILEDRIVER g_native = make_native();
FILEDRIVER g_dbase{};
FILEDRIVER g_sql{};
// Indexed by slot from 1 to 71, with index 0 unused. True marks a slot written from the library,
// so clearing touches only those slots.
bool g_dbase_filled[72] = {};
bool g_sql_filled[72] = {};
qxplat::HINSTANCE g_dbase_module = 0;
// The number of dbase_load successes not yet matched by dbase_release.
uint32_t g_dbase_uses = 0;

// Slot -> ordinal of the outside library's export (0: not from it).
constexpr uint16_t kDbaseOrdinals[72] = {
    0,  5,  6,  7,  8,  10, 9,  11, 3,  4,  15, 16, 17, 18, 19, 0,  21, 22, 23, 24, 25, 26, 27, 28,
    29, 30, 31, 32, 33, 34, 35, 36, 38, 37, 14, 39, 12, 13, 50, 51, 52, 53, 54, 55, 43, 44, 41, 42,
    45, 46, 60, 61, 0,  0,  0,  0,  68, 0,  0,  40, 63, 64, 65, 66, 67, 0,  0,  0,  0,  69, 70, 71,
};
// Slot to export ordinal for the SQL module, with 0 meaning the slot is not taken from it; same
// layout as the dBASE table.
constexpr uint16_t kSqlOrdinals[72] = {
    0,   71,  72,  73, 74, 75, 0,  0,  0, 0,   52, 51, 0, 0, 90, 91, 92, 93,  94,  95,  96, 97, 98,  99,
    100, 101, 102, 85, 86, 87, 0,  0,  0, 0,   46, 0,  0, 0, 41, 42, 43, 0,   45,  0,   61, 62, 110, 111,
    112, 113, 83,  84, 81, 82, 31, 32, 0, 120, 0,  0,  0, 0, 0,  0,  0,  130, 140, 141, 0,  0,  0,   0,
};

// Entries of the engine's own in the other tables from the start.
void engine_entries() {
    // These dBASE slots share the native entry. Because engine_entries runs again after every
    // change, they follow later native registrations, and they overwrite what a loaded library put
    // there.
    for (DRVSLOT s : {DRV_SAVEPOS, DRV_RESTOREPOS, DRV_READDEF, DRV_FREEDEF, DRV_SETSTOREPOS,
                      DRV_COMPILEFILTER, DRV_BUILDINDEX, DRV_ERASEINDEX, DRV_ADDFIELDDEF})
        driver_entry(g_dbase, s) = driver_entry(g_native, s);
    set_driver<DRV_DEFINEINDEX, &dbase_define_index_stub>(g_dbase);
    set_driver<DRV_REGISTER, &lock_register_none>(g_dbase);
    set_driver<DRV_UNREGISTER, &lock_unregister_none>(g_dbase);
    set_driver<DRV_READERROR, &read_error_filter>(g_sql);
    set_driver<DRV_DEFINEINDEX, &FILEDEFINEINDEX>(g_sql);
    set_driver<DRV_REGISTER, &lock_register_none>(g_sql);
    set_driver<DRV_UNREGISTER, &lock_unregister_none>(g_sql);
    // The SQL table shares the native field-definition entries in the same way.
    for (DRVSLOT s : {DRV_ADDFIELDDEF, DRV_RELOADDEF}) driver_entry(g_sql, s) = driver_entry(g_native, s);
}

// Puts the engine's own entries into the dBASE and SQL tables during static initialization.
struct Init {
    Init() { engine_entries(); }
} g_init;

}  // namespace

// The native table is handed out read-only; the other two can be changed by their callers.
const FILEDRIVER* native_driver() {
    return &g_native;
}
FILEDRIVER* dbase_driver() {
    return &g_dbase;
}
FILEDRIVER* sql_driver() {
    return &g_sql;
}

// Re-running engine_entries copies the new native entry into the dBASE and SQL tables too.
void register_native_slot(DRVSLOT slot, QXFARPROC proc) {
    driver_entry(g_native, slot) = proc;
    engine_entries();
}

uint16_t dbase_load(FILESESSION* session) {
    // Only the first use loads the library; later calls only raise the count.
    if (g_dbase_uses == 0) {
        std::string dir;
        // 14 when the program directory cannot be found. The count stays unchanged.
        if (program_dir(dir)) return 14;
        std::string name = dir + "QXXDBF30.DLL";
        qxplat::HINSTANCE h = qxplat::LoadLibrary(name.c_str());
        // A handle below 32 counts as a failed load: the name is recorded, 165 is returned and the
        // count stays at 0.
        if (h < 32) {
            set_error(session, name.c_str());
            return 165;
        }
        g_dbase_module = h;
        // Each slot with a nonzero ordinal is filled from the library by ordinal, and marked as
        // filled.
        for (int s = 1; s <= 71; ++s) {
            if (!kDbaseOrdinals[s]) continue;
            g_dbase.slot[s] = reinterpret_cast<QXFARPROC>(qxplat::GetProcOrdinal(h, kDbaseOrdinals[s]));
            g_dbase_filled[s] = true;
        }
    }
    ++g_dbase_uses;
    return 0;
}

void dbase_release() {
    // A release with no use outstanding is ignored.
    if (g_dbase_uses == 0) return;
    // Only the release that brings the count to zero frees the library.
    if (--g_dbase_uses) return;
    qxplat::FreeLibrary(g_dbase_module);
    g_dbase_module = 0;
    for (int s = 1; s <= 71; ++s)
        if (g_dbase_filled[s]) {
            g_dbase.slot[s] = nullptr;
            g_dbase_filled[s] = false;
        }
    // Nulling the library's slots also removed engine entries they had replaced, so those entries
    // are put back.
    engine_entries();
}

// The caller owns the module, and no count is kept. Each call overwrites every slot that has an
// ordinal.
void sql_fill(uintptr_t module) {
    for (int s = 1; s <= 71; ++s) {
        if (!kSqlOrdinals[s]) continue;
        g_sql.slot[s] = reinterpret_cast<QXFARPROC>(qxplat::GetProcOrdinal(module, kSqlOrdinals[s]));
        g_sql_filled[s] = true;
    }
}

// Clears only the slots sql_fill wrote, then restores the engine's entries.
void sql_clear() {
    for (int s = 1; s <= 71; ++s)
        if (g_sql_filled[s]) {
            g_sql.slot[s] = nullptr;
            g_sql_filled[s] = false;
        }
    engine_entries();
}

}  // namespace qx::fe
