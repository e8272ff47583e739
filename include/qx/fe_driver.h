// The storage driver's operations by name.
//
// QX_DRIVER_SLOTS is the one table of the operations a FILEDRIVER serves:
// slot number, name, result and parameters. The DRV_ constants and the typed
// access below are generated from it; slot numbers appear nowhere else but at
// the edge where the outside libraries (dBASE, SQL link) are bound by ordinal.
//
// Index handles and the driver context are opaque to the table (void*): each
// driver has its own. The native driver's entries name them INDEXCURSOR and
// FEDRIVERCTX; driver_proc() accepts exactly that difference and fills the
// slot with a function of the slot's own type that hands the call on.
//
// To add an operation: one line here, then fill it in the tables that have it
// (fileengine/driver.cpp, or register_native() from the part that serves it)
// and give it an ordinal in the outside libraries' arrays there.
#pragma once
#include <cstdint>
#include <type_traits>

#include "qx/fe_recordops.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"

// X(slot, name, result, (parameters))
#define QX_DRIVER_SLOTS(X) \
    X(1, DRV_DATAOPEN, uint16_t, (FILEOBJECT* file)) \
    X(2, DRV_DATACREATE, uint16_t, (FILEOBJECT* file)) \
    X(3, DRV_OPENDATA, uint16_t, (FILEOBJECT* file)) \
    X(4, DRV_DATAFLUSH, uint16_t, (FILEOBJECT* file)) \
    X(5, DRV_DATACLOSE, uint16_t, (FILEOBJECT* file)) \
    X(6, DRV_READHEADER, uint16_t, (FILEOBJECT* file)) \
    X(7, DRV_WRITEHEADER, uint16_t, (FILEOBJECT* file)) \
    X(8, DRV_OPENHANDLE, uint16_t, (FILEOBJECT* file)) \
    X(9, DRV_CREATEHANDLE, uint16_t, (FILEOBJECT* file)) \
    X(10, DRV_READRECORD, uint16_t, (FILEOBJECT* file, int32_t record_id)) \
    X(11, DRV_SCAN, uint16_t, (FILEOBJECT* file, int32_t start, uint16_t code, int32_t* out)) \
    X(12, DRV_READERROR, uint16_t, (FILEOBJECT* file, uint16_t error)) \
    X(13, DRV_WRITERECORD, uint16_t, (FILEOBJECT* file, int32_t old_id, int32_t* out)) \
    X(14, DRV_IDXOPEN, uint16_t, \
      (void* context, INDEXREC* index, uint16_t version, uint16_t flags, void* reserved, void** handle)) \
    X(15, DRV_IDXSETNAME, uint16_t, (void* handle, const char* name)) \
    X(16, DRV_IDXCLOSE, uint16_t, (void* handle)) \
    X(17, DRV_IDXFLUSH, uint16_t, (void* handle)) \
    X(18, DRV_IDXRELEASE, uint16_t, (void* handle, uint16_t* count)) \
    X(19, DRV_IDXRELEASEALL, uint16_t, (void* context, uint16_t* count)) \
    X(20, DRV_IDXREFRESH, uint16_t, (void* handle)) \
    X(21, DRV_IDXINSERT, uint16_t, (void* handle, const KEYIMAGE* key, uint32_t record_id)) \
    X(22, DRV_IDXFIND, uint16_t, (void* handle, const KEYIMAGE* key, uint32_t sequence, uint16_t position)) \
    X(23, DRV_IDXRANGE, uint16_t, \
      (void* handle, const KEYIMAGE* low, const KEYIMAGE* high, uint32_t* count, uint32_t** list)) \
    X(24, DRV_IDXDELETE, uint16_t, (void* handle, const KEYIMAGE* key, uint32_t record_id)) \
    X(25, DRV_IDXMOVE, uint16_t, (void* handle, uint16_t movement)) \
    X(26, DRV_IDXPOSITION, uint16_t, (void* handle, const KEYIMAGE* key, uint32_t record_id)) \
    X(27, DRV_KEYFROMFIELD, uint16_t, (FIELDREC* field, KEYIMAGE* out)) \
    X(28, DRV_KEYFROMINDEX, uint16_t, (INDEXREC* index, KEYIMAGE* out)) \
    X(29, DRV_KEYFROMVALUE, uint16_t, (INDEXREC* index, const DMLVALUE* value, KEYIMAGE* out)) \
    X(30, DRV_BEFOREWRITE, uint16_t, (FILEOBJECT* file)) \
    X(31, DRV_FINDKEY, uint16_t, (INDEXREC* index, int32_t* out)) \
    X(32, DRV_ADDKEY, uint16_t, (INDEXREC* index, int32_t record_id)) \
    X(33, DRV_KEYDELETED, uint16_t, (FILEOBJECT* file, uint16_t result)) \
    X(34, DRV_BEFORELAYOUT, uint16_t, (FILEOBJECT* file)) \
    X(36, DRV_EXTRALINE, uint16_t, (FILEOBJECT* file, const char* line)) \
    X(37, DRV_FREEEXTRA, uint16_t, (FILEOBJECT* file, LISTNODE* node)) \
    X(38, DRV_DATAATTACH, uint16_t, (FILEOBJECT* file)) \
    X(39, DRV_DATACOMMIT, uint16_t, (FILEOBJECT* file)) \
    X(40, DRV_DATADETACH, uint16_t, (FILEOBJECT* file)) \
    X(41, DRV_DATARESET, uint16_t, (FILEOBJECT* file, uint16_t block_size)) \
    X(42, DRV_GETPASSAREA, uint16_t, (FILEOBJECT* file, uint8_t* area)) \
    X(43, DRV_SETPASSAREA, uint16_t, (FILEOBJECT* file, const uint8_t* area)) \
    X(44, DRV_BEGINUPDATE, uint16_t, (FILEOBJECT* file, uint16_t flags)) \
    X(45, DRV_ENDUPDATE, uint16_t, (FILEOBJECT* file)) \
    X(46, DRV_LOCKENTRY, uint16_t, (RECENTRY* entry, char* holder)) \
    X(47, DRV_UNLOCKENTRY, uint16_t, (RECENTRY* entry, int16_t mark)) \
    X(48, DRV_LOCKFILE, uint16_t, (FILEOBJECT* file)) \
    X(49, DRV_UNLOCKFILE, uint16_t, (FILEOBJECT* file)) \
    X(50, DRV_SAVEINDEXPOS, uint16_t, (INDEXREC* index, uint8_t* out)) \
    X(51, DRV_RESTOREINDEXPOS, uint16_t, (INDEXREC* index, const uint8_t* saved)) \
    X(52, DRV_SAVEPOS, uint16_t, (FILEOBJECT* file, uint8_t* out)) \
    X(53, DRV_RESTOREPOS, uint16_t, (FILEOBJECT* file, const uint8_t* saved)) \
    X(54, DRV_READDEF, uint16_t, \
      (FILEOBJECT* file, DEFINEFIELDPROC define_field, DEFINEINDEXPROC define_index, ADDREFPROC add_ref, \
       EXTRALINEPROC extra_line)) \
    X(55, DRV_FREEDEF, uint16_t, \
      (FILEOBJECT* file, REMOVEFIELDPROC remove_field, REMOVEINDEXPROC remove_index, REMOVEREFPROC remove_ref, \
       REMOVEEXTRAPROC remove_extra)) \
    X(56, DRV_DEFINEINDEX, uint16_t, \
      (FILEOBJECT* file, const char* key_field, const char* key_text, const char* name, const char* filter, \
       uint16_t unique, uint16_t given, uint16_t build, INDEXREC** out)) \
    X(57, DRV_SETSTOREPOS, uint16_t, (FILEOBJECT* file, int32_t record_id)) \
    X(58, DRV_REGISTER, uint16_t, (FILEOBJECT* file, uint16_t share)) \
    X(64, DRV_CREATEDATA, uint16_t, (FILEOBJECT* file)) \
    X(65, DRV_COMPILEFILTER, uint16_t, (FILEOBJECT* file, const char* text)) \
    X(66, DRV_BUILDINDEX, uint16_t, \
      (LISTHEAD* key_fields, const char* name, uint16_t unique, BUILDPROGRESSPROC progress, uint16_t step, \
       INDEXREC** out)) \
    X(67, DRV_ERASEINDEX, uint16_t, (INDEXREC* index)) \
    X(68, DRV_ADDFIELDDEF, uint16_t, \
      (FILEOBJECT* file, const char* definition, const char* calculation, const char* validation, \
       const char* help, const char* comment, uint16_t build, FIELDREC** out)) \
    X(69, DRV_FREECHAIN, uint16_t, (FILEOBJECT* file, int32_t first)) \
    X(70, DRV_RELOADDEF, uint16_t, (FILEOBJECT* file)) \
    X(71, DRV_WRITEDEFLINES, uint16_t, (FILEOBJECT* file, void* definition_file)) \
    X(72, DRV_UNREGISTER, uint16_t, (int32_t lock_file_id))

// Slot 72 stands for the second operation of slot 58, kept in slot58b.
// Slots 35 and 59 to 63 are bound from the dBASE library but never called.
enum DRVSLOT : uint16_t {
#define QX_DRIVER_SLOT_ENUM(n, name, result, params) name = n,
    QX_DRIVER_SLOTS(QX_DRIVER_SLOT_ENUM)
#undef QX_DRIVER_SLOT_ENUM
};

namespace qx::fe {

template <DRVSLOT S>
struct DriverProc;
#define QX_DRIVER_SLOT_PROC(n, name, result, params) \
    template <> \
    struct DriverProc<name> { \
        using type = result(*) params; \
    };
QX_DRIVER_SLOTS(QX_DRIVER_SLOT_PROC)
#undef QX_DRIVER_SLOT_PROC

// The function pointer type of a slot.
template <DRVSLOT S>
using driver_proc_t = typename DriverProc<S>::type;

// The entry of a slot in a table.
inline QXFARPROC& driver_entry(FILEDRIVER& d, DRVSLOT s) {
    return s == DRV_UNREGISTER ? d.slot58b : d.slot[s];
}
inline QXFARPROC driver_entry(const FILEDRIVER& d, DRVSLOT s) {
    return s == DRV_UNREGISTER ? d.slot58b : d.slot[s];
}

// A slot of a table, or of the file's table; null when the driver lacks it.
template <DRVSLOT S>
driver_proc_t<S> driver(const FILEDRIVER* d) {
    return d ? reinterpret_cast<driver_proc_t<S>>(driver_entry(*d, S)) : nullptr;
}
template <DRVSLOT S>
driver_proc_t<S> driver(const FILEOBJECT* f) {
    return f ? driver<S>(f->driver) : nullptr;
}

namespace detail {
template <class T>
struct Opaque {
    using type = T;
};
template <>
struct Opaque<INDEXCURSOR*> {
    using type = void*;
};
template <>
struct Opaque<INDEXCURSOR**> {
    using type = void**;
};
template <>
struct Opaque<FEDRIVERCTX*> {
    using type = void*;
};
template <class F>
struct Erased;
template <class R, class... A>
struct Erased<R (*)(A...)> {
    using type = R (*)(typename Opaque<A>::type...);
};

// An argument of the slot's type handed on as the implementation's. An
// index handle that the implementation returns is written back when the
// call is over.
template <class T>
struct Native {
    static T from(T a) { return a; }
};
template <>
struct Native<INDEXCURSOR*> {
    static INDEXCURSOR* from(void* a) { return static_cast<INDEXCURSOR*>(a); }
};
template <>
struct Native<FEDRIVERCTX*> {
    static FEDRIVERCTX* from(void* a) { return static_cast<FEDRIVERCTX*>(a); }
};
struct CursorOut {
    void** out;
    INDEXCURSOR* cursor;
    explicit CursorOut(void** o) : out(o), cursor(o ? static_cast<INDEXCURSOR*>(*o) : nullptr) {}
    CursorOut(const CursorOut&) = delete;
    ~CursorOut() {
        if (out) *out = cursor;
    }
    operator INDEXCURSOR**() { return out ? &cursor : nullptr; }
};
template <>
struct Native<INDEXCURSOR**> {
    static CursorOut from(void** a) { return CursorOut(a); }
};

// A function of the slot's own type that calls an implementation naming
// the native types: a call through the slot then matches the definition.
template <auto F, class P = decltype(F)>
struct Thunk;
template <auto F, class R, class... A>
struct Thunk<F, R (*)(A...)> {
    static R call(typename Opaque<A>::type... a) { return F(Native<A>::from(a)...); }
};
}  // namespace detail

// An implementation of exactly the slot's type.
template <DRVSLOT S, class F>
driver_proc_t<S> driver_proc(F f) {
    static_assert(std::is_same_v<F, driver_proc_t<S>>, "the procedure is not of the slot's type");
    return f;
}
// An implementation whose parameters are the slot's, an index handle or
// driver context being named by the native types: called through a function
// of the slot's type, never through a pointer of another type.
template <DRVSLOT S, auto F>
driver_proc_t<S> driver_proc() {
    static_assert(std::is_same_v<typename detail::Erased<decltype(F)>::type, driver_proc_t<S>>,
                  "the procedure does not take the slot's parameters");
    if constexpr (std::is_same_v<decltype(F), driver_proc_t<S>>)
        return F;
    else
        return &detail::Thunk<F>::call;
}

// Fills a slot of a table with a checked implementation.
template <DRVSLOT S, auto F>
void set_driver(FILEDRIVER& d) {
    driver_entry(d, S) = reinterpret_cast<QXFARPROC>(driver_proc<S, F>());
}

// Fills a slot of the native table that another part of the engine serves
// (record layer, locking, expressions, index building).
QXFE_API void register_native_slot(DRVSLOT slot, QXFARPROC proc);
template <DRVSLOT S, auto F>
void register_native() {
    register_native_slot(S, reinterpret_cast<QXFARPROC>(driver_proc<S, F>()));
}

}  // namespace qx::fe
