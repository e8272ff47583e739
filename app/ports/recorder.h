// The recorder port: the macro recorder's template slots and statements,
// the program it writes, and the user's actions it records.
#pragma once
#include "ports/common.h"

namespace qx::host {

#define QX_RECORDER_OPERATIONS(X) \
    /* the macro recorder: a number into a template slot, the template's statement recorded */                        \
    X(void, record_number, (uint16_t value, uint8_t slot), (value, slot))                                             \
    X(void, record_statement, (uint16_t n), (n))                                                                      \
    /* a text into a template slot; a property assignment (object path . property = value): 0 or 41 */                \
    X(void, record_text, (const char* text, uint8_t slot), (text, slot))                                              \
    X(uint16_t, record_property_set, (const char* path, uintptr_t property, const DMLVALUE* value),                   \
      (path, property, value))                                                                                        \
    /* the recorder: recording, its action source (read, set with detail 0), a method call's arguments */             \
    X(bool, macro_recording, (), ())                                                                                  \
    X(uint8_t, recorder_source, (), ())                                                                               \
    X(void, set_recorder_source, (uint8_t source), (source))                                                          \
    X(uint16_t, record_argument, (const DMLVALUE* value), (value))                                                    \
    X(uint16_t, record_method_call, (uintptr_t object, uintptr_t method), (object, method))                           \
    /* the program writer of the recorder: recording into a new program of the file, stopped; lines lost;             \
       a text as the inside of a literal; SET v = c.Add; DIM; a remark, an insertion point and an indent */           \
    X(PROGRAMRECORD*, start_recording, (const char* file, uint16_t kind, const void* copy, uint16_t flags),           \
      (file, kind, copy, flags))                                                                                      \
    X(void, end_recording, (PROGRAMRECORD* program), (program))                                                       \
    X(uint16_t, lines_lost, (), ())                                                                                   \
    X(uint16_t, quoted_literal, (uint16_t length, uint16_t room, const char* text, char* output),                     \
      (length, room, text, output))                                                                                   \
    X(uint16_t, record_add_object, (const char* variable, const char* collection, const char* name,                   \
      const char* class_name),                                                                                        \
      (variable, collection, name, class_name))                                                                       \
    X(uint16_t, record_dim_object, (const char* name, const char* class_name), (name, class_name))                    \
    X(void, record_remark, (const char* text, uint8_t flags), (text, flags))                                          \
    /* the recorder: the current directory remembered (0) or recorded when it changed (1) */                          \
    X(void, record_directory_change, (uint16_t record), (record))                                                     \
    X(void, set_record_indent, (uint16_t level), (level))                                                             \
    /* inline remarks of recorded statements switched (the previous state) */                                         \
    X(uint8_t, set_recorder_remarks, (uint8_t on), (on))                                                              \
    /* a database file's opening recorded for the macro recorder; the current window's image display closed */        \
    X(void, record_file_open, (const char* name, uint16_t mode, uint16_t new_window), (name, mode, new_window))       \
    /* a form's opening recorded for the macro recorder (mode as for a file, 8 the plain OPEN FORM) */                \
    X(void, record_form_open, (const char* name, uint16_t mode), (name, mode))                                        \
    /* the statements of a form's object, run by the user, recorded as a command line */                              \
    X(void, record_object_statements, (const char* text), (text))                                                     \
    /* a view field's layout change (its six bytes kept before) and the file's field order (the old list,             \
       null none) recorded for the macro recorder */                                                                  \
    X(void, record_field_layout, (const uint8_t* old_layout, FIELDREC* field, uint16_t flags),                        \
      (old_layout, field, flags))                                                                                     \
    X(void, record_field_selection, (FILEOBJECT * file, const char* old_list), (file, old_list))

struct RecorderPort {
    QX_RECORDER_OPERATIONS(QX_PORT_MEMBER)
};

extern RecorderPort g_recorder;

#define QX_PORT_INSTANCE g_recorder
QX_RECORDER_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

}  // namespace qx::host
