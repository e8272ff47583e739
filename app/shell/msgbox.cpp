// Error reports, message boxes and the dialog runners of the main program:
// the owner choice, quiet messages as timed notes in the status bar, the
// restored wait cursor, the generic request.
#include "shell/msgbox.h"

#include <cstring>
#include <string>

#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/form.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/statusbar.h"
#include "qx/stockobj.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"
#include "shell/filelink.h"
#include "shell/layout.h"
#include "shell/listreq.h"
#include "shell/msgloop.h"
#include "shell/output.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/utilhooks.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// Defined with C linkage to match the header. request_dialog clears OPENMODE before each request.
// AUTODIALOGBOX hands it to the requester that is not the list requester, and takes that
// requester's word back only when the dialog could be created.
uint16_t OPENMODE = 0;
uint16_t NEWWINDOWCHOICE = 0;
uint16_t TEMPLATECHOICE = 0;
// Holds at most 79 characters and a terminator. AUTODIALOGBOX cuts a chosen template's path to
// fit, and template_named compares it ignoring case when a preset template is asked for.
char TEMPLATEFILE[80] = {};
// AUTODIALOGBOX copies these into its request and sets both back to 0 before it returns, so a
// position serves one dialog only.
int16_t DLGPOSX = 0, DLGPOSY = 0;
uint16_t REQUESTRESULT = 0;
}

namespace qx::shell {

namespace {

// Raised only by ERRORBOX after the quiet messages have branched off, so status-bar notes never
// count.
int g_error_boxes = 0;

// Called after each box. The wait cursor comes back only when the UI state word still has its wait
// bit.
void restore_wait_cursor() {
    if (UISTATEWORD & UI_WAITCURSOR) SHOWWAITCURSOR();
}

// A quiet message: its bell and switch bit, and how long the note stays.
struct Note {
    uint16_t number;
    uint16_t bit;  // 0: no bell and no switch
    uint16_t ms;
};
// Only the numbers 8, 10, 11 and 364 have entries; any other number keeps bit 0 and the 5000 ms
// default of quiet_note. Number 10, for example, rings and is switched by bit 0x10 and stays 1500
// ms, while 364 neither rings nor can be switched off.
constexpr Note kNotes[] = {{11, 0x20, 500}, {10, 0x10, 1500}, {8, 0x200, 2500}, {364, 0, 1500}};

// The address a text-or-id argument of the message calls stands for.
QXTEXT text_of(const char* text) {
    // The pointer's value itself becomes the argument. quiet_note tells an id from an address only
    // by the value being nonzero and below 65536.
    return reinterpret_cast<QXTEXT>(text);
}

// Returns 1 on every path, whether the note was shown, switched off by its option bit or dropped
// for want of a status bar. Bit 0x200 of number gives switch bit 0x100 and 5000 ms; otherwise the
// low nine bits look up kNotes.
uint16_t quiet_note(const char* text, uint16_t number) {
    const uint16_t n = number & 0x1FF;
    uint16_t bit = 0, ms = 5000;
    QXTEXT shown = 0;
    if (number & 0x200) {
        bit = 0x100;
        // With a nonzero number the insert text wins when given, else the number's string id is
        // used. With number 0 the text is used even when null.
        shown = n ? (text ? text_of(text) : n) : text_of(text);
    } else {
        for (const Note& note : kNotes)
            if (note.number == n) {
                bit = note.bit;
                ms = note.ms;
            }
        // Without bit 0x200 the break message shows string 20525 in place of its own text, while
        // other numbers prefer the insert text over their own string.
        shown = n == msg::kBreak ? 20525 : text ? text_of(text) : n;
    }
    // A message with a bit rings unless that bit is set in MESSAGEBELLS, and is dropped after the
    // bell when the bit is set in MESSAGEOPTIONS. Example: number 8 with 0x200 clear in
    // MESSAGEBELLS beeps, then shows for 2500 ms if MESSAGEOPTIONS lacks 0x200.
    if (bit && !(MESSAGEBELLS & bit)) MessageBeep(0);
    if (bit && (MESSAGEOPTIONS & bit)) return 1;
    if (!HWNDSTATUSBAR) return 1;
    char oem[81] = {};
    // A nonzero value below 65536 is an id. Its string is loaded in the OEM set into the local
    // buffer, whose address replaces it while the buffer still exists for SHOWSTATUSTEXT.
    if (shown && shown < 65536) {
        QXLOADOEMSTRING(uint16_t(shown), oem, sizeof oem);
        shown = text_of(oem);
    }
    // The bar's timed text is sent with 0 first, the text is shown, and only then is the note's
    // duration sent.
    SendMessage(HWNDSTATUSBAR, QXSB_TIMEDTEXT, 0, 0);
    SHOWSTATUSTEXT(shown);
    SendMessage(HWNDSTATUSBAR, QXSB_TIMEDTEXT, ms, 0);
    return 1;
}

// The generic request's file pattern: "*" and an extension beginning with
// ".", else the text given.
void make_pattern(char* pattern, size_t size, const char* extension) {
    // Example: ".dat" gives "*.dat", while "*.txt" or "abc" are copied as they stand. A null
    // extension gives an empty pattern.
    std::string p;
    if (extension && extension[0] == '.')
        p = std::string("*") + extension;
    else if (extension)
        p = extension;
    // Copies at most size - 1 characters and terminates by hand, since strncpy leaves a cut copy
    // unterminated; size must be at least 1.
    std::strncpy(pattern, p.c_str(), size - 1);
    pattern[size - 1] = 0;
}

// The template entry of a path, or null.
LISTNODE* template_named(const char* path) {
    // Each node of TEMPLATELIST is read as a template entry. The first whose path equals the
    // argument, ignoring case, is returned.
    for (LISTNODE* n = TEMPLATELIST.first; n; n = n->next)
        if (STRCOMPAREI(reinterpret_cast<TEMPLATEENTRY*>(n)->path, path) == 0) return n;
    return nullptr;
}

}  // namespace

int error_boxes_shown() {
    return g_error_boxes;
}

void reset_error_boxes() {
    g_error_boxes = 0;
}

HWND box_owner() {
    HWND active = GetActiveWindow();
    // The active window is taken only when there is one, the frame exists and QXGETMAINWIN maps it
    // to the frame. Otherwise the result is the frame, which is null before it exists.
    return active && HWNDFRAME && QXGETMAINWIN(active) == HWNDFRAME ? active : HWNDFRAME;
}

uint16_t request_dialog(QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length, const char* extension,
                        uint32_t flags, uint16_t kind, int16_t x, int16_t y, uint16_t* open_mode) {
    DLGPOSX = x;
    DLGPOSY = y;
    HELPCONTEXT = 0;
    // Cleared so that the list requester (kind 9), which does not write OPENMODE, and a dialog
    // that could not be created both leave *open_mode at 0.
    OPENMODE = 0;
    const uint16_t confirmed = AUTODIALOGBOX(first, second, buffer, max_length, extension, flags, kind);
    if (open_mode) *open_mode = OPENMODE;
    return confirmed;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

uint16_t ERRORBOX(const char* text, uint16_t number) {
    const uint16_t n = number & 0x1FF;
    // Besides each number with bit 0x200, these four numbers go to the status bar rather than a
    // box.
    const bool quiet = (number & 0x200) || n == qx::msg::kExactMatchNotFound || n == qx::msg::kEndOfFile ||
                       n == qx::msg::kBreak || n == qx::msg::kNoExternalData;
    if (quiet) return quiet_note(text, number);
    // HWNDOWNER holds the chosen owner for the span of the box and is put back afterwards, so code
    // running during the box sees that owner.
    HWND saved = HWNDOWNER;
    HWNDOWNER = box_owner();
    ++g_error_boxes;
    uint16_t r = uint16_t(QXERROR(HWNDOWNER, text, number));
    HWNDOWNER = saved;
    restore_wait_cursor();
    return r;
}

uint16_t MESSAGEBOX(uintptr_t first, uintptr_t second, uint16_t style) {
    HWND saved = HWNDOWNER;
    HWNDOWNER = box_owner();
    char title[81] = {};
    GETAPPTITLE(title, 1);
    uint16_t r = uint16_t(QXMSGBOX(HWNDOWNER, qx::text_arg(title), first, second, style));
    // Cleared after the box, so a help context set for it serves this one box only.
    HELPCONTEXT = 0;
    HWNDOWNER = saved;
    restore_wait_cursor();
    return r;
}

void NOMEMORYBOX(void) {
    // Unlike the other boxes, this keeps an owner already set and leaves HWNDOWNER unchanged.
    QXNOMEMORY(HWNDOWNER ? HWNDOWNER : box_owner());
}

intptr_t RUNDIALOG(uint16_t template_id, DLGPROC procedure, intptr_t parameter) {
    // Read before the dialog, so the wait cursor returns afterwards only when it was on at the
    // start and the owner is the frame.
    const uint16_t state = UISTATEWORD;
    HWND saved = HWNDOWNER;
    HWND owner = box_owner();
    HWNDOWNER = owner;
    POPUPLIST popups{};
    ENABLEWINDOWPOPUPS(owner, &popups, 0);
    int16_t r = QXDIALOGBOXPARAM(template_id, owner, procedure, LPARAM(parameter));
    ENABLEWINDOWPOPUPS(owner, &popups, 1);
    intptr_t result = r;
    // -1 means the dialog could not be created: QXNODIALOG is called for the owner and the caller
    // gets 0.
    if (r == -1) {
        QXNODIALOG(owner);
        result = 0;
    }
    if (owner == HWNDFRAME && (state & UI_WAITCURSOR)) SHOWWAITCURSOR();
    HELPCONTEXT = 0;
    HWNDOWNER = saved;
    return result;
}

uint16_t AUTODIALOGBOX(QXTEXT first, QXTEXT second, char* buffer, uint16_t max_length, const char* extension,
                       uint32_t flags, uint16_t kind) {
    HWND active = GetActiveWindow();
    // An owner already set by a caller is kept rather than chosen anew.
    HWND owner = HWNDOWNER ? HWNDOWNER : box_owner();
    // True when there is no current window, it has no window or only the frame, or it has a
    // current file. It reaches the requester only when ADF_NEWWINDOW asks for it.
    const bool new_window = !CURWINDOW || !CURWINDOW->window || CURWINDOW->window == HWNDFRAME ||
                            CURWINDOW->current_file;
    POPUPLIST popups{};
    ENABLEWINDOWPOPUPS(owner, &popups, 0);
    int16_t result;
    // The low byte of kind picks the requester, and in the other branch the high byte goes in as
    // options. The list requester leaves OPENMODE, NEWWINDOWCHOICE, the template choice and
    // REQUESTRESULT untouched.
    if ((kind & 0xFF) == 9) {
        GenericRequest r;
        r.owner = owner;
        r.first = first;
        r.second = second;
        r.text = buffer;
        r.max_length = max_length;
        r.flags = flags;
        r.kind = kind;
        // With ADF_DEFEXT or ADF_CHECKBOX the extension argument passes as it stands; otherwise it
        // becomes a file pattern.
        if (flags & (ADF_DEFEXT | ADF_CHECKBOX))
            r.extension = extension;
        else
            make_pattern(r.pattern, sizeof r.pattern, extension);
        r.x = DLGPOSX;
        r.y = DLGPOSY;
        r.help = HELPCONTEXT;
        if (flags & ADF_NEWWINDOW) r.new_window = new_window ? 1 : 0;
        result = int16_t(run_list_requester(&r));
    } else {
        AUTODLGREQUEST q{};
        q.owner = owner;
        q.prompt = first;
        q.prompt2 = second;
        q.text = buffer;
        q.max_len = max_length;
        // The flags split into two words; ADF_NEWWINDOW (0x10000), for example, lands as 1 in
        // flags_b.
        q.flags_a = uint16_t(flags & 0xFFFF);
        q.flags_b = uint16_t(flags >> 16);
        q.kind = uint8_t(kind & 0xFF);
        q.options = uint8_t(kind >> 8);
        q.result = OPENMODE;
        if (flags & (ADF_DEFEXT | ADF_CHECKBOX))
            q.check_text = const_cast<char*>(extension);
        else
            make_pattern(q.pattern, sizeof q.pattern, extension);
        q.x = DLGPOSX;
        q.y = DLGPOSY;
        q.list_proc = AUTODLGDATA;
        q.help_id = HELPCONTEXT;
        if (flags & ADF_NEWWINDOW) q.new_window = new_window ? 1 : 0;
        if (flags & (ADF_TEMPLATE | ADF_PRESETTEMPLATE)) {
            q.templates = &TEMPLATELIST;
            if (flags & ADF_PRESETTEMPLATE) q.chosen_template = template_named(TEMPLATEFILE);
        }
        // Either bit 0x1000 or 0x2000 of kind frees the current window's view handles before the
        // request.
        if (kind & 0x3000) view_call(VIEW_FREE_HANDLES, CURWINDOW, 0);
        result = utility_hooks().generic_request(&q);
        // These outputs are stored after each request, confirmed or not. TEMPLATEFILE changes only
        // when a template was both offered and chosen.
        if (flags & ADF_NEWWINDOW) NEWWINDOWCHOICE = q.new_window;
        if (flags & ADF_TEMPLATE) {
            TEMPLATECHOICE = q.from_template;
            if (q.from_template && q.chosen_template) {
                const char* path = reinterpret_cast<TEMPLATEENTRY*>(q.chosen_template)->path;
                std::strncpy(TEMPLATEFILE, path, sizeof TEMPLATEFILE - 1);
                TEMPLATEFILE[sizeof TEMPLATEFILE - 1] = 0;
            }
        }
        REQUESTRESULT = q.filter_index;
        HELPCONTEXT = 0;
        NOTIFYWINDOWCHANGE(CURWINDOW, WCHG_TITLES);
        if (result == -1) {
            QXNODIALOG(owner);
            result = 0;
        } else {
            OPENMODE = q.result;
        }
    }
    ENABLEWINDOWPOPUPS(owner, &popups, 1);
    // Focus goes back to the window active before the request only when that window still exists.
    if (active && IsWindow(active)) SetFocus(active);
    DLGPOSX = DLGPOSY = 0;
    // Only 1 counts as confirmed; 0, a dialog that could not be created and any other value give
    // 0.
    return result == 1 ? 1 : 0;
}

int16_t AUTODLGDATA(uintptr_t data, HWND list, uint16_t code) {
    if (code == 11) {
        qx::interp::fill_program_names(list);
        return 0;
    }
    if (code == 0x1001) {
        // A list of form files: reports or forms are dropped as asked.
        for (int i = int(SendMessage(list, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i) {
            char ansi[128] = {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(ansi));
            char name[128] = {};
            AnsiToOem(ansi, name);
            uint16_t form_flags = 0;
            // A form file whose flags cannot be read counts as a form, not a report, so it is
            // deleted only under ADF_NOFORMS. With ADF_NOREPORTS, an item whose flags have bit 1
            // set is deleted.
            const bool read = LOADFORMFLAGS(name, MAINHEAP, &form_flags) == 0;
            const bool report = read && (form_flags & 1);
            if ((report && (data & ADF_NOREPORTS)) || ((!report) && (data & ADF_NOFORMS)))
                SendMessage(list, LB_DELETESTRING, WPARAM(i), 0);
        }
        return 0;
    }
    // A lookup list keeps its kind under the options of its high byte.
    if ((code & 0xFF) == 8) code = 8;
    // Without a current window, FILLNAMELIST gets a null file; data is read as a text address.
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    return int16_t(FILLNAMELIST(file, reinterpret_cast<const char*>(data), list, code));
}

}  // extern "C"
