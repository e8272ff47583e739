// The record reads port: record reads with retries through a file's
// condition, the condition itself, writing pending changes, DDE notices, and the
// shell's name lists and field lines of database files.
#pragma once
#include "ports/common.h"

namespace qx::host {

#define QX_RECORD_READ_OPERATIONS(X) \
    /* writes a file's pending changes under a trap of its own: 0 or the error */                                     \
    X(uint16_t, flush_file, (FILEOBJECT* file), (file))                                                               \
    /* prompts switched off by the program; DDE commands being executed */                                            \
    X(bool, prompts_suppressed, (), ())                                                                               \
    X(bool, in_dde_command, (), ())                                                                                   \
    /* reads a record by navigation code with retries: the record read, 0 when none */                                \
    X(uint16_t, read_record_retrying, (FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t retries),           \
      (file, index, code, retries))                                                                                   \
    /* reads by navigation code (1 first, 2 last, 4 next, 8 previous) in the index through the file's                 \
       condition: 1 read, 0 none; raises */                                                                           \
    X(uint16_t, read_in_index, (FILEOBJECT* file, INDEXREC* index, uint16_t code), (file, index, code))               \
    /* a long operation lets CHECKUSERBREAK see the break key: the state to give back at its end */                   \
    X(uint16_t, begin_long_operation, (), ())                                                                         \
    X(void, end_long_operation, (uint16_t saved), (saved))                                                            \
    /* whether the current record satisfies the file's condition (true without one) */                                \
    X(bool, record_passes_filter, (FILEOBJECT* file), (file))                                                         \
    /* a file's condition (crunched, empty without one) and putting one in place (empty: none) */                     \
    X(void, get_file_filter, (FILEOBJECT* file, std::string* out), (file, out))                                       \
    X(void, put_file_filter, (FILEOBJECT* file, const std::string& crunched), (file, crunched))                       \
    /* DDE data notices to the conversations that advise on a file (256 or 512) */                                    \
    X(uint16_t, advise_file_change, (FILEOBJECT* file, uint16_t mask), (file, mask))                                  \
    /* the display group filter of the current file is pending, and removed */                                        \
    X(void, start_group_filter, (), ())                                                                               \
    X(void, finish_group_filter, (), ())                                                                              \
    /* the files open at once and the task's handles, adjusted to what the system grants */                           \
    X(void, set_file_limits, (uint16_t open, uint16_t total), (open, total))                                          \
    /* the clipboard's DDE link pasted into a field as its calculation: 0, or 1 when pasted */                        \
    X(uint16_t, paste_link_field, (FIELDREC* field), (field))                                                         \
    /* a list box filled with names of a file (kinds of the shell's name lists) */                                    \
    X(uint16_t, list_names, (FILEOBJECT * file, const char* path, qxplat::HWND list, uint16_t kind),                  \
      (file, path, list, kind))                                                                                       \
    /* a field's line of the File Definition list */                                                                  \
    X(uint16_t, field_definition_line, (FIELDREC * field, char* out), (field, out))

struct RecordReadPort {
    QX_RECORD_READ_OPERATIONS(QX_PORT_MEMBER)
};

extern RecordReadPort g_record_reads;

#define QX_PORT_INSTANCE g_record_reads
QX_RECORD_READ_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

}  // namespace qx::host
