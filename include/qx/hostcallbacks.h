// Procedures that the file engine calls in its host (the main program, or the
// engine itself for sessions of the named interface). A null slot is never
// called. Every procedure returns a message number unless said otherwise.
#pragma once
#include <cstdint>

extern "C" {

struct FILESESSION;
struct FILEOBJECT;
struct FIELDREC;
struct INDEXREC;
struct FIELDINFO;
struct EXPRNODE;
struct DMLVALUE;

// A procedure whose arguments the engine does not use itself.
typedef void (*QXFARPROC)(void);

// DOS opens and closes: before every open, after a failed one (the engine
// passes DOS error 4 when the lock manager refuses a file), after every
// successful open, after every close (its result replaces the close's).
typedef uint16_t (*BEFOPENCALLBACK)(FILESESSION* session);
typedef uint16_t (*OPENFAILCALLBACK)(FILESESSION* session, uint16_t dos_error, const char* name,
                                     uint16_t* retry);
typedef uint16_t (*AFTOPENCALLBACK)(FILESESSION* session);
typedef uint16_t (*AFTCLOSCALLBACK)(FILESESSION* session, uint16_t result);

// Embedded objects of a record.
typedef uint16_t (*OLESAVECALLBACK)(FILEOBJECT* file, int32_t record_id);
typedef uint16_t (*OLECLOSECALLBACK)(FILEOBJECT* file);
typedef uint16_t (*OLEDELETECALLBACK)(FILEOBJECT* file, const char* data_file_name);
typedef uint16_t (*OLECHUCKOUTCALLBACK)(FILEOBJECT* file, int32_t record_id);

// A field name of a definition file failed the name check; 0 when the host
// repaired the name in the field-info record.
typedef uint16_t (*FIELDNAMECALLBACK)(FILEOBJECT* file, FIELDINFO* info, uint16_t error);
// May change the share flags before a file is registered with the lock manager.
typedef uint16_t (*ISLOCALCALLBACK)(FILEOBJECT* file, uint16_t* share_flags);
// Nonzero when the word is a word of the command language.
typedef uint16_t (*CRUNCHABLE)(const char* word);
// Formula text to its stored form and back. The result lies in a host buffer
// that the next call reuses; the engine copies it at once.
typedef uint16_t (*CRNCHCALLBACK)(const char* text, const uint8_t** stored, uint16_t* length,
                                  FILEOBJECT* file);
typedef uint16_t (*UNCRNCHCALLBACK)(const uint8_t* stored, const char** text, uint16_t* length,
                                    FILEOBJECT* file);
// Called by the scan callback for every field reference of a stored form.
typedef uint16_t (*SCANTESTPROC)(FIELDREC* field, FILEOBJECT* file);
typedef uint16_t (*SCANFIELDCALLBACK)(const uint8_t* stored, FILEOBJECT* file, SCANTESTPROC test);
// Evaluates a stored form the engine did not compile.
typedef uint16_t (*EVALCALLBACK)(const uint8_t* stored, DMLVALUE* out, const uint8_t** end);
// A validation formula gave false; rest is the stored form behind the
// evaluated expression, or null.
typedef uint16_t (*VALCALLBACK)(FILESESSION* session, FIELDREC* field, const uint8_t* rest,
                                uint16_t* retry);
// Lock conflicts (errors 130, 176, 136) and busy update locks.
typedef uint16_t (*RECLOCKCALLBACK)(FILESESSION* session, uint16_t error, FILEOBJECT* file,
                                    uint16_t* retry);
typedef uint16_t (*SYSLOCKFCALLBACK)(FILESESSION* session, FILEOBJECT* file, uint16_t* retry);
typedef uint16_t (*SYSLOCKSCALLBACK)(FILESESSION* session);
// A unique index being built met a duplicate key; answer 1 goes on building.
typedef uint16_t (*DUPINUINDEXCALLBACK)(FILESESSION* session, FIELDREC* key_field, uint16_t* answer);
// An index file could not be opened; setting drop has the index dropped.
typedef uint16_t (*INDEXOPENCALLBACK)(FILESESSION* session, INDEXREC* index, uint16_t error,
                                      uint16_t* drop);

// The expression tree the host's parser builds for the engine's compiler.
struct PARSETREE {
    uint16_t heap;   // sub-heap holding the tree
    EXPRNODE* root;
};
typedef uint16_t (*PARSETREECALLBACK)(const char* text, PARSETREE* out);
typedef uint16_t (*PARSETREEFREECALLBACK)(PARSETREE* tree);

// Procedures handed over for single calls.
typedef uint16_t (*PASSWCALLBACK)(FILEOBJECT* file, char* password_area, uint16_t* share_flags);
typedef uint16_t (*MAKEINDEXPOLLCALLBACK)(uint32_t progress);

}  // extern "C"
