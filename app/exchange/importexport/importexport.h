// Import and export: the format registry built from the filter libraries,
// the main program's own data source, the jobs with their error log, the
// import into database files and the dialogs that fill a job.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "qx/fileengine.h"
#include "qx/iefilter.h"
#include "qxplat/dialogs.h"
#include "qxplat/module.h"

// One registered format: a node of one of the registry's two lists.
struct IEFORMAT {
    std::string library;    // empty for a built-in format
    std::string title;
    std::string pattern;    // "*.CSV"
    std::string file_type;
    IEOPTIONSBLOCK options;
    uint16_t id;
    uint16_t layout;        // IE_LAYOUT_*
    char code[IE_CODE_SIZE + 1];
};

namespace qx::exchange::ie {

// Directions of FINDIEFORMAT and the dialog.
enum : uint16_t { kImport = 1, kExport = 2 };

// Format ids the driver knows by number.
enum : uint16_t {
    kDelimitedId = 1,
    kFixedTextId = 11,  // text in fixed columns, an outside filter's
    kNativeId = 13,
    kSqlId = 15,
};

// One existing record that shares a key with the record being imported, and
// the indexes whose keys collide.
struct Conflict {
    int32_t record_id;
    std::list<INDEXREC*> indexes;
};

// One (existing record, index) pair as the conflict dialog shows it.
struct ConflictView {
    int32_t record_id;
    std::string index_name;
    std::vector<std::string> texts;  // the existing record's fields as text
};

struct Registry {
    std::list<IEFORMAT> imports;
    std::list<IEFORMAT> exports;
    const IEFORMAT* shown = nullptr;  // the format whose options the dialog shows
    uint16_t direction = 0;           // kImport or kExport
    bool closing = false;
    uint32_t error_count = 0;
    std::list<INDEXREC*> unique_indexes;  // opened for duplicates while a job runs
    std::list<Conflict> conflicts;        // of the current record
    std::vector<std::string> conflict_new;   // the new record's fields as text
    std::vector<ConflictView> conflict_views;
};

// The registry and the one job; null until INITIMPORTEXPORT.
Registry* registry();
IEJOB& job();

// The fatal message numbers of a job.
bool is_fatal(uint16_t number);

// The display and stored forms of the dialog's separator texts.
std::string separator_display(const char* stored);
// Reads a typed or chosen combo text into a job text (IE_SEP_SIZE bytes).
void separator_from_text(const char* text, char* stored);
// A job text as decimal character codes separated by commas.
std::string separator_codes(const char* stored);

// Lets tests count the break checks; the break key itself comes from
// break_requested.
void reset_for_tests();

}  // namespace qx::exchange::ie

extern "C" {

// ---- Registry and the host's own source ----
uint16_t INITIMPORTEXPORT(void);
uint16_t REGISTERFILTERLIBRARY(const char* library);
// The format of that id in the import (1) or export (2) list: 0 or 307.
uint16_t FINDIEFORMAT(uint16_t id, uint16_t direction, IEFORMAT** format, const char** title);
uint16_t DONEIMPORTEXPORT(void);

uint16_t IEINIT(IEJOB* job);
uint16_t IEDEFINEFIELD(IEJOB* job, IEFIELDDEF* def);
uint16_t IEPREPAREFORDATA(IEJOB* job);
uint16_t IEDATAPREAMBLE(IEJOB* job);
uint16_t IEDATAFIELD(IEJOB* job, IEVALUE* value);
uint16_t IEDATAPOSTAMBLE(IEJOB* job);
uint16_t IECLEANUP(IEJOB* job);
uint16_t CHKQUITCOUNTER(IEJOB* job, uint16_t count);
const char* GETASCIIDATA(IEJOB* job, const IEVALUE* value, const IEFIELDDEF* def);

// ---- Jobs and the error log ----
uint16_t IMPORTINTOFILE(FILEOBJECT* file, const char* source, uint16_t format);
uint16_t EXPORTFROMFILE(FILEOBJECT* file, const char* target, uint16_t format);
uint16_t RUNIMPORTEXPORT(void);
uint16_t IELOGERROR(int32_t record, const char* name, uint16_t number);
extern const uint16_t IEFATALERRORS[46];
qxplat::BOOL IEDONEPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wparam, qxplat::LPARAM lparam);

// ---- Import into a database file ----
uint16_t IMPORTTODBFILE(IEJOB* job);
void CELLREFTEXT(char* out, int16_t row, int16_t column);
void PARSECELLREF(const char* text, int16_t* row, int16_t* column);
uint16_t CREATEIMPORTINDEXES(FILEOBJECT* file);
uint16_t ASKCONFLICT(FILEOBJECT* file);
// Runs dialog 16080 on the registry's conflict lists: 0 skip ... 4 merge.
uint16_t run_conflict_dialog(void);
qxplat::BOOL CONFLICTPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wparam, qxplat::LPARAM lparam);

// ---- Record transfer and split files ----
// Appends the records of another database file (name with passwords) to the
// target (null: the current file), field by field in view order: 0, or 11
// when broken off. Raises 6 for the target itself and other errors.
uint16_t IMPORTFROMDBFILE(FILEOBJECT* target, const char* source, uint16_t from_statement);
// Copies the records of a file into new files of its definition: those that
// pass its condition into the first, the others into the second (either name
// may be empty, not both). Raises.
uint16_t SPLITFILE(FILEOBJECT* file, const char* matching, const char* other);

// ---- Labels ----
// The label layout: fields on lines 1 to 10, left margin, width, left edge
// of the second column, height (hundredths of an inch), copies, labels
// across, top margin, labels down.
enum : uint16_t { kLabelNumbers = 18 };
extern uint16_t LABELSETUP[kLabelNumbers];
// The label file last opened or saved.
extern char LABELFILENAME[80];
// Writes the layout, the current file and its selected fields; raises.
uint16_t LABELSAVE(const char* name);
// Reads a label file into the layout (67 when a number is out of range, the
// layout unchanged), opens or selects its file and sets its field
// selection; raises.
uint16_t LABELLOAD(const char* name);
// A layout in characters and lines (width below 100) into hundredths of an
// inch by the printer's metrics.
void LABELFROMCHARS(void);

// ---- The mail library ----
enum : uint16_t { kMailEntries = 9 };
// The bound library: its module and the entries of ordinals 2 to 9 and 11,
// in that order (null when the library lacks one).
struct MAILBINDING {
    qxplat::HINSTANCE module;
    void* entries[kMailEntries];
};
extern MAILBINDING* MAILLIBRARY;
// The initialisation's answer and the mail-available flag.
extern uint16_t MAILINITRESULT;
extern uint16_t MAILAVAILABLE;
// Binds QXMAIL30 from the program's folder once: 0 (also when the file is
// absent or its initialisation answers 0, mail then off), 165 or 88.
uint16_t LOADMAILLIBRARY(void);
void UNLOADMAILLIBRARY(void);

// ---- The Import and Export dialogs ----
// Runs dialog 16020 (import, 0) or 16021 (export, 1): the chosen format id, or -1.
int16_t IMPORTEXPORTDIALOG(uint16_t exporting);
qxplat::BOOL IEPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wparam, qxplat::LPARAM lparam);

}  // extern "C"
