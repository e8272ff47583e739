// Message boxes and error reports of the main program. A text argument is
// either the address of an OEM text or, below 65536, a string id.
#pragma once
#include <cstdint>

#include "interp/shellport.h"
#include "qx/dlgctl.h"
#include "qxplat/dialogs.h"
#include "qxplat/wintypes.h"

extern "C" {

// File-opening options handed into every generic request and taken back
// from a confirmed one; the answers of the new-window and template options
// of the last request that offered them; the position asked for the next
// request dialog (0, 0: the default).
extern uint16_t OPENMODE;
extern uint16_t NEWWINDOWCHOICE;
extern uint16_t TEMPLATECHOICE;
extern char TEMPLATEFILE[80];
extern int16_t DLGPOSX, DLGPOSY;
// The further result word of the last generic request.
extern uint16_t REQUESTRESULT;

// Flags of AUTODIALOGBOX that the shell reads.
enum : uint32_t {
    ADF_DEFEXT = 0x0800,
    ADF_CHECKBOX = 0x4000,
    ADF_NEWWINDOW = 0x10000,
    ADF_TEMPLATE = 0x80000,
    ADF_PRESETTEMPLATE = 0x100000,
    ADF_NOREPORTS = 0x200000,
    ADF_NOFORMS = 0x400000,
};

// Runs a dialog template of the resource library modally with the owner
// choice; its result, 0 when it cannot be created.
intptr_t RUNDIALOG(uint16_t template_id, qxplat::DLGPROC procedure, intptr_t parameter);
// The generic request (kind 9: the list requester): 1 when confirmed.
uint16_t AUTODIALOGBOX(QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length, const char* extension,
                       uint32_t flags, uint16_t kind);
// The list-data procedure of the generic request: code 11 the open
// programs, 0x1001 filters a list of form files, other codes a name list.
int16_t AUTODLGDATA(uintptr_t data, qxplat::HWND list, uint16_t code);

// Reports message number & 0x1FF with an optional insert text: a box, or a
// timed note in the status bar for the quiet messages (bit 0x200, and 8, 10,
// 11, 364). The box's result, or 1 when the message went to the status bar
// or is switched off.
uint16_t ERRORBOX(const char* text, uint16_t number);
// A box of the first and second parts (ids or texts) titled with the
// application title: 1 OK, Yes or Retry; 2 No or Ignore (not in a Yes/No
// box); 0 Cancel, and No in a Yes/No box.
uint16_t MESSAGEBOX(uintptr_t first, uintptr_t second, uint16_t style);
// The out-of-memory box.
void NOMEMORYBOX(void);

}  // extern "C"

namespace qx::shell {

// The owner for the next box: the active window when it belongs to the
// program's frame, otherwise the frame.
qxplat::HWND box_owner();

// What AUTODIALOGBOX hands the list requester.
struct GenericRequest {
    qxplat::HWND owner = nullptr;
    QXTEXT first = 0, second = 0;
    char* text = nullptr;  // OEM, in and out
    uint16_t max_length = 0;
    uint32_t flags = 0;
    uint16_t kind = 0;
    const char* extension = nullptr;  // the default extension (flags 0x800, 0x4000)
    char pattern[80] = {};            // "*" and the extension, or the text given
    int16_t x = 0, y = 0;
    uint16_t help = 0;
    uint16_t new_window = 0;
};

// The generic request of a program (the shell port's request_dialog): at a
// position (0, 0: the default), with no help context and the open mode
// cleared first; 1 when confirmed, *open_mode the dialog's open-mode word.
uint16_t request_dialog(QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length, const char* extension,
                        uint32_t flags, uint16_t kind, int16_t x, int16_t y, uint16_t* open_mode);


// Error boxes shown (not the quiet notes): a run that showed one did not
// end normally.
int error_boxes_shown();
void reset_error_boxes();

}  // namespace qx::shell
