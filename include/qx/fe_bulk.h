// Loading a new file in bulk (a reorganisation's copy): records written one
// after another at the end of the data file without their index keys, which
// are kept aside; each index is then written bottom-up from its sorted keys.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"

namespace qx::fe {

struct BulkLoad;

// Begins a load of a file that holds no records yet: native, open for
// exclusive use, every index open and empty. A source file (or null) is the
// file whose records bulk_append_copy copies: its live fields, in order, must
// be the file's fields with the same types and sizes (the file is a clone of
// it). 6 when the files are not such files or the load is switched off
// (set_bulk_load): the caller then stores its records one by one.
QXFE_API uint16_t bulk_begin(FILEOBJECT* file, FILEOBJECT* source, BulkLoad** out);
// Writes the file's current record (a new record) at the end of the data
// file and keeps its key for each index; the record stays the current new
// record. A failure writes nothing of the record (a failed write undoes
// everything since the last commit, as FILEWRITEREC does).
QXFE_API uint16_t bulk_append(BulkLoad* load);
// Gives the file's current new record the values of the source's current
// record, each field the value and the empty state of its source field, and
// appends it as bulk_append does.
QXFE_API uint16_t bulk_append_copy(BulkLoad* load);
// Writes every index from its keys and ends the load (the load is freed
// either way). 57, naming the index, when a unique index would hold a key
// twice: then no index is written and the records stay without keys, for the
// caller to give the file up.
QXFE_API uint16_t bulk_finish(BulkLoad* load);
// Ends a load without writing the indexes.
QXFE_API void bulk_abandon(BulkLoad* load);

// The switch of the bulk load (on by default); off, bulk_begin answers 6.
QXFE_API void set_bulk_load(bool on);
QXFE_API bool bulk_load_on();

}  // namespace qx::fe
