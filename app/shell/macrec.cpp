// Recording of the user's actions as statements of the language.
#include "shell/macrec.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/formview.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/query.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "shell/commands.h"
#include "shell/iconbars.h"
#include "shell/msgbox.h"
#include "shell/navigate.h"
#include "shell/optdlg.h"
#include "shell/prefs.h"
#include "shell/print.h"
#include "shell/printsel.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// The root object of the language and its settings method.
constexpr uint16_t kRootObject = 26302;
// The settings method's string id; MACRECSAVESETTING emits the root object's name and this
// method's name as operands 0 and 1.
constexpr uint16_t kSaveSettings = 27100;
// The longest text recorded directly, and a piece of A$.
constexpr uint16_t kDirectText = 241;
// MACRECLONGTEXT splits longer texts into pieces of this many characters. MACRECFIELDVALUE sends
// any text longer than kDirectText through that path instead of writing it directly.
constexpr uint16_t kPiece = 229;

// The directory that was last recorded or remembered. record_directory compares against it so that
// an unchanged directory is not recorded twice.
std::string g_directory;
// Tells whether g_directory holds a value at all, so that a first directory is always recorded,
// even one equal to the cleared string. reset_recorded_directory clears it again.
bool g_directory_known = false;

// Every recorder below returns early unless this is true, so the routines cost nothing and emit
// nothing when no macro is being recorded.
bool recording() { return MACRECORDING(nullptr) != nullptr; }

// The property strings have the form "Name,type". Everything from the first comma on is cut off,
// so "Buffers,int" yields "Buffers". A string without a comma is returned whole.
std::string property_name(uint16_t id) {
    std::string text = qx::load_oem_string(id);
    if (size_t comma = text.find(','); comma != std::string::npos) text.erase(comma);
    return text;
}

// The name without its passwords.
std::string without_passwords(const char* name) {
    // A null name gives an empty text. Everything from the first ';' on is dropped, so
    // "SALES.QXD;secret" becomes "SALES.QXD".
    std::string text = name ? name : "";
    if (size_t semi = text.find(';'); semi != std::string::npos) text.erase(semi);
    return text;
}

// Builds the drive letter from the drive number ('A' + number, e.g. 2 gives "C:\") followed by the
// current directory of that drive. When DOSGETCURDIR reports failure, the buffer is emptied and
// only the drive root is returned.
std::string current_directory() {
    uint16_t drive = 0;
    DOSGETDRIVE(&drive);
    char dir[80] = {};
    if (DOSGETCURDIR(0, dir)) dir[0] = 0;
    std::string text = std::string(1, char('A' + drive)) + ":\\" + dir;
    return text;
}

// False when there is no current window; otherwise tests the window's WCV_FORM view bit.
bool form_view() { return CURWINDOW && (CURWINDOW->view & WCV_FORM); }

}  // namespace

// The Record Macro command: names the macro and starts recording, or stops
// the recording and saves it.
void record_macro_command() {
    // Relabels the Record Macro menu item with the given string id. It does nothing when there is
    // no frame window or the frame has no menu.
    const auto set_item = [](uint16_t text) {
        HMENU menu = HWNDFRAME ? GetMenu(HWNDFRAME) : nullptr;
        if (menu)
            ModifyMenu(menu, cmd::kProgramRecordMacro, MF_BYCOMMAND | MF_STRING, cmd::kProgramRecordMacro,
                       qx::load_oem_string(text).c_str());
    };
    // A second use of the command while recording ends the macro and puts back the item's starting
    // label (20900).
    if (recording()) {
        MACENDMACRO();
        set_item(20900);
        return;
    }
    char path[80] = {};
    // The dialog fills path with the macro file name. Any result other than 1 cancels the command
    // before anything is started.
    if (AUTODIALOGBOX(20156, 0, path, 8, ".QXP", 0x805, 0x2001) != 1) return;
    char name[16] = {};
    // MACMACRONAME returns a nonzero error code on failure. The error names the macro name it
    // produced, or the typed path when the name stayed empty.
    if (uint16_t e = MACMACRONAME(path, name)) RAISEERRORTEXT(name[0] ? name : path, e);
    std::string file = path;
    // ".QXP" is appended when there is no dot, or when the last dot sits in a directory part (a
    // separator follows it). So "C:\MY.DIR\MAC" becomes "C:\MY.DIR\MAC.QXP", while "MAC.TXT" is
    // kept as it is.
    if (size_t dot = file.find_last_of('.'); dot == std::string::npos || file.find_first_of("\\/", dot) != std::string::npos)
        file += ".QXP";
    char full[128] = {};
    // snprintf truncates to the 128-byte buffer, which MAKEFULLPATH then expands in place.
    std::snprintf(full, sizeof full, "%s", file.c_str());
    MAKEFULLPATH(full, 1);
    // When DOSTESTFILE reports 0 for the path, the user is asked with message 20054 naming the
    // full path. Any answer other than 1 abandons the recording.
    if (DOSTESTFILE(full) == 0) {
        char question[160];
        std::snprintf(question, sizeof question, qx::load_oem_string(20054).c_str(), full);
        if (MESSAGEBOX(reinterpret_cast<uintptr_t>(question), 0, MB_YESNO | MB_ICONQUESTION) != 1) return;
    }
    // On failure nothing is remembered and the menu label stays as it was.
    if (!MACBEGINMACRO(full, name)) return;
    // Remembers the starting directory without emitting it, so a DIRECTORY statement is recorded
    // only once the directory later changes.
    MACRECDIRECTORY(0);
    set_item(20901);
}

void reset_recorded_directory() {
    // Clearing the known flag makes the next record_directory emit its path even when it equals
    // the old text.
    g_directory.clear();
    g_directory_known = false;
}

// DIRECTORY typed while recording.
void record_directory(const char* path) {
    if (!recording() || !path) return;
    // Repeating the directory already recorded emits nothing. Otherwise the path becomes operand 0
    // of template 175 and is remembered.
    if (g_directory_known && g_directory == path) return;
    MACTEXT(path, 0);
    MACSTAT(175);
    g_directory = path;
    g_directory_known = true;
}

// A choice in a bar's box (a file or an index) as its statement.
void record_bar_choice(uint16_t template_id, const char* text) {
    if (!recording()) return;
    // A null text is recorded as an empty operand 0. The caller picks the template.
    MACTEXT(text ? text : "", 0);
    MACSTAT(template_id);
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

void MACRECSAVESETTING(uint16_t property) {
    if (!recording()) return;
    // The property name is wrapped in double quotes so it appears as a string argument. For
    // example, "Buffers,int" becomes "\"Buffers\"".
    const std::string name = "\"" + property_name(property) + "\"";
    MACTEXT(qx::load_oem_string(kRootObject).c_str(), 0);
    MACTEXT(qx::load_oem_string(kSaveSettings).c_str(), 1);
    MACTEXT(name.c_str(), 2);
    // The root object, the method and the quoted name fill operands 0 to 2 before template 262 is
    // emitted. The operands must always be set before the MACSTAT that uses them.
    MACSTAT(262);
}

void MACRECSETTING(uint16_t property, int32_t value, uint16_t flags) {
    if (!recording()) return;
    MACTEXT(qx::load_oem_string(kRootObject).c_str(), 0);
    MACTEXT(property_name(property).c_str(), 1);
    // The value is written as decimal text, so true settings passed as -1 appear as "-1".
    MACTEXT(std::to_string(value).c_str(), 2);
    MACSTAT(261);
    // Flag 4 follows the assignment with a SaveSettings statement for the same property.
    if (flags & 4) MACRECSAVESETTING(property);
}

void MACRECSETTINGTEXT(uint16_t property, const char* text, uint16_t flags) {
    if (!recording()) return;
    // A null text is passed as an empty string of length 0. The length is cut to 16 bits.
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(text ? text : "");
    v.v.str.len = uint16_t(text ? std::strlen(text) : 0);
    MACPROPSET(qx::load_oem_string(kRootObject).c_str(), property, &v);
    if (flags & 4) MACRECSAVESETTING(property);
}

void MACRECFILECMD(const char* name, uint16_t mode, uint16_t new_window) {
    if (!recording()) return;
    const std::string plain = without_passwords(name);
    MACTEXT(plain.c_str(), 0);
    // Modes 8 and 288 have templates of their own. Any other mode records its low three bits as
    // operand 1, so mode 9 records 1. new_window picks the second template of each pair.
    if (mode == 8) {
        MACSTAT(new_window ? 227 : 1);
    } else if (mode == 288) {
        MACSTAT(new_window ? 228 : 2);
    } else {
        MACWORD(uint16_t(mode & 7), 1);
        MACSTAT(new_window ? 229 : 197);
    }
}

void MACRECOPENFORM(const char* name, uint16_t mode, uint16_t new_window) {
    if (!recording()) return;
    const std::string plain = without_passwords(name);
    MACTEXT(plain.c_str(), 0);
    // Same scheme as MACRECFILECMD, with the form templates.
    if (mode == 8) {
        MACSTAT(new_window ? 230 : 25);
    } else if (mode == 288) {
        MACSTAT(new_window ? 231 : 233);
    } else {
        MACWORD(uint16_t(mode & 7), 1);
        MACSTAT(new_window ? 232 : 234);
    }
}

void MACRECDIRECTORY(uint16_t record) {
    const std::string dir = current_directory();
    // With 0 the directory is only remembered, and this happens even when no macro is recording.
    // With nonzero it goes through record_directory, which checks for recording and for repeats.
    if (!record) {
        g_directory = dir;
        g_directory_known = true;
        return;
    }
    record_directory(dir.c_str());
}

void MACFILES(const char* first, const char* second, uint16_t template_id) {
    if (!recording()) return;
    // Null names become empty operands. The caller supplies the template.
    MACTEXT(first ? first : "", 0);
    MACTEXT(second ? second : "", 1);
    MACSTAT(template_id);
}

void MACRECLONGTEXT(const char* text, uint16_t length) {
    if (!recording()) return;
    bool first = true;
    // The first flag forces one pass even for length 0, so an empty text still records one empty
    // piece. For length 500: pieces of 229, 229 and 42 characters, emitted as templates 180, 181
    // and 181; then pos is 687 and the loop stops.
    for (uint16_t pos = 0; pos < length || first; pos = uint16_t(pos + kPiece)) {
        const uint16_t n = uint16_t(length - pos < kPiece ? length - pos : kPiece);
        MACTEXTN(text + pos, n, 0);
        MACSTAT(first ? 180 : 181);
        first = false;
    }
    // Emitted once after all the pieces, whatever their number.
    MACDECLARELOCAL(2);
}

void MACRECFIELDVALUE(const char* name, const DMLVALUE* value, uint16_t attribute) {
    if (!recording()) return;
    // Cleared before any statement of this field is emitted.
    CURCOMMAND = 0;
    switch (attribute & FA_TYPEMASK) {
    case FA_TEXT: {
        // A value that is not DML_TEXT in a text field is recorded as an empty text.
        const uint16_t length = value->type == DML_TEXT ? value->v.str.len : 0;
        const char* text = value->type == DML_TEXT ? value->v.str.text : "";
        // Up to kDirectText characters, the name and the text form one template 98. A longer text
        // is first built in A$ by MACRECLONGTEXT, and then template 182 gives it to the field
        // named in operand 0.
        if (length <= kDirectText) {
            MACTEXT(name, 0);
            MACTEXTN(text, length, 1);
            MACSTAT(98);
        } else {
            MACRECLONGTEXT(text, length);
            MACTEXT(name, 0);
            MACSTAT(182);
        }
        return;
    }
    // Real, 16-bit and 32-bit fields each pass the raw value through their own operand writer and
    // template. value must not be null.
    case FA_REAL:
        MACTEXT(name, 0);
        MACFLOAT(value->v.real, 1);
        MACSTAT(99);
        return;
    case FA_INT16:
        MACTEXT(name, 0);
        MACWORD(uint16_t(value->v.i16), 1);
        MACSTAT(100);
        return;
    case FA_INT32:
        MACTEXT(name, 0);
        MACLONG(value->v.i32, 1);
        MACSTAT(101);
        return;
    case FA_DATE:
    case FA_TIME:
        // The recorder writes dates and times as their texts.
        MACTEXT(name, 0);
        // The value is formatted by its own stored type, not by the field's attribute.
        MACTEXT(FORMATVALUETEXT(value, value->type), 1);
        MACSTAT(98);
        return;
    // Other field types leave no statement.
    default: return;
    }
}

void MACRECRECORD(FILEOBJECT* file, uint16_t locked) {
    if (!recording() || !file) return;
    const bool form = form_view();
    // A locked record first emits template 223, with operand 0 set to 1 in form view and 0
    // otherwise.
    if (locked) {
        MACWORD(form ? 1 : 0, 0);
        MACSTAT(223);
    }
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        // The field list links the FIELDREC records through their LISTNODE, which is why each node
        // is cast directly.
        auto* field = reinterpret_cast<FIELDREC*>(n);
        // Deleted and calculated fields are skipped, as are fields whose FIELDTOVALUE returns
        // nonzero.
        if (field->attr & (FA_DELETED | FA_CALCULATED)) continue;
        DMLVALUE value{};
        if (FIELDTOVALUE(&value, field, 0)) continue;
        const bool text = (field->attr & FA_TYPEMASK) == FA_TEXT;
        // Empty non-text fields are left out, but text fields are always assigned, even empty
        // ones.
        if (!text && value.type == DML_EMPTY) continue;
        char display[80];
        MACRECFIELDVALUE(FIELDDISPLAYNAME(field, display), &value, field->attr);
    }
    // The closing template depends on the view: 105 in form view, 104 otherwise.
    MACSTAT(form ? 105 : 104);
}

void MACRECSELECT(uint16_t code, int16_t count) {
    if (!recording()) return;
    const bool form = form_view();
    // Bit 0x40 of the window's flags becomes the 0/1 operand of every plain selection.
    const uint16_t show_all = CURWINDOW && (CURWINDOW->flags & 0x40) ? 1 : 0;
    // A pending repeated step is flushed first as a run of count + 1 steps. Kind 1 picks the first
    // template of its pair. g_repeat is then reset so the run is not emitted twice.
    if (g_repeat.kind) {
        const uint8_t kind = g_repeat.kind;
        MACWORD(uint16_t(g_repeat.count + 1), 0);
        MACTEXT("", 1);
        g_repeat = RepeatState{};
        MACSTAT(form ? (kind == 1 ? 147 : 148) : (kind == 1 ? 14 : 15));
        MACDECLARELOCAL(1);
    }
    const auto plain = [&](uint16_t record_template, uint16_t form_template) {
        MACWORD(show_all, 0);
        MACSTAT(form ? form_template : record_template);
    };
    // Each plain code has a table-view template and a form-view template. For example, code 3
    // gives 9 or 141.
    switch (code) {
    case 3: plain(9, 141); return;
    case 5: plain(12, 144); return;
    case 6: plain(145, 146); return;
    case 7: plain(11, 143); return;
    case 9: plain(10, 142); return;
    case 4:
    case 8: {
        // Code 8 runs forward and code 4 runs backward.
        const bool forward = code == 8;
        // A negative count, a run to the end, is recorded as one step with the same templates as
        // code 7 or 5, followed by a run statement: templates 178/179 in form view (operand 0 is
        // show_all) or 176/177 in table view (operand 0 is an empty text).
        if (count < 0) {
            plain(forward ? 11 : 12, forward ? 143 : 144);
            if (form) MACWORD(show_all, 0);
            else MACTEXT("", 0);
            MACSTAT(form ? (forward ? 178 : 179) : (forward ? 176 : 177));
            return;
        }
        // A count of 0 or more is recorded as that many steps, with show_all or an empty text as
        // operand 1.
        MACWORD(uint16_t(count), 0);
        if (form) MACWORD(show_all, 1);
        else MACTEXT("", 1);
        MACSTAT(form ? (forward ? 147 : 148) : (forward ? 14 : 15));
        MACDECLARELOCAL(1);
        return;
    }
    default: return;
    }
}

void MACRECCALL(uint16_t command) {
    if (!recording()) return;
    // A command number's name is string 17000 plus that number, so command 12 uses string 17012.
    MACTEXT(qx::load_oem_string(uint16_t(command + 17000)).c_str(), 0);
    MACSTAT(23);
}

void MACSAVESETTINGS(MACSETTINGS* s) {
    *s = MACSETTINGS{};
    // The snapshot was zeroed first, so when there is no MAINSESSION the separator fields stay
    // zero.
    std::memcpy(s->start_dir, PREFS.start_dir, sizeof s->start_dir);
    s->buffers = PREFS.buffers;
    s->calcs = PREFS.calcs;
    s->ext_file_display = PREFS.ext_file_display;
    if (MAINSESSION) {
        std::memcpy(s->currency, MAINSESSION->seps.currency, sizeof s->currency);
        s->currency_after = MAINSESSION->seps.currency_after;
        s->decimal = MAINSESSION->seps.decimal;
        s->thousands = MAINSESSION->seps.thousands;
    }
    s->edit_attr = PREFS.edit_attr;
    s->display_delay = qx::interp::g_run.display_delay;
    s->ansi_convert = PREFS.ansi_convert;
    s->include_nulls = PREFS.include_nulls;
    s->ole_auto_update = PREFS.ole_auto_update;
    s->edit_font = PREFS.edit_font;
    s->table_grid = TABLEGRID;
    s->field_names = SHOWFIELDNAMES;
    s->utility_output = OUTPUTWINDOWPREF;
    s->view = CURWINDOW ? CURWINDOW->view : 0;
    s->initial_mdi = PREFS.initial_mdi;
    std::memcpy(s->margins, PREFS.margins, sizeof s->margins);
    // Clearing both font-changed bits here means MACRECSETTINGS sees only the font changes made
    // after this snapshot. So this must run before the option dialog, and MACRECSETTINGS after it.
    PRINTINGFLAG = uint8_t(PRINTINGFLAG & ~(PF_DISPLAYFONTCHANGED | PF_PRINTFONTCHANGED));
}

void MACRECSETTINGS(const MACSETTINGS* s) {
    if (!recording()) return;
    // The font bits are read before being cleared, so a second call records no font again. When
    // not recording, the bits are left alone.
    const uint8_t fonts = PRINTINGFLAG;
    PRINTINGFLAG = uint8_t(PRINTINGFLAG & ~(PF_DISPLAYFONTCHANGED | PF_PRINTFONTCHANGED));
    // Boolean settings are written as -1 for true and 0 for false.
    const auto truth = [](bool on) { return on ? -1 : 0; };
    // Each setting that differs from the snapshot is recorded with its current value. Most of them
    // pass flag 4 to add a SaveSettings statement; field names and display delay do not.
    if (PREFS.initial_mdi != s->initial_mdi) MACRECSETTING(26647, truth(PREFS.initial_mdi), 4);
    if (std::strncmp(PREFS.start_dir, s->start_dir, sizeof s->start_dir) != 0)
        MACRECSETTINGTEXT(26453, PREFS.start_dir, 4);
    if (PREFS.buffers != s->buffers) MACRECSETTING(26479, PREFS.buffers, 4);
    if (PREFS.calcs != s->calcs) MACRECSETTING(26480, PREFS.calcs, 4);
    if (PREFS.ext_file_display != s->ext_file_display) MACRECSETTING(26525, truth(PREFS.ext_file_display), 4);
    // Without a session the separators are zeroed, and every separator test below also requires
    // MAINSESSION.
    const NUMSEPS seps = MAINSESSION ? MAINSESSION->seps : NUMSEPS{};
    // The currency text is compared over the snapshot's five bytes, but at most four characters
    // are recorded.
    if (MAINSESSION && std::strncmp(seps.currency, s->currency, sizeof s->currency) != 0)
        MACRECSETTINGTEXT(26482, std::string(seps.currency, strnlen(seps.currency, 4)).c_str(), 4);
    // The property is true when currency_after is 0.
    if (MAINSESSION && seps.currency_after != s->currency_after)
        MACRECSETTING(26483, truth(seps.currency_after == 0), 4);
    if (PREFS.ansi_convert != s->ansi_convert) MACRECSETTING(26478, truth(PREFS.ansi_convert), 4);
    if (PREFS.include_nulls != s->include_nulls) MACRECSETTING(26509, truth(PREFS.include_nulls), 4);
    if (PREFS.ole_auto_update != s->ole_auto_update) MACRECSETTING(26523, truth(PREFS.ole_auto_update), 4);
    if (MAINSESSION && seps.decimal != s->decimal) MACRECSETTINGTEXT(26493, std::string(1, seps.decimal).c_str(), 4);
    if (MAINSESSION && seps.thousands != s->thousands)
        MACRECSETTINGTEXT(26531, std::string(1, seps.thousands).c_str(), 4);
    // The two low bits of edit_attr are separate properties: bit 1 is 26496 and bit 2 is 26528.
    if ((PREFS.edit_attr ^ s->edit_attr) & 1) MACRECSETTING(26496, truth(PREFS.edit_attr & 1), 4);
    if ((PREFS.edit_attr ^ s->edit_attr) & 2) MACRECSETTING(26528, truth(PREFS.edit_attr & 2), 4);
    const uint16_t view = CURWINDOW ? CURWINDOW->view : 0;
    // Only a change in the display font bit of the view is recorded, as 1 or 0 rather than -1.
    if (view != s->view && ((view ^ s->view) & WCV_DISPLAY_FONT))
        MACRECSETTING(26551, (view & WCV_DISPLAY_FONT) ? 1 : 0, 4);
    if (TABLEGRID != s->table_grid) MACRECSETTING(26419, truth(TABLEGRID), 4);
    if (SHOWFIELDNAMES != s->field_names) MACRECSETTING(26417, truth(SHOWFIELDNAMES), 0);
    // The property is true when edit_font is 0.
    if (PREFS.edit_font != s->edit_font) MACRECSETTING(26497, truth(PREFS.edit_font == 0), 4);
    if (OUTPUTWINDOWPREF != s->utility_output) MACRECSETTING(26418, truth(OUTPUTWINDOWPREF), 4);
    // The delay is recorded as 32 minus its value, so a delay of 10 records 22.
    if (qx::interp::g_run.display_delay != s->display_delay)
        MACRECSETTING(26494, 32 - qx::interp::g_run.display_delay, 0);
    if (fonts & PF_DISPLAYFONTCHANGED) {
        char text[120];
        FORMATFONTSPEC(&DISPLAYFONT, 1, text);
        MACRECSETTINGTEXT(26424, text, 4);
    }
    // A change to any margin records all four, as float operands 0 to 3, followed by templates 83
    // and 198.
    if (std::memcmp(PREFS.margins, s->margins, sizeof s->margins) != 0) {
        for (uint8_t i = 0; i < 4; ++i) MACFLOAT(PREFS.margins[i], i);
        MACSTAT(83);
        MACSTAT(198);
    }
    // The print font text is operand 0 of template 81, and template 198 follows it as it does
    // after the margins.
    if (fonts & PF_PRINTFONTCHANGED) {
        char text[120];
        FORMATFONTSPEC(&PRINTFONT, 0, text);
        MACTEXT(text, 0);
        MACSTAT(81);
        MACSTAT(198);
    }
}

// Bijective base 26. 0 gives "A" and 25 gives "Z". 26 gives 'A', then value 26/26-1 = 0 gives 'A',
// so "AA". 702 gives "AAA". The letters come out last first and are reversed into buffer. A 32-bit
// number needs at most 7 letters, so buffer needs room for 8 bytes.
char* COLUMNLETTERS(uint32_t number, char* buffer) {
    char text[16];
    int n = 0;
    uint32_t value = number;
    for (;;) {
        text[n++] = char('A' + value % 26);
        if (value < 26) break;
        value = value / 26 - 1;
    }
    for (int i = 0; i < n; ++i) buffer[i] = text[n - 1 - i];
    buffer[n] = 0;
    return buffer;
}

// The query option bits kept before a query dialog.
static uint8_t g_kept_query_options = 0;

// Must be called before the query dialog, because MACRECQUERY compares against this copy and
// restores it.
void MACSAVEQUERYOPTIONS(void) { g_kept_query_options = QUERYOPTIONS; }

// The statements of a crunched text, split at colons outside double quotes.
static std::vector<std::string> uncrunched_statements(const char* crunched) {
    std::vector<std::string> list;
    // Null or empty input gives an empty list, so no statement is recorded.
    if (!crunched || !*crunched) return list;
    std::vector<char> text(32768, 0);
    uint16_t length = 0;
    EXUNCRUN(crunched, text.data(), &length);
    std::string one;
    bool quoted = false;
    for (const char* p = text.data(); *p; ++p) {
        // Each double quote toggles the quoted state, so the colon in B = "x:y" does not split.
        if (*p == '"') quoted = !quoted;
        if (*p == ':' && !quoted) {
            list.push_back(one);
            one.clear();
            continue;
        }
        one += *p;
    }
    // The last piece is always added, so a trailing colon leaves an empty last statement. For
    // example, "A = 1 : B = 2" gives "A = 1" and "B = 2" after the surrounding spaces are trimmed.
    list.push_back(one);
    for (std::string& s : list) {
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        while (!s.empty() && s.back() == ' ') s.pop_back();
    }
    return list;
}

void MACRECUPDATE(const char* update, const char* condition) {
    if (!qx::shell::recording()) return;
    const std::vector<std::string> statements = uncrunched_statements(update);
    for (size_t i = 0; i < statements.size(); ++i) {
        MACTEXT(statements[i].c_str(), 0);
        // Only the first statement carries the remark and template 95. Each later one uses 96.
        if (i == 0) {
            MACREMARK(nullptr, 4);
            MACSTAT(95);
        } else {
            MACSTAT(96);
        }
    }
    // The condition, when present, is uncrunched whole and wrapped with template 34. Template 97
    // always closes the update.
    if (condition && *condition) {
        std::vector<char> text(32768, 0);
        uint16_t length = 0;
        EXUNCRUN(condition, text.data(), &length);
        MACTEXT(text.data(), 0);
        MACSTATWRAP(34);
    }
    MACSTAT(97);
}

void MACRECPRINTERSETUP(void) {
    if (!qx::shell::recording()) return;
    char device[80] = {}, driver[80] = {}, port[80] = {};
    // Each name is read into an 80-byte buffer. The device is operand 0 and the port is operand 1.
    qx::shell::printer_names(device, driver, port, sizeof device);
    MACTEXT(device, 0);
    MACTEXT(port, 1);
    // The ten device-mode fields become operands 2 to 11. A failing read raises the
    // insufficient-memory error.
    for (uint16_t n = 1; n <= 10; ++n) {
        int16_t value = 0;
        if (qx::shell::printer_field(n, &value, false)) RAISEERROR(qx::msg::kInsufficientMemory);
        MACWORD(uint16_t(value), uint8_t(n + 1));
    }
    MACSTAT(224);
}

}  // extern "C"

// The names of the file's selected fields joined with "," (at most 4000
// characters).
std::string qx::shell::field_selection_text(FILEOBJECT* file) {
    std::string names;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        // The count includes a comma even for the first name. Listing stops at the first name that
        // would pass 4000 characters, and later shorter names are not tried. For example, fields A
        // and B give "A,B".
        if (names.size() + std::strlen(f->name) + 1 > 4000) break;
        if (!names.empty()) names += ',';
        names += f->name;
    }
    return names;
}

extern "C" {

void MACRECFIELDLAYOUT(const uint8_t* old_layout, FIELDREC* field, uint16_t flags) {
    // Flag 0x100 needs the six bytes kept before the change. Without them, or without a field,
    // nothing is recorded.
    if (!qx::shell::recording() || !field || ((flags & 0x100) && !old_layout)) return;
    const uint8_t now[6] = {field->display_width, field->row,    field->column,
                            field->format_width,  field->height, field->width};
    // When all six bytes are unchanged, nothing is recorded.
    if ((flags & 0x100) && !std::memcmp(now, old_layout, sizeof now)) return;
    char name[80];
    MACTEXT(FIELDDISPLAYNAME(field, name), 0);
    if (flags & 0x100) {
        // Page row, page column, height, page width, column width, natural width.
        const int order[6] = {1, 2, 4, 5, 0, 3};
        // Operands 1 to 6 take row, column, height, width, display_width and format_width, in that
        // order.
        for (uint8_t slot = 1; slot <= 6; ++slot) MACWORD(now[order[slot - 1]], slot);
        MACSTAT(82);
    } else if (flags & 4) {
        // MODIFY PAGE VIEW reads the column before the row.
        MACWORD(field->column, 1);
        MACWORD(field->row, 2);
        MACSTAT(44);
    } else if (flags & 2) {
        MACWORD(field->display_width, 1);
        MACSTAT(45);
    }
}

void MACRECFIELDSELECTION(FILEOBJECT* file, const char* old_list) {
    if (!qx::shell::recording() || !file) return;
    const std::string names = qx::shell::field_selection_text(file);
    // A list equal to the old one emits nothing. A null old list always records.
    if (old_list && names == old_list) return;
    // Longer lists go through A$ with template 184, the same limit as kDirectText.
    if (names.size() > 241) {
        MACRECLONGTEXT(names.c_str(), uint16_t(names.size()));
        MACSTAT(184);
        return;
    }
    MACTEXT(names.c_str(), 0);
    MACSTAT(42);
}

}  // extern "C"

// ---- The import or export job ----

namespace {

// One end of a transfer: the converter object's name and the layout kind that decides which
// properties are recorded.
struct ConverterSide {
    std::string object;  // "Quaxel.Converters.CODE"
    uint16_t layout;     // the converter's kind; 0 for the native one
};

ConverterSide converter_side(const IEFORMAT* format) {
    // A null format or an empty code falls back to string 29114. The object name joins the root,
    // string 27412 and the code with dots.
    std::string code = format && format->code[0] ? std::string(format->code) : qx::load_oem_string(29114);
    return {qx::load_oem_string(26302) + "." + qx::load_oem_string(27412) + "." + code,
            uint16_t(format ? format->layout : 0)};
}

void record_text_property(const std::string& object, const char* name, const char* text) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(text ? text : "");
    v.v.str.len = uint16_t(text ? std::strlen(text) : 0);
    // The property name goes in as a pointer value, in the argument that MACRECSETTINGTEXT fills
    // with a string id.
    MACPROPSET(object.c_str(), reinterpret_cast<uintptr_t>(name), &v);
}

void record_number_property(const std::string& object, const char* name, int32_t value) {
    DMLVALUE v{};
    v.type = DML_LONG;
    v.v.i32 = value;
    MACPROPSET(object.c_str(), reinterpret_cast<uintptr_t>(name), &v);
}

void record_separators(const std::string& object, const IEJOB& job, bool field_separator) {
    record_text_property(object, "RecordSeparator", job.record_separator);
    // Only the delimited layout passes true and records a field separator. The plain text layout
    // records the others alone.
    if (field_separator) record_text_property(object, "FieldSeparator", job.field_separator);
    record_text_property(object, "FieldDelimiter", job.field_delimiter);
    record_number_property(object, "ANSIConvert", (job.options & IE_ANSI) ? -1 : 0);
}

}  // namespace

extern "C" void MACRECIMPORTEXPORT(void) {
    if (!qx::shell::recording()) return;
    const IEJOB& job = qx::exchange::transfer_job();
    const ConverterSide source = converter_side(job.source_format);
    const ConverterSide target = converter_side(job.target_format);
    const std::string quaxel = qx::load_oem_string(1500);
    // A side without a title is named by string 1500.
    record_text_property(source.object, "SourceFormat", job.source_title ? job.source_title : quaxel.c_str());
    record_text_property(source.object, "SourceFile", job.source_name);
    record_number_property(source.object, "Descending", (job.options & IE_DESCENDING) ? -1 : 0);
    record_number_property(source.object, "Merge", (job.options & IE_MERGE) ? -1 : 0);
    // Layout-specific properties are set on each side by that side's own layout, but both sides
    // read the same separators and name_row from the one job.
    if (source.layout == IE_LAYOUT_SPREADSHEET) record_number_property(source.object, "LabelRow", job.name_row);
    if (source.layout == IE_LAYOUT_DELIMITED) record_separators(source.object, job, true);
    if (source.layout == IE_LAYOUT_TEXT) record_separators(source.object, job, false);
    record_text_property(target.object, "DestFormat", job.target_title ? job.target_title : quaxel.c_str());
    record_text_property(target.object, "DestFile", job.target_name);
    // UseLabels is -1 whenever name_row is above 0.
    if (target.layout == IE_LAYOUT_SPREADSHEET)
        record_number_property(target.object, "UseLabels", job.name_row > 0 ? -1 : 0);
    if (target.layout == IE_LAYOUT_DELIMITED) record_separators(target.object, job, true);
    if (target.layout == IE_LAYOUT_TEXT) record_separators(target.object, job, false);
    // IndexSkip is recorded only when there is no target format, which is the native converter.
    if (!job.target_format) record_number_property(target.object, "IndexSkip", job.conflict_rule);
    // The target is operand 0 and the source is operand 1 of template 266, after all their
    // properties.
    MACTEXT(target.object.c_str(), 0);
    MACTEXT(source.object.c_str(), 1);
    MACSTAT(266);
}

// ---- Queries ----

namespace {

std::string uncrunched(const char* crunched) {
    // Null or empty input gives an empty text. Otherwise the result ends at the first NUL of the
    // 32 KB buffer, and the returned length is not used.
    if (!crunched || !*crunched) return {};
    std::vector<char> text(32768, 0);
    uint16_t length = 0;
    EXUNCRUN(crunched, text.data(), &length);
    return text.data();
}

// The query options that differ from the kept ones, as properties.
void record_query_options(uint16_t consistency, uint16_t optimizer) {
    const bool kept_consistency = (g_kept_query_options & 2) != 0;
    const bool kept_optimizer = (g_kept_query_options & 1) != 0;
    // Only options whose on/off state differs from the kept bits are set, without a settings save.
    if ((consistency != 0) != kept_consistency) MACRECSETTING(26498, consistency ? -1 : 0, 0);
    if ((optimizer != 0) != kept_optimizer) MACRECSETTING(26524, optimizer ? -1 : 0, 0);
}

}  // namespace

extern "C" void MACRECQUERY(const QUERYRECORD* query, uint16_t kind, const char* destination) {
    if (!qx::shell::recording() || !query) return;
    // A changed directory is recorded before the query so the file path resolves on playback.
    MACRECDIRECTORY(1);
    const uint16_t consistency = query->options & QO_CONSISTENCY;
    const uint16_t optimizer = query->options & QO_OPTIMIZE;
    // The query's own options are set before it runs, and the kept ones are put back after
    // template 36.
    record_query_options(consistency, optimizer);
    MACTEXT(query->file.path, 0);
    MACWORD((query->header_options & QH_DATE) ? 1 : 0, 1);
    MACWORD((query->header_options & QH_PAGE) ? 1 : 0, 2);
    MACSTAT(225);
    MACREMARK(nullptr, 4);
    // The column list is cut to its first 1024 characters.
    const std::string columns = uncrunched(query->text[QT_COLUMNS]).substr(0, 1024);
    MACTEXT(columns.c_str(), 0);
    MACSTATWRAP(kind == 520 ? 139 : 32);
    const std::string report = uncrunched(query->text[QT_REPORT]);
    if (!report.empty()) {
        MACTEXT(report.c_str(), 0);
        // A report text that begins with "REPORT", in any case, is emitted with template 96; any
        // other report text uses 33.
        MACSTATWRAP(strncasecmp(report.c_str(), "REPORT", 6) == 0 ? 96 : 33);
    }
    const std::string condition = uncrunched(query->text[QT_CONDITION]);
    if (!condition.empty()) {
        MACTEXT(condition.c_str(), 0);
        MACSTATWRAP(34);
    }
    const std::string order = uncrunched(query->text[QT_ORDER]);
    if (!order.empty()) {
        MACTEXT(order.c_str(), 0);
        MACSTATWRAP(35);
    }
    // Kinds 1, 1025, 4 and 260 take the destination text, with null treated as empty. Kinds 32,
    // 2064 and 3074 emit only their template. Other kinds add nothing before template 36.
    switch (kind) {
        case 1:
        case 1025: MACTEXT(destination ? destination : "", 0); MACSTAT(37); break;
        case 4: MACTEXT(destination ? destination : "", 0); MACSTAT(39); break;
        case 260: MACTEXT(destination ? destination : "", 0); MACSTAT(41); break;
        case 32: MACSTAT(235); break;
        case 2064: MACSTAT(138); break;
        case 3074: MACSTAT(38); break;
        default: break;
    }
    MACSTAT(36);
    // The options go back to what they were.
    const uint16_t kept_consistency = (g_kept_query_options & 2) ? 1 : 0;
    const uint16_t kept_optimizer = (g_kept_query_options & 1) ? 1 : 0;
    // For example, with kept bit 2 set and consistency off in the query, 26498 is recorded as 0
    // before the query and -1 here.
    if ((consistency != 0) != (kept_consistency != 0)) MACRECSETTING(26498, kept_consistency ? -1 : 0, 0);
    if ((optimizer != 0) != (kept_optimizer != 0)) MACRECSETTING(26524, kept_optimizer ? -1 : 0, 0);
}

// ---- Printing ----

namespace {

bool form_shown() { return CURWINDOW && (CURWINDOW->flags & WCF_FORM_SHOWN); }

// PRINT FILE of the current file in its index's order with its filter.
void record_file_print() {
    // Without a window or a current file, nothing is recorded.
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    if (!file) return;
    MACTEXT(file->name, 0);
    const INDEXREC* index = file->current_index;
    const char* key = index && index->key_field_name ? index->key_field_name : nullptr;
    // With no index or no key field name, a pair of double quotes is recorded instead.
    MACTEXT(key ? key : "\"\"", 1);
    // The file's filter is crunched text and is uncrunched before it becomes operand 2.
    const std::string condition = uncrunched(qx::interp::file_filter(file).c_str());
    MACTEXT(condition.c_str(), 2);
    MACSTAT(84);
}

// PRINT CURRENT USING: the centre option and the kinds of objects the last
// form print took, in the order the statement reads them.
void record_form_print() {
    const PRINTOPTIONS o = qx::formview::last_print_options();
    // Each of the eight operands 1 to 8 is 1 when the printed mask shares any bit with its entry.
    // The first two entries are the same mask.
    const uint16_t masks[8] = {0x0003, 0x0003, 0x0004, 0x0010, 0x0008, 0x0160, 0x0080, 0x0600};
    MACWORD((o.options & PO_CENTRE) ? 1 : 0, 0);
    for (uint8_t i = 0; i < 8; ++i) MACWORD((o.mask & masks[i]) ? 1 : 0, uint8_t(i + 1));
    MACSTAT(92);
}

}  // namespace

extern "C" void MACRECPRINT(uint16_t flags) {
    if (!qx::shell::recording()) return;
    // The choice made in the last Print dialog decides the statement.
    switch (qx::shell::last_print_choice()) {
        case 102:
            // Choice 102 records template 85 while a form is shown, and otherwise a PRINT FILE of
            // the current file.
            if (form_shown()) MACSTAT(85);
            else record_file_print();
            break;
        case 103:
        case 104:
        case 105: break;  // the status prints record themselves
        case 106:
            MACTEXT(qx::shell::last_printed_name(), 0);
            MACSTAT(89);
            break;
        case 107:
            MACTEXT(qx::shell::last_printed_name(), 0);
            MACSTAT(90);
            break;
        case 109: MACSTAT(254); break;
        default:
            if (form_shown()) record_form_print();
            else MACSTAT(91);
            break;
    }
    // Printing minimised the frame: its state after the print follows.
    if ((flags & 0xFF) && HWNDFRAME)
        MACRECSETTING(26651, IsZoomed(HWNDFRAME) ? 2 : IsIconic(HWNDFRAME) ? 1 : 0, 0);
}

extern "C" void MACRECSTATUSPRINT(uint16_t kind) {
    if (!qx::shell::recording()) return;
    switch (kind) {
        case 'd': MACSTAT(86); break;
        case 'e': MACSTAT(87); break;
        case 'f':
            MACTEXT(CURWINDOW && CURWINDOW->current_file ? CURWINDOW->current_file->name : "", 0);
            MACSTAT(88);
            break;
        default: break;
    }
}

// ---- The clipboard and labels ----

extern "C" void MACRECPASTE(void) {
    // Without recording, or when the clipboard cannot be opened, nothing happens.
    if (!qx::shell::recording() || !OpenClipboard(HWNDFRAME)) return;
    std::string text;
    bool fits = false;
    if (HGLOBAL h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        if (const char* p = static_cast<const char*>(GlobalLock(h))) {
            // Scanning at most 4001 bytes tells a text over 4000 apart without reading further.
            const size_t n = strnlen(p, 4001);
            fits = n <= 4000;
            if (fits) text.assign(p, n);
        }
        GlobalUnlock(h);
    }
    // The clipboard is closed before anything is recorded. Missing or too-long text records
    // nothing. An empty text still records one empty piece.
    CloseClipboard();
    if (!fits) return;
    // The clipboard text is converted in place from ANSI to the OEM character set before it is
    // recorded.
    AnsiToOemBuff(text.data(), text.data(), static_cast<uint32_t>(text.size()));
    MACRECLONGTEXT(text.data(), uint16_t(text.size()));
    MACSTAT(214);
}

extern "C" void MACRECLABELS(FILEOBJECT* file, const char* condition, const uint16_t* settings) {
    if (!qx::shell::recording() || !file) return;
    MACTEXT(file->name, 0);
    const std::string text = uncrunched(condition);
    const bool filtered = !text.empty();
    // With a condition, the eighteen settings shift to operands 2 to 19 and template 114 is used.
    // Without one they take operands 1 to 18 with template 113. settings must hold eighteen
    // values.
    if (filtered) MACTEXT(text.c_str(), 1);
    const uint8_t first = filtered ? 2 : 1;
    for (uint8_t i = 0; i < 18; ++i) MACWORD(settings[i], uint8_t(first + i));
    MACSTAT(filtered ? 114 : 113);
}
