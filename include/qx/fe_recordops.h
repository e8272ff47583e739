// Record operations on a file's current record, index building and field
// addition.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"

extern "C" {

// Read flags of FILEREADREC: one navigation code in the low seven bits.
enum : uint16_t {
    RD_FIRST = 0x01,
    RD_LAST = 0x02,
    RD_NEXT = 0x04,
    RD_PREV = 0x08,
    RD_HERE = 0x10,
    RD_NEXTSAME = 0x20,
    RD_PREVSAME = 0x40,
    RD_LOCK = 0x100,
};

// Flags of FILENEWREC.
enum : uint16_t { NR_BLANK = 0x01, NR_INITIAL = 0x02, NR_RELEASE = 0x04, NR_KEEP = 0x08 };

QX_EXPORT uint16_t FILEWRITEREC(FILEOBJECT* file, uint16_t keep_lock);                       // 181
QX_EXPORT uint16_t FILEDELETEREC(FILEOBJECT* file, uint16_t read_next, INDEXREC* index);    // 182
QX_EXPORT uint16_t FILENEWREC(FILEOBJECT* file, uint16_t flags);                             // 183
QX_EXPORT uint16_t FILEREADREC(FILEOBJECT* file, INDEXREC* index, const KEYIMAGE* key, uint16_t flags,
                               uint16_t discard);                                            // 184

// Progress of an index build: called with the count of records done.
typedef uint16_t (*BUILDPROGRESSPROC)(uint32_t count);

// A node of the key-field list handed to FILEBUILDINDEX: the field and
// whether its order runs descending (non-zero). The native index files have
// no order of their own and read the field only; an SQL table's ordering
// index walks a descending key from its greatest value.
struct KEYFIELDNODE {
    LISTNODE link;
    FIELDREC* field;
    uint16_t descending;
};

QX_EXPORT uint16_t FILEBUILDINDEX(LISTHEAD* key_fields, const char* name, uint16_t unique,
                                  BUILDPROGRESSPROC progress, uint16_t step, INDEXREC** out);  // 250
QX_EXPORT uint16_t FILEERASEINDEX(INDEXREC* index);                                           // 251
// Adds a field from a definition line and its attached texts (each may be null).
QX_EXPORT uint16_t FILEADDFIELDDEF(FILEOBJECT* file, const char* definition, const char* calculation,
                                   const char* validation, const char* help, const char* comment,
                                   uint16_t build, FIELDREC** out);  // 252
// The line reader that FILEADDFIELDDEF hands the definition reader.
QX_EXPORT uint16_t FILEADDFIELDPART(void* context, char* buffer, uint16_t size, uint16_t* length);  // 259

}  // extern "C"
