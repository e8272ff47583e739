// The file engine's record layer: cursors and record entries, file and record
// locking, and opening, creating, closing, copying and renaming files.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/hostcallbacks.h"

extern "C" {

// Cursors and record entries (ordinals in brackets).
QX_EXPORT uint16_t FILENEWCURSOR(FILEOBJECT* file, CURSORREC** out);         // 9
QX_EXPORT uint16_t FILEFREECURSOR(CURSORREC* cursor);                        // 10
QX_EXPORT uint16_t FILENEWENTRY(FILEOBJECT* file, RECENTRY** out);           // 11
QX_EXPORT uint16_t FILEFREEENTRY(RECENTRY* entry);                           // 12
QX_EXPORT uint16_t FILECURSORGOTO(CURSORREC* cursor, int32_t record_id);     // 90
QX_EXPORT uint16_t FILECURSORDETACH(CURSORREC* cursor);                      // 91
QX_EXPORT uint16_t FILESETCURSOR(FILEOBJECT* file, CURSORREC* cursor);       // 92
QX_EXPORT uint16_t FILENEWRECID(FILEOBJECT* file);                           // 93
QX_EXPORT uint16_t FILEDISCARDNEW(FILEOBJECT* file);                         // 94
QX_EXPORT uint16_t FILEFORGETREC(FILEOBJECT* file, int32_t record_id);       // 95
QX_EXPORT uint16_t FILEFORGETALL(FILEOBJECT* file);                          // 96
QX_EXPORT uint16_t FILEMARKREC(FILEOBJECT* file);                            // 97
QX_EXPORT uint16_t FILELAYOUTREC(FILEOBJECT* file);                          // 122
QX_EXPORT uint16_t FILEENDRECORDS(FILEOBJECT* file);                         // 123
QX_EXPORT uint16_t FILELOADREC(FILEOBJECT* file, int32_t record_id);         // 180
QX_EXPORT uint16_t FILESETSTOREPOS(FILEOBJECT* file, int32_t record_id);     // 185
// The virtual calculated fields of the current record worked out (each
// field's formula, as FILEINITVALUE), from the first virtual field on.
QX_EXPORT uint16_t FILECALCVIRTUAL(FILEOBJECT* file);                        // 189
// The initial-value formulas of the live fields that have one (only_empty:
// only of the fields without a value) evaluated into the current record.
QX_EXPORT uint16_t FILEINITVALUES(FILEOBJECT* file, uint16_t only_empty);    // 190
QX_EXPORT uint16_t FILEFINDKEY(INDEXREC* index, int32_t* out);               // 191
QX_EXPORT uint16_t FILEADDKEY(INDEXREC* index, int32_t record_id);           // 192
QX_EXPORT uint16_t FILESAVEPOS(FILEOBJECT* file, uint8_t* out);              // 200
QX_EXPORT uint16_t FILERESTOREPOS(FILEOBJECT* file, const uint8_t* saved);   // 201
QX_EXPORT uint16_t FILESAVEINDEXPOS(INDEXREC* index, uint8_t* out);          // 202
QX_EXPORT uint16_t FILERESTOREINDEXPOS(INDEXREC* index, const uint8_t* in);  // 203

// File and record locking.
QX_EXPORT uint16_t FILELOCKREC(FILEOBJECT* file, int32_t record_id);                  // 130
QX_EXPORT uint16_t FILELOCKFILE(FILEOBJECT* file);                                    // 131
QX_EXPORT uint16_t FILEUNLOCKREC(FILEOBJECT* file, int32_t record_id, int16_t mark);  // 132
QX_EXPORT uint16_t FILEUNLOCKFILE(FILEOBJECT* file);                                  // 133
QX_EXPORT uint16_t FILEWATCHREC(FILEOBJECT* file, int32_t record_id);                 // 134
QX_EXPORT uint16_t FILEUNWATCHREC(FILEOBJECT* file, int32_t record_id);               // 135
QX_EXPORT uint16_t FILEUNWATCHALL(FILEOBJECT* file);                                  // 136
QX_EXPORT uint16_t FILEBEGINUPDATE(FILEOBJECT* file, uint16_t flags);                 // 140
QX_EXPORT uint16_t FILEENDUPDATE(FILEOBJECT* file);                                   // 141

// Opening, creating, closing, copying and renaming.
QX_EXPORT uint16_t FILEOPENOBJ(FILEOBJECT* file, uint16_t share, uint16_t no_prep,
                               PASSWCALLBACK password);              // 160
QX_EXPORT uint16_t FILECLOSEDATA(FILEOBJECT* file, uint16_t erase);  // 161
QX_EXPORT uint16_t FILECREATEDATA(FILEOBJECT* file, const DATAFILEHEADER* stats,
                                  uint16_t share);                  // 162
QX_EXPORT uint16_t FILESETSHARE(FILEOBJECT* file, uint16_t share);  // 163
QX_EXPORT uint16_t FILEFLUSH(FILEOBJECT* file);                     // 164
QX_EXPORT uint16_t FILERENAMEFILE(FILEOBJECT* file, const char* name, const char* base_name,
                                  const char* directory);           // 165
QX_EXPORT uint16_t FILERELOADDEF(FILEOBJECT* file);                 // 171
QX_EXPORT uint16_t FILECHECKREFERENCED(FILEOBJECT* file);           // 168
QX_EXPORT uint16_t FILEREFTEST(FIELDREC* field, FILEOBJECT* file);  // 169
QX_EXPORT uint16_t FILEOPENBYNAME(FILESESSION* session, uint16_t heap, LISTHEAD* list, const char* name,
                                  const char* alias, const char* open_text, uint16_t flags,
                                  PASSWCALLBACK password, FILEOBJECT** out);  // 170
QX_EXPORT uint16_t FILEOPENNOPREP(FILESESSION* session, uint16_t heap, LISTHEAD* list, const char* name,
                                  const char* alias, const char* open_text, uint16_t flags,
                                  PASSWCALLBACK password, FILEOBJECT** out);  // 172
QX_EXPORT uint16_t FILECLOSEFREE(FILEOBJECT* file, uint16_t erase);           // 173
QX_EXPORT uint16_t FILECLONEFILE(FILEOBJECT* file, const char* name, const char* directory,
                                 const uint8_t* password_area, uint16_t omit_deleted,
                                 FILEOBJECT** out);  // 174

}  // extern "C"

namespace qx::fe {
// Starts a new current record: flags 0x01 blank every field, 0x04 first
// release the current record, 0x08 keep the current entry; without 0x01 the
// record gets a provisional id. Initial-value formulas are not evaluated here.
QXFE_API uint16_t new_record(FILEOBJECT* file, uint16_t flags);
}  // namespace qx::fe
