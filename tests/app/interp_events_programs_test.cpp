// Programs of tests/programs/events run through the main program on a
// virtual clock: timer events, event classes, DATA, GET and WAIT, SET and the
// utility statements, QUIT; what each prints, its exit status and messages.
#include "program_runner.h"

namespace {

constexpr const char* kClock = "QX_CLOCK='2024-01-01 10:00:00'";

using InterpEventsPrograms = qxtest::ProgramsTest;

// The programs and the files they read.
TEST_F(InterpEventsPrograms, EachProgramWritesWhatItShould) {
    run_programs("events", {.env = kClock, .copy_folder = true, .at_least = 20});
}

// ASK types the next line of standard input (at most its length); an ASK
// when no more input can come is a break.
TEST_F(InterpEventsPrograms, AskTakesALineOfStandardInput) {
    write("ASK.QXP", "ASK \"name? \"; n$\n? \"[\" + n$ + \"]\"\nASK & 3 \"code? \"; c$\n? \"[\" + c$ + \"]\"\n"
                     "ASK \"more? \"; m$\n");
    const Run r = run("qx30", "ASK.QXP", "Ada Lovelace\nabcdef\n", kClock);
    EXPECT_EQ(r.out, "name? Ada Lovelace\n[Ada Lovelace]\ncode? abc\n[abc]\nmore? \n");
    EXPECT_EQ(r.status, 1);
}

// ASK edits its field with the text area's line editor: the caret keys move
// within the typed text, Home goes to the field's start, Del deletes at the
// caret (insert mode, the default, pushes the rest right).
TEST_F(InterpEventsPrograms, AskEditsItsFieldWithTheLineEditor) {
    write("ED.QXP", "ASK \"n? \"; a$\n? \"[\" + a$ + \"]\"\nASK \"m? \"; b$\n? \"[\" + b$ + \"]\"\n");
    const Run r = run("qx30", "ED.QXP", "abc{Left}X{Home}Z\nwxyz{Left}{Left}{Del}\n", kClock);
    EXPECT_EQ(r.out, "n? ZabXc\n[ZabXc]\nm? wxz\n[wxz]\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// ASK's position clause is LOCATE's: column first, counted from 1.
TEST_F(InterpEventsPrograms, AskPlacesItsPromptAsLocateDoes) {
    write("AT.QXP", "? \"abcdef\";\nASK @ 3 \"x\"; n$\n? \"[\" + n$ + \"]\"\nASK @ 0 \"y\"; m$\n");
    const Run r = run("qx30", "AT.QXP", "1\n2\n", kClock);
    // Standard output mirrors the prompt and the answer at column 3.
    EXPECT_EQ(r.out, "abcdef\n  x1\n[1]\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid parameter"), std::string::npos) << r.err;
}

// WAIT with a reference takes a typed key (for a number, the first digit).
TEST_F(InterpEventsPrograms, WaitTakesATypedKey) {
    write("WK.QXP", "WAIT k$ : ? \"[\" + k$ + \"]\"\nWAIT d% : ? d%\nGET r$ : ? ASC(r$)\n");
    const Run r = run("qx30", "WK.QXP", "xy\na7\n", kClock);
    EXPECT_EQ(r.out, "[x]\n7\n13\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
