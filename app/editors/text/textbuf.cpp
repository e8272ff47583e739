// The text buffer, the editor's view and the line nodes of both buffers.
#include "editors/text/textbuf.h"
#include "qx/msgnum.h"

#include "editors/text/editor.h"

#include <cstring>

#include "editors/namedfile.h"
#include "qx/util_heap.h"
#include "qx/appstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"

using namespace qx::host;

// Holds the one text buffer and the one view, built on first use, and the node operations that the
// text buffer and program buffers share. Every buffer is a list whose first node is a head
// sentinel, so first_line skips it and previous_line gives null rather than returning it. When
// set_line_text replaces a node or delete_line removes one, move_pointers first sends the view,
// the open programs, follow_line_move and the block ends to the successor node, and only then is
// the old node freed. The counter below counts texts rewritten in place.
uint64_t qx_line_texts_written = 0;

namespace qx::editors {

namespace {

// An empty g_text.lines.first means nothing is built yet; text_buffer and edit_view test it to
// build the buffer on demand.
TEXTBUFFER g_text{};
EDITVIEW g_view{};
SUBHEAP g_heap = 0;
EditorSettings g_settings{};

// The cast treats the list node's address as the line's, as &line->link is passed back as the node
// elsewhere.
PROGRAMLINE* as_line(LISTNODE* node) { return reinterpret_cast<PROGRAMLINE*>(node); }

// Every pointer to a line that the editor and the programs keep moves from
// one node to another.
void move_pointers(PROGRAMLINE* from, PROGRAMLINE* to) {
    if (g_view.current_line == from) g_view.current_line = to;
    if (g_view.top_line == from) g_view.top_line = to;
    // A program's top line is checked too, because an open program's lines may be the buffer being
    // changed.
    for (LISTNODE* n = open_programs()->first; n; n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        if (p->top_line == from) p->top_line = to;
    }
    follow_line_move(from, to);
    TEXTBLOCK* block = text_block();
    if (block->start_line == from) block->start_line = to;
    if (block->end_line == from) block->end_line = to;
}

bool make_ruler(uint16_t left, uint16_t right) {
    LISTNODE* node = nullptr;
    // A nonzero result is a failure; rulers are added after the last one, so their order follows
    // the lines they apply from.
    if (LISTADDNODE(&g_text.rulers, nullptr, g_text.rulers.last, &node)) return false;
    auto* r = reinterpret_cast<TEXTRULER*>(node);
    r->left = left;
    r->right = right;
    return true;
}

// The buffer as it is at start: untitled, one ruler of the default margins,
// only its empty last line, wrapped.
void init_text_buffer() {
    // The subheap is made once; reset_text_buffer leaves it, so later builds reuse it.
    if (!g_heap && SUBHEAPCREATE(&g_heap, 4096, 0)) raise_error(qx::msg::kInsufficientMemory);
    if (LISTINIT(&g_text.lines, static_cast<uint16_t>(sizeof(LISTNODE)), 0, g_heap) ||
        LISTINIT(&g_text.rulers, static_cast<uint16_t>(sizeof(TEXTRULER)), 0, g_heap))
        raise_error(qx::msg::kInsufficientMemory);
    // This empty node is the head sentinel, never shown as a line.
    if (!add_name_node(&g_text.lines, nullptr, "", 0)) raise_error(qx::msg::kInsufficientMemory);
    uint16_t left = 0, right = 0;
    default_margins(&left, &right);
    // Afterwards the buffer holds the sentinel, one ruler and a single empty hard-end line.
    if (!make_ruler(left, right) || ensure_last_empty_line(&g_text.lines)) raise_error(qx::msg::kInsufficientMemory);
    g_text.wrapped = 1;
    std::memset(&g_text.file, 0, sizeof g_text.file);
    g_view.buffer = &g_text.lines;
    g_view.text_mode = 1;
    g_view.current_line = first_line(&g_text.lines);
    g_view.top_line = g_view.current_line;
    g_view.current_ruler = g_view.top_ruler = reinterpret_cast<TEXTRULER*>(g_text.rulers.first);
    // The caret starts at the left margin, e.g. column 4 under the default settings.
    g_view.caret_column = left;
}

}  // namespace

TEXTBUFFER* text_buffer() {
    if (!g_text.lines.first) init_text_buffer();
    return &g_text;
}

EDITVIEW* edit_view() {
    text_buffer();
    return &g_view;
}

EditorSettings& editor_settings() { return g_settings; }

void reset_text_buffer() {
    if (g_text.lines.first) {
        UNLOCKNAMEDFILE(&g_text.file);
        LISTDELETE(&g_text.lines, nullptr);
        LISTDELETE(&g_text.rulers, nullptr);
    }
    g_text = TEXTBUFFER{};
    g_view = EDITVIEW{};
}

void keep_text_buffer(KeptTextBuffer* kept) {
    text_buffer();
    // The heads are copied, so the kept lines stay allocated under kept; text_buffer then builds a
    // fresh buffer in their place.
    kept->text = g_text;
    kept->view = g_view;
    kept->kept = true;
    g_text = TEXTBUFFER{};
    g_view = EDITVIEW{};
    text_buffer();
}

void restore_text_buffer(KeptTextBuffer* kept) {
    // Without an earlier keep nothing happens, and the buffer in use is not freed.
    if (!kept->kept) return;
    if (g_text.lines.first) {
        RELEASENAMEDFILE(&g_text.file);
        LISTDELETE(&g_text.lines, nullptr);
        LISTDELETE(&g_text.rulers, nullptr);
    }
    g_text = kept->text;
    g_view = kept->view;
    kept->kept = false;
}

PROGRAMLINE* first_line(LISTHEAD* list) { return list->first ? as_line(list->first->next) : nullptr; }

PROGRAMLINE* next_line(PROGRAMLINE* line) { return line ? as_line(line->link.next) : nullptr; }

PROGRAMLINE* previous_line(LISTHEAD* list, PROGRAMLINE* line) {
    // A null result also covers the sentinel, so callers never get the head node as a line.
    if (!line || &line->link == list->first) return nullptr;
    LISTNODE* p = line->link.prev;
    return p == list->first ? nullptr : as_line(p);
}

PROGRAMLINE* insert_text_line(LISTHEAD* list, PROGRAMLINE* after, const char* text, uint16_t length, uint8_t flags) {
    // With a null after, the line goes right after the sentinel and becomes the first line.
    LISTNODE* where = after ? &after->link : list->first;
    auto* line = as_line(add_name_node(list, where, text, static_cast<int16_t>(length)));
    if (!line) return nullptr;
    line->editor_byte = flags;
    // Only text lines get their display length here; callers measure program lines themselves.
    line->editor_word = list == &g_text.lines ? TXDISPLAYLENGTH(line->text) : 0;
    return line;
}

PROGRAMLINE* set_line_text(LISTHEAD* list, PROGRAMLINE* line, const char* text, uint16_t length) {
    // The room includes the terminating zero: a text of 10 bytes needs a room of 11.
    if (static_cast<uint32_t>(length) + 1 <= line->room) {
        std::memmove(line->text, text, length);
        line->text[length] = 0;
        line->length = length;
        line->form = 0;  // its bound form was of the old text
        ++qx_line_texts_written;
        return line;
    }
    // The new node goes right after the old one so the order holds; on failure the old line and
    // the pointers stay as they were.
    auto* fresh = as_line(add_name_node(list, &line->link, text, static_cast<int16_t>(length)));
    if (!fresh) return nullptr;
    fresh->editor_byte = line->editor_byte;
    fresh->editor_word = line->editor_word;
    move_pointers(line, fresh);
    LISTDELETE(list, &line->link);
    return fresh;
}

void delete_line(LISTHEAD* list, PROGRAMLINE* line) {
    // The next line inherits the pointers, else the previous one; for a lone line previous_line
    // gives null, and the pointers become null.
    PROGRAMLINE* heir = next_line(line);
    if (!heir) heir = previous_line(list, line);
    move_pointers(line, heir);
    LISTDELETE(list, &line->link);
}

uint16_t ensure_last_empty_line(LISTHEAD* list) {
    LISTNODE* last = list->last;
    // Nothing is added when the last real line is already empty; a list holding only the sentinel
    // gets its first line.
    if (last && last != list->first && as_line(last)->text[0] == 0) return 0;
    const uint8_t flags = list == &g_text.lines ? TLF_HARDEND : 0;
    PROGRAMLINE* after = last && last != list->first ? as_line(last) : nullptr;
    return insert_text_line(list, after, "", 0, flags) ? 0 : 88;
}

TEXTRULER* ruler_of(PROGRAMLINE* line) {
    auto* ruler = reinterpret_cast<TEXTRULER*>(text_buffer()->rulers.first);
    // The first ruler covers the first line, and each later line flagged TLF_NEWRULER moves on one
    // ruler; with too few rulers the last one stays.
    for (PROGRAMLINE* l = first_line(&g_text.lines); l && ruler; l = next_line(l)) {
        if (l != first_line(&g_text.lines) && (l->editor_byte & TLF_NEWRULER) && ruler->link.next)
            ruler = reinterpret_cast<TEXTRULER*>(ruler->link.next);
        if (l == line) break;
    }
    return ruler;
}

void default_margins(uint16_t* left, uint16_t* right) {
    // The TextMargins preference, when the shell has read it.
    if (const int16_t* m = g_windows.text_margins) {
        g_settings.text_margins[0] = m[0];
        g_settings.text_margins[1] = m[1];
    }
    *left = static_cast<uint16_t>(g_settings.text_margins[0] < 0 ? 0 : g_settings.text_margins[0]);
    *right = static_cast<uint16_t>(g_settings.text_margins[1] < 0 ? 0 : g_settings.text_margins[1]);
}

void external_margins(uint16_t* left, uint16_t* right) {
    *left = static_cast<uint16_t>(g_settings.text_margins[2] < 0 ? 0 : g_settings.text_margins[2]);
    *right = static_cast<uint16_t>(g_settings.text_margins[3] < 0 ? 0 : g_settings.text_margins[3]);
}

bool ansi_convert() { return g_output.channels().ansi_convert; }

}  // namespace qx::editors

uint16_t TXDISPLAYLENGTH(const char* text) {
    uint16_t n = 0;
    // Only bytes above 3 take a column, so "\x01ab" measures 2; the marker bytes 5 to 8 do count.
    for (; *text; ++text)
        if (static_cast<uint8_t>(*text) > 3) ++n;
    return n;
}
