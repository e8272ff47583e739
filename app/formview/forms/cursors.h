// Index cursors of the storage driver as the form's blocks drive them, the
// index reader of a node, and the record counts of repeating blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "formview/formview.h"
#include "formview/forms/forminstance.h"
#include "qx/fe_storage.h"

extern "C" {

// An index cursor: its index (whose file is the cursor's file) and the
// driver's handle (null while the cursor is closed).
struct INDEXCURSORREC {
    LISTNODE link;
    INDEXREC* index;
    void* handle;
    uint16_t word;
};

// The wrappers raise the driver's errors; those that take a cursor do
// nothing and answer 0 while it is closed. SEEKINDEXKEY answers 10 when the
// key is not there (record id -1: any record, the nearest entry kept).
void OPENINDEXCURSOR(FILEOBJECT* file, INDEXREC* index, void** handle);
void CLOSEINDEXCURSOR(INDEXCURSORREC* cursor);
void STEPINDEXCURSOR(INDEXCURSORREC* cursor, uint16_t code);
uint16_t SEEKINDEXKEY(INDEXCURSORREC* cursor, const KEYIMAGE* key, int32_t record_id);
void SEEKINDEXNEAR(INDEXCURSORREC* cursor, const KEYIMAGE* key, int32_t record_id, uint16_t direction);
void RANGEINDEXCURSOR(INDEXCURSORREC* cursor, const KEYIMAGE* low, const KEYIMAGE* high, uint32_t* count,
                      uint32_t** list);
// The key image in index of the field's current value: the driver's code
// (FIELDKEYIMAGE makes a field's image for its own index).
uint16_t FIELDINDEXKEY(FIELDREC* field, INDEXREC* index, KEYIMAGE* out);
// Copies a cursor record (links cleared); the destination takes the handle
// when the source had one, and with copy_position the source's place.
void COPYINDEXCURSOR(const INDEXCURSORREC* source, INDEXCURSORREC* destination, void* handle,
                     uint16_t copy_position);
// Forgets the handle without closing it.
void FORGETINDEXCURSOR(INDEXCURSORREC* cursor);

// The index reader of a node: a cursor opened on a file's index and read to
// its first entry (10: the index is empty; the reader is made all the same),
// positioned on a key (nearest entry: 10 when past the end), and freed.
struct INDEXREADER {
    INDEXCURSORREC cursor;
    FILEOBJECT* file;
};
uint16_t OPENINDEXREADER(FILEOBJECT* file, INDEXREC* index, INDEXREADER** out);
uint16_t SEEKINDEXTEXT(INDEXREADER* reader, const KEYIMAGE* key, int32_t record_id, uint16_t position);
void FREEINDEXREADER(INDEXREADER* reader);
// The ids of every entry of the reader's index whose key equals key, in
// index order; 18 when there is none.
uint16_t READERKEYIDS(INDEXREADER* reader, const KEYIMAGE* key, std::vector<int32_t>* out);

// The key image of a link field's value for reading the linked file through
// its index; 18 when the field has no value.
uint16_t MAKELINKKEY(FIELDREC* field, INDEXREC* index, KEYIMAGE* out);

// Records of repeating blocks: how many the node holds (its rows loaded up to
// the last shown one); the procedure called with every record id above 0 of
// the node's files that refresh automatically (repeating nodes over all held
// rows, others over the shown ones), up to the first non-zero answer.
uint16_t BLOCKROWCOUNT(FORMINSTANCE* instance, DATATREENODE* node, int32_t* out);
uint16_t FOREACHROWRECORD(DATATREENODE* node, uint16_t (*procedure)(FILEOBJECT* file, int32_t record_id));
// Starts watching the records shown in the node's rows.
uint16_t WATCHNODERECORDS(DATATREENODE* node);


}  // extern "C"

namespace qx::formview {


}  // namespace qx::formview
