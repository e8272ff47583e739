// Dialogs that programs of the command language build and run (QXDIAL30):
// the dialog record, the control records and the eleven procedures of the
// language interpreter that every dialog record carries.
//
// The records live in memory only (pointers and handles are native); the
// main program allocates a DIALGRECORD as a node of its list of dialogs and
// copies its DIALGCALLBACKS into it. Texts arrive in OEM and are kept in ANSI.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/export.h"
#include "qx/hostrec.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/wintypes.h"

extern "C" {

struct DIALGRECORD;
struct DIALGITEM;

// Type flags of the values exchanged with the interpreter and of the typed
// values of controls.
enum : uint16_t {
    DLGV_LITERAL = 0x01,
    DLGV_BOUND = 0x02,    // an expression: the name of a variable or field
    DLGV_KEEP = 0x08,     // the value is not given: the present one stays
    DLGV_TEXT = 0x10,
    DLGV_INTEGER = 0x20,
    DLGV_REAL = 0x40,
    DLGV_ARRAY = 0x1000,
};

// GETDIALGDATA's answer at the end of an array or a list of items.
#define QX_DIALG_END 0x3FFF

// The interpreter's procedures, in this order. A name is a variable
// ("A%", "B$", "C(2)") or a field ("FILE.FIELD"); values travel as a text's
// address (DLGV_TEXT), a 32-bit integer, or a double's address (DLGV_REAL).
typedef uint16_t (*GETDIALGDATAPROC)(const char* name, int16_t index, uintptr_t* value, uint16_t* flags);
typedef uint16_t (*PUTDIALGDATAPROC)(const char* name, int16_t index, uintptr_t value, uint16_t flags);
typedef uint16_t (*COPYDIALGDATAPROC)(LISTHEAD* saved, const char* name, int16_t index, uintptr_t value,
                                      uint16_t flags);
typedef uint16_t (*FREEDIALGDATAPROC)(LISTHEAD* saved);
typedef uint16_t (*COPYLISTDATAPROC)(LISTHEAD* destination, LISTHEAD* source);
typedef uint16_t (*RESETVARSPROC)(LISTHEAD* saved);
typedef uint16_t (*DLGINITLISTPROC)(LISTHEAD* saved);
typedef uint16_t (*DLGQOBEVPROC)(QXOBJHANDLE object, uint16_t event);
typedef uint16_t (*DLGCHECKEVPROC)(uint16_t* word);
typedef uint16_t (*DLGNEWWINDOWPROC)(qxplat::HWND window, uint16_t created);
typedef uint16_t (*DLGOBREGISTERPROC)(QXOBJHANDLE dialog_object, uint16_t class_id, QXOBJHANDLE* object_out,
                                      const char* name, uintptr_t data);

// The last three may be null (no events, no object registration).
struct DIALGCALLBACKS {
    GETDIALGDATAPROC get_data;
    PUTDIALGDATAPROC put_data;
    COPYDIALGDATAPROC copy_data;
    FREEDIALGDATAPROC free_data;
    COPYLISTDATAPROC copy_list;
    RESETVARSPROC reset_vars;
    DLGINITLISTPROC init_list;
    DLGQOBEVPROC object_event;
    DLGCHECKEVPROC check_events;
    DLGNEWWINDOWPROC new_window;
    DLGOBREGISTERPROC register_object;
};

// A typed value of a control: on and off values, bindings.
struct DIALGVALUE {
    uint16_t flags;  // DLGV_*
    char* text;      // an owned ANSI copy (a text or an expression)
    int32_t integer;
    double real;
};

// Control kinds.
enum : uint16_t {
    DLGK_BUTTON = 1,
    DLGK_FRAME = 2,
    DLGK_OPTION = 3,
    DLGK_TEXTBOX = 4,
    DLGK_LISTBOX = 5,
    DLGK_COMBOBOX = 6,
    DLGK_LABEL = 7,
    DLGK_ICON = 8,
    DLGK_CHECKBOX = 9,
};

// Caption kinds.
enum : uint16_t { DLGC_NONE = 0, DLGC_LITERAL = 1, DLGC_EXPRESSION = 2, DLGC_ICON = 4 };

// Command button modes.
enum : uint16_t { DLGB_CANCEL = 0, DLGB_END = 1, DLGB_NESTED = 2 };

// The messages of a list or combo box.
struct DIALGLISTMSGS {
    qxplat::UINT add_item, reset, select, set_sel, get_count, get_text_len, get_text, get_sel;
};

struct DIALGITEM {
    LISTNODE links;
    int16_t x, y, width, height;  // dialog units
    uint16_t id;                   // 256 + the control's position
    const char* cls;
    uint16_t caption_kind;
    char* caption;  // ANSI; for list and combo boxes the bound variable
    uintptr_t icon;
    uint32_t style;
    uint16_t kind;
    QXOBJHANDLE object;
    union {
        struct {
            uint16_t mode;
            uint16_t return_kind;  // 1 literal, 2 expression, 33 set by DIALGSETBUTTONRETURN
            char* return_expr;
            int32_t return_value;
            DIALGRECORD* nested;
        } button;
        struct {
            DIALGVALUE on, binding;
        } option;
        struct {
            uint16_t max_len;
        } edit;
        struct {
            char* item_source;   // the array whose elements are the items
            char* value_source;  // the array that receives the selection
            const DIALGLISTMSGS* msgs;
        } list;
        struct {
            uint16_t number;
        } icon;
        struct {
            DIALGVALUE on, off, binding;
        } check;
    } data;
};

// Run states.
enum : uint16_t {
    DLGS_IDLE = 0,
    DLGS_ENDING = 1,
    DLGS_RUNNING = 2,
    DLGS_STARTING = 3,
    DLGS_CLOSE = 0x8000,   // asks the loop to end the dialog with OK
    DLGS_CANCEL = 0x4000,  // with DLGS_CLOSE: with Cancel
};

struct DIALGRECORD {
    LISTNODE links;  // node of the main program's list of dialogs
    char name[16];
    SUBHEAP pool;  // texts and control nodes
    qxplat::HWND window;
    uint16_t state;
    int16_t pressed;  // the last command button; 0 after OK, -1 after Cancel
    uint16_t end_code;
    uint16_t return_value;
    uint16_t reserved;
    uint32_t loaded;  // 1 while the controls hold the variables' values
    qxplat::HWND focus_request;
    char* caption;
    char* font_name;
    uint16_t point_size;
    qxplat::HINSTANCE instance;
    LISTHEAD saved;   // the bound variables' values from before the dialog
    uint16_t nested;  // bit 0: a nested dialog was run from this one
    uint16_t control_count;
    uint16_t last_kind;
    DIALGITEM* default_button;
    DIALGCALLBACKS callbacks;
    int16_t x, y, width, height;  // dialog units; x or y 0 centres on that axis
    int32_t help_context;
    LISTHEAD controls;  // DIALGITEM nodes in order of addition
    QXOBJHANDLE object;
};

// The argument of the item operations.
struct DIALGPAIR {
    DIALGRECORD* dialog;
    DIALGITEM* item;
};

// Dialog operations. Results: 0, 1 (out of memory for a text or node), 3
// (flag bits), 6 (too long, or no such window or item), 14, 20, 33, 41, 88,
// 344 (not while the dialog runs), 419, 420, 421, 452.
QX_EXPORT uint16_t DIALGVER(uint16_t* version);
QX_EXPORT uint16_t QXDIALVERSION(LIBVERSIONRECORD* rec);
QX_EXPORT uint16_t DIALGCREATE(qxplat::HINSTANCE instance, int16_t x, int16_t y, int16_t width, int16_t height,
                               const char* caption, const char* font, uint16_t point_size, DIALGRECORD* dialog,
                               const char* name, int32_t help_context);
QX_EXPORT uint16_t DIALGDESTROY(DIALGRECORD* dialog);
QX_EXPORT uint16_t DIALGSETCAPTION(DIALGRECORD* dialog, const char* text, uint16_t length);
QX_EXPORT uint16_t DIALGGETCAPTION(DIALGRECORD* dialog, char* buffer);  // 256 bytes
QX_EXPORT uint16_t DIALGSETFONT(DIALGRECORD* dialog, const char* name, uint16_t length, uint16_t point_size);
QX_EXPORT uint16_t DIALGGETFONT(DIALGRECORD* dialog, char* buffer);  // 101 bytes
QX_EXPORT uint16_t DIALGSETHELPCONTEXT(DIALGRECORD* dialog, int32_t context);
QX_EXPORT uint16_t DIALGSETNAME(DIALGRECORD* dialog, const char* name, uint16_t length);
QX_EXPORT uint16_t DIALGMOVE(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height);

// Adding controls. Values: a literal integer as itself, a literal real as a
// double's address, anything else as a text's address (OEM). The object
// handle of the control's language object goes to object_out.
QX_EXPORT uint16_t DIALGADDCONTROL(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                   uint32_t style, uint16_t kind, const char* name, QXOBJHANDLE* object_out,
                                   uintptr_t object_data, DIALGITEM** item_out);
QX_EXPORT uint16_t DIALGADDBUTTON(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                  uint32_t style, uint16_t caption_flags, const char* caption, uint16_t return_flags,
                                  uintptr_t return_value, uint16_t mode, DIALGRECORD* nested, const char* name,
                                  QXOBJHANDLE* object_out, uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDTEXT(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                uint32_t style, uint16_t caption_flags, const char* caption, const char* name,
                                QXOBJHANDLE* object_out, uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDICON(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                uint16_t number, uintptr_t icon, const char* name, QXOBJHANDLE* object_out,
                                uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDEDIT(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                uint32_t style, uint16_t caption_flags, const char* caption, uint16_t max_len,
                                const char* name, QXOBJHANDLE* object_out, uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDGROUPBOX(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                    uint32_t style, uint16_t caption_flags, const char* caption, const char* name,
                                    QXOBJHANDLE* object_out, uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDOPTIONBUTTON(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                        uint32_t style, uint16_t caption_flags, const char* caption,
                                        uint16_t on_flags, uintptr_t on_value, uint16_t binding_flags,
                                        const char* binding, const char* name, QXOBJHANDLE* object_out,
                                        uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDCHECKBOX(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                    uint32_t style, uint16_t caption_flags, const char* caption, uint16_t on_flags,
                                    uintptr_t on_value, uint16_t off_flags, uintptr_t off_value,
                                    uint16_t binding_flags, const char* binding, const char* name,
                                    QXOBJHANDLE* object_out, uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDLISTBOX(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                   uint32_t style, uint16_t binding_flags, const char* binding,
                                   uint16_t items_flags, const char* items, uint16_t values_flags,
                                   const char* values, const char* name, QXOBJHANDLE* object_out,
                                   uintptr_t object_data);
QX_EXPORT uint16_t DIALGADDCOMBOBOX(DIALGRECORD* dialog, int16_t x, int16_t y, int16_t width, int16_t height,
                                    uint32_t style, uint16_t binding_flags, const char* binding,
                                    uint16_t items_flags, const char* items, uint16_t values_flags,
                                    const char* values, const char* name, QXOBJHANDLE* object_out,
                                    uintptr_t object_data);
QX_EXPORT uint16_t DLGSETCHECKBINDING(DIALGRECORD* dialog, DIALGITEM* item, uint16_t binding_flags,
                                      const char* binding, uint16_t on_flags, uintptr_t on_value,
                                      uint16_t off_flags, uintptr_t off_value);

// Item operations.
QX_EXPORT uint16_t DIALGSETITEMTEXT(DIALGPAIR* pair, const char* text, uint16_t length, char* scratch,
                                    uint16_t flags);
QX_EXPORT uint16_t DIALGGETITEMTEXT(DIALGPAIR* pair, char* buffer, uint16_t size);
QX_EXPORT uint16_t DIALGENABLEITEM(DIALGPAIR* pair, int16_t enable);
QX_EXPORT uint16_t DIALGSETVISIBLEITEM(DIALGPAIR* pair, int16_t visible);
QX_EXPORT uint16_t DIALGSETITEMALIGN(DIALGPAIR* pair, int16_t align);
QX_EXPORT uint16_t DIALGSETLABELALIGN(DIALGPAIR* pair, int16_t align);
QX_EXPORT uint16_t DIALGSETITEMICON(DIALGPAIR* pair, uintptr_t icon, uint16_t number);
QX_EXPORT uint16_t DIALGSETITEMMAXLENGTH(DIALGPAIR* pair, uint16_t length);
QX_EXPORT uint16_t DIALGSETITEMSTYLE(DIALGPAIR* pair, uint32_t mask, uint32_t value, int16_t fixed);
QX_EXPORT uint16_t DIALGMOVEITEM(DIALGPAIR* pair, int16_t x, int16_t y, int16_t width, int16_t height);
QX_EXPORT uint16_t DIALGGETVALUE(DIALGPAIR* pair, int16_t* value);
QX_EXPORT qxplat::LRESULT DIALGITEMSENDMESSAGE(DIALGPAIR* pair, qxplat::UINT message, qxplat::WPARAM wp,
                                               qxplat::LPARAM lp);
QX_EXPORT uint16_t DIALGBINDLIST(DIALGPAIR* pair, uint16_t binding_flags, const char* binding, uint16_t items_flags,
                                 const char* items, uint16_t values_flags, const char* values);
QX_EXPORT uint16_t DIALGGETBUTTONDEFAULT(DIALGPAIR* pair, int16_t* is_default);
QX_EXPORT uint16_t DIALGGETBUTTONNESTED(DIALGPAIR* pair, const char** name);
QX_EXPORT uint16_t DIALGSETOPTIONVALUE(DIALGPAIR* pair, int16_t checked);
QX_EXPORT uint16_t DIALGSETOPTIONBINDING(DIALGPAIR* pair, uint16_t binding_flags, const char* binding,
                                         uint16_t on_flags, uintptr_t on_value, char decimal);
QX_EXPORT uint16_t DIALGSETBUTTONDEFAULT(DIALGPAIR* pair, int16_t is_default);
QX_EXPORT uint16_t DIALGSETBUTTONCANCEL(DIALGPAIR* pair, int16_t cancel);
QX_EXPORT uint16_t DIALGITEMSETFOCUS(DIALGPAIR* pair, int16_t* noted);
QX_EXPORT uint16_t DIALGSETCHECKBINDING(DIALGPAIR* pair, uint16_t binding_flags, const char* binding,
                                        uint16_t on_flags, uintptr_t on_value, uint16_t off_flags,
                                        uintptr_t off_value, char decimal);
QX_EXPORT uint16_t DIALGGETOPTIONONVAL(DIALGPAIR* pair, DMLVALUE* value);
QX_EXPORT uint16_t DIALGGETCHECKONVAL(DIALGPAIR* pair, DMLVALUE* value);
QX_EXPORT uint16_t DIALGGETCHECKOFFVAL(DIALGPAIR* pair, DMLVALUE* value);
QX_EXPORT uint16_t DIALGSETOPTIONONVAL(DIALGPAIR* pair, uint16_t flags, uintptr_t value, char decimal);
QX_EXPORT uint16_t DIALGSETCHECKONVAL(DIALGPAIR* pair, uint16_t flags, uintptr_t value, char decimal);
QX_EXPORT uint16_t DIALGSETCHECKOFFVAL(DIALGPAIR* pair, uint16_t flags, uintptr_t value, char decimal);
QX_EXPORT uint16_t DIALGGETBUTTONRETURN(DIALGPAIR* pair, int32_t* value);
QX_EXPORT uint16_t DIALGSETBUTTONRETURN(DIALGPAIR* pair, int32_t value);

// Running. DIALGCALL: 0 with the return value; 1 or 2 when the template
// cannot be made; else the dialog's error (callbacks' errors carry 0x8000).
QX_EXPORT uint16_t DIALGCALL(qxplat::HWND owner, DIALGRECORD* dialog, uint16_t* return_value);
QX_EXPORT uint16_t DIALGNESTEDCALL(qxplat::HWND running, DIALGRECORD* nested, uint16_t* return_value);
QX_EXPORT qxplat::BOOL DIALGDLGPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"
