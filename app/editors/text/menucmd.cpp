// The commands of the program editor's and the text editor's menus, the
// list of open programs in the program editor's Edit menu and the enabling
// of items as a menu opens.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/programfile.h"
#include "editors/text/dialogs.h"
#include "editors/text/editor.h"
#include "editors/text/find.h"
#include "editors/text/textfile.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/cruncher.h"
#include "qx/dlgctl.h"
#include "qx/exprcrunch.h"
#include "qx/help.h"
#include "qx/mru.h"
#include "qx/msgnum.h"
#include "qx/querydlg.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qxplat/dialogs.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// Gate for menu commands: while false, editor_menu_command rings the alert and drops the command.
// TXMENUCOMMAND clears it for the length of each command and puts back the earlier value
// afterwards, so a command that arrives while another is still running is refused.
bool g_accepting = true;
// Auto-Edit is on while its flag is clear.
constexpr uint16_t kAutoEditOff = 4, kAutoHide = 8;
// Set by the Run command. editor_run_ended reads it and clears it, so only a run started from the
// editor can reopen the editor at the line of an error.
bool g_run_from_editor = false;
// Records that Run hid the editor window because Auto-Hide was on. editor_run_ended shows the
// window again only in that case.
bool g_hidden_for_run = false;

// Messages to the main window: a menu command (id in wParam) and the run of
// the current program.
constexpr UINT kMenuCommand = 1125;
// Posted to the main window with kMenuCommand rather than run here, so the run starts after this
// command has returned.
constexpr uint16_t kRunProgramCommand = cmd::kProgramRun;

// The open programs take consecutive ids starting here, one per listed program. The last id,
// kMorePrograms, is the item that lists the rest. At most kListedPrograms entries are listed, so
// with kListedPrograms at 7 the ids first to first+6 are used.
constexpr uint16_t kFirstOpenProgram = cmd::program::kOpenProgramFirst;
constexpr uint16_t kMorePrograms = cmd::program::kOpenProgramLast;
constexpr int kListedPrograms = 7;
// An id of a recent-files item minus these gives the entry's index k, which is handed to
// recent_file.
constexpr uint16_t kFirstRecentProgram = cmd::program::kFileRecentFirst,
                   kFirstRecentText = cmd::text::kFileRecentFirst;
// The recorder's template of LOAD TEXT.
constexpr uint16_t kRecordLoadText = 154;
// Program > Properties of the main menu: the Object Properties window.
constexpr uint16_t kPropertiesCommand = cmd::kProgramProperties;

// The text is cut at 127 characters. The zeroed buffer gives an empty string when nothing is
// written into it.
std::string load_string(uint16_t id) {
    char text[128] = {};
    QXLOADSTRING(id, text, sizeof text);
    return text;
}

// Counts by walking the list of open programs. That list fixes the numbering used by
// program_number, list_open_programs and step_program.
int program_count() {
    int n = 0;
    for (LISTNODE* p = open_programs()->first; p; p = p->next) ++n;
    return n;
}

// Zero-based: 0 is the first open program. An index past the end, or a negative one, gives
// nullptr. The list node is taken as the program record itself.
PROGRAMRECORD* program_number(int n) {
    int i = 0;
    for (LISTNODE* p = open_programs()->first; p; p = p->next, ++i)
        if (i == n) return reinterpret_cast<PROGRAMRECORD*>(p);
    return nullptr;
}

// The command's menu text without its ampersand and shortcut.
std::string item_text(uint16_t id) {
    char text[80] = {};
    // Without an editor window or menu the text stays empty, and the decimal id is used instead.
    HMENU menu = editor_window() ? GetMenu(editor_window()) : nullptr;
    if (menu) GetMenuString(menu, id, text, sizeof text, MF_BYCOMMAND);
    std::string out;
    // Stops at the tab before the shortcut and drops ampersands, so "E&xit\tAlt+F4" becomes
    // "Exit".
    for (const char* p = text; *p && *p != '\t'; ++p)
        if (*p != '&') out.push_back(*p);
    return out.empty() ? std::to_string(id) : out;
}

// A command id neither editor knows: 17 naming its menu text.
[[noreturn]] void unknown_command(uint16_t id) {
    // The error is raised with the command's text as its argument. Because the function is marked
    // noreturn, the switch statements that call it need no return after it.
    raise_error_text(item_text(id).c_str(), qx::msg::kInvalidStatement);
}

// 0 shows the program buffer and 1 shows the text buffer, as the callers use it. The column and
// line that come back are not used.
void show_buffer(uint16_t text) {
    uint16_t column = 0;
    uint32_t line = 0;
    TXOPENBUFFER(nullptr, text, &column, &line);
}

// Hides the caret and closes the window: the road of Exit.
uint16_t exit_editor() {
    // The caret is hidden before the window closes. The edit position is saved only while a
    // program, not text, is shown. 26 tells editor_menu_command that no key is to follow.
    if (TEXTCARET* k = editor_caret(); k->shown) g_windows.hide_caret(k);
    if (PROGRAMRECORD* p = current_program(); p && !edit_view()->text_mode) SAVEPROGEDITPOS(p);
    line_in_edit() = false;
    TXCLOSEEDITOR();
    return 26;
}

// The next (step 1) or previous (-1) open program that is not protected.
void step_program(int step) {
    // The current program's index, or 0 when it is not in the list.
    const int count = program_count();
    int at = 0;
    for (int i = 0; i < count; ++i)
        if (program_number(i) == current_program()) at = i;
    // Tries each other program once, going round the list. The double modulo keeps a backward step
    // in range: with 4 programs, at=0, step=-1 and k=1, (-1 % 4 + 4) % 4 = 3, the last program.
    // With one or no program the loop never runs, and the alert sounds.
    for (int k = 1; k < count; ++k) {
        PROGRAMRECORD* p = program_number(((at + step * k) % count + count) % count);
        if (p && !(p->flags & PRG_PROTECTED)) {
            TXSHOWPROGRAM(p);
            return;
        }
    }
    g_windows.alert_sound();
}

// The help menus of both editors.
bool help_command(uint16_t id) {
    // Each row gives the program editor's id, the text editor's id and the command passed to
    // DOQXHELP. A text id of 0 means the text editor has no such item. The h.text test keeps 0
    // from matching.
    static const struct {
        uint16_t program, text;
        uintptr_t command;
    } kHelp[] = {{cmd::program::kHelpContents, cmd::text::kHelpContents, 3},
                 {cmd::program::kHelpSearchForHelpOn, cmd::text::kHelpSearchForHelpOn, QXHELP_SEARCH},
                 {cmd::program::kHelpHowToUseHelp, cmd::text::kHelpHowToUseHelp, 4},
                 {cmd::program::kHelpTaskSteps, cmd::text::kHelpTaskSteps, QXHELP_TASKMAP},
                 {cmd::program::kHelpErrorMessages, 0, 913},
                 {cmd::program::kHelpLanguageReference, cmd::text::kHelpLanguageReference, 920}};
    for (const auto& h : kHelp)
        if (id == h.program || (h.text && id == h.text)) {
            DOQXHELP(editor_window(), h.command, 0);
            return true;
        }
    if (id == cmd::program::kHelpAboutQuaxel || id == cmd::text::kHelpAboutQuaxel) {
        g_windows.show_about_box();
        return true;
    }
    return false;
}

// Characters that may belong to a name: letters, digits and the listed symbols. The cast to
// unsigned char keeps isalnum defined for bytes above 127.
bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '%' || c == '#' ||
           c == '!' || c == '&' || c == '@';
}

// The keyword a word crunches to, or empty.
std::string keyword_of(const std::string& word) {
    std::string out;
    // A word that is empty, that fails to crunch, or that crunches to nothing is not a keyword.
    if (word.empty() || !qx::crunch_line(word, false, &out) || out.empty()) return std::string();
    // b() reads 0 past the end, so the tests below can look three bytes ahead in an output that is
    // shorter.
    const auto b = [&](size_t i) { return i < out.size() ? static_cast<uint8_t>(out[i]) : 0u; };
    size_t size = 0;
    // The word counts as a keyword only when its whole crunched output is one token. That is
    // either the lead byte, a second lead byte and a nonzero byte (3 bytes), or the lead byte and
    // one nonzero byte that is not the lead (2 bytes). Any other output, such as that of a plain
    // name, gives empty.
    if (b(0) == qx::kTokenLead && b(1) == qx::kTokenLead && b(2))
        size = 3;
    else if (b(0) == qx::kTokenLead && b(1) && b(1) != qx::kTokenLead)
        size = 2;
    if (!size || out.size() != size) return std::string();
    // The answer is the word in upper case, not the token. That text is the help key.
    std::string upper;
    for (char c : word) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return upper;
}

// F1: help on the statement or the word at the caret.
void help_on_word() {
    // Static, so the pointer handed to DOQXHELP outlives this call.
    static std::string key;
    const EDITVIEW* view = edit_view();
    if (!view->current_line) return;
    // When the line is not being edited, the stored line is rendered here. In text mode it uses
    // the line's own style byte and the ruler's left margin, so the columns match the caret's.
    static LINEEDITBUF shown;
    if (!line_in_edit())
        TXRENDERLINE(view->current_line->text, &shown,
                     view->text_mode ? view->current_line->editor_byte : RENDER_PLAIN,
                     view->text_mode && view->current_ruler ? view->current_ruler->left : 0);
    const LINEEDITBUF* e = line_in_edit() ? line_edit() : &shown;
    const std::string line = std::string(e->text, e->length);
    // The caret may sit past the end of the line, so it is clamped to the line's length.
    const size_t caret = std::min<size_t>(view->caret_column, line.size());
    // The statement starts after the last colon before the caret. For "A=1: SQL x" with the caret
    // at 8, rfind(':', 7) is 3, the start is 4, and the first non-blank is 5. That gives "SQL",
    // followed by a blank that is not a name character, so SQL help is shown.
    size_t start = line.rfind(':', caret ? caret - 1 : 0);
    start = (start == std::string::npos || caret == 0) ? 0 : start + 1;
    size_t first = line.find_first_not_of(' ', start);
    // An SQL statement always gets the SQL help, wherever the caret is in it. The following
    // character must not continue a name, so that a longer word beginning with those letters is
    // not caught.
    if (first != std::string::npos && line.size() >= first + 3 && keyword_of(line.substr(first, 3)) == "SQL" &&
        (line.size() == first + 3 || !name_char(line[first + 3]))) {
        key = "SQL";
        DOQXHELP(editor_window(), reinterpret_cast<uintptr_t>(key.c_str()), 0);
        return;
    }
    size_t from = caret;
    bool member = false;
    // Scans left over name characters and dots. Only a dot left of the caret marks a member. With
    // "obj.Value" and the caret at the end, from reaches 0 and member is set.
    while (from > 0 && (name_char(line[from - 1]) || line[from - 1] == '.')) {
        if (line[from - 1] == '.') member = true;
        --from;
    }
    size_t to = caret;
    // Scans right to a delimiter. Since '.' stops it, a caret inside "obj" of "obj.Value" takes
    // just "obj".
    while (to < line.size() && line[to] != ':' && line[to] != ',' && line[to] != '.' && line[to] != '(' &&
           line[to] != ' ')
        ++to;
    std::string word = line.substr(from, to - from);
    if (member) {
        // The member's name after the last dot ("Value") is passed to a help search as its
        // argument.
        key = word.substr(word.rfind('.') + 1);
        DOQXHELP(editor_window(), QXHELP_SEARCH, reinterpret_cast<uintptr_t>(key.c_str()));
        return;
    }
    key = keyword_of(word);
    // A keyword opens its own help topic. Any other word opens command 3, the same command Help
    // Contents uses.
    if (!key.empty())
        DOQXHELP(editor_window(), reinterpret_cast<uintptr_t>(key.c_str()), 0);
    else
        DOQXHELP(editor_window(), 3, 0);
}

// Runs a statement routine on a chosen name: the name stands at the program
// pointer after a double quote, as a statement's text argument would.
template <typename F>
void with_name(const std::string& name, F&& body) {
    // Static, so the text stays in place while the statement routine reads it. The name follows
    // one opening double quote and has no closing quote.
    static std::string buffer;
    buffer = "\"" + name;
    ReadingText name_argument(buffer.c_str());
    body();
}

// The filter text of a file dialog: pairs of a string's text and a pattern.
std::string filter_of(std::initializer_list<std::pair<uint16_t, const char*>> types) {
    std::string out;
    // Each description and pattern ends in a NUL, and a last NUL ends the list, as lpstrFilter
    // needs. {{21134, "*.QXT"}} gives "<text>\0*.QXT\0\0". std::string keeps the embedded NULs.
    for (const auto& [id, pattern] : types) {
        out += load_string(id);
        out.push_back(0);
        out += pattern;
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

// Runs the open (or save) dialog of the editors: false when cancelled.
// The chosen file type is handed back when asked for.
bool file_dialog(bool save, uint16_t title_id, const std::string& filter, const char* extension, char* file,
                 uint32_t size, DWORD flags, DWORD* type = nullptr) {
    // The title string lives to the end of the call, so its pointer stays valid while the dialog
    // is open.
    const std::string title = load_string(title_id);
    OPENFILENAME o;
    // Falls back to the active window when the editor has none.
    o.hwndOwner = editor_window() ? editor_window() : GetActiveWindow();
    o.lpstrFilter = filter.c_str();
    o.nFilterIndex = 1;
    // The buffer is read as the starting name and then receives the chosen path. Callers pass it
    // zeroed.
    o.lpstrFile = file;
    o.nMaxFile = size;
    o.lpstrTitle = title.c_str();
    o.lpstrDefExt = extension;
    o.Flags = flags;
    const bool chosen = save ? GetSaveFileName(&o) != 0 : GetOpenFileName(&o) != 0;
    // nFilterIndex counts from 1, so the type is the position of the chosen pair in the filter.
    if (chosen && type) *type = o.nFilterIndex;
    return chosen;
}

void add_recent_program(const char* path) {
    // List 2 holds programs.
    g_windows.remember_recent_file(path, MRU_NONE, 2);
}

PROGRAMRECORD* open_program_named(const char* path) {
    for (LISTNODE* n = open_programs()->first; n; n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        // Compares whole paths without regard to case, and returns the first match.
        if (strcasecmp(p->file.path, path) == 0) return p;
    }
    return nullptr;
}

// Save As: the name and the kind of file (program, protected, text).
void save_program_as(PROGRAMRECORD* program) {
    char file[260] = {};
    DWORD type = 1;
    // All three types use "*.QXP", so only the chosen index tells them apart: 1 is a program, 2
    // protected, 3 text.
    if (!file_dialog(true, 20151, filter_of({{21132, "*.QXP"}, {21133, "*.QXP"}, {21134, "*.QXP"}}), "QXP", file,
                     sizeof file, OFN_HIDEREADONLY, &type))
        return;
    uint16_t kind = PSK_STATEMENT;
    if (type == 2) kind = PSK_PROTECTED;
    if (type == 3) kind = PSK_TEXT;
    // For a plain program, the file-kind flag follows the Save As Text option (bit 2): it is set
    // or cleared here. Protected and text saves leave the flag as it is.
    if (kind == PSK_STATEMENT) {
        if (PROGRAMOPTIONS & 2)
            program->flags |= PRG_FILEKIND;
        else
            program->flags &= uint8_t(~PRG_FILEKIND);
    }
    with_name(file, [&] { PRGSAVEFILE(program, 0, kind, 1); });
    add_recent_program(file);
}

// Kind 1 closes the current program and kind 2 closes all of them. The run state is reset
// afterwards.
void close_programs(uint16_t kind) {
    PRGCLOSEPROGRAMS(kind, current_program());
    PRGRESETRUN(0);
    PROGRAMRECORD* shown = current_program();
    // Afterwards, if no program is current, or the current one is empty and is the only one open,
    // a new program is made. The program buffer is then shown.
    if (!shown || (!program_first_line(shown) && program_count() <= 1)) switch_program(GP_NEW, nullptr, 0);
    show_buffer(0);
}

// A file chosen in an open dialog of the editors: false when cancelled.
bool choose_file(uint16_t title_id, std::initializer_list<std::pair<uint16_t, const char*>> types,
                 const char* extension, char* file, uint32_t size) {
    // The chosen file must already exist.
    return file_dialog(false, title_id, filter_of(types), extension, file, size,
                       OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
}

// The line being edited is stored before a command changes the buffer.
void leave_line() {
    // A changed line is stored with the caret's column copied into the view first. The flag is
    // cleared in every case, so that later code reads the stored line rather than the edit buffer.
    if (line_in_edit() && line_dirty()) {
        edit_view()->caret_column = editor_caret()->column;
        TXSTORELINE(0);
    }
    line_in_edit() = false;
}

// Insert: a marked block of the shown buffer goes first.
void delete_marked_block() {
    EDITVIEW* view = edit_view();
    leave_line();
    // Nothing is deleted when no block is marked, or when the block belongs to the other buffer.
    if (!text_block()->buffer || text_block()->buffer != view->buffer) return;
    TXDELETEBLOCK(view->buffer, view->text_mode);
}

// Remove: the chosen file is deleted after the question and leaves its
// recent list (1 texts, 2 programs).
void remove_file(uint16_t title_id, std::initializer_list<std::pair<uint16_t, const char*>> types,
                 const char* extension, uint16_t list) {
    char file[260] = {};
    if (!choose_file(title_id, types, extension, file, sizeof file)) return;
    // Only a Yes (1) goes on to the deletion.
    if (show_message_box(20002, 20001, MB_YESNO | MB_ICONQUESTION) != 1) return;
    // A nonzero result of DOSDELETEFILE raises the error with the file's name. The file then stays
    // in its recent list.
    if (DOSDELETEFILE(file)) raise_error_text(file, msg::kCantDeleteFile);
    g_windows.forget_recent_file(file, list);
}

// A recent file of an editor's list (1 texts, 2 programs), checked by the
// shell; empty when the entry is empty.
std::string recent_file(uint16_t list, uint16_t k) {
    const char* entry = g_windows.recent_file_name(list, k);
    // A missing or empty entry gives an empty string, and callers do nothing.
    if (!entry || !*entry) return std::string();
    const std::string kept = entry;
    char name[128] = {};
    // A nonzero code from the check is raised with the stored name. A name the check writes back
    // replaces the stored one.
    if (uint16_t e = g_windows.check_recent_file(kept.c_str(), name, list, 0)) raise_error_text(kept.c_str(), e);
    return name[0] ? name : kept;
}

// A program of the recent list: one already open asks first.
void open_recent_program(uint16_t k) {
    const std::string name = recent_file(2, k);
    if (name.empty()) return;
    // When the program is already open, only Yes goes on to load it again.
    if (open_program_named(name.c_str()) && show_message_box(20050, 20051, MB_YESNO | MB_ICONQUESTION) != 1) return;
    with_name(name, [] { PRGLOADFILE(uint16_t(PLF_KEEP)); });
    add_recent_program(name.c_str());
    // The new program is taken as the last one in the list. A protected program is loaded but not
    // shown.
    auto* loaded = reinterpret_cast<PROGRAMRECORD*>(open_programs()->last);
    if (loaded && !(loaded->flags & PRG_PROTECTED)) TXSHOWPROGRAM(loaded);
}

// A text file loaded into the text buffer and shown; recorded and listed.
void load_text(const std::string& name) {
    // strncpy leaves no terminator when the name fills kMaxText characters, so one is written at
    // kMaxText.
    std::strncpy(shared_text(), name.c_str(), kMaxText);
    shared_text()[kMaxText] = 0;
    TXLOADFILE(1);
    // Records LOAD TEXT with the name as its text argument.
    record_text(name.c_str(), 0);
    record_statement(kRecordLoadText);
    const char* loaded = text_buffer()->file.path;
    // Uses the path the buffer now holds, or the name as chosen when that path is empty.
    g_windows.remember_recent_file(loaded[0] ? loaded : name.c_str(), MRU_NONE, 1);
    show_buffer(1);
}

// Save As of the text: a name without a dot gets ".QXT".
void save_text_as() {
    char file[260] = {};
    if (!file_dialog(true, 20107, filter_of({{21134, "*.QXT"}}), "QXT", file, sizeof file, OFN_HIDEREADONLY))
        return;
    // The edited line is stored first, so the saved file includes it.
    leave_line();
    std::string name = file;
    const size_t slash = name.find_last_of("\\/");
    // Only the part after the last slash is checked for a dot. "C:\dir.x\notes" becomes
    // "C:\dir.x\notes.QXT", while "notes.txt" is kept as it is.
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".QXT";
    with_name(name, [] { TXSAVEFILE(); });
    // The list keeps the name the text now has, with its folder.
    TEXTBUFFER* tb = text_buffer();
    g_windows.remember_recent_file(tb->file.path[0] ? tb->file.path : name.c_str(), MRU_NONE, 1);
    TXUPDATEWINDOW(&tb->lines, &tb->file, 0);
}

// Declared ahead because merge_field uses it.
void type_text(const char* text);

// Merge Field: "&", the chosen field with its file's name and "&" typed.
void merge_field() {
    // Needs a current file in the current window. Without one the command does nothing.
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    if (!file) return;
    char name[64] = {};
    // Takes a field name of up to 30 characters. Anything but OK (1), or an empty name, stops
    // here.
    if (g_windows.general_request(20131, 20132, name, 30, nullptr, 9, 6) != 1 || !name[0]) return;
    char text[160] = "&";
    std::strcat(text, name);
    // FNAMEQ writes the file's name after the field name and returns the new end. The closing "&"
    // goes there.
    char* end = FNAMEQ(text + std::strlen(text), file->name);
    std::strcpy(end, "&");
    type_text(text);
}

// A chosen name typed at the caret, as keys of the line editor.
void type_text(const char* text) {
    // Does the same as leave_line, so that the paste goes into the stored lines.
    if (line_in_edit() && line_dirty()) {
        edit_view()->caret_column = editor_caret()->column;
        TXSTORELINE(0);
    }
    line_in_edit() = false;
    // A nonzero code from TXPASTE is raised, and the refresh is then skipped.
    if (uint16_t e = TXPASTE(edit_view()->buffer, text)) raise_error(e);
    TXREFRESH();
}

// Paste Expression: the formula builder for the current file; its crunched
// formula typed as text. False when cancelled.
bool paste_expression() {
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    char formula[257] = {};
    // The builder may return at most 255 characters of crunched formula into the 257-byte buffer.
    uint16_t length = 255;
    HWND owner = editor_window() ? editor_window() : HWNDFRAME;
    // Any type of value, with the fields of every open file offered.
    const uint16_t mode = FB_ANY_FILE | FB_ALL_FILES;
    if (XMWHERE(owner, file, formula, QXTEXT(20429), mode, &length, g_output.query_report_host()) != 1) return false;
    char text[600] = {};
    uint16_t room = sizeof text - 1;
    // Turns the crunched formula back into text. room gives the space, one byte short of the
    // buffer, which leaves room for the terminator.
    if (uint16_t e = EXUNCRUN(formula, text, &room)) raise_error(e);
    // An empty result types nothing and counts as cancelled.
    if (!text[0]) return false;
    type_text(text);
    return true;
}

// Returns 0 when nothing more is needed, 26 when the editor is done or the work has passed to the
// main window, and any other value as a key code for TXEDITKEY.
uint16_t program_command(uint16_t id) {
    PROGRAMRECORD* program = current_program();
    switch (id) {
        case cmd::program::kFileNew:
            switch_program(GP_NEW, nullptr, 0);
            show_buffer(0);
            return 0;
        case cmd::program::kFileCloseProgram:
        case cmd::program::kFileCloseAll:
            close_programs(id == cmd::program::kFileCloseProgram ? 1 : 2);
            return 0;
        case cmd::program::kFileOpen:
            PRGOPENDIALOG(1);
            return 0;
        case cmd::program::kFileSaveAs:
            if (program) save_program_as(program);
            return 0;
        case cmd::program::kFileSave:
            if (!program) return 0;
            // An untitled program goes to Save As.
            if (!program->file.path[0]) {
                save_program_as(program);
                return 0;
            }
            // Here the Save As Text option can only set the file-kind flag, never clear it.
            if (PROGRAMOPTIONS & 2) program->flags |= PRG_FILEKIND;
            PRGSAVEFILE(program, 0, PSK_OWNNAME, 1);
            return 0;
        case cmd::program::kFileExit:
            return exit_editor();
        case cmd::program::kEditCut:
        case cmd::program::kEditCopy:
        case cmd::program::kEditPaste:
            // Assumes Cut, Copy and Paste have consecutive ids in that order. Copy (kEditCut+1)
            // gives 448.
            return static_cast<uint16_t>(447 + (id - cmd::program::kEditCut));
        case cmd::program::kProgramCommand:
            // The Command window is opened by the main window, through a posted command.
            PostMessage(HWNDFRAME, kMenuCommand, cmd::kProgramCommand, 0);
            return 26;
        case cmd::program::kProgramDebug:
            // The Debug Program window, with the statement delay in force.
            if (uint16_t e = g_programs.set_debug_setting(2, 1)) raise_error(e);
            return 26;
        case cmd::program::kProgramRun:
            // Run (RunProgram of the main window): the current program runs
            // once the editor is left.
            g_run_from_editor = true;
            // With Auto-Hide on, the window is hidden now and shown again by editor_run_ended.
            if (PROGRAMOPTIONS & kAutoHide) {
                ShowWindow(editor_window(), SW_HIDE);
                g_hidden_for_run = true;
            }
            PostMessage(HWNDFRAME, kMenuCommand, kRunProgramCommand, 0);
            return 26;
        case cmd::program::kOptionsAutoEdit:
        case cmd::program::kOptionsAutoHide:
            // These two options are flipped but not saved here.
            PROGRAMOPTIONS ^= id == cmd::program::kOptionsAutoEdit ? kAutoEditOff : kAutoHide;
            return 0;
        case cmd::program::kOptionsInsertReturns:
        case cmd::program::kOptionsSaveAsText:
            // Bit 1 is Insert Returns and bit 2 is Save As Text. These two are saved to the stored
            // options at once.
            PROGRAMOPTIONS ^= id == cmd::program::kOptionsInsertReturns ? 1 : 2;
            g_windows.save_program_options();
            return 0;
        case cmd::program::kFilePrint:
            PRINTDIALOG();
            return 0;
        case cmd::program::kEditPasteItemCommand:
        case cmd::program::kEditPasteItemFunction: {
            char name[80] = {};
            // The dialogs give nonzero when a name was chosen.
            const uint16_t chosen = id == cmd::program::kEditPasteItemCommand ? PASTECOMMANDDIALOG(name)
                                                                              : PASTEFUNCTIONDIALOG(name);
            if (chosen && name[0]) type_text(name);
            return 0;
        }
        case cmd::program::kEditPasteItemField: {
            if (!CURWINDOW || !CURWINDOW->current_file) return 0;
            char text[80] = {};
            if (PASTEFIELDDIALOG(text) && text[0]) type_text(text);
            return 0;
        }
        case cmd::program::kEditPasteItemExpression:
            // The nonzero result goes on to TXEDITKEY.
            return paste_expression() ? 6 : 0;
        case cmd::program::kOptionsColorTabWidth:
            PEOPTDIALOG();
            return 0;
        case cmd::program::kSearchFind:
            find_command();
            return 0;
        case cmd::program::kSearchReplace:
            replace_command();
            return 0;
        case cmd::program::kSearchNext:
            find_next();
            return 0;
        case cmd::program::kHelpOnWord:
            help_on_word();
            return 0;
        case cmd::program::kStepBack:
        case cmd::program::kStepOn:
            step_program(id == cmd::program::kStepBack ? -1 : 1);
            return 0;
        case cmd::program::kFileRemove:
            remove_file(20152, {{21132, "*.QXP"}}, "QXP", 2);
            return 0;
        case cmd::program::kFileInsert: {
            char file[260] = {};
            // The file is chosen first, so cancelling leaves any marked block in place. The block
            // is then deleted, and the file goes in at the caret.
            if (!choose_file(20150, {{21132, "*.QXP"}}, "QXP", file, sizeof file)) return 0;
            delete_marked_block();
            with_name(file, [] { PRGINSERTFILE(); });
            return 0;
        }
        case cmd::program::kFileRecentFirst:
        case cmd::program::kFileRecentFirst + 1:
        case cmd::program::kFileRecentFirst + 2:
        case cmd::program::kFileRecentLast:
            // The index counts from the first recent item: 0 for kFileRecentFirst.
            open_recent_program(uint16_t(id - kFirstRecentProgram));
            return 0;
        case cmd::program::kProgramProperties:
            PostMessage(HWNDFRAME, kMenuCommand, kPropertiesCommand, 0);
            return 26;
        default:
            break;
    }
    if (help_command(id)) return 0;
    // The More item: the name is chosen from a list of every named open program, up to 259
    // characters.
    if (id == kMorePrograms) {
        // The list of every named open program; the chosen one is shown.
        char name[260] = {};
        if (g_windows.general_request(20136, 20137, name, 259, nullptr, 9, 11) != 1 || !name[0]) return 0;
        if (PROGRAMRECORD* p = open_program_named(name)) {
            switch_program(GP_GIVEN, p, 0);
            TXSHOWPROGRAM(p);
        }
        return 0;
    }
    // The index into the list, in the same order as list_open_programs numbers it.
    if (id >= kFirstOpenProgram && id < kMorePrograms) {
        if (PROGRAMRECORD* p = program_number(id - kFirstOpenProgram)) TXSHOWPROGRAM(p);
        return 0;
    }
    // Help items have been tried. Anything else raises the error, which does not come back here.
    unknown_command(id);
}

// Uses the same return codes as program_command.
uint16_t text_command(uint16_t id) {
    switch (id) {
        case cmd::text::kFileNew:
            TXRESETBUFFER(1);
            show_buffer(1);
            return 0;
        case cmd::text::kFileOpen: {
            char file[260] = {};
            if (!choose_file(20103, {{21134, "*.QXT"}}, "QXT", file, sizeof file)) return 0;
            load_text(file);
            return 0;
        }
        case cmd::text::kFileSaveAs:
            save_text_as();
            return 0;
        case cmd::text::kFileRemove:
            remove_file(20110, {{21134, "*.QXT"}}, "QXT", 1);
            return 0;
        case cmd::text::kFileInsert: {
            char file[260] = {};
            if (!choose_file(20103, {{21134, "*.QXT"}}, "QXT", file, sizeof file)) return 0;
            delete_marked_block();
            // As in load_text, the name goes to the shared text cut at kMaxText and terminated.
            // TXINSERTFILE reads it from there.
            std::strncpy(shared_text(), file, kMaxText);
            shared_text()[kMaxText] = 0;
            TXINSERTFILE(1);
            TXUPDATEWINDOW(&text_buffer()->lines, &text_buffer()->file, 0);
            return 0;
        }
        case cmd::text::kFileRecentFirst:
        case cmd::text::kFileRecentFirst + 1:
        case cmd::text::kFileRecentFirst + 2:
        case cmd::text::kFileRecentLast: {
            const std::string name = recent_file(1, uint16_t(id - kFirstRecentText));
            if (!name.empty()) load_text(name);
            return 0;
        }
        case cmd::text::kEditMergeField:
            merge_field();
            return 0;
        case cmd::text::kFileClose:
            // Close hides the caret, clears the selection and empties the text buffer. 26 means no
            // key follows.
            if (TEXTCARET* k = editor_caret(); k->shown) g_windows.hide_caret(k);
            TXCLEARSELECTION();
            TXRESETBUFFER(1);
            return 26;
        case cmd::text::kFileSave:
            if (!text_buffer()->file.path[0]) {
                save_text_as();
                return 0;
            }
            TXSAVEFILE();
            return 0;
        case cmd::text::kFileExit:
            return exit_editor();
        case cmd::text::kEditCut:
        case cmd::text::kEditCopy:
        case cmd::text::kEditPaste:
            return static_cast<uint16_t>(447 + (id - cmd::text::kEditCut));
        case cmd::text::kEditReformat:
            // Reformat does its work as a key code passed to TXEDITKEY.
            return 6;
        case cmd::text::kFilePrint:
            PRINTDIALOG();
            return 0;
        case cmd::text::kFormatMargins:
            MARGINDIALOG();
            return 0;
        case cmd::text::kSearchFind:
            find_command();
            return 0;
        case cmd::text::kSearchReplace:
            replace_command();
            return 0;
        case cmd::text::kSearchNext:
            find_next();
            return 0;
        case cmd::text::kFormatRuler:
            // Shows the ruler when it has no rows and hides it otherwise. The editor then redraws
            // and rebuilds its menu.
            g_windows.show_ruler_bar(edit_view()->ruler_rows ? 0 : 1);
            PRGEDREDRAW(0);
            g_menus.show_editor_menu(1);
            return 0;
        case cmd::text::kFormatUnderline:
            // Flips the style for text typed next. Code 15 then goes to TXEDITKEY.
            current_style() ^= TLF_UNDERLINE;
            g_menus.show_editor_menu(1);
            return 15;
        case cmd::text::kFormatItalic:
            current_style() ^= TLF_ITALIC;
            g_menus.show_editor_menu(1);
            return 15;
        default:
            if (help_command(id)) return 0;
            unknown_command(id);
    }
}

}  // namespace

// Lets other code refuse or allow editor commands. It is the same flag TXMENUCOMMAND clears and
// restores.
void set_accepting_commands(bool on) {
    g_accepting = on;
}

bool accepting_commands() {
    return g_accepting;
}

// Called when a run ends. It returns true only when the editor was opened at the error line.
bool editor_run_ended(PROGRAMRECORD* program, PROGRAMLINE* error_line) {
    if (!g_run_from_editor) return false;
    // Both flags are cleared before any early return, so a later run started elsewhere is not
    // taken for one started from the editor.
    g_run_from_editor = false;
    HWND w = editor_window();
    if (g_hidden_for_run && w) {
        ShowWindow(w, SW_SHOWNORMAL);
        UpdateWindow(w);
    }
    g_hidden_for_run = false;
    // Nothing more happens without a window, an error line or a program, or with Auto-Edit off
    // (its bit set). A protected program is never opened either.
    if (!w || !error_line || !program || (PROGRAMOPTIONS & kAutoEditOff)) return false;
    if (program->flags & PRG_PROTECTED) return false;
    switch_program(GP_GIVEN, program, 0);
    uint16_t column = 0;
    uint32_t line = 0;
    TXOPENBUFFER(error_line, 0, &column, &line);
    return true;
}

bool is_editor_command(uint16_t id) {
    // The id range is half open: cmd::kEditorEnd is not included. Without an editor window the
    // answer is false.
    return editor_window() && id >= cmd::kEditorFirst && id < cmd::kEditorEnd;
}

void editor_menu_command(uint16_t id) {
    if (!g_accepting) {
        g_windows.alert_sound();
        return;
    }
    uint16_t r = 0;
    // Errors raised by the command are trapped here. Those marked ERR_SILENT are not reported.
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { r = TXMENUCOMMAND(id); });
    if (e && !(e & ERR_SILENT)) report_error(REPORT_SHOW, e);
    // Only a successful command with a result other than 0 or 26 sends a key. It is sent only if
    // the window still exists afterwards.
    if (!e && r && r != 26 && editor_window()) TXEDITKEY(r);
}

// The open programs after a separator at the end of the Edit menu.
void list_open_programs(HMENU edit) {
    // Old entries are removed by id, the More item included. So are their separator and a trailing
    // item with id 0 that is not a submenu, so that opening the menu again does not stack
    // separators.
    for (uint16_t id = kFirstOpenProgram; id <= kMorePrograms; ++id) DeleteMenu(edit, id, MF_BYCOMMAND);
    int count = GetMenuItemCount(edit);
    if (count > 0 && GetMenuItemID(edit, count - 1) == 0 && GetSubMenu(edit, count - 1) == nullptr)
        DeleteMenu(edit, UINT(count - 1), MF_BYPOSITION);
    const int programs = program_count();
    // With one program or none, no list is shown.
    if (programs <= 1) return;
    AppendMenu(edit, MF_SEPARATOR, 0, nullptr);
    // Entries read "&1 NAME.QXP", numbered from 1 as their access keys. Untitled programs use
    // string 20533, and the current program is checked. With 9 programs, 1 to 7 are listed,
    // followed by the More item.
    for (int i = 0; i < programs && i < kListedPrograms; ++i) {
        const PROGRAMRECORD* p = program_number(i);
        std::string name;
        if (p->file.path[0]) {
            // Only the part after the last backslash is shown.
            const char* slash = std::strrchr(p->file.path, '\\');
            name = slash ? slash + 1 : p->file.path;
        } else {
            name = load_string(20533);
        }
        const std::string text = "&" + std::to_string(i + 1) + " " + name;
        AppendMenu(edit, MF_STRING | (p == current_program() ? MF_CHECKED : 0), kFirstOpenProgram + i,
                   text.c_str());
    }
    if (programs > kListedPrograms) AppendMenu(edit, MF_STRING, kMorePrograms, load_string(20804).c_str());
}

void enable_editor_menu(HMENU popup) {
    const EDITVIEW* view = edit_view();
    // Cut and Copy are enabled only when the marked block belongs to the shown buffer. Paste needs
    // text on the clipboard.
    const bool block = text_block()->buffer && text_block()->buffer == view->buffer;
    const bool text = IsClipboardFormatAvailable(CF_TEXT) != 0;
    const UINT on = MF_BYCOMMAND | MF_ENABLED, off = MF_BYCOMMAND | MF_GRAYED;
    if (view->text_mode) {
        EnableMenuItem(popup, cmd::text::kFileRemove,
                       program_running() || g_recorder.macro_recording() ? off : on);
        EnableMenuItem(popup, cmd::text::kEditMergeField, CURWINDOW && CURWINDOW->current_file ? on : off);
        EnableMenuItem(popup, cmd::text::kEditCut, block ? on : off);
        EnableMenuItem(popup, cmd::text::kEditCopy, block ? on : off);
        EnableMenuItem(popup, cmd::text::kEditPaste, text ? on : off);
        EnableMenuItem(popup, cmd::text::kSearchNext, search_text_known() ? on : off);
    } else {
        EnableMenuItem(popup, cmd::program::kEditCut, block ? on : off);
        EnableMenuItem(popup, cmd::program::kEditCopy, block ? on : off);
        EnableMenuItem(popup, cmd::program::kEditPaste, text ? on : off);
        EnableMenuItem(popup, cmd::program::kSearchNext, search_text_known() ? on : off);
        CheckMenuItem(popup, cmd::program::kOptionsInsertReturns,
                      MF_BYCOMMAND | ((PROGRAMOPTIONS & 1) ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(popup, cmd::program::kOptionsSaveAsText,
                      MF_BYCOMMAND | ((PROGRAMOPTIONS & 2) ? MF_CHECKED : MF_UNCHECKED));
        // Checked while its bit is clear, since the bit means off.
        CheckMenuItem(popup, cmd::program::kOptionsAutoEdit,
                      MF_BYCOMMAND | ((PROGRAMOPTIONS & kAutoEditOff) ? MF_UNCHECKED : MF_CHECKED));
        CheckMenuItem(popup, cmd::program::kOptionsAutoHide,
                      MF_BYCOMMAND | ((PROGRAMOPTIONS & kAutoHide) ? MF_CHECKED : MF_UNCHECKED));
        HMENU bar = editor_window() ? GetMenu(editor_window()) : nullptr;
        // Only the second popup of the menu bar, the Edit menu, gets the list of programs.
        if (bar && GetSubMenu(bar, 1) == popup) list_open_programs(popup);
    }
}

uint16_t edit_procedure(const char* name) {
    const auto show = [](PROGRAMRECORD* program, PROGRAMLINE* line) {
        switch_program(GP_GIVEN, program, 0);
        TXEDIT(line, 0);
    };
    // Open programs are searched first. The first one with the heading is shown at that line.
    for (LISTNODE* n = open_programs()->first; n; n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        if (PROGRAMLINE* line = g_programs.procedure_heading(p, name)) {
            show(p, line);
            return 0;
        }
    }
    const std::string filter = filter_of({{21132, "*.QXP"}});
    // Otherwise it asks for files again and again, until one holds the procedure or the dialog is
    // cancelled. It returns 0 either way.
    for (;;) {
        char file[260] = {};
        if (!file_dialog(false, 20150, filter, "QXP", file, sizeof file, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY))
            return 0;
        // A new program is detected by a change in the list's last node. A load that failed adds
        // none.
        const LISTNODE* before = open_programs()->last;
        uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
            with_name(file, [] { PRGLOADFILE(uint16_t(PLF_KEEP | PLF_KEEPEDITOR)); });
        });
        auto* loaded = open_programs()->last != before ? reinterpret_cast<PROGRAMRECORD*>(open_programs()->last)
                                                       : nullptr;
        PROGRAMLINE* line = nullptr;
        if (!err && loaded) {
            err = catch_errors(TRAP_CALLBACK, [&] { line = g_programs.procedure_heading(loaded, name); });
            // A program that loaded but lacks the heading counts as an undefined procedure.
            if (!err && !line) err = msg::kUndefinedSubProcedure;
        }
        if (line) {
            add_recent_program(file);
            record_text(file, 0);
            record_statement(216);  // LOAD <S0>,NEW
            show(loaded, line);
            return 0;
        }
        // Only the low ten bits of the code go to the error box. A program loaded here but lacking
        // the procedure is then discarded.
        show_error_box(name, uint16_t(err & 0x3FF));
        if (loaded) discard_program(loaded);
    }
}

// Asks for a name with the same extension rule as save_text_as, but saves nothing.
bool ask_text_file_name(uint16_t title_id, std::string* out) {
    char file[260] = {};
    if (!file_dialog(true, title_id, filter_of({{21134, "*.QXT"}}), "QXT", file, sizeof file, OFN_HIDEREADONLY))
        return false;
    std::string name = file;
    const size_t slash = name.find_last_of("\\/");
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".QXT";
    *out = name;
    return true;
}

void save_text_named(const std::string& name) {
    with_name(name, [] { TXSAVEFILE(); });
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

// Lets the user choose one or more programs. Each is loaded and added to the recent list, and the
// last one loaded is shown.
void PRGOPENDIALOG(uint16_t record) {
    (void)record;  // the macro recorder records the opens once it is built
    char files[2048] = {};
    if (!file_dialog(false, 20150, filter_of({{21132, "*.QXP"}}), "QXP", files, sizeof files,
                     OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY))
        return;
    // One name, or the folder and then the names, separated by blanks.
    std::vector<std::string> paths;
    const std::string all = files;
    const size_t blank = all.find(' ');
    // A blank splits the folder from the names: "C:\PROGS A.QXP B.QXP" gives "C:\PROGS\A.QXP" and
    // "C:\PROGS\B.QXP". Empty pieces left by repeated blanks are skipped.
    if (blank == std::string::npos) {
        paths.push_back(all);
    } else {
        std::string folder = all.substr(0, blank);
        if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
        size_t at = blank + 1;
        while (at < all.size()) {
            size_t end = all.find(' ', at);
            if (end == std::string::npos) end = all.size();
            if (end > at) paths.push_back(folder + all.substr(at, end - at));
            at = end + 1;
        }
    }
    PROGRAMRECORD* last = nullptr;
    for (size_t i = 0; i < paths.size(); ++i) {
        // A declined reload stops the loop. Programs loaded before it stay open.
        if (open_program_named(paths[i].c_str()) &&
            show_message_box(20050, 20051, MB_YESNO | MB_ICONQUESTION) != 1)
            break;
        // Every file after the first is loaded with PLF_SERIES.
        with_name(paths[i], [&] { PRGLOADFILE(uint16_t(PLF_KEEP | PLF_KEEPEDITOR | (i ? PLF_SERIES : 0))); });
        add_recent_program(paths[i].c_str());
        last = reinterpret_cast<PROGRAMRECORD*>(open_programs()->last);
    }
    // Only the last program loaded is shown, and only if it is not protected.
    if (last && !(last->flags & PRG_PROTECTED)) TXSHOWPROGRAM(last);
}

// Turns commands away for its whole length and shows the wait cursor. The destructor of restore
// puts back the earlier flag and cursor when the function returns or a C++ exception leaves it.
// Putting back the earlier value, not true, keeps an outer command's refusal in force.
uint16_t TXMENUCOMMAND(uint16_t id) {
    const bool was = g_accepting;
    g_accepting = false;
    HCURSOR cursor = SetCursor(LoadCursor(0, IDC_WAIT));
    struct Restore {
        bool was;
        HCURSOR cursor;
        ~Restore() {
            g_accepting = was;
            SetCursor(cursor);
        }
    } restore{was, cursor};
    // The shown buffer decides which editor's commands apply.
    return edit_view()->text_mode ? text_command(id) : program_command(id);
}

}  // extern "C"
