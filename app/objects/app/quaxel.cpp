// The class Quaxel: the one application object, its slots (collections,
// event ports, arrays), its properties over the shell's settings and the
// main frame, its methods, and the process state.
//
// Getters read the live setting or window; setters change it at once.
// Only SaveSettings writes settings to the file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "objects/app/app.h"
#include "objects/core/array.h"
#include "objects/core/eventport.h"
#include "records/records.h"
#include "objects/forms/eventloop.h"
#include "formview/formview.h"
#include "qx/util_cache.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/fileengine.h"
#include "qx/dlgctl.h"
#include "qx/form.h"
#include "qx/media.h"
#include "qx/msgbox.h"
#include "objects/outside/outside.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qxplat/user.h"

namespace qx::objects::core {

using namespace qx::host;
using namespace qxplat;

namespace {

// Flag that keeps form windows enabled in MDI mode. OBENABLEFORMWINDOWS sets it with mode 1 and
// clears it with mode 2; any other mode leaves it alone. forms_kept_enabled reads it.
bool g_forms_enabled = false;

// Unchecked downcast. Callers pass the object these getters and setters were registered on, or the
// object application() returned.
ROOTOBJECT* as_root(OBJECT* o) {
    return static_cast<ROOTOBJECT*>(o);
}

// Stores only the low 16 bits as a signed integer, so larger values wrap: 70000 becomes 4464 and
// 40000 becomes -25536. It returns 0, so getters can return its result directly.
uint16_t integer(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = static_cast<int16_t>(n);
    return 0;
}
// Keeps the full 32 bits, typed DML_LONG. Used for the handle, the ODBC buffer count, the free
// memory and other values that can pass the 16-bit range.
uint16_t long_value(DMLVALUE* out, int32_t n) {
    out->type = DML_LONG;
    out->v.i32 = n;
    return 0;
}
// True is stored as -1 and false as 0, the integer form of a boolean that truth reads back as
// nonzero.
uint16_t boolean(DMLVALUE* out, bool b) {
    return integer(out, b ? -1 : 0);
}
// Reads only the 16-bit integer member, whatever the value's type. So -1, 1 and any other nonzero
// integer count as true.
bool truth(const DMLVALUE* v) {
    return v->v.i16 != 0;
}
// Copies exactly len bytes, so the text need not be terminated and may hold zero bytes. A null
// text pointer reads as the empty string.
std::string text_of(const DMLVALUE* v) {
    return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len);
}
// The size is passed explicitly, so zero bytes inside the string are kept.
uint16_t text(DMLVALUE* out, const std::string& s) {
    return text_value(out, s.data(), s.size());
}

// Null when there is no main session. Separator and currency getters then fall back to defaults,
// and their setters fail with kInvalidParameter or do nothing.
NUMSEPS* seps() {
    return MAINSESSION ? &MAINSESSION->seps : nullptr;
}

// ---- The frame ----

RECT frame_rect() {
    // Zero-initialised, so without a frame every edge, and every width or height derived from
    // them, reads 0.
    RECT r{};
    if (HWNDFRAME) GetWindowRect(HWNDFRAME, &r);
    return r;
}

// Checks run in order: a missing frame is an invalid parameter, then a minimized frame, then a
// maximized one. Only a frame in its normal state returns 0 and may be moved.
uint16_t frame_movable() {
    if (!HWNDFRAME) return msg::kInvalidParameter;
    if (IsIconic(HWNDFRAME)) return msg::kCantPerformOperationOnMinimizedWindow;
    if (IsZoomed(HWNDFRAME)) return msg::kCantPerformOperationOnMaximizedWindow;
    return 0;
}

// Pixel sizes of the primary screen. They bound the frame's position in place_frame and its size
// in limited.
int display_width() {
    return GetSystemMetrics(SM_CXSCREEN);
}
int display_height() {
    return GetSystemMetrics(SM_CYSCREEN);
}

// Shared by the four edge setters and by Move. The top-left corner must lie within one screen size
// of the origin: on a 1024 by 768 screen left may be -1024 to 1024 and top -768 to 768. Width and
// height are not checked here. MoveWindow is asked to repaint.
uint16_t place_frame(int left, int top, int width, int height) {
    if (uint16_t err = frame_movable()) return err;
    if (left < -display_width() || left > display_width() || top < -display_height() ||
        top > display_height())
        return msg::kInvalidParameter;
    MoveWindow(HWNDFRAME, left, top, width, height, TRUE);
    return 0;
}

uint16_t get_left(DMLVALUE* out, OBJECT*) {
    return integer(out, frame_rect().left);
}
uint16_t get_top(DMLVALUE* out, OBJECT*) {
    return integer(out, frame_rect().top);
}
uint16_t get_width(DMLVALUE* out, OBJECT*) {
    // Width and height come from the outer window rectangle, borders and caption included, which
    // is the same measure MoveWindow takes back in the setters.
    return integer(out, frame_rect().right - frame_rect().left);
}
uint16_t get_height(DMLVALUE* out, OBJECT*) {
    return integer(out, frame_rect().bottom - frame_rect().top);
}
// Each edge setter keeps the other three values from the current rectangle, so setting the left
// edge moves the frame without resizing it.
uint16_t set_left(const DMLVALUE* v, OBJECT*) {
    const RECT r = frame_rect();
    return place_frame(v->v.i16, r.top, r.right - r.left, r.bottom - r.top);
}
uint16_t set_top(const DMLVALUE* v, OBJECT*) {
    const RECT r = frame_rect();
    return place_frame(r.left, v->v.i16, r.right - r.left, r.bottom - r.top);
}
// A size beyond the screen and its two borders becomes the frame's largest
// tracking size (-1 while none is set); below the smallest, it is raised.
int limited(int n, int screen, int border, int which) {
    // Index 0 and 1 hold the smallest width and height, index 2 and 3 the largest. frame_tracking
    // may overwrite these defaults.
    int16_t track[4] = {0, 0, -1, -1};
    g_windows.frame_tracking(track);
    // Example: a 1024-pixel screen with 4-pixel borders allows up to 1032. Asking for 1100 takes
    // the largest tracking width instead. Asking for 50 against a smallest width of 100 is raised
    // to 100 by the max below.
    if (n > screen + 2 * border) n = track[2 + which];
    return std::max(n, int(track[which]));
}
// Width uses the horizontal frame border and tracking index 0. Height, below, uses the vertical
// border and index 1.
uint16_t set_width(const DMLVALUE* v, OBJECT*) {
    const RECT r = frame_rect();
    return place_frame(r.left, r.top, limited(v->v.i16, display_width(), GetSystemMetrics(SM_CXFRAME), 0),
                       r.bottom - r.top);
}
uint16_t set_height(const DMLVALUE* v, OBJECT*) {
    const RECT r = frame_rect();
    return place_frame(r.left, r.top, r.right - r.left,
                       limited(v->v.i16, display_height(), GetSystemMetrics(SM_CYFRAME), 1));
}
// Maximized is tested before minimized. A missing frame and a normal frame both read 0.
uint16_t get_window_state(DMLVALUE* out, OBJECT*) {
    return integer(out, !HWNDFRAME ? 0 : IsZoomed(HWNDFRAME) ? 2 : IsIconic(HWNDFRAME) ? 1 : 0);
}
uint16_t set_window_state(const DMLVALUE* v, OBJECT*) {
    // 1 minimizes and 2 maximizes. Any other number, 0 included, shows the frame normally. Without
    // a frame nothing happens and the call still succeeds.
    if (HWNDFRAME)
        ShowWindow(HWNDFRAME, v->v.i16 == 1 ? SW_MINIMIZE : v->v.i16 == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    return 0;
}
uint16_t get_visible(DMLVALUE* out, OBJECT*) {
    return boolean(out, HWNDFRAME && IsWindowVisible(HWNDFRAME));
}
uint16_t set_visible(const DMLVALUE* v, OBJECT*) {
    // truth reads the integer member, so any nonzero value shows the frame and 0 hides it. A
    // missing frame is passed over without error.
    if (HWNDFRAME) ShowWindow(HWNDFRAME, truth(v) ? SW_SHOW : SW_HIDE);
    return 0;
}
uint16_t get_handle(DMLVALUE* out, OBJECT*) {
    // Returns the handle's value cast to 32 bits as a long, and 0 when there is no frame.
    return long_value(out, static_cast<int32_t>(reinterpret_cast<uintptr_t>(HWNDFRAME)));
}
uint16_t get_display_width(DMLVALUE* out, OBJECT*) {
    return integer(out, display_width());
}
uint16_t get_display_height(DMLVALUE* out, OBJECT*) {
    return integer(out, display_height());
}

uint16_t get_caption(DMLVALUE* out, OBJECT* o) {
    // caption_length holds the byte count of the caption a program last set; 0 means none was set.
    char buffer[128] = {};
    const uint16_t length = as_root(o)->caption_length;
    // The window text is cut back to the stored length. Only as many characters as the program set
    // are returned, even if the title shown is longer.
    if (length && HWNDFRAME) {
        GetWindowText(HWNDFRAME, buffer, sizeof buffer);
        std::string t = buffer;
        if (t.size() > length) t.resize(length);
        return text(out, t);
    }
    // With no program-set caption, or no frame, the application's default title from app_title is
    // returned.
    app_title(buffer);
    return text(out, buffer);
}
uint16_t set_caption(const DMLVALUE* v, OBJECT* o) {
    const std::string t = text_of(v);
    // The length is saved before the title changes, truncated to 16 bits. get_caption uses it to
    // trim the window text.
    as_root(o)->caption_length = static_cast<uint16_t>(t.size());
    set_frame_title(t.c_str());
    return 0;
}

uint16_t get_status_bar(DMLVALUE* out, OBJECT*) {
    return boolean(out, status_bar_shown());
}
// Passes 1 or 0 and returns whatever error the show call reports. The selection bar setter works
// the same way.
uint16_t set_status_bar(const DMLVALUE* v, OBJECT*) {
    return show_status_bar(truth(v) ? 1 : 0);
}
uint16_t get_selection_bar(DMLVALUE* out, OBJECT*) {
    return boolean(out, selection_bar_shown());
}
uint16_t set_selection_bar(const DMLVALUE* v, OBJECT*) {
    return show_selection_bar(truth(v) ? 1 : 0);
}

// ---- Formats and separators ----

uint16_t separator(DMLVALUE* out, bool decimal) {
    // Without a session the defaults are '.' for the decimal and ',' for the thousands separator.
    // The result is a one-character text in every case.
    const NUMSEPS* s = seps();
    const char c = s ? (decimal ? s->decimal : s->thousands) : (decimal ? '.' : ',');
    return text_value(out, &c, 1);
}
// Only the first character of the text is kept. Example: with thousands set to ',', asking for a
// decimal ',' fails with the separators-equal error, while ';' is taken. An empty text fails
// before anything changes.
uint16_t set_separator(const DMLVALUE* v, bool decimal) {
    NUMSEPS* s = seps();
    if (!s) return msg::kInvalidParameter;
    if (!v->v.str.len) return msg::kInvalidTextParameter;
    const char c = v->v.str.text[0];
    if (c == (decimal ? s->thousands : s->decimal)) return msg::kDecimalAndThousandsSeparatorCantBeTheSame;
    (decimal ? s->decimal : s->thousands) = c;
    return 0;
}
uint16_t get_decimal(DMLVALUE* out, OBJECT*) {
    return separator(out, true);
}
uint16_t set_decimal(const DMLVALUE* v, OBJECT*) {
    return set_separator(v, true);
}
uint16_t get_thousands(DMLVALUE* out, OBJECT*) {
    return separator(out, false);
}
uint16_t set_thousands(const DMLVALUE* v, OBJECT*) {
    return set_separator(v, false);
}

uint16_t get_currency(DMLVALUE* out, OBJECT*) {
    return text(out, seps() ? seps()->currency : "");
}
uint16_t set_currency(const DMLVALUE* v, OBJECT*) {
    // Up to four bytes are accepted. The field is zeroed first, so a shorter new symbol leaves
    // nothing of the old one behind.
    if (v->v.str.len > 4) return msg::kInvalidTextParameter;
    NUMSEPS* s = seps();
    if (!s) return msg::kInvalidParameter;
    std::memset(s->currency, 0, sizeof s->currency);
    if (v->v.str.len) std::memcpy(s->currency, v->v.str.text, v->v.str.len);
    return 0;
}
uint16_t get_currency_position(DMLVALUE* out, OBJECT*) {
    // True means the symbol goes before the number, stored as currency_after 0. Without a session
    // it reads false.
    return boolean(out, seps() && !seps()->currency_after);
}
uint16_t set_currency_position(const DMLVALUE* v, OBJECT*) {
    if (NUMSEPS* s = seps()) s->currency_after = truth(v) ? 0 : 1;
    return 0;
}

uint16_t get_date_format(DMLVALUE* out, OBJECT*) {
    DATEFORMAT f = PREFS.date_format;
    // The time flag is cleared on a copy, so the text describes only the date part of the shared
    // format in PREFS.
    f.tflags = static_cast<uint8_t>(f.tflags & ~DF_TIME);
    char buffer[64] = {};
    FILEDFORMTEXT(&f, buffer);
    return text(out, buffer);
}
uint16_t set_date_format(const DMLVALUE* v, OBJECT*) {
    DATEFORMAT f{};
    // A parse error returns the parser's code. A text that includes a time part is refused. Only
    // the separators, month and year style are copied, so the time settings in PREFS.date_format
    // stay as they were.
    if (uint16_t err = FILEPARSEDFORM(text_of(v).c_str(), &f)) return err;
    if (f.tflags & DF_TIME) return msg::kInvalidDateFormatString;
    PREFS.date_format.sep1 = f.sep1;
    PREFS.date_format.sep2 = f.sep2;
    PREFS.date_format.month = f.month;
    PREFS.date_format.year = f.year;
    return 0;
}
uint16_t get_time_format(DMLVALUE* out, OBJECT*) {
    // The time format lives in the same PREFS.date_format. The copy gets the time flag, so the
    // text produced covers the time part.
    DATEFORMAT f = PREFS.date_format;
    f.tflags |= DF_TIME;
    char buffer[64] = {};
    FILEDFORMTEXT(&f, buffer);
    return text(out, buffer);
}
uint16_t set_time_format(const DMLVALUE* v, OBJECT*) {
    if (!v->v.str.len) return msg::kInvalidTextParameter;
    DATEFORMAT f{};
    // An empty text, a parse error and a format without a time part all give kInvalidTextParameter
    // rather than the parser's own code.
    if (FILEPARSEDFORM(text_of(v).c_str(), &f) || !(f.tflags & DF_TIME)) return msg::kInvalidTextParameter;
    PREFS.date_format.tsep = f.tsep;
    // Takes the parsed time flags except DF_TIME, whose previous bit in the preferences is kept,
    // together with the time separator. The date fields are not touched.
    PREFS.date_format.tflags =
        static_cast<uint8_t>((f.tflags & ~DF_TIME) | (PREFS.date_format.tflags & DF_TIME));
    return 0;
}

// ---- The current window's file and index ----

FILEOBJECT* current_file() {
    // With no current window there is no file. The file and index getters then return empty text
    // and set_index_name fails with kNoFileSelected.
    return CURWINDOW ? CURWINDOW->current_file : nullptr;
}

uint16_t get_file_name(DMLVALUE* out, OBJECT*) {
    FILEOBJECT* f = current_file();
    return text(out, f ? f->name : "");
}
uint16_t get_index_name(DMLVALUE* out, OBJECT*) {
    FILEOBJECT* f = current_file();
    return text(out, f && f->current_index ? f->current_index->name : "");
}
uint16_t set_index_name(const DMLVALUE* v, OBJECT*) {
    // Names over 30 bytes fail before the window is looked at. An empty name clears the current
    // index. Any other name must match one of the file's indexes, ignoring case, or kNotAnIndex is
    // returned.
    if (v->v.str.len > 30) return msg::kStringTooLong;
    FILEOBJECT* f = current_file();
    if (!f) return msg::kNoFileSelected;
    const std::string name = text_of(v);
    INDEXREC* index = nullptr;
    if (!name.empty()) {
        // Index records are reached by casting the list nodes, so each INDEXREC must begin with
        // its LISTNODE. The loop stops at the first match.
        for (LISTNODE* n = f->indexes.first; n && !index; n = n->next)
            if (strcasecmp(reinterpret_cast<INDEXREC*>(n)->name, name.c_str()) == 0)
                index = reinterpret_cast<INDEXREC*>(n);
        if (!index) return msg::kNotAnIndex;
    }
    // The window is notified, with change code 4, only when the index really changes. Setting the
    // current name again causes no refresh.
    if (index != f->current_index) {
        f->current_index = index;
        notify_window_change(CURWINDOW, 4);
    }
    return 0;
}

// ---- Date and time of the program's clock ----

uint16_t get_today(DMLVALUE* out, OBJECT*) {
    int32_t days = 0;
    // FILEGETDATE fills a day count, which is returned typed as a date.
    FILEGETDATE(&days);
    out->type = DML_DATE;
    out->v.i32 = days;
    return 0;
}
// kind 0 parses a date and 1 a time; for a time, DF_TIME is added to a copy of the evaluator's
// date format. A date or time value is retyped as long first, so recast_number passes its raw
// count through instead of converting it.
uint16_t parsed(const DMLVALUE* v, uint16_t kind, int32_t* out) {
    if (v->type == DML_TEXT) {
        DATEFORMAT f = *g_evaluation.date_format();
        if (kind) f.tflags |= DF_TIME;
        return FILEPARSETIME(text_of(v).c_str(), &f, g_evaluation.date_names(), out, kind);
    }
    DMLVALUE n = *v;
    if (n.type == DML_DATE || n.type == DML_TIME) n.type = DML_LONG;
    if (uint16_t err = recast_number(&n, DML_LONG)) return err;
    *out = n.v.i32;
    return 0;
}
// Today and Now accept text or a number. The parsed count goes to the file engine's clock setters,
// whose error is returned.
uint16_t set_today(const DMLVALUE* v, OBJECT*) {
    int32_t days = 0;
    if (uint16_t err = parsed(v, 0, &days)) return err;
    return FILESETDATE(&days);
}
uint16_t get_now(DMLVALUE* out, OBJECT*) {
    int32_t ms = 0;
    FILEGETTIME(&ms);
    out->type = DML_TIME;
    out->v.i32 = ms;
    return 0;
}
uint16_t set_now(const DMLVALUE* v, OBJECT*) {
    int32_t ms = 0;
    if (uint16_t err = parsed(v, 1, &ms)) return err;
    return FILESETTIME(&ms);
}

// ---- Plain settings ----

template <typename T, T PREFERENCES::*Field>
uint16_t get_pref(DMLVALUE* out, OBJECT*) {
    // The value is widened to int32_t and then narrowed by integer, so a uint16_t field above
    // 32767 reads back negative.
    return integer(out, static_cast<int32_t>(PREFS.*Field));
}
template <typename T, T PREFERENCES::*Field>
uint16_t set_pref(const DMLVALUE* v, OBJECT*) {
    // The 16-bit argument is narrowed to T: for a uint8_t field 300 becomes 44 and -1 becomes 255.
    PREFS.*Field = static_cast<T>(v->v.i16);
    return 0;
}
template <typename T, T PREFERENCES::*Field>
uint16_t get_flag(DMLVALUE* out, OBJECT*) {
    return boolean(out, PREFS.*Field != 0);
}
template <typename T, T PREFERENCES::*Field>
uint16_t set_flag(const DMLVALUE* v, OBJECT*) {
    // Any nonzero argument is stored as 1, so after a set the field holds only 0 or 1.
    PREFS.*Field = truth(v) ? 1 : 0;
    return 0;
}

uint16_t get_odbc(DMLVALUE* out, OBJECT*) {
    // Read as a 32-bit long because its registered range reaches 2147483647.
    return long_value(out, static_cast<int32_t>(PREFS.odbc_buffers));
}
uint16_t set_odbc(const DMLVALUE* v, OBJECT*) {
    PREFS.odbc_buffers = static_cast<uint32_t>(v->v.i32);
    return 0;
}
uint16_t get_start(DMLVALUE* out, OBJECT*) {
    return text(out, PREFS.start_dir);
}
uint16_t set_start(const DMLVALUE* v, OBJECT*) {
    // A text over 66 bytes is ignored and the call still returns 0. Otherwise the field is zeroed
    // before the copy, so no tail of a longer old directory remains.
    if (v->v.str.len > 66) return 0;
    std::memset(PREFS.start_dir, 0, sizeof PREFS.start_dir);
    if (v->v.str.len) std::memcpy(PREFS.start_dir, v->v.str.text, v->v.str.len);
    return 0;
}
uint16_t get_messages(DMLVALUE* out, OBJECT*) {
    return integer(out, MESSAGEOPTIONS);
}
uint16_t set_messages(const DMLVALUE* v, OBJECT*) {
    // MESSAGEOPTIONS and MESSAGEBELLS take the 16-bit argument bit for bit, reinterpreted as
    // unsigned.
    MESSAGEOPTIONS = static_cast<uint16_t>(v->v.i16);
    return 0;
}
uint16_t get_bells(DMLVALUE* out, OBJECT*) {
    return integer(out, MESSAGEBELLS);
}
uint16_t set_bells(const DMLVALUE* v, OBJECT*) {
    MESSAGEBELLS = static_cast<uint16_t>(v->v.i16);
    return 0;
}
uint16_t get_edit_color(DMLVALUE* out, OBJECT*) {
    // Bit 1 of edit_attr is the colour option and bit 2 the selection option. Each setter changes
    // only its own bit.
    return boolean(out, PREFS.edit_attr & 1);
}
uint16_t set_edit_color(const DMLVALUE* v, OBJECT*) {
    PREFS.edit_attr = static_cast<uint16_t>(truth(v) ? PREFS.edit_attr | 1 : PREFS.edit_attr & ~1u);
    return 0;
}
uint16_t get_edit_selection(DMLVALUE* out, OBJECT*) {
    return boolean(out, PREFS.edit_attr & 2);
}
uint16_t set_edit_selection(const DMLVALUE* v, OBJECT*) {
    PREFS.edit_attr = static_cast<uint16_t>(truth(v) ? PREFS.edit_attr | 2 : PREFS.edit_attr & ~2u);
    return 0;
}
uint16_t get_edit_font(DMLVALUE* out, OBJECT*) {
    return boolean(out, PREFS.edit_font != 0);
}
uint16_t set_edit_font(const DMLVALUE* v, OBJECT*) {
    PREFS.edit_font = truth(v) ? 1 : 0;
    return 0;
}
// Bit masks into PROGRAMOPTIONS. Bit 1 serves get_insert_returns, bit 2 get_save_as_text, and bit
// 4 the inverted Auto-Edit pair.
uint16_t program_option(DMLVALUE* out, uint16_t bit) {
    return boolean(out, PROGRAMOPTIONS & bit);
}
uint16_t set_program_option(const DMLVALUE* v, uint16_t bit) {
    PROGRAMOPTIONS = static_cast<uint16_t>(truth(v) ? PROGRAMOPTIONS | bit : PROGRAMOPTIONS & ~bit);
    return 0;
}
// Auto-Edit is on while its bit is clear.
uint16_t get_auto_edit(DMLVALUE* out, OBJECT*) {
    return boolean(out, !(PROGRAMOPTIONS & 4));
}
uint16_t set_auto_edit(const DMLVALUE* v, OBJECT*) {
    // Inverted: true clears bit 4 and false sets it. The other bits are left alone.
    PROGRAMOPTIONS = static_cast<uint16_t>(truth(v) ? PROGRAMOPTIONS & ~4 : PROGRAMOPTIONS | 4);
    return 0;
}

// ---- Debugging: the debug switch, statement delay, window and SQL switch ----

template <uint16_t Which>
uint16_t get_debug(DMLVALUE* out, OBJECT*) {
    // Setting 1 is read and written as a number from 0 to 255. Settings 0, 2 and 3 are switches,
    // stored as 1 or 0.
    const int32_t v = qx::host::debug_setting(Which);
    return Which == 1 ? integer(out, v) : boolean(out, v != 0);
}
template <uint16_t Which>
uint16_t set_debug(const DMLVALUE* v, OBJECT*) {
    if (Which == 1 && (v->v.i16 < 0 || v->v.i16 > 255)) return qx::msg::kInvalidParameter;
    // A delay outside 0 to 255 fails before the host is asked. The switches pass 1 or 0.
    return qx::host::set_debug_setting(Which, Which == 1 ? v->v.i16 : (truth(v) ? 1 : 0));
}

// ---- The program's help: file, topic, context and the help buttons ----

template <uint16_t Which>
uint16_t get_help_text(DMLVALUE* out, OBJECT*) {
    // A null text from the host reads as empty.
    const char* t = qx::host::help_text(Which);
    return text_value(out, t ? t : "", t ? std::strlen(t) : 0);
}
template <uint16_t Which>
uint16_t set_help_text(const DMLVALUE* v, OBJECT*) {
    // Copied into a terminated string because set_help_text takes a C string and the argument's
    // text may not end in a zero byte.
    const std::string t(v->v.str.text ? v->v.str.text : "", v->v.str.len);
    return qx::host::set_help_text(Which, t.c_str());
}
template <uint16_t Which>
uint16_t get_help_number(DMLVALUE* out, OBJECT*) {
    // Setting 0 is a 32-bit long and setting 1 a 16-bit integer. The setter reads the matching
    // union member.
    const int32_t n = qx::host::help_number(Which);
    if (Which == 0) {
        out->type = DML_LONG;
        out->v.i32 = n;
        return 0;
    }
    return integer(out, n);
}
template <uint16_t Which>
uint16_t set_help_number(const DMLVALUE* v, OBJECT*) {
    return qx::host::set_help_number(Which, Which == 0 ? v->v.i32 : v->v.i16);
}

// ---- The mouse ----

uint16_t get_mouse_x(DMLVALUE* out, OBJECT*) {
    // Screen coordinates of the cursor, not relative to the frame.
    POINT p{};
    GetCursorPos(&p);
    return integer(out, p.x);
}
uint16_t get_mouse_y(DMLVALUE* out, OBJECT*) {
    POINT p{};
    GetCursorPos(&p);
    return integer(out, p.y);
}
// The logical buttons: with the buttons swapped the left one is the physical right.
bool button_down(int vk) {
    if (GetSystemMetrics(SM_SWAPBUTTON) && vk != VK_MBUTTON) vk = vk == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
    // The high bit of GetAsyncKeyState means the button is down at this moment, whatever messages
    // are queued. The middle button is never swapped.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}
uint16_t get_mouse_left(DMLVALUE* out, OBJECT*) {
    return boolean(out, button_down(VK_LBUTTON));
}
uint16_t get_mouse_middle(DMLVALUE* out, OBJECT*) {
    return boolean(out, button_down(VK_MBUTTON));
}
uint16_t get_mouse_right(DMLVALUE* out, OBJECT*) {
    return boolean(out, button_down(VK_RBUTTON));
}

// ---- Locks, files and the cache ----

template <uint16_t* Word>
uint16_t get_word(DMLVALUE* out, OBJECT*) {
    // One getter and setter per lock word. The setter stores the 16-bit argument as unsigned, so
    // -1 becomes 65535.
    return integer(out, *Word);
}
template <uint16_t* Word>
uint16_t set_word(const DMLVALUE* v, OBJECT*) {
    *Word = static_cast<uint16_t>(v->v.i16);
    return 0;
}
uint16_t get_lock_retention(DMLVALUE* out, OBJECT*) {
    return boolean(out, LockRetention != 0);
}
// Off also lets go of the unchanged locked records of the current window's files.
uint16_t set_lock_retention(const DMLVALUE* v, OBJECT*) {
    LockRetention = truth(v) ? 1 : 0;
    // Turning retention on only sets the flag. Turning it off returns UNLOCKALLRECORDS' status.
    if (!LockRetention) return UNLOCKALLRECORDS();
    return 0;
}
uint16_t get_local_locking(DMLVALUE* out, OBJECT*) {
    // Bit 0x02 of SHARINGMODE; the setter leaves the other bits alone.
    return boolean(out, SHARINGMODE & 0x02);
}
uint16_t set_local_locking(const DMLVALUE* v, OBJECT*) {
    SHARINGMODE = static_cast<uint16_t>(truth(v) ? SHARINGMODE | 0x02 : SHARINGMODE & ~0x02);
    return 0;
}
uint16_t get_files_open(DMLVALUE* out, OBJECT*) {
    return integer(out, PREFS.files_open);
}
uint16_t get_files_total(DMLVALUE* out, OBJECT*) {
    return integer(out, PREFS.files_total);
}
// The limits as the system grants them, written to the settings at once.
uint16_t file_limits(uint16_t open, uint16_t total) {
    // Both limits go through set_file_limits together. Then the setting with id 26474, the id
    // get_files_open is registered under in define_root, is saved.
    g_record_reads.set_file_limits(open, total);
    return g_windows.save_property_setting(26474);
}
uint16_t set_files_open(const DMLVALUE* v, OBJECT*) {
    return file_limits(static_cast<uint16_t>(v->v.i16), PREFS.files_total);
}
uint16_t set_files_total(const DMLVALUE* v, OBJECT*) {
    return file_limits(PREFS.files_open, static_cast<uint16_t>(v->v.i16));
}
uint16_t get_buffers(DMLVALUE* out, OBJECT*) {
    return integer(out, PREFS.buffers);
}
// The cache is resized first; on its error the setting stays.
uint16_t set_buffers(const DMLVALUE* v, OBJECT*) {
    // The page count is narrowed to unsigned; the registered range is 1 to 2800.
    const auto pages = static_cast<uint16_t>(v->v.i16);
    // Without a session or cache, only the preference changes. BLKRESIZECACHE may replace the
    // cache, so the pointer is written back before its error is checked. On error the code is
    // mapped by QXERRTOERR and PREFS.buffers keeps its old value.
    if (MAINSESSION && MAINSESSION->cache) {
        auto* cache = static_cast<BLOCKCACHE*>(MAINSESSION->cache);
        const uint16_t e = BLKRESIZECACHE(&cache, pages);
        MAINSESSION->cache = cache;
        if (e) return QXERRTOERR(e);
    }
    PREFS.buffers = pages;
    return 0;
}
uint16_t get_numeric_format(DMLVALUE* out, OBJECT*) {
    char buf[64] = {};
    // Zero separators are used when there is no session. Trailing blanks in the formatted picture
    // are removed before it is returned.
    NUMSEPS plain{};
    if (uint16_t e = FILENFORMTEXT(&PREFS.number_format, seps() ? seps() : &plain, buf)) return e;
    std::string picture = buf;
    while (!picture.empty() && picture.back() == ' ') picture.pop_back();
    return text(out, picture);
}
uint16_t set_numeric_format(const DMLVALUE* v, OBJECT*) {
    NUMFORMAT parsed{};
    const std::string picture = text_of(v);
    if (uint16_t e = FILEPARSENFORM(picture.c_str(), &parsed)) return e;
    PREFS.number_format = parsed;
    // The session keeps a pointer to the preferences' format, so pointing it there again makes the
    // session use the new picture.
    if (MAINSESSION) MAINSESSION->num_format = &PREFS.number_format;
    return 0;
}

// ---- Bars and windows ----

uint16_t get_icon_bar(DMLVALUE* out, OBJECT*) {
    return boolean(out, g_windows.icon_bar_shown());
}
uint16_t set_icon_bar(const DMLVALUE* v, OBJECT*) {
    return g_windows.show_icon_bar(truth(v) ? 1 : 0);
}
uint16_t set_active(OBARGS* args, OBJECT*) {
    // Takes no arguments and activates the current window.
    if (args->count) return msg::kMethodArgumentCountMismatch;
    g_windows.activate_current_window();
    return 0;
}

uint16_t get_insert_returns(DMLVALUE* out, OBJECT*) {
    return program_option(out, 1);
}
uint16_t set_insert_returns(const DMLVALUE* v, OBJECT*) {
    return set_program_option(v, 1);
}
uint16_t get_save_as_text(DMLVALUE* out, OBJECT*) {
    return program_option(out, 2);
}
uint16_t set_save_as_text(const DMLVALUE* v, OBJECT*) {
    return set_program_option(v, 2);
}
// QUERYOPTIONS bit 1 serves the optimizer pair and bit 2 the consistency pair. The setters change
// only their own bit.
uint16_t query_option(DMLVALUE* out, uint8_t bit) {
    return boolean(out, QUERYOPTIONS & bit);
}
uint16_t set_query_option(const DMLVALUE* v, uint8_t bit) {
    QUERYOPTIONS = static_cast<uint8_t>(truth(v) ? QUERYOPTIONS | bit : QUERYOPTIONS & ~bit);
    return 0;
}
uint16_t get_optimizer(DMLVALUE* out, OBJECT*) {
    return query_option(out, 1);
}
uint16_t set_optimizer(const DMLVALUE* v, OBJECT*) {
    return set_query_option(v, 1);
}
uint16_t get_consistency(DMLVALUE* out, OBJECT*) {
    return query_option(out, 2);
}
uint16_t set_consistency(const DMLVALUE* v, OBJECT*) {
    return set_query_option(v, 2);
}
uint16_t get_image_print(DMLVALUE* out, OBJECT*) {
    // Stored values 4, 8, 16 and 0 map to the letters H, M, E and C. Any other value reads as
    // empty text.
    static const struct {
        int16_t value;
        char letter;
    } kModes[] = {{4, 'H'}, {8, 'M'}, {16, 'E'}, {0, 'C'}};
    for (const auto& m : kModes)
        if (PREFS.image_print == m.value) return text_value(out, &m.letter, 1);
    return text(out, "");
}
uint16_t set_image_print(const DMLVALUE* v, OBJECT*) {
    // One letter, upper or lower case. An empty text, or a letter not among H, M, E and C, stores
    // -1, which get_image_print then shows as empty text.
    if (v->v.str.len > 1) return msg::kInvalidTextParameter;
    const char c =
        v->v.str.len ? static_cast<char>(std::toupper(static_cast<unsigned char>(v->v.str.text[0]))) : 0;
    PREFS.image_print = c == 'H' ? 4 : c == 'M' ? 8 : c == 'E' ? 16 : c == 'C' ? 0 : -1;
    return 0;
}
uint16_t get_mdi(DMLVALUE* out, OBJECT*) {
    return boolean(out, MDIMODE != 0);
}

// ---- The program ----

uint16_t get_last_error(DMLVALUE* out, OBJECT*) {
    // err_number points at the evaluator's last error code.
    return integer(out, *g_evaluation.err_number);
}
uint16_t get_major(DMLVALUE* out, OBJECT*) {
    return integer(out, 0x30);
}
uint16_t get_minor(DMLVALUE* out, OBJECT*) {
    return integer(out, 1);
}
uint16_t get_build(DMLVALUE* out, OBJECT*) {
    return integer(out, 367);
}
uint16_t get_user(DMLVALUE* out, OBJECT*) {
    return text(out, USERNAME);
}
uint16_t get_running(DMLVALUE* out, OBJECT*) {
    return boolean(out, true);
}
uint16_t set_running(const DMLVALUE* v, OBJECT*) {
    // False closes the frame; true leaves everything as it is.
    if (!truth(v)) close_frame();
    return 0;
}
uint16_t get_country(DMLVALUE* out, OBJECT*) {
    // atoi yields 0 when the resource string does not begin with a number.
    return integer(out, std::atoi(load_oem_string(3001).c_str()));
}
// The selection bar's buttons follow a changed OBSELBARSTATE.
void redraw_selection_bar() {
    // The callback may be unset; then nothing is redrawn.
    if (g_windows.redraw_selection_buttons) g_windows.redraw_selection_buttons();
}
uint16_t get_process_queue(DMLVALUE* out, OBJECT* o) {
    return integer(out, as_root(o)->process_queue);
}
uint16_t set_process_queue(const DMLVALUE* v, OBJECT* o) {
    // The bar state is read before and after the change, since OBSELBARSTATE depends on
    // process_queue, and the buttons are redrawn only if it differs. Example: with the process bar
    // on, a program running and no data entry, turning the queue on moves the state from 4 to 3.
    const uint16_t bar = OBSELBARSTATE();
    // Stored as -1 or 0, and the getter returns it unchanged, so a true setting reads back as -1.
    as_root(o)->process_queue = truth(v) ? -1 : 0;
    if (OBSELBARSTATE() != bar) redraw_selection_bar();
    return 0;
}
uint16_t get_process_bar(DMLVALUE* out, OBJECT* o) {
    return integer(out, as_root(o)->process_selection_bar);
}
uint16_t set_process_bar(const DMLVALUE* v, OBJECT* o) {
    const uint16_t bar = OBSELBARSTATE();
    // Same before-and-after check as the queue setter. Turning the process bar off while a program
    // runs drops the state to 0.
    as_root(o)->process_selection_bar = truth(v) ? -1 : 0;
    if (OBSELBARSTATE() != bar) redraw_selection_bar();
    return 0;
}
uint16_t get_status_text(DMLVALUE* out, OBJECT*) {
    return text(out, PROGRAMSTATUSTEXT);
}

// The Dialog object of the active program-built dialog, Nothing when none.
uint16_t get_dialog(DMLVALUE* out, OBJECT*) {
    set_object_value(out, outside::dialog_object(qx::host::user_dialog_shown()));
    return 0;
}

uint16_t get_root_name(DMLVALUE* out, OBJECT* o) {
    // GetName writes at most 16 bytes, so 32 leaves room.
    char name[32] = {};
    o->GetName(name);
    return text(out, name);
}

// ---- Settings the shell and the interpreter keep ----

template <uint16_t Which>
uint16_t get_switch(DMLVALUE* out, OBJECT*) {
    // Switches read any nonzero host value as true and write 1 or 0.
    return boolean(out, qx::host::application_setting(Which) != 0);
}
template <uint16_t Which>
uint16_t set_switch(const DMLVALUE* v, OBJECT*) {
    return qx::host::change_application_setting(Which, truth(v) ? 1 : 0);
}
template <uint16_t Which>
uint16_t get_setting_text(DMLVALUE* out, OBJECT*) {
    // The host call fills t, which starts empty.
    std::string t;
    qx::host::application_setting_text(Which, &t);
    return text(out, t);
}
template <uint16_t Which>
uint16_t set_setting_text(const DMLVALUE* v, OBJECT*) {
    return qx::host::change_application_setting_text(Which, text_of(v).c_str());
}
// The busy cursor is 0, the normal one 1.
uint16_t get_cursor_type(DMLVALUE* out, OBJECT*) {
    return integer(out, qx::host::application_setting(APS_NORMAL_CURSOR));
}
uint16_t set_cursor_type(const DMLVALUE* v, OBJECT*) {
    // 0 selects the busy cursor and any other number the normal one.
    return qx::host::change_application_setting(APS_NORMAL_CURSOR, v->v.i16 == 0 ? 0 : 1);
}
uint16_t get_display_speed(DMLVALUE* out, OBJECT*) {
    return integer(out, qx::host::application_setting(APS_DISPLAY_SPEED));
}
uint16_t set_display_speed(const DMLVALUE* v, OBJECT*) {
    return qx::host::change_application_setting(APS_DISPLAY_SPEED, v->v.i16);
}
uint16_t get_free_memory(DMLVALUE* out, OBJECT*) {
    return long_value(out, qx::host::application_setting(APS_FREE_MEMORY));
}
// 0 or 1 (else 419): the use-display-font option of the current window.
uint16_t get_data_view_style(DMLVALUE* out, OBJECT*) {
    return integer(out, qx::host::application_setting(APS_DATA_VIEW_STYLE));
}
uint16_t set_data_view_style(const DMLVALUE* v, OBJECT*) {
    // Only 0 and 1 pass; anything else fails before the host is asked.
    if (v->v.i16 != 0 && v->v.i16 != 1) return msg::kValueTooLargeOrTooSmallForProperty;
    return qx::host::change_application_setting(APS_DATA_VIEW_STYLE, v->v.i16);
}

// ---- The machine, the screen and the event table (system information items) ----

template <int16_t Item>
uint16_t get_system_item(DMLVALUE* out, OBJECT*) {
    // The template argument chooses the host's system information item. The result is narrowed to
    // 16 bits by integer.
    return integer(out, qx::host::system_information(Item));
}
// The events waiting in the language's queues (at most 32,767).
uint16_t get_event_count(DMLVALUE* out, OBJECT*) {
    // Clamped instead of wrapped: 40000 waiting events read as 32767, not as a negative number.
    return integer(out, std::min<int32_t>(qx::host::queued_event_count(), INT16_MAX));
}
uint16_t get_active(DMLVALUE* out, OBJECT*) {
    HWND active = GetActiveWindow();
    // True only when the frame exists and QXGETMAINWIN maps the active window to the frame. So any
    // window it maps to the frame counts, not just the frame itself.
    return boolean(out, HWNDFRAME && active && QXGETMAINWIN(active) == HWNDFRAME);
}
// The current window's text-area line and column, counted from 1.
uint16_t get_screen_row(DMLVALUE* out, OBJECT*) {
    // The caret position is kept from 0, hence the added 1. The row is a long and the column an
    // integer. With no current window both read 1.
    return long_value(out, CURWINDOW ? CURWINDOW->text.caret_row + 1 : 1);
}
uint16_t get_screen_column(DMLVALUE* out, OBJECT*) {
    return integer(out, CURWINDOW ? CURWINDOW->text.caret_column + 1 : 1);
}
// After error 226 the MCI error as a long, else the last DOS error word.
uint16_t get_last_external_error(DMLVALUE* out, OBJECT*) {
    if (*g_evaluation.err_number == msg::kProblemSendingMciString) {
        uint32_t mci = 0;
        MCILASTERROR(&mci, nullptr, 0);
        return long_value(out, static_cast<int32_t>(mci));
    }
    return integer(out, qx::host::application_setting(APS_LAST_DOS_ERROR));
}
uint16_t get_filter_directory(DMLVALUE* out, OBJECT*) {
    // The field may fill all 66 bytes with no terminator, so its length is bounded by strnlen.
    return text(out, std::string(PREFS.filters_dir, strnlen(PREFS.filters_dir, 66)));
}
// The name of the current window's form or of the report form (the form
// library's name, at most 78 characters), empty when none.
uint16_t form_name(DMLVALUE* out, FORMRECORD* form) {
    char name[80] = {};
    // The name buffer starts zeroed, so a null form, or a name GETFORMNAME leaves empty, gives
    // empty text.
    if (form) GETFORMNAME(form, name, 79);
    return text(out, std::string(name, strnlen(name, 78)));
}
uint16_t get_form_name(DMLVALUE* out, OBJECT*) {
    return form_name(out, qx::formview::window_form_record(CURWINDOW));
}
uint16_t get_report_name(DMLVALUE* out, OBJECT*) {
    // With no report form the name is empty.
    return form_name(out, REPORTFORM ? REPORTFORM->form : nullptr);
}

// ---- Arrays ----

// The one subscript of an element request: 0, 374 or 102.
uint16_t subscript(const OBARGS* args, int lowest, int highest, int* out) {
    // Any argument count other than one is refused. A subscript that does not convert to a long,
    // or falls outside lowest to highest, is invalid. Example: with 1 to 4, subscript 5 fails.
    if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
    int32_t n = 0;
    if (ARGLONG(args, 0, &n)) return msg::kInvalidSubscriptForArray;
    if (n < lowest || n > highest) return msg::kInvalidSubscriptForArray;
    *out = n;
    return 0;
}

// A bit table of 510 flags, one per error number, used by both the Error and ErrorRequest arrays.
// A set bit reads as false. Writing a nonzero value clears the bit and writing zero sets it.
// Example: subscript 10 is byte 1, bit value 4; subscript 510 is byte 63, bit value 64.
uint16_t error_table(uint16_t request, OBARGS* args, DMLVALUE* value, uint8_t* table) {
    switch (request) {
        case AR_COUNT:
            return integer(value, 510);
        case AR_READ:
        case AR_WRITE: {
            int n = 0;
            if (uint16_t err = subscript(args, 1, 510, &n)) return err;
            const uint8_t bit = static_cast<uint8_t>(1u << (n % 8));
            if (request == AR_READ) return boolean(value, !(table[n / 8] & bit));
            DMLVALUE v = *value;
            // The transient flag is removed so the type test sees the plain type. A value that
            // cannot become an integer is reported as a numeric-property error.
            v.type &= static_cast<uint16_t>(~DML_TRANSIENT);
            if (v.type != DML_INTEGER && recast_number(&v, DML_INTEGER)) return msg::kIsANumericProperty;
            if (v.v.i16)
                table[n / 8] = static_cast<uint8_t>(table[n / 8] & ~bit);
            else
                table[n / 8] |= bit;
            return 0;
        }
        default:
            // Requests other than count, read and write go to ARRAYMEMBERERROR.
            return ARRAYMEMBERERROR(request);
    }
}
uint16_t error_access(uint16_t r, OBARGS* a, DMLVALUE* v, OBJECT*) {
    // Error uses the program mask and ErrorRequest the report mask. Both get the same 1 to 510
    // table handling.
    return error_table(r, a, v, g_evaluation.program_mask);
}
uint16_t error_request_access(uint16_t r, OBARGS* a, DMLVALUE* v, OBJECT*) {
    return error_table(r, a, v, g_evaluation.report_mask);
}

uint16_t colors_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT*) {
    switch (request) {
        case AR_COUNT:
            return integer(value, 4);
        case AR_READ:
        case AR_WRITE: {
            int n = 0;
            if (uint16_t err = subscript(args, 1, 4, &n)) return err;
            // Subscripts 1 to 4 map to PROGRAMCOLORS entries 0 to 3. Values written must lie
            // between 0 and 15, or the write fails without change.
            if (request == AR_READ) return integer(value, PROGRAMCOLORS[n - 1]);
            DMLVALUE v = *value;
            v.type &= static_cast<uint16_t>(~DML_TRANSIENT);
            if (v.type != DML_INTEGER && recast_number(&v, DML_INTEGER)) return msg::kIsANumericProperty;
            if (v.v.i16 < 0 || v.v.i16 > 15) return msg::kValueTooLargeOrTooSmallForProperty;
            PROGRAMCOLORS[n - 1] = static_cast<uint8_t>(v.v.i16);
            return 0;
        }
        default:
            return ARRAYMEMBERERROR(request);
    }
}

// ---- Methods ----

uint16_t clear_last_error(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    // Takes no arguments and resets the program's recorded error to 0.
    note_program_error(0);
    return 0;
}

uint16_t raise_error(OBARGS* args, OBJECT*) {
    // One or two arguments: an error number, then an optional text passed to QXSETERRORTEXT with a
    // limit of 80. The number is returned as the method's status, so 0 raises nothing.
    if (args->count < 1 || args->count > 2) return msg::kMethodArgumentCountMismatch;
    int16_t n = 0;
    if (uint16_t err = ARGINT(args, 0, &n)) return err;
    if (args->count == 2) {
        std::string t;
        if (uint16_t err = ARGTEXT(args, 1, &t)) return err;
        QXSETERRORTEXT(t.c_str(), 80);
    }
    return static_cast<uint16_t>(n);
}

// Move's argument i as an integer; one that does not convert keeps the edge.
int16_t move_argument(const OBARGS* args, int i, int16_t current) {
    // Example: Move with a second argument that is not numeric keeps the current top edge and
    // applies the other three values.
    int16_t n = 0;
    return ARGINT(args, i, &n) ? current : n;
}

uint16_t move_method(OBARGS* args, OBJECT*) {
    // All four arguments must be present, even if some do not convert. Width and height go through
    // limited as in the Width and Height setters, and place_frame refuses a minimized or maximized
    // frame.
    if (args->count != 4) return msg::kMethodArgumentCountMismatch;
    const RECT r = frame_rect();
    const int16_t left = move_argument(args, 0, static_cast<int16_t>(r.left));
    const int16_t top = move_argument(args, 1, static_cast<int16_t>(r.top));
    const int16_t width = move_argument(args, 2, static_cast<int16_t>(r.right - r.left));
    const int16_t height = move_argument(args, 3, static_cast<int16_t>(r.bottom - r.top));
    return place_frame(left, top, limited(width, display_width(), GetSystemMetrics(SM_CXFRAME), 0),
                       limited(height, display_height(), GetSystemMetrics(SM_CYFRAME), 1));
}

uint16_t process_method(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    // A nested process is refused while one is running. Otherwise the form event loop runs and its
    // result is returned.
    if (OBISEVENTPROCESS()) return msg::kInvalidNestingOfDataEntryEventProcesses;
    return FORMEVENTLOOP();
}

uint16_t process_flush(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    // Drops pending keyboard and mouse input through OBFLUSHINPUT.
    OBFLUSHINPUT();
    return 0;
}

uint16_t process_clear(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    return CLEARFORMEVENTS(nullptr);
}

uint16_t save_settings(OBARGS* args, OBJECT* o) {
    // With no argument every setting is saved. One argument names a property, looked up on this
    // object's class first and then on the Printer and Comms classes. An unknown name becomes the
    // error text, at most 31 characters, with kCantFindProperty.
    if (args->count > 1) return msg::kMethodArgumentCountMismatch;
    if (args->count == 0) return save_all_settings();
    std::string name;
    if (uint16_t err = ARGTEXT(args, 0, &name)) return err;
    OBMEMBER* member = OBFINDMEMBER(name.c_str(), o->desc);
    for (uint16_t id : {uint16_t(26361), uint16_t(26360)}) {  // Printer, Comms
        // The check at the top of the loop skips the remaining classes once a member has been
        // found.
        if (member) break;
        if (OBCLASSENTRY* e = OBCLASSBYID(id)) member = OBFINDMEMBER(name.c_str(), e->desc);
    }
    if (!member) {
        QXSETERRORTEXT(name.c_str(), 31);
        return msg::kCantFindProperty;
    }
    return save_property_setting(member->name_id);
}

// "Class.Member" into its class and member: 0, 334, 320, 407 or 408.
uint16_t default_reference(const OBARGS* args, OBMEMBER** out) {
    // Only the first dot splits, and each part is cut to 31 characters. Example: "Abc.Def.Ghi"
    // gives class "Abc" and member "Def.Ghi". The class must be a known type.
    std::string ref;
    if (uint16_t err = ARGTEXT(args, 0, &ref)) return err;
    const size_t dot = ref.find('.');
    if (dot == std::string::npos) return msg::kPeriodMissing;
    const std::string class_name = ref.substr(0, std::min<size_t>(dot, 31));
    const std::string member_name = ref.substr(dot + 1, 31);
    OBCLASSENTRY* e = OBTYPE(class_name.c_str());
    if (!e) return msg::kInvalidObjectType320;
    OBMEMBER* m = OBFINDMEMBER(member_name.c_str(), e->desc);
    // Methods and slots have no default value, so they fail as if the name were unknown.
    if (!m || m->is_method() || m->is_slot()) return msg::kCantFindProperty;
    *out = m;
    return 0;
}

uint16_t get_default(OBARGS* args, OBJECT*) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    OBMEMBER* m = nullptr;
    if (uint16_t err = default_reference(args, &m)) return err;
    // A property whose default value is empty has no default, and the method fails instead of
    // returning empty.
    if (m->default_value.type == DML_EMPTY) return msg::kPropertyHasNoDefault;
    args->result = m->default_value;
    return 0;
}

uint16_t set_default_method(OBARGS* args, OBJECT*) {
    if (args->count != 2) return msg::kMethodArgumentCountMismatch;
    OBMEMBER* m = nullptr;
    if (uint16_t err = default_reference(args, &m)) return err;
    if (m->default_value.type == DML_EMPTY) return msg::kPropertyHasNoDefault;
    DMLVALUE v = args->values[1];
    v.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    // The check uses type bits; MT_ANY accepts anything. Text is never converted to or from a
    // number, but a number is recast to the property's numeric type.
    if (m->type != MT_ANY && !(v.type & m->type)) {
        if (v.type == DML_TEXT || m->type == MT_TEXT) return msg::kDataTypesDontMatch;
        if (uint16_t err = recast_number(&v, m->type)) return err;
    }
    // For text properties with a range, the minimum and maximum bound the text's length.
    if (v.type == DML_TEXT && (m->kind & MK_RANGE)) {
        if (v.v.str.len < m->minimum) return msg::kStringTooShortForProperty;
        if (v.v.str.len > m->maximum) return msg::kStringTooLongForProperty;
    }
    m->default_value = v;
    // The argument's text storage belongs to the call. The text is copied into the member's own
    // string and the stored value is pointed at that copy, so the default stays valid after the
    // call.
    if (v.type == DML_TEXT) {
        m->default_text.assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        m->default_value.v.str.text = m->default_text.data();
    }
    args->result.type = DML_EMPTY;
    return 0;
}

// Asks every entry of the list to remove itself: the entries left.
uint32_t clear_list(OBNAMELIST* list) {
    // Each object is referenced across Remove, so it outlives its own removal. If Remove took the
    // entry out, the list shrank and the same index now holds the next entry; otherwise the loop
    // moves past the entry that stayed. Example: three entries where the second refuses leave one,
    // returned as 1.
    size_t at = 0;
    while (at < list->entries.size()) {
        OBJECT* o = OBADDREF(list->entries[at].object);
        const size_t before = list->entries.size();
        o->Remove();
        if (list->entries.size() == before) ++at;
        OBRELEASE(&o);
    }
    return static_cast<uint32_t>(list->entries.size());
}

uint16_t clear_objects(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    // Starts at 1 and adds the entries left in each list.
    int32_t count = 1;
    OBCLASSENTRY* collection = OBCLASSBYID(26301);
    OBCLASSENTRY* pages = OBCLASSBYID(26350);
    if (collection) {
        // The collection class and each class directly derived from it, except the 26350 class,
        // are cleared. Only one level of derivation is walked.
        std::vector<OBCLASSDESC*> classes{collection->desc};
        for (OBCLASSDESC* d = collection->desc->first_derived; d; d = d->next_sibling)
            if (!pages || d != pages->desc) classes.push_back(d);
        for (OBCLASSDESC* c : classes) {
            std::vector<OBJECT*> held;
            // Every instance is referenced before any list is cleared, so removals that destroy
            // other instances cannot break the walk over the instance chain.
            for (OBJECT* o = c->newest; o; o = o->next_instance) held.push_back(OBADDREF(o));
            for (OBJECT*& o : held) {
                if (OBNAMELIST* list = o->GetItemList()) count += static_cast<int32_t>(clear_list(list));
                OBRELEASE(&o);
            }
        }
    }
    return long_value(&args->result, count);
}

// ---- The class ----

OBJECT* construct_root(OBJECT* owner, OBCLASSDESC* desc) {
    auto* root = new ROOTOBJECT(owner, desc);
    // The slot vector is sized from the class description and filled with nulls before the slots
    // are created below.
    root->slots.assign(desc->slot_count, nullptr);
    struct Slot {
        uint16_t collection, item;
        uint8_t slot;
    };
    // Each entry creates a collection of the first class in the given slot, holding items of the
    // second class. The slot numbers match those define_root registers.
    static const Slot kCollections[] = {
        {26301, 26359, 0},  // TestObjects
        {26363, 26304, 1},  // Forms
        {26301, 26305, 2},  // Dialogs
        {26303, 26321, 3},  // MenuBars
        {26301, 26333, 5},  // MailMessages
        {26301, 26335, 6},  // Servers
        {26301, 26343, 9},  // Converters
        {26367, 26353, 4},  // IconBars
    };
    // failed short-circuits, so after the first failure no further slot is created and the partly
    // built object is destroyed below.
    bool failed = false;
    for (const Slot& s : kCollections)
        failed = failed || OBCREATESLOTCOLLECTION(s.collection, s.slot, s.item, root);
    // Slots 16, 17, 18, 20 and 26 are the ports define_root registers with class 26365. Slots 21,
    // 22, 19, 23, 24 and 25 are those with class 26366. The flag passed to OBCREATESLOTPORT
    // differs between the two groups.
    for (uint8_t s : {16, 17, 18, 20, 26}) failed = failed || OBCREATESLOTPORT(s, true, root);
    for (uint8_t s : {21, 22, 19, 23, 24, 25}) failed = failed || OBCREATESLOTPORT(s, false, root);
    // Slots 10, 11 and 12 are the Error, ErrorRequest and ProgramColors arrays. Their access
    // functions handle count, read and write.
    failed = failed || OBCREATESLOTARRAY(10, error_access, root) ||
             OBCREATESLOTARRAY(11, error_request_access, root) || OBCREATESLOTARRAY(12, colors_access, root);
    failed = failed || OBCREATESLOTCOLLECTION(26338, 8, 26369, root);  // Windows
    failed = failed || OBCREATESLOTOBJECT(26332, 15, root);             // Model
    failed = failed || OBCREATESLOTOBJECT(26334, 14, root);             // MailBox
    failed = failed || OBCREATESLOTOBJECT(26360, 7, root);              // Comms
    failed = failed || OBCREATESLOTOBJECT(26361, 13, root);             // Printer
    // Destroy(1) removes whatever was built. The null return tells the caller that construction
    // failed.
    if (failed) {
        root->Destroy(1);
        return nullptr;
    }
    return root;
}

}  // namespace

DMLVALUE text_default() {
    DMLVALUE d{};
    d.type = DML_TEXT;
    // The length stays 0 from value-initialisation; the pointer only gives the empty default a
    // non-null text.
    d.v.str.text = const_cast<char*>("");
    return d;
}
DMLVALUE number_default(uint16_t type, int32_t n) {
    DMLVALUE d{};
    d.type = type;
    // DML_LONG stores all 32 bits. Any other type stores the low 16 bits as a signed integer.
    if (type == DML_LONG)
        d.v.i32 = n;
    else
        d.v.i16 = static_cast<int16_t>(n);
    return d;
}

// Construct hook that always fails: it clears the output object and reports
// kNotAnInstantiableType.
uint16_t not_instantiable(OBJECT** out, OBCLASSDESC*) {
    *out = nullptr;
    return msg::kNotAnInstantiableType;
}

uint16_t ROOTOBJECT::Remove() {
    // Removing the application object destroys what its held member refers to through OBDESTROY
    // and returns that status.
    const uint16_t result = OBDESTROY(&held);
    return result;
}

uint16_t ROOTOBJECT::GetName(char* buffer) {
    // At most 15 characters are copied and position 15 is always terminated, so the buffer must
    // hold 16 bytes. An empty resource string gives an empty name and returns 1.
    const std::string name = load_oem_string(kRootVariableId);
    std::strncpy(buffer, name.c_str(), 15);
    buffer[15] = 0;
    return name.empty() ? 1 : 0;
}

ROOTOBJECT* application() {
    OBJECT* r = root_object();
    // A destroyed root still reachable through root_object counts as absent, so the process-state
    // queries below then read false or 0.
    return r && !r->destroyed ? static_cast<ROOTOBJECT*>(r) : nullptr;
}

void define_root(OBCLASSDESC*, OBCLASSDESC* desc) {
    // construct_root builds every slot when the application object is created.
    desc->construct = construct_root;
    HIDEMEMBER(27101, desc);                     // Delete
    HIDEMEMBER(26403, desc);                     // Index
    // Forms is the only slot registered with RF_DEFAULT.
    ADDSLOT(27402, 1, RF_DEFAULT, 26363, desc);  // Forms
    // The application object's name is read-only.
    ADDPROPERTY(26400, MT_TEXT, get_root_name, nullptr, RF_NORECORD | RF_NOGENERATE, nullptr, 0, 0, desc);
    ADDSLOT(27400, 0, 0, 26301, desc);           // TestObjects
    ADDSLOT(27401, 2, 0, 26301, desc);           // Dialogs
    ADDSLOT(27405, 3, 0, 26303, desc);           // MenuBars
    ADDSLOT(27403, 5, 0, 26301, desc);           // MailMessages
    ADDSLOT(27404, 6, 0, 26301, desc);           // Servers
    ADDSLOT(27412, 9, 0, 26301, desc);           // Converters
    ADDSLOT(27406, 4, 0, 26367, desc);           // IconBars
    struct Port {
        uint16_t name_id;
        uint8_t slot;
        uint16_t class_id;
    };
    // Each port pairs a name id with its slot and port class. The slots match those construct_root
    // creates as ports.
    static const Port kPorts[] = {
        {27003, 16, 26365}, {27004, 17, 26365}, {27005, 18, 26365}, {27006, 20, 26365},
        {27010, 19, 26366}, {27011, 23, 26366}, {27007, 21, 26366}, {27009, 22, 26366},
        {27018, 24, 26366}, {27012, 25, 26366}, {27013, 26, 26365},
    };
    for (const Port& p : kPorts) ADDSLOT(p.name_id, p.slot, 0, p.class_id, desc);
    ADDSLOT(27407, 8, 0, 26338, desc);   // Windows
    ADDSLOT(63905, 15, 0, 26332, desc);  // Model
    ADDSLOT(63863, 14, 0, 26334, desc);  // MailBox
    ADDSLOT(63861, 7, 0, 26360, desc);   // Comms
    ADDSLOT(63862, 13, 0, 26361, desc);  // Printer
    ADDSLOT(26466, 10, 0, 26331, desc);  // Error
    ADDSLOT(26467, 11, 0, 26331, desc);  // ErrorRequest
    ADDSLOT(26468, 12, 0, 26331, desc);  // ProgramColors
    // Where given, the two numbers before desc are a lowest and highest value. For example, 0 and
    // 2 below match the three states get_window_state reads, and 1 and 255 bound the editor tab
    // width.
    ADDPROPERTY(26406, MT_INTEGER, get_selection_bar, set_selection_bar, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26408, MT_INTEGER, get_status_bar, set_status_bar, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26437, MT_INTEGER, get_pref<uint16_t, &PREFERENCES::editor_tab>,
                set_pref<uint16_t, &PREFERENCES::editor_tab>, 0, nullptr, 1, 255, desc);  // EditorTabWidth
    ADDPROPERTY(26651, MT_INTEGER, get_window_state, set_window_state, 0, nullptr, 0, 2, desc);
    ADDPROPERTY(26425, MT_INTEGER, get_visible, set_visible, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26426, MT_INTEGER, get_left, set_left, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26427, MT_INTEGER, get_top, set_top, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26428, MT_INTEGER, get_width, set_width, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26429, MT_INTEGER, get_height, set_height, 0, nullptr, 0, 0, desc);
    // Caption allows up to 80, which fits get_caption's 128-byte buffer.
    ADDPROPERTY(26430, MT_TEXT, get_caption, set_caption, 0, nullptr, 0, 80, desc);  // Caption
    ADDPROPERTY(26412, MT_LONG, get_handle, nullptr, 0, nullptr, 0, 0, desc);        // Handle
    ADDPROPERTY(26451, MT_TEXT, get_date_format, set_date_format, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26453, MT_TEXT, get_start, set_start, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26431, MT_INTEGER, get_display_width, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26432, MT_INTEGER, get_display_height, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26439, MT_INTEGER, get_major, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26440, MT_INTEGER, get_minor, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26462, MT_INTEGER, get_country, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26478, MT_INTEGER, get_flag<uint8_t, &PREFERENCES::ansi_convert>,
                set_flag<uint8_t, &PREFERENCES::ansi_convert>, 0, nullptr, 0, 0, desc);  // ANSIConvert
    ADDPROPERTY(26480, MT_INTEGER, get_pref<uint8_t, &PREFERENCES::calcs>,
                set_pref<uint8_t, &PREFERENCES::calcs>, 0, nullptr, 0, 9, desc);  // CalcCount
    ADDPROPERTY(26481, MT_INTEGER, get_messages, set_messages, 0, nullptr, 0, 4095, desc);
    ADDPROPERTY(26482, MT_TEXT, get_currency, set_currency, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26483, MT_INTEGER, get_currency_position, set_currency_position, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26434, MT_TEXT, get_file_name, nullptr, RF_NOGENERATE, nullptr, 0, 0,
                desc);                                                                    // CurrentFileName
    ADDPROPERTY(26433, MT_TEXT, get_index_name, set_index_name, 0, nullptr, 0, 0, desc);  // CurrentIndexName
    // Today and Now take MT_ANY so that parsed can accept either text or a number.
    ADDPROPERTY(26435, MT_ANY, get_today, set_today, RF_NORECORD | RF_NOGENERATE, nullptr, 0, 0,
                desc);  // Today
    ADDPROPERTY(26493, MT_TEXT, get_decimal, set_decimal, 0, nullptr, 0, 1, desc);
    ADDPROPERTY(26496, MT_INTEGER, get_edit_color, set_edit_color, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26497, MT_INTEGER, get_edit_font, set_edit_font, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26498, MT_INTEGER, get_consistency, set_consistency, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26509, MT_INTEGER, get_flag<uint16_t, &PREFERENCES::include_nulls>,
                set_flag<uint16_t, &PREFERENCES::include_nulls>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26438, MT_INTEGER, get_last_error, nullptr, 0, nullptr, 0, 0, desc);  // LastError
    ADDPROPERTY(26519, MT_INTEGER, get_bells, set_bells, 0, nullptr, 0, 1840, desc);
    ADDPROPERTY(26523, MT_INTEGER, get_flag<uint16_t, &PREFERENCES::ole_auto_update>,
                set_flag<uint16_t, &PREFERENCES::ole_auto_update>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26524, MT_INTEGER, get_optimizer, set_optimizer, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26525, MT_INTEGER, get_flag<uint16_t, &PREFERENCES::ext_file_display>,
                set_flag<uint16_t, &PREFERENCES::ext_file_display>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26443, MT_INTEGER, get_running, set_running, 0, nullptr, 0, 0, desc);  // Running
    ADDPROPERTY(26528, MT_INTEGER, get_edit_selection, set_edit_selection, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26463, MT_TEXT, get_status_text, nullptr, 0, nullptr, 0, 0, desc);  // StatusText
    ADDPROPERTY(26531, MT_TEXT, get_thousands, set_thousands, 0, nullptr, 0, 1, desc);
    ADDPROPERTY(26436, MT_ANY, get_now, set_now, RF_NORECORD | RF_NOGENERATE, nullptr, 0, 0, desc);  // Now
    ADDPROPERTY(26533, MT_TEXT, get_time_format, set_time_format, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26442, MT_TEXT, get_user, nullptr, 0, nullptr, 0, 0, desc);      // UserName
    ADDPROPERTY(26441, MT_INTEGER, get_build, nullptr, 0, nullptr, 0, 0, desc);  // Buildno
    ADDPROPERTY(26448, MT_INTEGER, get_mdi, nullptr, 0, nullptr, 0, 0, desc);    // MDIMode
    ADDPROPERTY(26647, MT_INTEGER, get_flag<uint16_t, &PREFERENCES::initial_mdi>,
                set_flag<uint16_t, &PREFERENCES::initial_mdi>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26609, MT_OBJECT, get_dialog, nullptr, 0, nullptr, 0, 0, desc);  // Dialog
    ADDPROPERTY(26455, MT_TEXT, get_image_print, set_image_print, 0, nullptr, 0, 0, desc);  // ImagePrintMode
    // The range runs from 4 up to the largest 32-bit value, hence the long type.
    ADDPROPERTY(26452, MT_LONG, get_odbc, set_odbc, 0, nullptr, 4, 2147483647, desc);       // ODBCBufferCount
    ADDPROPERTY(26449, MT_INTEGER, get_flag<uint16_t, &PREFERENCES::ctl3d>,
                set_flag<uint16_t, &PREFERENCES::ctl3d>, 0, nullptr, 0, 0, desc);  // Ctl3d
    ADDPROPERTY(26446, MT_INTEGER, get_insert_returns, set_insert_returns, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26447, MT_INTEGER, get_save_as_text, set_save_as_text, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26444, MT_INTEGER, get_process_queue, set_process_queue, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26445, MT_INTEGER, get_process_bar, set_process_bar, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26450, MT_INTEGER, get_pref<uint16_t, &PREFERENCES::auto_update_time>,
                set_pref<uint16_t, &PREFERENCES::auto_update_time>, 0, nullptr, 0, 0,
                desc);  // AutoUpdateTime
    ADDPROPERTY(26407, MT_INTEGER, get_icon_bar, set_icon_bar, 0, nullptr, 0, 0, desc);  // IconBarState
    ADDPROPERTY(26411, MT_INTEGER, get_switch<APS_PAGING>, set_switch<APS_PAGING>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(63306, MT_INTEGER, get_switch<APS_SIZEABLE>, set_switch<APS_SIZEABLE>, 0, nullptr, 0, 0,
                desc);  // Sizeable
    ADDPROPERTY(26417, MT_INTEGER, get_switch<APS_FIELD_NAMES>, set_switch<APS_FIELD_NAMES>, 0, nullptr, 0, 0,
                desc);  // FieldNameDisplay
    ADDPROPERTY(26418, MT_INTEGER, get_switch<APS_OUTPUT_WINDOW>, set_switch<APS_OUTPUT_WINDOW>, 0, nullptr, 0, 0,
                desc);  // UtilityOutputDestination
    ADDPROPERTY(26419, MT_INTEGER, get_switch<APS_TABLE_GRID>, set_switch<APS_TABLE_GRID>, 0, nullptr, 0, 0,
                desc);  // TableViewGrid
    ADDPROPERTY(26620, MT_LONG, get_screen_row, nullptr, 0, nullptr, 0, 0, desc);        // ScreenRow
    ADDPROPERTY(26634, MT_INTEGER, get_screen_column, nullptr, 0, nullptr, 0, 0, desc);  // ScreenColumn
    ADDPROPERTY(63308, MT_TEXT, get_setting_text<APT_ICON>, set_setting_text<APT_ICON>, 0, nullptr, 0, 0,
                desc);  // IconName
    ADDPROPERTY(26424, MT_TEXT, get_setting_text<APT_DISPLAY_FONT>, set_setting_text<APT_DISPLAY_FONT>, 0, nullptr,
                1, 40, desc);  // DisplayFont
    ADDPROPERTY(63855, MT_INTEGER, get_system_item<13>, nullptr, 0, nullptr, 0, 0, desc);  // PixelsPerInchX
    ADDPROPERTY(63856, MT_INTEGER, get_system_item<14>, nullptr, 0, nullptr, 0, 0, desc);  // PixelsPerInchY
    ADDPROPERTY(26635, MT_TEXT, get_setting_text<APT_DIRECTORY>, set_setting_text<APT_DIRECTORY>, 0, nullptr, 0, 0,
                desc);  // CurrentDirectory
    ADDPROPERTY(26636, MT_LONG, get_free_memory, nullptr, 0, nullptr, 0, 0, desc);               // FreeMemory
    ADDPROPERTY(26637, MT_INTEGER, get_cursor_type, set_cursor_type, 0, nullptr, 0, 0, desc);    // CursorType
    ADDPROPERTY(26638, MT_INTEGER, get_system_item<0>, nullptr, 0, nullptr, 0, 0, desc);   // WindowsMajorVersion
    ADDPROPERTY(26639, MT_INTEGER, get_system_item<1>, nullptr, 0, nullptr, 0, 0, desc);   // WindowsMinorVersion
    ADDPROPERTY(26640, MT_INTEGER, get_system_item<4>, nullptr, 0, nullptr, 0, 0, desc);   // ProductType
    ADDPROPERTY(26641, MT_INTEGER, get_system_item<5>, nullptr, 0, nullptr, 0, 0, desc);   // UserCount
    ADDPROPERTY(26642, MT_INTEGER, get_system_item<8>, nullptr, 0, nullptr, 0, 0, desc);   // DisplayPlanes
    ADDPROPERTY(26643, MT_INTEGER, get_system_item<17>, nullptr, 0, nullptr, 0, 0, desc);  // Instance
    ADDPROPERTY(26644, MT_INTEGER, get_system_item<19>, nullptr, 0, nullptr, 0, 0, desc);  // EventDefinedClasses
    ADDPROPERTY(26645, MT_INTEGER, get_system_item<20>, nullptr, 0, nullptr, 0, 0, desc);  // EventActiveClasses
    ADDPROPERTY(26646, MT_INTEGER, get_system_item<21>, nullptr, 0, nullptr, 0, 0, desc);  // EventPendingClasses
    ADDPROPERTY(26648, MT_INTEGER, get_system_item<22>, nullptr, 0, nullptr, 0, 0, desc);  // EventPermittedClasses
    ADDPROPERTY(26649, MT_INTEGER, get_event_count, nullptr, 0, nullptr, 0, 0, desc);      // EventCount
    ADDPROPERTY(26650, MT_INTEGER, get_switch<APS_FILE_MAX>, set_switch<APS_FILE_MAX>, 0, nullptr, 0, 0,
                desc);  // FileHandlingExtended
    ADDPROPERTY(26500, MT_INTEGER, get_active, nullptr, 0, nullptr, 0, 0, desc);       // Active
    ADDPROPERTY(26652, MT_TEXT, get_form_name, nullptr, 0, nullptr, 0, 0, desc);      // CurrentFormName
    ADDPROPERTY(26653, MT_TEXT, get_report_name, nullptr, 0, nullptr, 0, 0, desc);    // CurrentReportName
    ADDPROPERTY(26494, MT_INTEGER, get_display_speed, set_display_speed, 0, nullptr, 0, 32, desc);  // DisplaySpeed
    ADDPROPERTY(26654, MT_TEXT, get_filter_directory, nullptr, 0, nullptr, 0, 0, desc);  // FilterDirectory
    ADDPROPERTY(26655, MT_INTEGER, get_switch<APS_REQUEST_FONT>, set_switch<APS_REQUEST_FONT>, 0, nullptr, 0, 0,
                desc);  // RequestFont
    ADDPROPERTY(26660, MT_INTEGER, get_switch<APS_FUNCTION_KEYS>, set_switch<APS_FUNCTION_KEYS>, 0, nullptr, 0, 0,
                desc);  // FunctionKeyDetection
    ADDPROPERTY(26664, MT_INTEGER, get_switch<APS_LANGUAGE_HELP>, set_switch<APS_LANGUAGE_HELP>, 0, nullptr, 0, 0,
                desc);  // QXHelp
    // MT_ANY because get_last_external_error returns either a long or an integer.
    ADDPROPERTY(26665, MT_ANY, get_last_external_error, nullptr, 0, nullptr, 0, 0, desc);  // LastExternalError
    ADDPROPERTY(26666, MT_TEXT, get_setting_text<APT_NETWORK_DIRECTORY>, nullptr, 0, nullptr, 0, 0,
                desc);  // NetworkDirectory
    ADDPROPERTY(26667, MT_INTEGER, get_switch<APS_NEWLINE>, set_switch<APS_NEWLINE>, 0, nullptr, 0, 0,
                desc);  // NewlineMode
    ADDPROPERTY(26668, MT_TEXT, get_setting_text<APT_TITLE>, set_setting_text<APT_TITLE>, 0, nullptr, 0, 0,
                desc);  // RequestHeading
    ADDPROPERTY(26692, MT_INTEGER, get_switch<APS_TOOL_TIPS>, set_switch<APS_TOOL_TIPS>, 0, nullptr, 0, 0,
                desc);  // ShowToolTips
    ADDPROPERTY(26551, MT_INTEGER, get_data_view_style, set_data_view_style, 0, nullptr, 0, 0,
                desc);  // DataViewStyle
    ADDPROPERTY(26454, MT_INTEGER, get_mouse_x, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26456, MT_INTEGER, get_mouse_y, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26457, MT_INTEGER, get_mouse_left, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26458, MT_INTEGER, get_mouse_middle, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26459, MT_INTEGER, get_mouse_right, nullptr, 0, nullptr, 0, 0, desc);
    // Files open and files total share the range 5 to 250, and both setters go through
    // file_limits.
    ADDPROPERTY(26474, MT_INTEGER, get_files_open, set_files_open, 0, nullptr, 5, 250, desc);
    ADDPROPERTY(26475, MT_INTEGER, get_files_total, set_files_total, 0, nullptr, 5, 250, desc);
    ADDPROPERTY(26479, MT_INTEGER, get_buffers, set_buffers, 0, nullptr, 1, 2800, desc);  // BufferCount
    ADDPROPERTY(26460, MT_INTEGER, get_auto_edit, set_auto_edit, 0, nullptr, 0, 0, desc);
    // The template argument picks the host debug setting. Only 1, the statement delay, is handled
    // as a number.
    ADDPROPERTY(26627, MT_INTEGER, get_debug<0>, set_debug<0>, 0, nullptr, 0, 0, desc);    // DebugMode
    ADDPROPERTY(26628, MT_INTEGER, get_debug<1>, set_debug<1>, 0, nullptr, 0, 0, desc);     // DebugStatementDelay
    ADDPROPERTY(26629, MT_INTEGER, get_debug<2>, set_debug<2>, 0, nullptr, 0, 0, desc);    // DebugDialog
    ADDPROPERTY(26630, MT_INTEGER, get_debug<3>, set_debug<3>, 0, nullptr, 0, 0, desc);    // DebugSQL
    ADDPROPERTY(26631, MT_TEXT, get_help_text<0>, set_help_text<0>, 0, nullptr, 0, 255, desc);  // HelpFileName
    ADDPROPERTY(26632, MT_TEXT, get_help_text<1>, set_help_text<1>, 0, nullptr, 0, 15, desc);   // HelpTopic
    ADDPROPERTY(26572, MT_LONG, get_help_number<0>, set_help_number<0>, 0, nullptr, 0, 0, desc);  // HelpContextID
    ADDPROPERTY(26633, MT_INTEGER, get_help_number<1>, set_help_number<1>, 0, nullptr, 0, 0, desc);  // HelpButtons
    ADDPROPERTY(26461, MT_INTEGER, get_word<&LockDelayFile>, set_word<&LockDelayFile>, 0, nullptr, 0, 32767, desc);
    ADDPROPERTY(26464, MT_INTEGER, get_word<&LockDelayRecord>, set_word<&LockDelayRecord>, 0, nullptr, 0, 32767,
                desc);
    ADDPROPERTY(26465, MT_INTEGER, get_word<&LockDelaySystem>, set_word<&LockDelaySystem>, 0, nullptr, 0, 32767,
                desc);
    ADDPROPERTY(26469, MT_INTEGER, get_lock_retention, set_lock_retention, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26470, MT_INTEGER, get_word<&LockRetryFile>, set_word<&LockRetryFile>, 0, nullptr, 0, 255, desc);
    ADDPROPERTY(26471, MT_INTEGER, get_word<&LockRetryRecord>, set_word<&LockRetryRecord>, 0, nullptr, 0, 255,
                desc);
    ADDPROPERTY(26472, MT_INTEGER, get_word<&LockRetrySystem>, set_word<&LockRetrySystem>, 0, nullptr, 0, 255,
                desc);
    ADDPROPERTY(26522, MT_TEXT, get_numeric_format, set_numeric_format, 0, nullptr, 0, 22, desc);  // NumericFormat
    ADDPROPERTY(26473, MT_INTEGER, get_local_locking, set_local_locking, 0, nullptr, 0, 0, desc);
    // The lambdas adapt getters that take only the output value to the getter signature
    // ADDPROPERTY expects.
    ADDPROPERTY(26618, MT_OBJECT, [](DMLVALUE* out, OBJECT*) { return get_current_menu_bar(out); }, nullptr, 0,
                nullptr, 0, 0, desc);  // MenuBar
    ADDPROPERTY(26486, MT_OBJECT, [](DMLVALUE* out, OBJECT*) { return get_active_window_object(out); }, nullptr, 0,
                nullptr, 0, 0, desc);  // Window
    ADDPROPERTY(63324, MT_OBJECT, [](DMLVALUE* out, OBJECT*) { return get_current_icon_bar(out); }, nullptr, 0,
                nullptr, 0, 0, desc);  // IconBar
    ADDPROPERTY(63312, MT_OBJECT, [](DMLVALUE* out, OBJECT*) { return get_own_window_object(out); }, nullptr, 0,
                nullptr, 0, 0, desc);  // ViewWindow
    ADDPROPERTY(63313, MT_OBJECT, [](DMLVALUE* out, OBJECT*) { return get_qxl_window_object(out); }, nullptr, 0,
                nullptr, 0, 0, desc);  // QXLWindow
    ADDPROPERTY(63310, MT_OBJECT, [](DMLVALUE* out, OBJECT*) { return get_current_form_object(out); }, nullptr, 0,
                nullptr, 0, 0, desc);  // Form
    // The handlers shown here check their own argument counts and return
    // kMethodArgumentCountMismatch on a wrong count.
    ADDMETHOD(27115, set_active, 0, desc);
    ADDMETHOD(63330, set_qxl_window, 0, desc);
    ADDMETHOD(63331, restore_qxl_window, 0, desc);
    ADDMETHOD(27106, clear_objects, 0, desc);
    ADDMETHOD(27107, clear_last_error, 0, desc);
    ADDMETHOD(27108, get_default, 0, desc);
    ADDMETHOD(27109, set_default_method, 0, desc);
    ADDMETHOD(27110, move_method, 0, desc);
    ADDMETHOD(27111, process_method, 0, desc);
    ADDMETHOD(27112, process_flush, 0, desc);
    ADDMETHOD(27113, process_clear, 0, desc);
    ADDMETHOD(27100, save_settings, 0, desc);
    ADDMETHOD(27114, raise_error, 0, desc);
}

// ---- The process state ----

uint16_t OBSETPROCESSSTATE(int16_t event_process, int16_t data_entry) {
    // With no live application object the call fails as invalid nesting.
    ROOTOBJECT* root = application();
    if (!root) return msg::kInvalidNestingOfDataEntryEventProcesses;
    const int16_t event_word = event_process ? -1 : 0;
    // Refused when data entry is asked without an event process, or when the event process is
    // already in the requested state. Example: (1, 0) while one runs, or (0, 0) when none runs,
    // both fail without change.
    if ((data_entry && !event_process) || root->event_process == event_word)
        return msg::kInvalidNestingOfDataEntryEventProcesses;
    // The bar state is taken before the change, so the buttons are redrawn only if it differs
    // afterwards.
    const uint16_t bar = OBSELBARSTATE();
    root->event_process = event_word;
    root->data_entry = data_entry ? -1 : 0;
    if (OBSELBARSTATE() != bar) redraw_selection_bar();
    // Mode 0 leaves the kept-enabled flag alone and only reapplies the form windows' enabling for
    // the new state.
    OBENABLEFORMWINDOWS(0);
    return 0;
}

bool OBISEVENTPROCESS() {
    ROOTOBJECT* root = application();
    return root && root->event_process;
}

bool OBISDATAENTRYPROCESS() {
    ROOTOBJECT* root = application();
    return root && root->data_entry;
}

bool OBPROCESSQUEUEON() {
    ROOTOBJECT* root = application();
    return root && root->process_queue;
}

uint16_t OBSELBARSTATE() {
    ROOTOBJECT* root = application();
    if (!root || !program_running() || !root->process_selection_bar) return 0;
    // During data entry the state is 3. Otherwise it is 3 with the queue on and 4 with it off.
    // Example: a running program with the process bar on, no data entry and the queue off reads 4.
    if (root->data_entry) return 0x03;
    return root->process_queue ? 0x03 : 0x04;
}

void OBADDFOCUSCOUNT(int16_t n) {
    // n may be negative; the sum wraps within 16 bits.
    if (ROOTOBJECT* root = application()) root->focus_count = static_cast<int16_t>(root->focus_count + n);
}

void OBENABLEFORMWINDOWS(uint16_t mode) {
    // Outside MDI mode nothing happens, not even a change of the flag.
    if (!MDIMODE) return;
    if (mode == 1) g_forms_enabled = true;
    if (mode == 2) g_forms_enabled = false;
    ROOTOBJECT* root = application();
    // Enabled when no program runs. While one runs, enabled only during data entry with the flag
    // clear. Example: running, data entry on and flag clear enables; with the flag set it
    // disables.
    const bool enable = !program_running() || (!g_forms_enabled && root && root->data_entry);
    enable_running_form_windows(enable);
}

bool forms_kept_enabled() {
    return g_forms_enabled;
}

void OBRECORDWINDOWPOS(OBJECT* object) {
    // Objects other than the application record their own position.
    if (object && object != application()) {
        record_window_position(object);
        return;
    }
    // Past this check only the application object with a frame is recorded.
    if (object != application() || !HWNDFRAME) return;
    ROOTOBJECT* root = as_root(object);
    const int16_t state = IsZoomed(HWNDFRAME) ? 2 : IsIconic(HWNDFRAME) ? 1 : 0;
    // The window state is recorded only when it differs from the last one recorded, as statement
    // 212 with the state as number 0.
    if (state != root->recorded_state) {
        g_recorder.record_number(static_cast<uint16_t>(state), 0);
        g_recorder.record_statement(212);  // Quaxel.WindowState = <W0>
        root->recorded_state = state;
    }
    // The position is recorded only for a frame in its normal state, and only when one of the four
    // values differs from the last recorded. Example: moving from (10, 10, 640, 480) to (20, 10,
    // 640, 480) records all four numbers once.
    if (state != 0) return;
    const RECT r = frame_rect();
    const int16_t place[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                              static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
    if (std::equal(place, place + 4, root->recorded_frame)) return;
    for (uint8_t i = 0; i < 4; ++i) g_recorder.record_number(static_cast<uint16_t>(place[i]), i);
    g_recorder.record_statement(213);  // Quaxel.Move(<W0>,<W1>,<W2>,<W3>)
    std::copy(place, place + 4, root->recorded_frame);
}

bool OBPROCESSESCAPE(const MSG* message) {
    // Only an event process left behind by a run is escaped: without one a
    // click with Backspace held would post itself again and again.
    if (!message || !(GetKeyState(VK_BACK) & 0x8000) || program_running() || !OBISEVENTPROCESS()) return false;
    // Both process flags are cleared. If either is still set afterwards, the message is reported
    // as handled but not replayed.
    OBSETPROCESSSTATE(0, 0);
    if (OBISEVENTPROCESS() || OBISDATAENTRYPROCESS()) return true;
    // The press is posted again so that it reaches its window after the escape. A left press also
    // gets a matching release; a right press is posted alone. Other messages are not posted again.
    switch (message->message) {
        case WM_LBUTTONDOWN:
            PostMessage(message->hwnd, WM_LBUTTONDOWN, message->wParam, message->lParam);
            PostMessage(message->hwnd, WM_LBUTTONUP, 0, message->lParam);
            break;
        case WM_RBUTTONDOWN: PostMessage(message->hwnd, WM_RBUTTONDOWN, message->wParam, message->lParam); break;
        default: break;
    }
    // The form event loop runs, its result is dropped, and true reports the message as handled.
    FORMEVENTLOOP();
    return true;
}

void OBFLUSHINPUT() {
    MSG m;
    // A null window drains the thread's whole queue in three ranges: keyboard messages,
    // client-area mouse messages, and non-client mouse messages from move through middle double
    // click.
    while (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (PeekMessage(&m, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE)) {
    }
}

}  // namespace qx::objects::core
