// The file engine's storage layer: the data file, the storage driver table,
// key images, and index files with their cursors.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/export.h"
#include "qx/fileengine.h"

extern "C" {

// A key image: bytes that sort in value order, ending in a zero byte.
struct KEYIMAGE {
    uint16_t length;  // bytes including the terminating zero
    uint8_t* bytes;   // the caller's buffer (101 bytes hold every image)
};

inline constexpr uint16_t KEYIMAGE_MAX = 101;

// What a driver gets: the session and heap of a file object.
struct FEDRIVERCTX {
    FILESESSION* session;
    uint16_t heap;
};

// The handle of an open index: one fixed block of 128 bytes that the record
// layer may copy to save and restore a position.
#pragma pack(push, 1)
struct INDEXCURSOR {
    uint32_t record_id;
    uint8_t key[102];   // the current key image, zero-terminated
    uint32_t sequence;  // kind 5; 0xFFFFFFFF in kinds 3 and 4
    uint16_t flags;     // 1: the key was present at the last insertion; 2: before the sought key
    uint16_t key_offset;
    uint16_t entry_offset;
    uint32_t block;    // 0: not positioned
    uint32_t file_id;  // the index file (process-wide id)
    uint32_t counter;  // change counter when positioned
};
#pragma pack(pop)
static_assert(sizeof(INDEXCURSOR) == 128);

// Flags of FILEIDXOPEN.
enum : uint16_t { IDXOPEN_UNIQUE = 0x02, IDXOPEN_CREATE = 0x04 };

// Movement flags of FILEIDXMOVE.
enum : uint16_t {
    IDXMOVE_NEXT = 0x001,
    IDXMOVE_NEXTSAME = 0x002,
    IDXMOVE_NEXTKEY = 0x004,
    IDXMOVE_CHECK = 0x008,
    IDXMOVE_PREV = 0x010,
    IDXMOVE_PREVSAME = 0x020,
    IDXMOVE_PREVKEY = 0x040,
    IDXMOVE_LAST = 0x080,
    IDXMOVE_FIRST = 0x100,
};

// Access levels of the password area's three fields.
enum : uint16_t { PASS_READ = 0, PASS_UPDATE = 1, PASS_FULL = 2 };

// ---------------------------------------------------------------------------
// Data file (ordinals in brackets).
QX_EXPORT uint16_t FILEDATAOPEN(FILEOBJECT* file);                          // 70
QX_EXPORT uint16_t FILEDATACREATE(FILEOBJECT* file);                        // 71
QX_EXPORT uint16_t FILEOPENDATA(FILEOBJECT* file);                          // 72
QX_EXPORT uint16_t FILEDATAFLUSH(FILEOBJECT* file);                         // 73
QX_EXPORT uint16_t FILEDATACLOSE(FILEOBJECT* file);                         // 74
QX_EXPORT uint16_t FILEDATAATTACH(FILEOBJECT* file);                        // 80
QX_EXPORT uint16_t FILEDATACOMMIT(FILEOBJECT* file);                        // 81
QX_EXPORT uint16_t FILEDATADETACH(FILEOBJECT* file);                        // 82
QX_EXPORT uint16_t FILEDATARESET(FILEOBJECT* file, uint16_t block_size);    // 83
QX_EXPORT uint16_t FILEGETPASSAREA(FILEOBJECT* file, uint8_t* area);        // 84
QX_EXPORT uint16_t FILESETPASSAREA(FILEOBJECT* file, const uint8_t* area);  // 85
QX_EXPORT uint16_t FILESETREADER(uint16_t which);                           // 188

// Password fields of an area (no ordinal): a field holds a salted slow hash,
// never the password. 0 match / set; 6 no match; 41 bad field; 88 hashing failed.
QX_EXPORT uint16_t FILEPASSMATCH(const uint8_t* area, uint16_t field, const char* password);
QX_EXPORT uint16_t FILEPASSSET(uint8_t* area, uint16_t field, const char* password);
// 1 when the field holds a password, else 0.
QX_EXPORT uint16_t FILEPASSISSET(const uint8_t* area, uint16_t field);

// ---------------------------------------------------------------------------
// Index files.
QX_EXPORT uint16_t FILEIDXOPEN(FEDRIVERCTX* ctx, INDEXREC* index, uint16_t version, uint16_t flags,
                               void* reserved, INDEXCURSOR** out);                            // 100
QX_EXPORT uint16_t FILEIDXSETNAME(INDEXCURSOR* cur, const char* name);                        // 101
QX_EXPORT uint16_t FILEIDXCLOSE(INDEXCURSOR* cur);                                            // 102
QX_EXPORT uint16_t FILEIDXFLUSH(INDEXCURSOR* cur);                                            // 103
QX_EXPORT uint16_t FILEIDXRELEASE(INDEXCURSOR* cur, uint16_t* count);                         // 104
QX_EXPORT uint16_t FILEIDXRELEASEALL(FEDRIVERCTX* ctx, uint16_t* count);                      // 105
QX_EXPORT uint16_t FILEIDXREFRESH(INDEXCURSOR* cur);                                          // 106
QX_EXPORT uint16_t FILEIDXINSERT(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t record_id);  // 107
QX_EXPORT uint16_t FILEIDXFIND(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t sequence,
                               uint16_t position);  // 108
QX_EXPORT uint16_t FILEIDXRANGE(INDEXCURSOR* cur, const KEYIMAGE* low, const KEYIMAGE* high, uint32_t* count,
                                uint32_t** list);  // 109
// Frees a list that FILEIDXRANGE returned (no ordinal).
QX_EXPORT void FILEIDXFREERANGE(FEDRIVERCTX* ctx, uint32_t* list);
QX_EXPORT uint16_t FILEIDXDELETE(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t record_id);    // 110
QX_EXPORT uint16_t FILEIDXMOVE(INDEXCURSOR* cur, uint16_t flags);                               // 111
QX_EXPORT uint16_t FILEIDXPOSITION(INDEXCURSOR* cur, const KEYIMAGE* key, uint32_t record_id);  // 112

// ---------------------------------------------------------------------------
// Key images and value conversion.
QX_EXPORT uint16_t FILEKEYFROMFIELD(FIELDREC* field, KEYIMAGE* out);                         // 150
QX_EXPORT uint16_t FILEKEYFROMINDEX(INDEXREC* index, KEYIMAGE* out);                         // 151
QX_EXPORT uint16_t FILEKEYFROMVALUE(INDEXREC* index, const DMLVALUE* value, KEYIMAGE* out);  // 152
QX_EXPORT int16_t FILEKEYCOMPARE(const KEYIMAGE* a, const KEYIMAGE* b);                      // 153
QX_EXPORT uint16_t FILECONVERTVALUE(DMLVALUE* value, FIELDREC* field, char* text);           // 154

}  // extern "C"

namespace qx::fe {
// The native driver table, complete at load; the dBASE and SQL tables, filled
// when their outside libraries are loaded.
QXFE_API const FILEDRIVER* native_driver();
QXFE_API FILEDRIVER* dbase_driver();
QXFE_API FILEDRIVER* sql_driver();
// Loads the dBASE library (one use); 165 with its name in the error text when
// it is absent. dbase_release counts one use down.
QXFE_API uint16_t dbase_load(FILESESSION* session);
QXFE_API void dbase_release();
// Fills the SQL table from a loaded link library; sql_clear empties it.
QXFE_API void sql_fill(uintptr_t module);
QXFE_API void sql_clear();

// Key image of a value of a given field type (low six bits) and key format.
QXFE_API void key_image(uint16_t type, uint16_t key_format, const void* value, KEYIMAGE* out);

// The session's block cache, made on first use (freed by session_cache_free).
QXFE_API void* session_cache(FILESESSION* session);
QXFE_API void session_cache_free(FILESESSION* session);

// An index file keeps where the last insertion went when its key was the
// greatest the file held (the end of the last leaf); the next greater key,
// with nothing changed since, goes there without a descent. The switch (on
// by default); off, every insertion descends. Both write the same blocks.
QXFE_API void set_index_append(bool on);

// Limits of the password hash (Argon2id); tests use the smallest.
QXFE_API void set_password_hash_limits(unsigned long long ops, size_t mem);

// Writes a record into the current image from a list of field values without
// the record layer: used by tests to check both decoders.
QXFE_API uint16_t read_record_with(FILEOBJECT* file, int32_t id, int which_decoder);
// The native driver's DRV_READRECORD, DRV_SCAN, DRV_WRITERECORD and DRV_FREECHAIN.
QXFE_API uint16_t data_read_record(FILEOBJECT* file, int32_t id);
QXFE_API uint16_t data_scan(FILEOBJECT* file, int32_t start, uint16_t code, int32_t* out);
QXFE_API uint16_t data_write_record(FILEOBJECT* file, int32_t old_id, int32_t* out);
QXFE_API uint16_t data_free_chain(FILEOBJECT* file, int32_t first);
// Block size of a new data file (statistics from an existing header, or null).
QXFE_API uint16_t data_choose_block_size(FILEOBJECT* file, const DATAFILEHEADER* stats);
}  // namespace qx::fe
