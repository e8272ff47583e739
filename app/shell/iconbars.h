// The frame's two icon bars: the main icon bar of the current menu-bar set
// (buttons for menu commands, the file box and the index box), built from
// the set's icon-bar record, and the selection bar of fourteen record
// navigation and control buttons. The bars are windows of the icon bar
// library; the records here are what the shell keeps of them.
#pragma once
#include <cstdint>

#include "qx/iconbar.h"
#include "qx/iconbarrec.h"
#include "qxplat/user.h"

struct FILEOBJECT;
struct INDEXREC;

extern "C" {

extern uintptr_t HWNDICONBAR;  // the live main bar, 0 when hidden
extern uint16_t ICONBARHIDDEN;
extern uintptr_t HWNDSELECTIONBAR;
extern uint16_t SELECTIONBARHIDDEN;
// Buttons 1 to 14 of the selection bar (element 0 unused).
extern uint8_t SELECTIONBUTTONS[15];

// Creates (create 1) or destroys the live bar of a record; 1 or 0.
uint16_t SHOWICONBARWINDOW(USERICONBAR* record, uint16_t create);
void SHOWCURRENTICONBAR(void);
// 0 show, 1 hide, 2 show without laying the frame out again; 0 or 146.
uint16_t SETICONBARSHOWN(uint16_t kind);
void BUILDICONBARITEMS(uintptr_t bar);
uint16_t FORGETBARITEMS(uintptr_t bar);
uint16_t NEWICONBARRECORD(USERICONBAR** out, uint16_t flags, const char* name);
uint16_t DEFAULTICONBARITEMS(USERICONBAR* record);
void FREEICONBARITEMS(USERICONBAR* record);
void FREEICONBARRECORD(USERICONBAR** record, uint16_t destroy);
void FORGETICONBAR(USERICONBAR* record);
void RESETUSERICONBAR(void);
// Item number (from 1, at most 35) of a record; 1 when it exists.
uint16_t GETICONBARITEMINFO(USERICONBAR* record, uint16_t number, uint16_t* command, const char** proc,
                            const char** help, uint16_t* bitmap, uint16_t* status, uint8_t* state);
// The procedure name (room 17) and object of the current bar's item of an
// order number; 1 when it has one.
uint16_t FINDICONBARCOMMAND(uint16_t number, char* name, uint32_t* object);

void ENABLEBARCOMMAND(uint16_t command, uint16_t on);
void MIRRORSELECTIONBUTTON(uint16_t n);
// kind 1 a file opened, 2 closed, 4 made current.
void SETFILEBOX(const char* name, uint16_t kind);
void CLOSEBARLISTS(void);
qxplat::LRESULT ICONBARPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::LRESULT REMOTEWNDPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
void ENABLECOPYICONCB(uint16_t enable);

// 0 show, 1 hide, 2 show without laying the frame out again; 0 or 146.
uint16_t SHOWSELECTIONBAR(uint16_t kind);
void ADDSELECTIONBUTTONS(void);
void PRESSSELECTIONBUTTON(uint16_t n);
void RELEASESELECTIONBUTTON(uint16_t n);
void ENABLESELECTIONBUTTON(uint16_t n);
void DISABLESELECTIONBUTTON(uint16_t n);
// Button 4 or 8: its record form or, in table layout, its screen form.
void SETREWINDBUTTONS(uint16_t n);
void UPDATEFILTERBUTTON(void);
void UPDATESTOPBUTTON(void);

}  // extern "C"

namespace qx::shell {

// The items of a record in order (for writers of bar programs).
template <typename F>
void for_each_icon_item(const USERICONBAR* record, F f) {
    if (!record || !record->items) return;
    for (USERICONITEM* i = record->items->first; i; i = i->next) f(*i);
}
// Adds an item in order (an item of the same order number is replaced);
// 0 or 88.
uint16_t add_icon_item(USERICONBAR* record, uint16_t order, uint16_t command, const char* proc, const char* help,
                       uint16_t bitmap, uint16_t status);

// The recorder of user actions: a choice in a bar's box (template, text).
void record_bar_choice(uint16_t template_id, const char* text);
// PANEL ON n, PANEL OFF n: a program switches selection-bar button n (1 to
// 14) on or off; the bar's item follows when the bar exists.
void set_program_selection_button(uint16_t n, bool on);
// The frame's part of a bar's close (QXIB_CLOSE) and dock (QXIB_DOCK)
// requests.
qxplat::LRESULT bar_request(qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// The screen width the default layout is chosen by (0: the screen's).
void set_icon_bar_screen_width(int width);
// Forgets the bars and their states (tests, shutdown).
void reset_icon_bars();
// The object model's bars: a new empty bar in the current program set; a
// bar made the current set's (its icon choices on and shown); a bar (null:
// set 1's) made the built-in one; a bar freed (the built-in one shown when
// it was current). Items: a new blank item before another (null: at the
// end), an item freed, an owned text of an item (0 procedure, 1 help text,
// 2 picture) set: 0 or 88.
USERICONBAR* new_object_icon_bar();
void use_icon_bar(USERICONBAR* record);
void make_native_icon_bar(USERICONBAR* record);
void free_object_icon_bar(USERICONBAR* record);
uint16_t insert_icon_item(USERICONBAR* record, USERICONITEM* before, uint16_t order, USERICONITEM** out);
void remove_icon_item(USERICONBAR* record, USERICONITEM* item);
uint16_t set_icon_item_text(USERICONITEM* item, uint16_t which, const char* text);

}  // namespace qx::shell
