// The query-by-example host: the outside library QXQBE30 loaded by name
// from the program's folder, its entries by ordinal, the host block with the
// eight callbacks it calls back through, and the run of the queries it
// hands back.
#pragma once
#include <cstdint>

#include "qx/qbehost.h"
#include "qxplat/module.h"

extern "C" {

struct QBELIBRARY {
    qxplat::HINSTANCE module;  // 0: not loaded
    QBEOPENPROC open;          // 3
    QBECLOSINGPROC closing;    // 4
    QBELOADPROC load;          // 5
    QBEEDITPROC edit;          // 6
    QBESAVEPROC save;          // 8
    QBERUNPROC run;            // 7
};
extern QBELIBRARY* QBETABLE;
extern QBEHOSTBLOCK QBEHOST;
// The library's window record while its window is open, else null.
extern QBEWINDOWRECORD* QBEWINDOW;

// Loads the library on first use: 0, 165, the version check's error (insert
// text "QXQBE30.DLL") or 88.
uint16_t LOADQBEENGINE(void);
// The entries: 0 or the error (LOADQBEFILE and SAVEQBEFILE set the name as
// the insert text of an error).
uint16_t OPENQBEWINDOW(void);
uint16_t LOADQBEFILE(const char* name);
uint16_t SAVEQBEFILE(const char* name);
// EDIT QBE QUERY: *destination (when given) receives the destination number
// (0 window, 1 printer, 2 disk file, 3 database file, 4 clipboard, 5
// screen, 6 ANSWER file).
uint16_t EDITQBE(int16_t* destination);
// Makes the window's queries and runs them; keep_channel leaves the output
// channel as the statement set it.
uint16_t RUNQBE(uint16_t keep_channel);
// Raises 11 when the library still uses the file.
void QBEFILECLOSING(FILEOBJECT* file);
// 0, or 1035 when the library refuses the shut-down.
uint16_t QBESHUTDOWN(void);
void CLOSEQBEWINDOW(void);
// The application title changed: the host block points at the new text and
// the QBE window is told.
void QBETITLECHANGED(char* title);
void UNLOADQBELIBRARY(void);
// Runs up to 4 queries (null entries skipped) and closes the QBE window: 0,
// or the error, reported.
uint16_t RUNQBEQUERIES(uint16_t destination, QUERYRECORD** queries);

// The callbacks of the host block.
uint16_t QBEPARSE(const char* text, char* buffer, uint16_t kind);
uint16_t QBESELECTFILE(FILEOBJECT** file, char* name);
uint16_t QBEOPENFILE(char* name, uint16_t unused1, uint16_t unused2, char* extension);
uint16_t QBECLOSEFILE(uint16_t unused1, uint16_t unused2);
uint16_t QBESTATUSINFO(uint16_t item, uint16_t flags);
uint16_t QBEGETFIELDINFO(FIELDREC** field, char* name, uint16_t* type, uint16_t* flags);
uint16_t QBEQUERYOPER(uint16_t operation, void* query);
uint16_t QBEQUERYTREE(const char* condition, SUBHEAP heap, LISTHEAD* result);

}  // extern "C"
