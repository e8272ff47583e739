// The file layer's users: what it asks of the parts above it that use a
// file. The views and forms that show a file, the objects store that keeps
// the objects of a file's external fields, and the query buffers, the QBE
// window and the SQL link that use a file. The shell fills every member at start-up (qx::shell::install_ports);
// the file layer includes no header of those parts.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/wincontext.h"

namespace qx::records {

struct FileUsersPort {
    // ---- Views and forms ----
    // Shows the window's current record again (refresh flag); its picture.
    void (*show_record)(WINDOWCONTEXT* window, uint16_t refresh);
    void (*show_picture)(WINDOWCONTEXT* window);
    // Moves a form's file by a selection code and shows the form again: true
    // when the move read a record.
    bool (*move_and_show)(WINDOWCONTEXT* window, FILEOBJECT* file, uint16_t code);
    // A file is closing: its view state goes; the window's form or report
    // form closes (flag 1).
    void (*forget_view_state)(FILEOBJECT* file);
    // The file's field selection was switched on or off: its views start
    // again at the first shown field.
    void (*field_selection_switched)(FILEOBJECT* file);
    void (*close_form)(WINDOWCONTEXT* window, uint16_t flag);
    void (*close_report_form)(WINDOWCONTEXT* window, uint16_t flag);
    // An index is dropped, then built again: the forms' bindings to it.
    void (*index_dropped)(INDEXREC* index);
    void (*index_rebuilt)(INDEXREC* index);

    // ---- The objects store of external fields ----
    // A native data file with external fields opened: its store (0 or an error).
    uint16_t (*open_store)(FILEOBJECT* file);
    // A record's objects saved, dropped from memory; an object deleted.
    uint16_t (*save_record_objects)(FILEOBJECT* file, int32_t record_id);
    uint16_t (*close_record_objects)(FILEOBJECT* file, int32_t record_id);
    uint16_t (*delete_object)(void* store, int32_t number);
    // A record was written (its id before the write): objects whose
    // references it gave up leave the store.
    void (*record_written)(FILEOBJECT* file, int32_t record);
    // A file closes: its waiting deletions are dropped; its store freed.
    void (*forget_deletions)(FILEOBJECT* file);
    uint16_t (*free_store)(FILEOBJECT* file);
    // Before an external field's value is replaced: *allowed 0 refuses.
    uint16_t (*external_field_changing)(FIELDREC* field, const char* new_text, uint16_t* allowed);
    // Copying objects from one file's store into another's (by data file
    // names): open both, copy one object (its new number), close both.
    uint16_t (*open_store_copy)(const char* source_data_file, const char* target_data_file);
    uint16_t (*copy_object)(int32_t id, int32_t* new_id);
    uint16_t (*close_store_copy)();

    // ---- Queries and links ----
    // A file is closing: the query buffers that use it are released; the
    // QBE window, when it still uses it, raises 11.
    void (*release_query_buffers)(FILEOBJECT* file);
    void (*check_qbe_use)(FILEOBJECT* file);
    // Connects an SQL source unless a connection is open: 0 or an error.
    uint16_t (*connect_sql)(const char* source);
};

// The port in force (filled at start-up).
extern FileUsersPort g_above;

}  // namespace qx::records
