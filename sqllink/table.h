// SQL tables opened as database files: the storage slots of the SQL driver
// and the statements of the query hooks work on the tables kept here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "qx/fileengine.h"

namespace qx::sqllink {

// A table of a connected source opened as a file object. Its rows are read
// when its data opens: record id n is rows[n - 1], in primary-key order (the
// server's order when the table has no key). With a key, reading a record
// reads its row again; a row gone from the server is marked gone.
struct OpenTable {
    FILEOBJECT* file = nullptr;
    uint16_t connection = 0;   // handle of the source's connection
    std::string from;          // the quoted, qualified table name (UTF-8)
    std::vector<ColumnDesc> cols;
    std::vector<std::string> names;  // quoted column names (UTF-8)
    std::vector<FIELDREC*> fields;   // the field of each column
    std::vector<size_t> key;         // primary-key columns in key order
    std::vector<Row> rows;
    std::vector<bool> gone;  // rows deleted on the server since the read
    std::vector<const INDEXREC*> descending;  // ordering indexes built descending
    bool loaded = false;
};

// The open table of a file object of the SQL driver, or null.
OpenTable* table_of(const FILEOBJECT* f);
Connection* connection_of(const OpenTable& t);
// The file name of a table open on the connection, or null.
const char* table_open_on(uint16_t connection);
// Writes a row's values into the fields of its table's current image.
void put_row(OpenTable& t, const Row& row);
// Runs a statement on a new statement handle of the connection; st is freed
// by the caller (SQLFreeHandle) also on failure.
uint16_t run_direct(Connection& c, const std::string& utf8, SQLHSTMT* st);

}  // namespace qx::sqllink

extern "C" {
// The storage slots and query hooks, bound by ordinal.
uint16_t sqltab_readdef(FILEOBJECT* f, DEFINEFIELDPROC define_field, DEFINEINDEXPROC define_index,
                        ADDREFPROC add_ref, EXTRALINEPROC extra_line);
uint16_t sqltab_freedef(FILEOBJECT* f, REMOVEFIELDPROC remove_field, REMOVEINDEXPROC remove_index,
                        REMOVEREFPROC remove_ref, REMOVEEXTRAPROC remove_extra);
uint16_t sqltab_attach(FILEOBJECT* f);
uint16_t sqltab_commit(FILEOBJECT* f);
uint16_t sqltab_detach(FILEOBJECT* f);
uint16_t sqltab_passarea(FILEOBJECT* f, uint8_t* area);
uint16_t sqltab_before_layout(FILEOBJECT* f);
uint16_t sqltab_scan(FILEOBJECT* f, int32_t start, uint16_t code, int32_t* out);
uint16_t sqltab_read(FILEOBJECT* f, int32_t id);
uint16_t sqltab_data_open(FILEOBJECT* f);
uint16_t sqltab_data_create(FILEOBJECT* f);
uint16_t sqltab_open_data(FILEOBJECT* f);
uint16_t sqltab_flush(FILEOBJECT* f);
uint16_t sqltab_close(FILEOBJECT* f);
uint16_t sqltab_begin_update(FILEOBJECT* f, uint16_t flags);
uint16_t sqltab_end_update(FILEOBJECT* f);
uint16_t sqltab_lock_entry(RECENTRY* e, char* holder);
uint16_t sqltab_unlock_entry(RECENTRY* e, int16_t mark);
uint16_t sqltab_lock_file(FILEOBJECT* f);
uint16_t sqltab_unlock_file(FILEOBJECT* f);
uint16_t sqltab_save_pos(FILEOBJECT* f, uint8_t* out);
uint16_t sqltab_restore_pos(FILEOBJECT* f, const uint8_t* saved);
uint16_t sqltab_set_store_pos(FILEOBJECT* f, int32_t id);
}
