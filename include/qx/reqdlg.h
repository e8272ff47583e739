// The generic request dialog of QXUWIN30: a text, a name, a choice from a
// list or a file, asked through a request record that the caller fills. The
// dialog is built at run time on one of the templates 16004 to 16008 and
// 16043, or the common Open and Save dialogs run on the templates 16100,
// 16101 and 16105.
//
// The record lives in memory only; pointers and handles are native.
#pragma once
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/export.h"
#include "qx/util_list.h"
#include "qxplat/dialogs.h"

extern "C" {

// Fills a list: data is the pattern's address (built dialogs) or the flags A
// and B as one 32-bit word (common dialogs), code the request kind with the
// options in its high byte.
typedef int16_t (*AUTODLGDATAPROC)(uintptr_t data, qxplat::HWND list, uint16_t code);

// Flags A.
enum : uint16_t {
    ADA_NEEDTEXT = 0x0001,     // OK only while the edit holds text; a Cancel button
    ADA_CLEAR = 0x0002,        // as 0x0001, with a Clear button (id 3)
    ADA_FILENAME = 0x0004,     // the answer is a file name (template 16007 for lists)
    ADA_PROMPTTITLE = 0x0008,  // the prompt is the title, the second prompt the prompt
    ADA_TIMED = 0x0010,        // ends by itself with OK after 2,000 ms
    ADA_PASSWORD = 0x0020,
    ADA_MULTISELECT = 0x0040,  // common Open dialog only
    ADA_TEXTPATTERN = 0x0100,  // the initial text is the list's pattern
    ADA_WILDFILTER = 0x0200,   // a typed "*" or "?" filters the list again
    ADA_ALWAYSOK = 0x0400,
    ADA_DEFEXT = 0x0800,       // common dialogs: the check-box text is the default extension
    ADA_CHECKBOX = 0x4000,     // check box 111 captioned by the check-box text
    ADA_ACCESS = 0x8000,       // "&Exclusive access" (113) and "&Shared access" (114)
};

// Flags B.
enum : uint16_t {
    ADB_NEWWINDOW = 0x0001,     // "New &window" (124)
    ADB_EXCLUSIVE = 0x0002,     // the first option button checked at the start
    ADB_NOWINDOW = 0x0004,      // "New &window" disabled
    ADB_TEMPLATE = 0x0008,      // "New &file from template" (127) and its combo box (128)
    ADB_TEMPLATETITLE = 0x0010, // "Tem&plate title" (129)
    ADB_FORMS = 0x0020,         // the Form filter; the list callback hears of selection changes
    ADB_REPORTS = 0x0040,       // the Report filter; likewise
    ADB_FIRSTFILTER = 0x0080,   // only the first filter of a set
};

// Request kinds.
enum : uint8_t {
    ADK_TEXT = 0,
    ADK_FILES = 1,     // the files of the current directory
    ADK_TABBED = 3,    // a list with fixed tab stops
    ADK_CALLER8 = 8,   // kinds 8 and 9 and any other: filled by the callback
    ADK_CALLER9 = 9,
};

// Options.
enum : uint8_t {
    ADO_COLUMNS = 0x01,    // tab stops from the column widths
    ADO_MULTICOL = 0x02,   // template 16043
    ADO_FIXEDFONT = 0x04,
    ADO_OPEN = 0x10,       // the common Open dialog (else Save)
    ADO_SPLITPATH = 0x20,  // start in the directory of a path in the text
    ADO_COMMON = 0x30,     // either bit: the common dialogs
    ADO_OVERWRITE = 0x40,  // Save: ask before replacing
};

#define QX_AUTODLG_PATTERN 79

struct AUTODLGREQUEST {
    qxplat::HWND owner;
    QXTEXT prompt;   // item 100 (with ADA_PROMPTTITLE the title)
    QXTEXT prompt2;  // static 101 under the prompt
    char* text;      // in: the initial text; out (OK): the answer, OEM
    uint16_t max_len;  // 0: no edit box
    uint16_t flags_a;
    uint16_t flags_b;
    uint8_t kind;
    uint8_t options;
    uint16_t state;   // bit 0: the pattern field holds an active wildcard pattern
    uint16_t result;  // the check box, or 0 "&Exclusive access" / 1 "&Shared access"
    char* check_text;
    char pattern[QX_AUTODLG_PATTERN];  // the list's file pattern, such as "*.*"
    int16_t x, y;     // both 0: centred over the owner
    AUTODLGDATAPROC list_proc;
    uint16_t help_id;  // the dialog's "Propdialog"
    QXTEXT title;      // the title when the prompt is not (else the system's name)
    uint16_t col_widths[5];  // characters of the tab-separated columns
    uint16_t new_window;     // "New &window"
    uint16_t from_template;  // "New &file from template"
    LISTHEAD* templates;     // the node texts fill combo 128
    LISTNODE* chosen_template;  // its text receives the template title
    uint16_t filter_index;      // chosen in the Save dialog
    uint16_t ctl3d;
};

// Runs the request: 1 OK, 0 Cancel; the common dialogs also -1 when they
// fail. The caller's text changes only on OK. A file-name answer is a path:
// with ADA_FILENAME or the common dialogs the text buffer holds at least the
// larger of max_len and 66 characters and a NUL; a longer path is refused
// with message 14 "Name too long".
QX_EXPORT int16_t AUTODIALOG(AUTODLGREQUEST* request);
QX_EXPORT qxplat::BOOL QXDIALOGPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
// Pads each tab-separated column of line (at most 5) with blanks to its
// width; the line stays within the request's maximum length. The new length.
QX_EXPORT int16_t EXDLGTABSTRING(const AUTODLGREQUEST* request, char* line);
// "DIR NAME1 NAME2 ..." becomes the full path of NAME1 (OEM) and 1; a single
// path is converted to OEM and 0 returned.
QX_EXPORT int16_t PROCFILENAMES(char* buffer);
QX_EXPORT qxplat::UINT FILEDLGHOOKPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"
