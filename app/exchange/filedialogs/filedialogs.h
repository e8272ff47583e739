// The dialogs that define database files and open them: File Definition
// with its Field Properties, Text and External Format, Index Definition,
// Field Selection, Date and Time Format, the Open File road with Shared
// Access Options and File Access Passwords.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "exchange/exchange.h"
#include "qxplat/wintypes.h"

// Open modes of the Open File road.
enum : uint16_t {
    OM_SHARED = 0x01,
    OM_OTHERS_READONLY = 0x02,
    OM_READONLY = 0x04,
    OM_PLAIN = 0x08,
    OM_ASKED = 0x20,
    OM_AUTOUPDATE = 0x40,
    OM_CHOSEN = 0x100,
};

// The record the File Definition dialog works with.
struct FILEDEFWORK {
    char* texts[4];  // formula, validation, custom help, comment: 257 bytes each
    NUMFORMAT number;
    DATEFORMAT date;
    uint16_t count;  // elements of a text field
    uint16_t case_byte;
    uint16_t length;
    uint16_t answer;  // 1 Save, 0 Use
};

// The record of the Field Properties dialog.
struct FIELDPROPSWORK {
    FILEOBJECT* file;
    FIELDREC* field;
    FILEDEFWORK* work;
    uint16_t type_changed;
    uint16_t required;
    uint16_t non_stored;
    uint16_t read_only;
};

extern "C" {

qxplat::BOOL FILERREQ(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

uint16_t INDEXCHANGEOK(qxplat::HWND dialog);
void FIELDTYPEINDEX(qxplat::HWND dialog, uint16_t list_box, const FIELDREC* field);
void SETFIELDTEXTFORMAT(uint16_t length, uint16_t count, FIELDREC* working, FIELDREC* field);
uint16_t CHANGEFIELDTYPE(qxplat::HWND dialog, FIELDPROPSWORK* record, FIELDREC* working);
uint16_t FIELDPROPSDLG(FIELDPROPSWORK* record);

// case_byte, length and count in and out; 1 OK, 0 Cancel.
uint16_t TEXTFORMATDLG(uint16_t* case_byte, uint16_t* length, uint16_t* count, uint16_t external);

uint16_t SHAREDACCESSDLG(uint16_t new_window, const char* names);
// The password area: Read-Only, Read/Write, Delete/Modify, 11 bytes each.
uint16_t PASSWORDDLG(char* area);

}  // extern "C"

namespace qx::exchange {

// The open mode left by the last Shared Access Options dialog.
uint16_t& open_mode();

}  // namespace qx::exchange
