// Output windows and listings: opening an output window for the output
// statements, the listing callbacks of the libraries, resource texts written
// to the output, and the name lists of the request dialogs.
#pragma once
#include "qx/appstate.h"
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/fileengine.h"
#include "qxplat/wintypes.h"

// Output destinations.
enum : uint16_t {
    OUTD_WINDOWAREA = 0,
    OUTD_PRINTER = 0x0002,
    OUTD_OUTPUTWINDOW = 0x0010,
    OUTD_COLUMNS = 0x0800,
    OUTD_WINDOWCOLUMNS = 2064,
};

// Listing callback codes.
enum : uint16_t { OUTP_TEXT = 10000, OUTP_PROGRESS = 10003, OUTP_TAB = 10004, OUTP_COLUMN = 10005 };

extern "C" {

// The output window that receives output while the destination has 0x10.
extern qxplat::HWND HWNDOUTPUT;

uint16_t OPENOUTPUTWINDOW(QXTEXT title, uint16_t force, uintptr_t parameter);
int16_t OUTPUTPROC(uint16_t code, const char* text);
int16_t STATUSOUT(uint16_t code, const char* text);
void LISTDIRECTORY(const char* path, uint16_t option);
void SHOWFORMSTATUS(void);
void FILESCOMMAND(void);
void OUTPUTSTRINGID(uint16_t id);
void OUTPUTSTRINGIDLINE(uint16_t id);
uint16_t OUTPUTTAB(uint16_t n);
uint16_t FILLNAMELIST(FILEOBJECT* file, const char* path, qxplat::HWND list, uint16_t kind);
uint16_t FORMATFIELDLINE(FIELDREC* field, char* out);
int16_t LBADDOEMSTRING(qxplat::HWND list, const char* text);

}  // extern "C"

namespace qx::shell {

// The lookup list of the dialog runner for name-list kind 8: its rows'
// values (up to four each), the in-memory flag and fixed-width columns.
struct LookupRows {
    bool in_memory = false;
    bool fixed = false;
    uint16_t rows = 0;
    const char* const* (*row)(void* data, uint16_t row, uint16_t* count) = nullptr;
    void* data = nullptr;
};
LookupRows& lookup_rows();
void reset_output();

}  // namespace qx::shell
