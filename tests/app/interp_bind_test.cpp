// A stored line bound again: the kept binding is taken only while the
// line's text is the one it was bound from, whatever bytes changed in place
// (every writer of a line's text drops the line's bound form).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/text/textbuf.h"
#include "interp/interp.h"
#include "interp/lineform.h"
#include "interp/services.h"
#include "shell/hostsvc.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/appstate.h"
#include "qx/program.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

using namespace qx::interp;

namespace {

// A program line node of the given room holding text.
struct StoredLine {
    std::vector<uint64_t> storage;
    PROGRAMLINE* line;
    StoredLine(const std::string& text, uint16_t room)
        : storage((offsetof(PROGRAMLINE, text) + room + 7) / 8, 0),
          line(reinterpret_cast<PROGRAMLINE*>(storage.data())) {
        line->room = room;
        set(text);
    }
    // Rewrites the text in place, as an editor does when it fits, dropping
    // the line's bound form and counting the write as every writer of a
    // line's text does.
    void set(const std::string& text) {
        ASSERT_LT(text.size(), line->room);
        std::memcpy(line->text, text.c_str(), text.size() + 1);
        line->length = static_cast<uint16_t>(text.size());
        line->form = 0;
        ++qx_line_texts_written;
    }
};

std::string crunched(const char* source) {
    char out[600];
    CBCRUNCH(source, out, 0);
    return out;
}

// What the line binds to from a fresh copy of its text.
std::string bound_afresh(const std::string& text) {
    char out[kLineBufferSize];
    uint16_t n = 0;
    EXPECT_EQ(bind_line(text.c_str(), out, kLineBufferSize, 3, &n), 0);
    return std::string(out, n);
}

// Whether the stored line binds into the line buffer as its text binds
// afresh: the same bytes and the NUL after them.
bool binds_as(const PROGRAMLINE* line, const std::string& afresh) {
    std::memset(g_run.line_buffer.write(), 0x55, kLineBufferSize);
    EXPECT_EQ(bind_stored_line(line), 0);
    return std::memcmp(g_run.line_buffer, afresh.c_str(), afresh.size() + 1) == 0;
}

TEST(InterpStoredLines, ALineChangedInPlaceIsBoundFromItsNewText) {
    interptest::set_up();
    REPORTHOST* const shells = THEREPORTHOST;
    THEREPORTHOST = report_host();  // as the shell lends one
    struct Case {
        const char* first;
        const char* then;
    };
    const Case cases[] = {
        {"sla% = slb% + 12345", "sla% = slb% + 12345"},           // unchanged
        {"sla% = slb% + 12345", "slc% = slb% + 12345"},           // first word
        {"sla% = slb% + 12345 + 99999", "sla% = slb% * 12345 + 99999"},  // a middle word
        {"sla% = slb% + 12345", "sla% = slb% + 12346"},           // the last byte
        {"sla% = slb% + 12345", "sla% = 1"},                    // shorter
        {"sla% = 1", "sla% = slb% + 12345"},                    // longer
        {"slx% = 1", "slx% = 2"},                             // shorter than a word
        {"slx% = 1", "slx% = 1"},
        {"? 1", "? 2"},                                   // names no variable
        {"? 123456", "? 123457"},                         // one to two words
        {"? 1234567890", "? 1234567891"},
        {"slx% = 12", "slx% = 13"},
    };
    for (const Case& c : cases) {
        const std::string first = crunched(c.first);
        const std::string then = crunched(c.then);
        StoredLine stored(first, 64);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE(binds_as(stored.line, bound_afresh(first))) << c.first << " pass " << pass;
        stored.set(then);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE(binds_as(stored.line, bound_afresh(then))) << c.first << " -> " << c.then;
    }
    THEREPORTHOST = shells;
}

// The system's writers of line texts: the editor's rewrite in place or into
// a new node, and a node made for a line (which may take a freed one's place).
TEST(InterpStoredLines, LinesTheEditorWritesAreBoundFromTheirNewText) {
    interptest::set_up();
    REPORTHOST* const shells = THEREPORTHOST;
    THEREPORTHOST = report_host();
    SUBHEAP heap = 0;
    ASSERT_EQ(SUBHEAPCREATE(&heap, 4000, 0), 0);
    LISTHEAD list{};
    ASSERT_EQ(LISTINIT(&list, static_cast<uint16_t>(sizeof(LISTNODE)), 0, heap), 0);
    LISTNODE* head = INSERTNAMENODE(&list, nullptr, "", 0);
    ASSERT_NE(head, nullptr);
    struct Case {
        const char* first;
        const char* then;
    };
    const Case cases[] = {
        {"swa% = swb% + 12345", "swc% = swb% + 12345"},  // in place, the first word
        {"swa% = swb% + 12345", "swa% = swb% + 12346"},  // in place, the last byte
        {"swa% = swb% + 12345", "swa% = 1"},            // in place, shorter
        {"swa% = 1", "swa% = swb% + 12345 + 99999"},    // into a new node
        {"? 1", "? 2"},                                 // names no variable
    };
    for (const Case& c : cases) {
        const std::string first = crunched(c.first);
        const std::string then = crunched(c.then);
        auto* line = reinterpret_cast<PROGRAMLINE*>(
            INSERTNAMENODE(&list, head, first.c_str(), static_cast<int16_t>(first.size())));
        ASSERT_NE(line, nullptr);
        for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(binds_as(line, bound_afresh(first))) << c.first;
        const uint64_t written = qx_line_texts_written;
        line = qx::editors::set_line_text(&list, line, then.c_str(), static_cast<uint16_t>(then.size()));
        ASSERT_NE(line, nullptr);
        EXPECT_NE(qx_line_texts_written, written) << c.first << " -> " << c.then;
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE(binds_as(line, bound_afresh(then))) << c.first << " -> " << c.then;
        // The node goes, and a line of the first text is made, in its
        // place when the heap gives it back.
        LISTDELETE(&list, &line->link);
        line = reinterpret_cast<PROGRAMLINE*>(
            INSERTNAMENODE(&list, head, first.c_str(), static_cast<int16_t>(first.size())));
        ASSERT_NE(line, nullptr);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE(binds_as(line, bound_afresh(first))) << c.first << " made again";
        LISTDELETE(&list, &line->link);
    }
    LISTDELETE(&list, head);
    SUBHEAPDESTROY(heap);
    THEREPORTHOST = shells;
}

// END SUB and END FUNCTION name nothing: a stored line of either alone binds
// to its own text, which the run loop takes without binding it.
TEST(InterpStoredLines, AProcedureEndBindsToItsOwnText) {
    interptest::set_up();
    REPORTHOST* const shells = THEREPORTHOST;
    THEREPORTHOST = report_host();
    for (const char* source : {"END FUNCTION", "END SUB", "end function", "End Sub"}) {
        const std::string text = crunched(source);
        ASSERT_EQ(text.size(), 5u) << source;
        EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xFF) << source;
        EXPECT_EQ(static_cast<uint8_t>(text[2]), 0xFF) << source;
        EXPECT_EQ(static_cast<uint8_t>(text[3]), 0xFF) << source;
        // As the program holds it (behind its empty label) and bare.
        for (const std::string& held : {" " + text, text}) {
            StoredLine stored(held, 16);
            for (int pass = 0; pass < 2; ++pass) {
                EXPECT_TRUE(binds_as(stored.line, text)) << source << " pass " << pass;
                EXPECT_EQ(bound_afresh(held), text) << source;
            }
        }
    }
    THEREPORTHOST = shells;
}

}  // namespace

// A line's bound form is reached from the line and names it back: a number
// copied into another node (or left from before the forms were dropped)
// finds no form there.
TEST(InterpStoredLines, ABoundFormBelongsToItsLineAlone) {
    StoredLine a(crunched("fa% = 1"), 32);
    StoredLine b(crunched("fb% = 2"), 32);
    LineForm& form = own_form(a.line);
    EXPECT_NE(a.line->form, 0u);
    EXPECT_EQ(form_of(a.line), &form);
    EXPECT_EQ(&own_form(a.line), &form);
    b.line->form = a.line->form;
    EXPECT_EQ(form_of(b.line), nullptr);
    EXPECT_NE(&own_form(b.line), &form);
    a.set(crunched("fa% = 3"));  // a rewrite drops it
    EXPECT_EQ(form_of(a.line), nullptr);
}
