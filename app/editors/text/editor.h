// The editor window over the buffers of textbuf.h: the current-line edit
// record and its single-line editor, the store-back of an edited line
// (crunched for a program, styled and wrapped for text), the marked block,
// scrolling, the window procedure and the loop that edits while keys and
// clicks reach the window.
#pragma once
#include <cstdint>
#include <string>

#include "editors/text/textbuf.h"
#include "editors/editors.h"
#include "qx/wincontext.h"
#include "qxplat/user.h"

extern "C" {

// The current line as it is edited: characters and one attribute byte each.
enum : uint16_t { LINEEDIT_COLUMNS = 272 };
struct LINEEDITBUF {
    char text[LINEEDIT_COLUMNS + 1];
    uint8_t attrs[LINEEDIT_COLUMNS + 1];
    uint16_t length;
};

// Attribute bytes of a rendered line: plain (window colours; the style bits
// 0x10, 0x20, 0x40 choose the font) or, with 0x80, program colour 0 code,
// 1 comments, 2 tokens, 3 identifiers.
enum : uint8_t {
    EA_PLAIN = 0x01,
    EA_CODE = 0x80,
    EA_COMMENT = 0x81,
    EA_TOKEN = 0x82,
    EA_NAME = 0x83,
};

// TXRENDERLINE: a program line uncrunched plainly, without colours.
enum : uint16_t { RENDER_PLAIN = 0x1000 };

// The one marked block. Columns are displayed columns (style codes take
// none); the end is the character after the last one.
struct TEXTBLOCK {
    LISTHEAD* buffer;  // the buffer that holds it; null when nothing is marked
    PROGRAMLINE* start_line;
    uint32_t start_number;
    uint16_t start_column;
    PROGRAMLINE* end_line;
    uint32_t end_number;
    uint16_t end_column;
    TEXTRULER* start_ruler;
    TEXTRULER* end_ruler;
    uint16_t moving_end;  // 0 the start follows the caret, 1 the end
    int32_t drawn[4];     // start row, start column, end row, end column last inverted; -1 unknown
};

// Result bits of the single-line editor.
enum : uint16_t {
    EDL_CHANGED = 0x8000,
    EDL_WRAP = 0xC000,  // alone: a typed character ran past the right limit of a text line
};
// Delete: the key that also deletes a marked block.
enum : uint16_t { KEY_DELETE_BLOCK = 441 };
// Mode flags of TXEDITLINE.
enum : uint16_t {
    EDM_TEXT = 0x01,     // a text line: typed characters take the current style
    EDM_EDITOR = 0x04,   // movements and deletions past the ends are returned
    EDM_ENDMARK = 0x08,  // a bar marks the right limit
};

// ---- View and window ----
// Shows the text buffer (text 1) or the current program (text 0), at a line
// when one is given, else at its saved place; returns the caret line.
uint32_t TXOPENBUFFER(PROGRAMLINE* line, uint16_t text, uint16_t* caret_column, uint32_t* caret_line);
// Raises or creates the editor window with a title (OEM): 0 or 118.
uint16_t TXSHOWWINDOW(const char* title);
// When the editor shows that list: closes the window for an empty list, else
// sets the title and redraws (from the start with scroll).
void TXUPDATEWINDOW(LISTHEAD* list, NAMEDFILELOCK* file, uint16_t scroll);
// The window title of a buffer (OEM, at most 127 characters).
void TXTITLE(char* out, const NAMEDFILELOCK* file, uint16_t text);
// The guard before every change of the buffer shown (raises; 0x400 stops silently).
void TXBEGINCHANGE(void);
// Redraws the visible rows after the first skip ones.
void PRGEDREDRAW(uint16_t skip);
// Fills the edit record from a line: text mode when the view shows text,
// else a program line (RENDER_PLAIN in flags: without colours).
void TXRENDERLINE(const char* text, LINEEDITBUF* record, uint16_t flags, uint16_t left);
// Finds the top line's node and ruler and the current line; clamps the caret row.
void TXSYNCTOPLINE(void);
void TXCLOSEEDITOR(void);
qxplat::LRESULT TXWNDPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

// ---- Store-back ----
// Writes the edited current line back into its node; code is the key that
// ended the edit (it decides whether the caret is kept by a marker). Raises
// 33 for a program line whose crunched form exceeds 255 bytes (the line
// stays in the edit record).
void TXSTORELINE(uint16_t code);
// A text line from the edit record from the left margin on, with style codes
// where the style changes; *flags keeps 0x08 and 0x80 and takes the first
// character's style. Returns the length.
uint16_t TXCOMPOSELINE(char* out, uint8_t* flags);
// The byte offset of a displayed column of a line (style at that point in *style).
uint16_t TXCOLUMNOFFSET(const PROGRAMLINE* line, uint16_t column, uint8_t* style);
// The character at a column of a text where the bytes 1 to 8 take no column;
// with skip_marker a caret marker at that column is stepped over.
const char* TXTEXTOFFSET(const char* text, uint16_t column, uint16_t skip_marker);
// Finds a caret marker (5 or 8) from a line on, removes it and puts the caret
// there, scrolled into view; returns the caret column (0xFFFF: none found).
uint16_t TXFINDCARETMARK(LISTHEAD* list, PROGRAMLINE* line, TEXTRULER* ruler);
// Joins the next line to the current one: 1 when joined, 0 when refused.
uint16_t TXJOINLINES(void);

// ---- The single-line editor ----
// Edits the edit record between left and left + width in the editor's text
// area; returns the code it does not handle, with EDL_CHANGED when the line
// changed.
uint16_t TXEDITLINE(TEXTCARET* area, LINEEDITBUF* record, uint16_t left, uint16_t width, uint16_t mode);

// ---- The marked block, drawing and scrolling ----
uint16_t TXCLEARSELECTION(void);
void TXSETMARK(LISTHEAD* buffer, PROGRAMLINE* line, uint16_t column, int32_t lines);
void TXSETBLOCKEND(PROGRAMLINE* line, uint16_t column, uint16_t kind);
int32_t TXBLOCKCOLUMN(const PROGRAMLINE* line, uint16_t end);
uint32_t TXLINEINDEX(LISTHEAD* buffer, const PROGRAMLINE* line);
void TXDRAWSELECTION(uint16_t recount);
void TXINVERTAREA(qxplat::HDC dc, const int32_t* area);
void TXINVERTRECT(qxplat::HDC dc, const qxplat::RECT* clip, const qxplat::RECT* r);
void TXREFRESH(void);
void TXSCROLLBAR(qxplat::HWND window, uint16_t bar, uint16_t request, int16_t position);
uint16_t TXSCROLLLINES(TEXTCARET* area, int16_t direction);
PROGRAMLINE* TXLINEATY(int y, TEXTRULER** ruler);
void TXDRAGSELECT(uint16_t* anchor_column, uint32_t* anchor_line, uint16_t* other_column,
                  uint32_t* other_line);
void TXSELECTWORD(uint16_t column, uint32_t line, uint16_t* start, uint16_t* end);
uint16_t TXISDELIMITER(uint8_t c);

// ---- Block operations and the clipboard ----
// The block's text (ANSI, lines joined by CR LF, a soft end of a text line
// by one blank) into destination (none: only measured); the length with the NUL.
uint16_t TXBLOCKTEXT(LISTHEAD* buffer, char* destination);
// Without out: the block's text to the clipboard (158, 88). With out: the
// whole buffer's text in a new global block for a field value's owner.
uint16_t TXCOPYBLOCK(LISTHEAD* buffer, qxplat::HGLOBAL* out, uint16_t heap);
// Deletes the block's text, joining its first and last lines when they fit;
// with wrap the text is wrapped again from there. The caret goes where the
// block began; returns its line number.
uint32_t TXDELETEBLOCK(LISTHEAD* buffer, uint16_t wrap);
// Removes the bytes [start, end) of a line's text in place; style codes among
// them stay. Returns the columns removed.
uint16_t TXDELETERANGE(char* start, char* end);
// Deletes a line inside a block or by Ctrl+D: its ruler start moves to the
// next line, or its ruler goes when the next line starts its own.
void TXDROPLINE(LISTHEAD* list, PROGRAMLINE* line);
// Puts a text in place of the columns [start, end) of a line: a text line is
// wrapped again when it outgrows its ruler; a program line that would reach
// 255 characters or crunch past 255 bytes is refused with 33 and keeps its
// text. The line that holds the text.
PROGRAMLINE* TXREPLACETEXT(PROGRAMLINE* line, uint16_t start, uint16_t end, const char* replacement);
// Writes a crunched program line into its node (a new node when it is too small).
void TXSTORECRUNCHED(const char* crunched, PROGRAMLINE** line);
// Inserts the clipboard's text (text null) or the given text (OEM) at the
// caret: 0 or an error (158, 88).
uint16_t TXPASTE(LISTHEAD* buffer, const char* text);
// Sets the styles of mask to bits over the block of the text buffer.
void TXAPPLYSTYLE(LISTHEAD* buffer, uint8_t mask, uint8_t bits);

// ---- The command loop and the menu commands ----
// Shows the text buffer (text 1) or the current program and edits it until
// a command leaves; again while a command switched the buffer.
void TXEDIT(PROGRAMLINE* line, uint16_t text);
// The command loop with a first code (a key or a menu command's code).
void TXEDITKEY(uint16_t code);
// Makes a program current and shows it when the editor is open.
void TXSHOWPROGRAM(PROGRAMRECORD* program);
// The loop itself: returns the code that ended it (26).
uint16_t TXCOMMANDLOOP(uint32_t start_line, uint16_t start_column, uint16_t first);
// The click or menu command that ended the line's edit: 26 leaves the loop,
// 1 goes on, 0x4000/0x8000/0xC000 a click set the caret and the block.
uint16_t TXMOUSEINPUT(uint16_t* column, uint32_t* line, uint16_t* end_column, uint32_t* end_line);
// Carries out a command of either editor's menu: 0, a key code for the
// command loop, or 26 (leave the loop).
uint16_t TXMENUCOMMAND(uint16_t id);

}  // extern "C"

namespace qx::editors {

// The edit record, the block, the editor's text area (caret record).
LINEEDITBUF* line_edit();
TEXTBLOCK* text_block();
TEXTCARET* editor_caret();
// True while the current line is being edited from the edit record.
bool& line_in_edit();
// True while the edit record holds changes not yet stored.
bool& line_dirty();
// The line at a number of the buffer shown (from 0), or null.
PROGRAMLINE* line_at(uint32_t number);
// The ruler in force at a line of the buffer shown (the program ruler for a program).
TEXTRULER* view_ruler_of(PROGRAMLINE* line);
// Recounts the lines and the widest line of the buffer shown.
void count_lines();
// The in-loop flag (menu commands hand their key code to the running loop)
// and the re-enter flag (a command switched the buffer).
bool& in_command_loop();
bool& reenter_editor();
// Whether the window takes menu commands (not while one is carried out).
void set_accepting_commands(bool on);
bool accepting_commands();
// Enables the items of an editor menu as it opens (the open programs listed
// in the program editor's Edit menu).
void enable_editor_menu(qxplat::HMENU popup);
void list_open_programs(qxplat::HMENU edit);
// Empties the undelete list.
void forget_undelete_list();
// A click that reached the window procedure, for the loop it enters.
void editor_click(const qxplat::MSG& m);
// The next key the single-line editor takes before asking for keys.
void push_key(uint16_t code);
// TXSPLITLINE of a program line: both parts crunched (33 when one would
// outgrow 255 bytes; nothing changes then).
uint16_t split_program_line(uint16_t force);
// Where the window opens next (screen pixels; the place it was closed at),
// and whether the ruler was shown when it closed.
qxplat::RECT& editor_place();
bool& editor_ruler_was_shown();
// The text editor's Save As dialog under a title: the name chosen (".QXT"
// added to one without a point), false when cancelled.
bool ask_text_file_name(uint16_t title_id, std::string* out);
// Writes the text buffer under a name.
void save_text_named(const std::string& name);
// Whether the command loop runs.
bool command_loop_running();

}  // namespace qx::editors
