// Recording of the user's actions: each routine turns an action into
// statements of the language while a macro is being recorded, and does
// nothing otherwise. Statements are made from the recorder's numbered
// templates (interp/recorder.h).
#pragma once
#include <cstdint>
#include <string>

#include "interp/interp.h"
#include "qx/cmdnum.h"
#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/query.h"

extern "C" {

// A setting of the application as a property of the root object: the
// property's string id ("Name,type"), its value; flag 4 adds a settings save.
void MACRECSETTING(uint16_t property, int32_t value, uint16_t flags);
void MACRECSETTINGTEXT(uint16_t property, const char* text, uint16_t flags);
// Root.SaveSettings("Name").
void MACRECSAVESETTING(uint16_t property);
// The opening of a database file or form; passwords after ';' are left out.
void MACRECFILECMD(const char* name, uint16_t mode, uint16_t new_window);
void MACRECOPENFORM(const char* name, uint16_t mode, uint16_t new_window);
// 0 remembers the current directory; 1 records it when it changed.
void MACRECDIRECTORY(uint16_t record);
// A view field's layout change against its six bytes kept before it: flag
// 0x100 MODIFY VIEW with all six when any differs; else 4 MODIFY PAGE VIEW,
// 2 MODIFY TABLE VIEW.
void MACRECFIELDLAYOUT(const uint8_t* old_layout, FIELDREC* field, uint16_t flags);
// The file's selected fields recorded, unless they are the old list (null:
// none).
void MACRECFIELDSELECTION(FILEOBJECT* file, const char* old_list);
// The query options kept before a query dialog.
void MACSAVEQUERYOPTIONS(void);
// An update: its statements (crunched) and its condition (crunched, may be
// empty).
void MACRECUPDATE(const char* update, const char* condition);
// A query run to a destination (kind, and its text for files).
void MACRECQUERY(const QUERYRECORD* query, uint16_t kind, const char* destination);
// The last import or export job as converter properties and a Convert call.
void MACRECIMPORTEXPORT(void);
// The printer chosen: SET PRINTER with its device, port and device mode.
void MACRECPRINTERSETUP(void);
// The last Print command by the kind its dialog chose (flags: the Print
// command's result masked with 0xFF02; a low byte set: the frame's state
// after the print follows). The status prints: 'd' system, 'e' form, 'f'
// the current file.
void MACRECPRINT(uint16_t flags);
void MACRECSTATUSPRINT(uint16_t kind);
// The clipboard's text (at most 4000 bytes) into A$ and onto the clipboard
// again (COPY FROM A$), so that a paste recorded after it plays back.
void MACRECPASTE(void);
// LABELS of a file with its condition (crunched, or null) and the eighteen
// label settings.
void MACRECLABELS(FILEOBJECT* file, const char* condition, const uint16_t* settings);
// A template with two names as operands 0 and 1.
void MACFILES(const char* first, const char* second, uint16_t template_id);
// The current record's field values (locked: SELECT CURRENT LOCK first).
void MACRECRECORD(FILEOBJECT* file, uint16_t locked);
// One field's assignment: name is "FIELD.FILE".
void MACRECFIELDVALUE(const char* name, const DMLVALUE* value, uint16_t attribute);
// A text into A$ in pieces of 229 characters.
void MACRECLONGTEXT(const char* text, uint16_t length);
// A record selection by navigation command; count -1 a run to the end of
// the file, n > 0 a run of n steps.
void MACRECSELECT(uint16_t code, int16_t count);
// CALL of a built-in command's name.
void MACRECCALL(uint16_t command);
// The settings an option dialog may change, kept before it runs and
// compared after it: each one changed is recorded as a property.
struct MACSETTINGS {
    char start_dir[67];
    uint16_t buffers;
    uint8_t calcs;
    uint16_t ext_file_display;
    char currency[5];
    uint8_t currency_after;
    uint8_t ansi_convert;
    uint16_t include_nulls;
    uint16_t ole_auto_update;
    char decimal, thousands;
    uint16_t edit_attr;
    uint16_t edit_font;
    uint16_t table_grid;
    uint16_t field_names;
    uint16_t utility_output;
    uint16_t display_delay;
    uint16_t view;
    uint16_t initial_mdi;
    double margins[4];
};
void MACSAVESETTINGS(MACSETTINGS* snapshot);
void MACRECSETTINGS(const MACSETTINGS* snapshot);
// A 0-based column number as letters ("A" .. "Z", "AA" ..) into buffer.
char* COLUMNLETTERS(uint32_t number, char* buffer);

}  // extern "C"

namespace qx::shell {

// The Record Macro command (kProgramRecordMacro): starts or stops a recording.
void record_macro_command();
// The directory recorded last is forgotten (a new recording).
void reset_recorded_directory();

}  // namespace qx::shell

namespace qx::shell {
// The names of the file's selected fields as the recorder joins them.
std::string field_selection_text(FILEOBJECT* file);
}  // namespace qx::shell
