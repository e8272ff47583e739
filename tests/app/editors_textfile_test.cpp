// The text buffer: word wrap, splitting, and its files (.QXT with rulers and
// styles, plain text, ANSI conversion).
#include "editors_support.h"

using namespace edtest;
using namespace qx::editors;
using namespace qx::interp;

namespace {

// One buffer line as the tests compare it: its text together with its editor_byte flags, so a
// vector comparison fails on a changed style or line end as well as on changed text.
struct Line {
    std::string text;
    uint8_t flags;
    bool operator==(const Line& o) const { return text == o.text && flags == o.flags; }
};

// Prints the flags in hex so that a failed comparison shows which TLF_ bits differ.
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{\"" << l.text << "\", 0x" << std::hex << int(l.flags) << std::dec << "}";
}

// Adds views and actions on the global text buffer to the fixture that maps T: and resets the
// buffer before each test.
class EditorsText : public EditorsTest {
protected:
    TEXTBUFFER* tb() { return text_buffer(); }
    // The buffer's lines but its empty last one.
    std::vector<Line> lines() {
        std::vector<Line> out;
        // The last node is skipped because it is the list's last link, not because its text is
        // empty.
        for (PROGRAMLINE* l = first_line(&tb()->lines); l; l = next_line(l))
            if (&l->link != tb()->lines.last) out.push_back({l->text, l->editor_byte});
        return out;
    }
    // Each ruler's left and right margins, in list order; the cast reads each list node as the
    // ruler it heads.
    std::vector<std::pair<uint16_t, uint16_t>> rulers() {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (LISTNODE* n = tb()->rulers.first; n; n = n->next) {
            auto* r = reinterpret_cast<TEXTRULER*>(n);
            out.emplace_back(r->left, r->right);
        }
        return out;
    }
    // Appends a line before the empty last line.
    PROGRAMLINE* add(const std::string& text, uint8_t flags = TLF_HARDEND) {
        // The node before the last becomes the insertion point, so the new line lands after it and
        // the empty last line stays at the end.
        PROGRAMLINE* before = previous_line(&tb()->lines, reinterpret_cast<PROGRAMLINE*>(tb()->lines.last));
        return insert_text_line(&tb()->lines, before, text.c_str(), uint16_t(text.size()), flags);
    }
    // SAVE TEXT reads a quoted path at the program pointer, so the name is wrapped as "T:\name"
    // and any trap comes back as a Caught.
    Caught save(const std::string& name) {
        return with_arguments("\"T:\\" + name + "\"", [] { TXSAVEFILE(); });
    }
    // Takes the whole argument text, so a test can leave the extension off or add options.
    Caught load(const std::string& arguments) {
        return with_arguments(arguments, [] { TXLOADFILE(0); });
    }
};

// TXFITLINE returns the byte offset at which the line breaks and moves column and style on past
// the bytes it keeps; for "hello world" at column 1 it stops after "hello", offset 5, with the
// column at 1 + 5 = 6.
TEST_F(EditorsText, FitLineFindsTheBreak) {
    const struct {
        const char* text;
        uint16_t column, width;
        uint16_t offset, column_after;
        uint8_t style_after;
    } cases[] = {
        {"hello world", 0, 8, 8, 8, 0},           // column 0: exactly at the width
        {"hello world", 1, 9, 5, 6, 0},           // otherwise at the last blank
        {"hello", 1, 9, 5, 6, 0},                 // the text ends first
        {"abcdefghij", 1, 5, 4, 5, 0},            // no blank: at the width
        {"\x01" "ab\x01" "cd", 0, 3, 5, 3, 0},    // style codes take no column
        {"\x01" "ab cd", 0, 2, 3, 2, TLF_UNDERLINE},
    };
    // Column and style are both read and written, so each case starts from its own column and from
    // style 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t column = c.column;
        uint8_t style = 0;
        EXPECT_EQ(TXFITLINE(c.text, &column, &style, c.width), c.offset);
        EXPECT_EQ(column, c.column_after);
        EXPECT_EQ(style, c.style_after);
    }
}

// At width 10, "under lined" needs 11 columns, so the line breaks after "under"; the lines after
// it carry TLF_UNDERLINE because the \x01 opened underlining before the break.
TEST_F(EditorsText, WrapCutsPullsAndKeepsStyles) {
    add("\x01" "under lined words here", TLF_HARDEND);
    add("next", TLF_HARDEND);
    EXPECT_EQ(TXWRAP(&tb()->lines, first_line(&tb()->lines), 10, 2), 1);
    EXPECT_EQ(lines(), (std::vector<Line>{{"\x01" "under", 0},
                                          {"lined", TLF_UNDERLINE},
                                          {"words here", TLF_UNDERLINE | TLF_HARDEND},  // the width is full
                                          {"next", TLF_HARDEND}}));
    // Widened, the soft lines flow up again; the hard end stays where it was.
    EXPECT_EQ(TXWRAP(&tb()->lines, first_line(&tb()->lines), 40, 2), 1);
    EXPECT_EQ(lines(), (std::vector<Line>{{"\x01" "under lined words here", TLF_HARDEND}, {"next", TLF_HARDEND}}));
    // The rejoined line spans 22 columns: its 23 bytes less the style code, which takes none.
    EXPECT_EQ(first_line(&tb()->lines)->editor_word, 22);
    // Joining without a blank (the join of two lines by a key).
    first_line(&tb()->lines)->editor_byte &= uint8_t(~TLF_HARDEND);
    EXPECT_EQ(TXWRAP(&tb()->lines, first_line(&tb()->lines), 40, 0x10), 1);
    EXPECT_EQ(lines(), (std::vector<Line>{{"\x01" "under lined words here\x01" "next", TLF_HARDEND}}));
    // A word longer than the width is cut at the width.
    reset_text_buffer();
    // Twelve letters at width 5 give 5 + 5 + 2; only the last piece keeps the hard end.
    add("abcdefghijkl");
    TXWRAP(&tb()->lines, first_line(&tb()->lines), 5, 2);
    EXPECT_EQ(lines(), (std::vector<Line>{{"abcde", 0}, {"fghij", 0}, {"kl", TLF_HARDEND}}));
}

// The caret column counts the margin and visible columns only: 4 + 5 lands after "bold ", which is
// byte 6 because the \x02 takes no column.
TEST_F(EditorsText, SplitAtTheCaret) {
    add("\x02" "bold text", TLF_HARDEND | TLF_NEWRULER);
    EDITVIEW* view = edit_view();
    view->current_line = first_line(&tb()->lines);
    view->current_ruler = nullptr;
    view->caret_column = 4 + 5;  // left margin 4, after "bold "
    EXPECT_EQ(TXSPLITLINE(0), 1);
    // The second half starts inside the bold run, so it takes TLF_BOLD in place of the code; the
    // first half keeps the hard end and the new-ruler flag.
    EXPECT_EQ(lines(), (std::vector<Line>{{"\x02" "bold ", TLF_HARDEND | TLF_NEWRULER}, {"text", TLF_BOLD | TLF_HARDEND}}));
}

TEST_F(EditorsText, FormattedFilesKeepRulersStylesAndSoftEnds) {
    auto* first = reinterpret_cast<TEXTRULER*>(tb()->rulers.first);
    first->left = 5;
    first->right = 75;
    add("A paragraph that is \x02long\x02 enough to wrap over more than one line of seventy columns, it goes on.",
        TLF_UNDERLINE | TLF_HARDEND);
    // Width 70 is the first ruler's right margin less its left, 75 - 5.
    TXWRAP(&tb()->lines, first_line(&tb()->lines), 70, 2);
    LISTNODE* node = nullptr;
    // A second ruler is added after the first, for the line flagged TLF_NEWRULER.
    ASSERT_EQ(LISTADDNODE(&tb()->rulers, nullptr, tb()->rulers.last, &node), 0);
    reinterpret_cast<TEXTRULER*>(node)->left = 0;
    reinterpret_cast<TEXTRULER*>(node)->right = 20;
    add("narrow \x03x", TLF_HARDEND | TLF_NEWRULER | TLF_BOLD);
    add("last line", TLF_HARDEND);
    const std::vector<Line> before = lines();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(save("A.QXT").code, 0);
    const std::string file = read("A.QXT");
    // A file opens with its first ruler's line: ESC, the margins, a blank and CRLF, nine bytes in
    // all.
    EXPECT_EQ(file.substr(0, 9), "\x1B" "5  75 \r\n");
    EXPECT_NE(file.find("\x04\r\n"), std::string::npos);
    // The new ruler's line comes just before its line, and that line's TLF_BOLD is written as a
    // leading \x02.
    EXPECT_NE(file.find("\r\n\x1B" "0  20 \r\n\x02narrow \x03x\r\n"), std::string::npos);
    reset_text_buffer();
    EXPECT_EQ(load("\"T:\\A\"").code, 0);  // LOAD TEXT adds .QXT
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(rulers(), (std::vector<std::pair<uint16_t, uint16_t>>{{5, 75}, {0, 20}}));
    EXPECT_STREQ(tb()->file.path, "T:\\A.QXT");
    // Saving the loaded buffer again must give the same bytes, so nothing is lost between loading
    // and saving.
    EXPECT_EQ(save("B.QXT").code, 0);
    EXPECT_EQ(read("B.QXT"), file);
}

// Soft-ended lines are written back as one paragraph joined by blanks, and style codes are dropped
// from a plain file.
TEST_F(EditorsText, PlainFilesHoldParagraphs) {
    add("one two", 0);
    add("three", 0);
    add("four", TLF_HARDEND);
    add("\x01" "styled\x01", TLF_HARDEND);
    EXPECT_EQ(save("P.TXT").code, 0);
    EXPECT_EQ(read("P.TXT"), "one two three four\r\nstyled\r\n");

    std::string words;
    // One paragraph of "w0 w1 w2 …" at least 5000 bytes long, with no line break until its end.
    for (int i = 0; words.size() < 5000; ++i) words += (i ? " w" : "w") + std::to_string(i);
    write("LONG.TXT", words + "\r\n");
    EXPECT_EQ(load("\"T:\\LONG.TXT\"").code, 0);
    const auto loaded = lines();
    // At most 79 bytes a line, 5000 bytes need at least 64 lines.
    EXPECT_GT(loaded.size(), 60u);
    for (const Line& l : loaded) EXPECT_LE(l.text.size(), 79u);  // the margins of plain files: 1 to 80
    EXPECT_EQ(save("LONG.TXT").code, 0);
    // The wrapped lines are joined again on save, so the file comes back byte for byte.
    EXPECT_EQ(read("LONG.TXT"), words + "\r\n");
}

// The byte is converted on loading and back again on saving a .TXT; a .QXT keeps its bytes both
// ways.
TEST_F(EditorsText, AnsiConversionIsForPlainFilesOnly) {
    g_channels.ansi_convert = true;
    write("A.TXT", "caf\xE9\r\n");
    EXPECT_EQ(load("\"T:\\A.TXT\"").code, 0);
    EXPECT_EQ(lines(), (std::vector<Line>{{"caf\x82", TLF_HARDEND}}));
    EXPECT_EQ(save("B.TXT").code, 0);
    EXPECT_EQ(read("B.TXT"), "caf\xE9\r\n");
    write("A.QXT", "\x1B" "4  74 \r\ncaf\x82\r\n");
    EXPECT_EQ(load("\"T:\\A.QXT\"").code, 0);
    EXPECT_EQ(lines(), (std::vector<Line>{{"caf\x82", TLF_HARDEND}}));
    EXPECT_EQ(save("B.QXT").code, 0);
    EXPECT_EQ(read("B.QXT"), "\x1B" "4  74 \r\ncaf\x82\r\n");
}

// In a plain file \x1A ends the reading, so "cd" and the line "ef" are lost; in a .QXT it is kept
// as an ordinary byte.
TEST_F(EditorsText, ControlZEndsOnlyAPlainFile) {
    write("Z.TXT", std::string("ab\x1A" "cd\r\nef\r\n"));
    EXPECT_EQ(load("\"T:\\Z.TXT\"").code, 0);
    EXPECT_EQ(lines(), (std::vector<Line>{{"ab", TLF_HARDEND}}));
    write("Z.QXT", std::string("\x1B" "0  79 \r\nab\x1A" "cd\r\nef\r\n"));
    EXPECT_EQ(load("\"T:\\Z.QXT\"").code, 0);
    EXPECT_EQ(lines(), (std::vector<Line>{{"ab\x1A" "cd", TLF_HARDEND}, {"ef", TLF_HARDEND}}));
}

// For either kind, an empty buffer truncates the existing file to zero bytes.
TEST_F(EditorsText, AnEmptyBufferSavesAnEmptyFile) {
    for (const char* name : {"E.QXT", "E.TXT"}) {
        write(name, "old");
        EXPECT_EQ(save(name).code, 0);
        EXPECT_EQ(read(name), "");
    }
    // The save without arguments works because the buffer took the name of the file it saved;
    // after the reset there is no name and the save traps with code 40.
    EXPECT_EQ(with_arguments("", [] { TXSAVEFILE(); }).code, 0);  // its own name now
    reset_text_buffer();
    EXPECT_EQ(with_arguments("", [] { TXSAVEFILE(); }).code, 40);
}

// Reading stops with code 67 at the second line, so only "fine" is kept.
TEST_F(EditorsText, ATextWhoseReadingStoppedIsNotSavedOverItsFile) {
    const std::string body = "fine\r\n" + std::string(40, '\t') + "x\r\nlost\r\n";
    write("CUT.TXT", body);
    const Caught c = load("\"T:\\CUT.TXT\"");
    EXPECT_EQ(c.code, 67);
    EXPECT_EQ(c.text, "CUT.TXT, line 2");
    EXPECT_EQ(lines(), (std::vector<Line>{{"fine", TLF_HARDEND}}));
    // A save without a name is refused with 67 and the file's path, leaving the file as it was; a
    // save under another name is still allowed.
    const Caught refused = with_arguments("", [] { TXSAVEFILE(); });
    EXPECT_EQ(refused.code, 67);
    EXPECT_EQ(refused.text, "T:\\CUT.TXT");
    EXPECT_EQ(read("CUT.TXT"), body);
    EXPECT_EQ(save("KEPT.TXT").code, 0);
    EXPECT_EQ(read("KEPT.TXT"), "fine\r\n");
}

// The statements run through the interpreter: LOAD TEXT adds .QXT, and NEW TEXT empties the
// buffer, clears its path and leaves a single ruler at 4 to 74.
TEST_F(EditorsText, TheStatementsLoadSaveAndEmptyTheBuffer) {
    write("S.QXT", "\x1B" "2  40 \r\nhello\r\n");
    auto ran = interptest::run_command("LOAD TEXT \"T:\\S\" : SAVE TEXT \"T:\\S2.QXT\" : NEW TEXT");
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(read("S2.QXT"), "\x1B" "2  40 \r\nhello\r\n");
    EXPECT_EQ(lines(), std::vector<Line>{});
    EXPECT_EQ(tb()->file.path[0], 0);
    EXPECT_EQ(rulers(), (std::vector<std::pair<uint16_t, uint16_t>>{{4, 74}}));
    write("T.QXT", "\x1B" "2  40 \r\nmore\r\n");
    // An appended file's first line takes TLF_NEWRULER because it brings its own ruler, and the
    // buffer keeps the path of the first file.
    ran = interptest::run_command("LOAD TEXT \"T:\\S\" : LOAD TEXT \"T:\\T\", APPEND");
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(lines(), (std::vector<Line>{{"hello", TLF_HARDEND}, {"more", TLF_HARDEND | TLF_NEWRULER}}));
    EXPECT_STREQ(tb()->file.path, "T:\\S.QXT");
}

}  // namespace
