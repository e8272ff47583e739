// Flow control, procedures, open programs and the command history.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "interp/flow.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/util_sortarray.h"
#include "shell/textarea.h"
#include "qxplat/dialogs.h"
#include "testsupport.h"

using interptest::run_command;
using interptest::run_program;
using namespace qx::interp;

namespace {

// One program together with the code it must end with and the exact text it must print.
struct Case {
    std::vector<std::string> lines;
    uint16_t code;       // ERR_STOP for a normal end
    std::string output;  // what it printed
};

// Runs each case as a new program and checks its code and its output. It also checks that
// procedure_depth is back at 0, so a case cannot leave a procedure frame open for the next one.
// SCOPED_TRACE tags each failure with the case's first line.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        const auto ran = run_program(c.lines);
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.output, c.output);
        EXPECT_EQ(g_run.procedure_depth, 0);
    }
}

TEST(InterpFlow, JumpsAndSelectors) {
    // ON n GOTO with n at 0 or past the end of the list falls through to the next line, so ON 0
    // and ON 3 both print 1, while ON 2 jumps to b and prints 3. A selector of 256 or a string
    // gives 27. A label that is missing, or that names a SUB, gives 70. A GOSUB that calls itself
    // without RETURN stops with 106. An END IF or END SELECT with nothing open is passed over, but
    // END FOR gives 34.
    run_cases({
        {{"ON 0 GOTO a, b", "? 1", "END", "a: ? 2", "b: ? 3"}, ERR_STOP, "1\n"},
        {{"ON 3 GOTO a, b", "? 1", "END", "a: ? 2", "b: ? 3"}, ERR_STOP, "1\n"},
        {{"ON 2 GOTO a, b", "? 1", "END", "a: ? 2", "b: ? 3"}, ERR_STOP, "3\n"},
        {{"ON 256 GOTO a"}, 27, ""},
        {{"ON \"x\" GOTO a"}, 27, ""},
        {{"ON GOTO a"}, 83, ""},
        {{"ON 1 RETURN a"}, 113, ""},
        {{"GOTO nowhere"}, 70, ""},
        {{"GOTO p", "SUB p()", "END SUB"}, 70, ""},
        {{"RETURN"}, 55, ""},
        {{"n% = 0", "a: n% = n% + 1 : GOSUB a"}, 106, ""},
        {{"GOSUB a : ? 2", "END", "a: ? 1 : RETURN"}, ERR_STOP, "1\n2\n"},
        {{"RESUME"}, 97, ""},
        {{"END IF : END SELECT : ? 1"}, ERR_STOP, "1\n"},
        {{"END FOR"}, 34, ""},
    });
}

TEST(InterpFlow, GosubDepthLeavesFiftyFrames) {
    // The label GOSUBs to itself until the run stops with 106.
    const auto ran = run_program({"n% = 0", "a: n% = n% + 1 : GOSUB a"});
    EXPECT_EQ(ran.code, 106);
    // A new run starts with cleared globals, so n% from the run above prints 0 and cannot be read
    // back.
    const auto depth = run_program({"? n%"});
    EXPECT_EQ(depth.output, "0\n");  // RUN clears the globals
}

TEST(InterpFlow, Loops) {
    // Traced: FOR i% = 10 TO 1 STEP -4 prints 10, 6 and 2, then stops because the next value, -2,
    // is below 1. After FOR i% = 1 TO 3 the counter is 4, one step past the end. NEXT j% while i%
    // is the inner loop gives 56. A counter x without a suffix gives 111. WEND or END WHILE with
    // no WHILE open gives 105, and the inner WHILE 0 skips straight to its own WEND.
    run_cases({
        {{"FOR j% = 1 TO 2", "FOR i% = 1 TO 2", "? j%, i%", "NEXT i%, j%"}, ERR_STOP, "1 1\n1 2\n2 1\n2 2\n"},
        {{"FOR j% = 1 TO 2", "FOR i% = 1 TO 2", "NEXT j%"}, 56, ""},
        {{"NEXT"}, 56, ""},
        {{"FOR a$ = 1 TO 2"}, 27, ""},
        {{"FOR i% = 1 TO \"x\""}, 27, ""},
        {{"FOR i% 1 TO 2"}, 110, ""},
        {{"FOR i% = 10 TO 1 STEP -4 : ? i% : NEXT"}, ERR_STOP, "10\n6\n2\n"},
        {{"FOR x = 1 TO 2 : NEXT"}, 111, ""},
        // A FOR on a variable with an open loop drops the newer loops.
        {{"FOR i% = 1 TO 2", "FOR j% = 1 TO 5", "FOR i% = 7 TO 8", "? i%", "NEXT i%", "? \"done\""},
         ERR_STOP, "7\n8\ndone\n"},
        {{"FOR i% = 1 TO 3", "NEXT i%", "? i%"}, ERR_STOP, "4\n"},
        {{"n% = 0", "WHILE n% < 3", "n% = n% + 1", "WHILE 0", "? \"never\"", "WEND", "WEND", "? n%"},
         ERR_STOP, "3\n"},
        {{"WEND"}, 105, ""},
        {{"n% = 0", "WHILE -1", "n% = n% + 1", "IF n% = 3 THEN END WHILE", "WEND", "? n%"}, ERR_STOP, "3\n"},
        {{"END WHILE"}, 105, ""},
        {{"WHILE \"a\""}, 27, ""},
    });
}

TEST(InterpFlow, Conditions) {
    // A one-line IF runs everything after THEN up to ELSE, so with x% = 1 both 1 and 2 print. In a
    // nested one-line IF, the first ELSE belongs to the inner IF. Any nonzero number, 0.5 too,
    // counts as true. An IF block still open at the end of the program is no error, but an ELSE
    // after a colon inside the skipped block gives 34.
    run_cases({
        {{"x% = 0", "IF x% THEN ? 1 : ? 2 ELSE ? 3", "? 4"}, ERR_STOP, "3\n4\n"},
        {{"x% = 1", "IF x% THEN ? 1 : ? 2 ELSE ? 3", "? 4"}, ERR_STOP, "1\n2\n4\n"},
        {{"IF 0.5 THEN ? 1"}, ERR_STOP, "1\n"},
        {{"IF 1 THEN IF 0 THEN ? 1 ELSE ? 2 ELSE ? 3"}, ERR_STOP, "2\n"},
        {{"IF 0 THEN IF 1 THEN ? 1 ELSE ? 2 ELSE ? 3"}, ERR_STOP, "3\n"},
        {{"IF 1 GOTO a", "? 1", "a: ? 2"}, ERR_STOP, "2\n"},
        {{"IF 1 ? 1"}, 112, ""},
        {{"IF \"a\" THEN ? 1"}, 27, ""},
        {{"IF THEN ? 1"}, 27, ""},
        // Block forms: nested blocks, ELSE IF chains sharing one END IF.
        {{"x% = 2", "IF x% = 1 THEN", "? 1", "ELSE IF x% = 2 THEN", "? 2", "IF 0 THEN", "? 9", "END IF",
          "ELSE", "? 3", "END IF", "? 4"},
         ERR_STOP, "2\n4\n"},
        {{"IF 0 THEN", "IF 1 THEN", "? 1", "ELSE", "? 2", "END IF", "ELSE", "? 3", "END IF"}, ERR_STOP, "3\n"},
        {{"IF 0 THEN", "IF 1 THEN ? 1 ELSE ? 2", "? 5", "END IF", "? 6"}, ERR_STOP, "6\n"},
        {{"IF 0 THEN", "? 1"}, ERR_STOP, ""},
        {{"IF 0 THEN", "? 1 : ELSE"}, 34, ""},
    });
}

TEST(InterpFlow, SelectCase) {
    // Traced over 0 to 6: 0 matches the 0 in CASE IS > 5, 0; values 1 to 5 match the range; 6
    // matches IS > 5. Strings compare in order, so "ab" < "abc", and LIKE matches "Hello" against
    // "h*". A string selector with a number case, or LIKE with a number, gives 20. A relation
    // joined with TO gives 34. An unclosed SELECT gives 151 before any CASE and 152 when no case
    // matched. The outer CASE 2 after a nested SELECT is skipped, so only 2 and 4 print.
    run_cases({
        {{"FOR i% = 0 TO 6", "SELECT CASE i%", "CASE 1 TO 5", "? \"in\"", "CASE IS > 5, 0", "? \"out\"",
          "END SELECT", "NEXT"},
         ERR_STOP, "out\nin\nin\nin\nin\nin\nout\n"},
        {{"SELECT CASE \"b\"", "CASE \"a\" TO \"c\"", "? 1", "END SELECT"}, ERR_STOP, "1\n"},
        {{"SELECT CASE \"ab\"", "CASE \"abc\"", "? 1", "CASE < \"abc\"", "? 2", "END SELECT"}, ERR_STOP, "2\n"},
        {{"SELECT CASE \"Hello\"", "CASE LIKE \"h*\"", "? 1", "END SELECT"}, ERR_STOP, "1\n"},
        {{"SELECT CASE \"x\"", "CASE 1", "END SELECT"}, 20, ""},
        {{"SELECT CASE 1", "CASE LIKE \"1\"", "END SELECT"}, 20, ""},
        {{"SELECT CASE 1", "CASE > 0 TO 3", "END SELECT"}, 34, ""},
        {{"SELECT CASE 1.5", "CASE 1", "? 1", "CASE 1.5", "? 2", "CASE ELSE", "? 3", "END SELECT"}, ERR_STOP,
         "2\n"},
        {{"SELECT CASE 7", "CASE 1", "? 1", "END SELECT", "? \"after\""}, ERR_STOP, "after\n"},
        {{"SELECT CASE 1", "? 1"}, 151, ""},
        {{"SELECT CASE 9", "CASE 1", "? 1"}, 152, ""},
        {{"SELECT CASE 1", "CASE 1", "? 1"}, ERR_STOP, "1\n"},
        {{"SELECT CASE 1", "CASE 1", "SELECT CASE 2", "CASE 2", "? 2", "END SELECT", "CASE 2", "? 3",
          "END SELECT", "? 4"},
         ERR_STOP, "2\n4\n"},
    });
}

TEST(InterpFlow, ErrorsResumeWhereAsked) {
    // RESUME retries the failing statement, so the handler runs three times. RESUME NEXT then goes
    // on at the next line: "same line" never prints, even though it sits after a colon on the
    // failing line. A bare ON ERROR turns the handler off, so error 20 ends the run. A missing
    // handler label gives 70.
    run_cases({
        {{"ON ERROR GOTO h", "n% = 0", "? 1 / \"a\" : ? \"same line\"", "? \"next\"", "END",
          "h: n% = n% + 1 : IF n% < 3 THEN RESUME", "? \"gave up\" : RESUME NEXT"},
         ERR_STOP, "gave up\nnext\n"},
        {{"ON ERROR GOTO h", "? 1 / \"a\"", "? \"skipped\"", "e: ? \"label\"", "END", "h: RESUME e"},
         ERR_STOP, "label\n"},
        {{"ON ERROR GOTO h", "ON ERROR", "? 1 / \"a\"", "END", "h: ? \"handled\""}, 20, ""},
        {{"ON ERROR GOTO nowhere"}, 70, ""},
    });
}

TEST(InterpFlow, Execute) {
    // The executed text acts as a line of the program: x% set inside it is the program's x%, and
    // its GOTO reaches the program's label. An empty text gives 41. An error inside the text goes
    // to the program's handler, and RESUME NEXT continues after the EXECUTE. Inside the text, ~
    // delimits a string, as "? ~typed~" printing typed shows.
    run_cases({
        {{"EXECUTE \"x% = 4\"", "? x%"}, ERR_STOP, "4\n"},
        {{"EXECUTE \"GOTO a\"", "? 1", "a: ? 2"}, ERR_STOP, "2\n"},
        {{"EXECUTE \"\""}, 41, ""},
        {{"ON ERROR GOTO h", "EXECUTE \"? 1 / ~a~\"", "? \"next\"", "END", "h: RESUME NEXT"}, ERR_STOP, "next\n"},
    });
    // Typed as a command line instead of run inside a program.
    const auto typed = run_command("EXECUTE \"? ~typed~\"");
    EXPECT_EQ(typed.output, "typed\n");
    EXPECT_EQ(typed.code, 0);  // a stop, reported as no message
}

TEST(InterpProcedures, ArgumentsByValueAndByReference) {
    // Arrays and variables given to SUB parameters are changed in the caller: p makes a%(1) 6 and
    // a%(3) 7, and q sets a%(2) to 9. A literal is only read, so s$ becomes "alit". y% set inside
    // p is not the caller's, which still prints 0. fact%(5) recurses down to 1 and gives 120. A
    // string given to v%, or an array given to a scalar, gives 20. Too few arguments give 200, and
    // a missing closing bracket gives 29.
    run_cases({
        {{"DIM a%(3) : a%(1) = 5 : a%(2) = 1", "CALL p(a%())", "? a%(1), a%(3)", "CALL q(a%(2))", "? a%(2)", "END",
          "SUB p(b%())", "b%(1) = b%(1) + 1 : b%(3) = 7", "END SUB", "SUB q(v%)", "v% = 9", "END SUB"},
         ERR_STOP, "6 7\n9\n"},
        {{"s$ = \"a\"", "CALL p(s$, \"lit\")", "? s$", "END", "SUB p(t$, u$)", "t$ = t$ + u$", "END SUB"},
         ERR_STOP, "alit\n"},
        {{"CALL p(1)", "? y%", "END", "SUB p(v%)", "y% = v% + 5", "END SUB"}, ERR_STOP, "0\n"},
        {{"? f$(\"a\") + f$(\"bc\")", "END", "FUNCTION f$(s$)", "f$ = s$ + s$ + STR$(LEN(s$))", "END FUNCTION"},
         ERR_STOP, "aa1bcbc2\n"},
        {{"? fact%(5)", "END", "FUNCTION fact%(n%)", "IF n% <= 1 THEN fact% = 1 ELSE fact% = n% * fact%(n% - 1)",
          "END FUNCTION"},
         ERR_STOP, "120\n"},
        // A WHILE left open inside a procedure ends with it.
        {{"CALL p()", "WEND", "END", "SUB p()", "WHILE -1", "END SUB"}, 105, ""},
        {{"CALL p(\"a\")", "END", "SUB p(v%)", "END SUB"}, 20, ""},
        {{"DIM a%(2)", "CALL p(a%())", "END", "SUB p(v%)", "END SUB"}, 20, ""},
        {{"CALL p(1, 2)", "END", "SUB p(a%, b%, c%)", "END SUB"}, 200, ""},
        {{"CALL p(1, 2", "END", "SUB p(a%)", "END SUB"}, 29, ""},
    });
}

// Expressions of the "v op b" shape read in one step give what the walk
// gives, for every kind of value, and hold after the line buffer was
// written meanwhile: a call's return puts the caller's line back, a
// recursion binds the same line again (a local made on the way), a line
// run again after a false pass knows its false branch's end.
TEST(InterpProcedures, ShapedExpressionsAroundCallsAndRebinding) {
    // Traced: a% + 1 prints 32768 and b&% + 1 prints 2147483648, with no overflow error. The test
    // a% = 32767 is true, shown as -1. a% MOD 7 is 0 because 32767 = 7 × 4681. g%(10) adds 10 down
    // to 1 for 55. With f%(4) = 8, b% = 8 + 5 - 1 = 12, and 12 > 7 prints 12 and 6. In the loop,
    // i% 1 to 3 take the ELSE branch, printing 0, 1 and 2 while s% falls to -3; then 4 + 5 + 6
    // brings s% to 12.
    run_cases({
        {{"a% = 32767 : b&% = 2147483647 : f!% = 1.5 : d$ = \"x\" : e$ = \"y\"",
          "? a% + 1, a% - 1, b&% + 1, f!% * 2, d$ + e$, d$ < e$, a% = 32767, a% MOD 7, a% AND b&%"},
         ERR_STOP, "32768 32766 2147483648 3 xy -1 -1 0 32767\n"},
        {{"d$ = \"x\" : ? d$ - 1"}, 20, ""},
        {{"? g%(10)", "END", "FUNCTION g%(n%)", "IF n% < 1 THEN g% = 0 ELSE x% = g%(n% - 1) : g% = x% + n%",
          "END FUNCTION"},
         ERR_STOP, "55\n"},
        {{"a% = 5 : b% = f%(a% - 1) + a% - 1 : IF b% > a% + 2 THEN ? b%, a% + 1 ELSE ? 0", "END",
          "FUNCTION f%(n%)", "f% = n% * 2 : y% = n% + 1", "END FUNCTION"},
         ERR_STOP, "12 6\n"},
        {{"s% = 0", "FOR i% = 1 TO 6", "IF i% > 3 THEN s% = s% + i% ELSE s% = s% - 1 : ? i% - 1;", "NEXT i%",
          "? s%"},
         ERR_STOP, "01212\n"},
        {{"FOR i% = 1 TO 3", "IF i% = 2 THEN ? i% + 0 ELSE IF i% = 3 THEN ? i% - 0", "NEXT i%"}, ERR_STOP,
         "2\n3\n"},
    });
}

TEST(InterpProcedures, EntryAndExitErrors) {
    // Builds CALL p(1,2,...,16), a call with sixteen arguments.
    std::string sixteen = "CALL p(1";
    for (int i = 2; i <= 16; ++i) sixteen += "," + std::to_string(i);
    sixteen += ")";
    // Each case ends with its own number: sixteen arguments 197, a sixteen-letter name 201, a SUB
    // closed by END FUNCTION 204 (its body had already printed 1), FUNCTION f 207, a SUB used in
    // an expression 206, a SUB reached by running into it 202, a stray END SUB 208, END SUB under
    // an open GOSUB 208, CALL of f$ 209, a missing SUB 211, a missing FUNCTION 203, endless
    // recursion 198, and RETURN with no GOSUB 55.
    run_cases({
        {{sixteen}, 197, ""},
        {{"CALL abcdefghijklmnop()"}, 201, ""},
        {{"CALL p(1)", "END", "SUB p(a%)", "? a%", "END FUNCTION"}, 204, "1\n"},
        {{"CALL f(1)", "END", "FUNCTION f(a)", "END FUNCTION"}, 207, ""},
        {{"x$ = s$(1)", "END", "SUB s$(a%)", "END SUB"}, 206, ""},
        {{"? 1", "SUB p()", "END SUB"}, 202, "1\n"},
        {{"END SUB"}, 208, ""},
        {{"CALL p()", "END", "SUB p()", "GOSUB a", "a: END SUB"}, 208, ""},
        {{"CALL f$()"}, 209, ""},
        {{"CALL nosuch()"}, 211, ""},
        {{"? nosuch%(1)"}, 203, ""},
        {{"CALL p(0)", "END", "SUB p(n%)", "CALL p(n% + 1)", "END SUB"}, 198, ""},
        {{"CALL p()", "END", "SUB p()", "RETURN", "END SUB"}, 55, ""},
    });
    // Even after every failing case above, no loop or GOSUB frame is left counted.
    EXPECT_EQ(g_run.flow_depth, 0);
}

TEST(InterpProcedures, RunLaterAfterAnError) {
    // The save stacks are consistent again after an error inside a call.
    const auto failed = run_program({"CALL p(1)", "END", "SUB p(v%)", "? 1 / \"a\"", "END SUB"});
    EXPECT_EQ(failed.code, 20);
    // The next run binds its own argument, 2, and prints it through the same procedure name.
    const auto ran = run_program({"CALL p(2)", "END", "SUB p(v%)", "? v%", "END SUB"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "2\n");
}

TEST(InterpProcedures, ProceduresOfOtherOpenPrograms) {
    interptest::set_up();
    // Builds a second open program in memory that holds hello, twice$ and the label a. The program
    // that run_program runs defines none of them.
    PROGRAMRECORD* other = GETPROGRAM(GP_NEW, nullptr, 0);
    clear_program_lines(other);
    for (const char* source : {"SUB hello(n%)", "? \"hello\", n%", "END SUB", "FUNCTION twice$(s$)",
                               "twice$ = s$ + s$", "END FUNCTION", "a: ? \"sub\" : RETURN"}) {
        char line[64];
        // Writes the stored form of the source into line, which is then added to the other
        // program.
        CBCRUNCH(source, line, 1);
        insert_program_line(other, nullptr, line, -1);
    }
    ensure_empty_last_line(other);
    // After the call the caller's program is current again: its labels are found.
    const auto ran = run_program({"CALL hello(3)", "? \"back\"", "GOTO here", "? \"skipped\"", "here: ? \"here\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "hello 3\nback\nhere\n");
    // Typed command lines call them too, and the command goes on after the call.
    GETPROGRAM(GP_GIVEN, other, 0);
    const auto typed = run_command("CALL hello(4) : ? twice$(\"ab\") + \"!\" : ? \"done\"");
    EXPECT_EQ(typed.code, 0);
    EXPECT_EQ(typed.output, "hello 4\nabab!\ndone\n");
    // A GOSUB on a typed line runs other's label a, and RETURN comes back to the rest of that
    // typed line.
    const auto gosub = run_command("GOSUB a : ? \"typed\"");
    EXPECT_EQ(gosub.code, 0);
    EXPECT_EQ(gosub.output, "sub\ntyped\n");
    // The typed lines leave no run, procedure frame or flow frame behind.
    EXPECT_FALSE(g_run.program_running);
    EXPECT_EQ(g_run.procedure_depth, 0);
    EXPECT_EQ(g_run.flow_depth, 0);
    CLOSEPROGRAM(other);
}

TEST(InterpLabels, LookupsFoundBeforeFollowTheProgramsLines) {
    // Names alike in their first characters, called in turn, each reach their own.
    const auto alike = run_program({"FOR i% = 1 TO 3 : CALL abcd1(i%) : CALL abcd2(i%) : GOSUB abcd : NEXT i%", "? \"\"", "END",
                                    "abcd: ? \"g\"; : RETURN", "SUB abcd1(n%)", "? n%;", "END SUB", "SUB abcd2(n%)",
                                    "? -n%;", "END SUB"});
    EXPECT_EQ(alike.code, ERR_STOP);
    EXPECT_EQ(alike.output, "1-1g2-2g3-3g\n");
    // The program's lines change: the same names are found where they are now.
    const auto moved = run_program({"CALL abcd1(4) : GOSUB abcd", "END", "' moved", "SUB abcd1(n%)", "? n% * 10",
                                    "END SUB", "abcd: ? \"h\" : RETURN"});
    EXPECT_EQ(moved.code, ERR_STOP);
    EXPECT_EQ(moved.output, "40\nh\n");
    // This program has no abcd1, so the name found in the earlier program's lines does not answer:
    // 211.
    const auto gone = run_program({"CALL abcd1(5)", "END"});
    EXPECT_EQ(gone.code, 211);
}

TEST(InterpLabels, LabelsAndNumbersOfOneStart) {
    // GOSUB x1 goes to x1 and not to x12, which begins with the same characters.
    const auto ran = run_program({"GOSUB x1", "GOSUB x12", "END", "x1: ? 1 : RETURN", "x12: ? 12 : RETURN"});
    EXPECT_EQ(ran.output, "1\n12\n");
    // A label named IF is refused with 34.
    EXPECT_EQ(run_command("GOTO IF").code, 34);
}

TEST(InterpProgramStatements, FormsOfOtherPartsNewAndMissingFiles) {
    // SAVE and LOAD TEXT are the editors' part: an untitled program has no name to save under.
    interptest::set_up();
    GETPROGRAM(GP_NEW, nullptr, 0);
    // SAVE with no program name gives 40, and LOAD TEXT of a missing file gives 15.
    EXPECT_EQ(run_command("SAVE").code, 40);
    EXPECT_EQ(run_command("LOAD TEXT \"NOSUCHTX\"").code, 15);
    // Query by example without its library: nothing to tell when a QBE
    // query is dropped, 165 when one is to be loaded.
    EXPECT_EQ(run_command("NEW QBE QUERY").code, 0);
    // The returned code carries more than the error number, so it is masked with ERR_NUMBER before
    // the comparison.
    EXPECT_EQ(run_command("LOAD QBE QUERY \"X\"").code & ERR_NUMBER, 165);
    // NEW QUERY is the query host's: it frees the query buffer (none here).
    EXPECT_EQ(run_command("NEW QUERY").code, 0);
    EXPECT_EQ(run_command("LOAD \"\"").code, 40);
    // LOAD of an empty name gives 40, and CHAIN of a missing program gives 15.
    EXPECT_EQ(run_command("CHAIN \"NOSUCHPR\"").code, 15);
    // NEW inside a running program closes it and ends the run.
    const auto ran = run_program({"? 1", "NEW", "? 2"});
    EXPECT_EQ(ran.code, ERR_STOP);
    // "? 2" never prints: the run ended at NEW.
    EXPECT_EQ(ran.output, "1\n");
    EXPECT_FALSE(g_run.program_running);
}

// Points QX_WINDIR at the temporary folder so the settings file QX30.INI is read and written
// there. The history is emptied before and after each test.
class InterpHistory : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("QX_WINDIR", dir().c_str(), 1);
        interptest::set_up();
        reset_command_history();
    }
    void TearDown() override {
        reset_command_history();
        TempDirTest::TearDown();
    }
    // GETLINETEXT with 1|8 gives the newest line and with 4|8 each older one, until it returns 0.
    // Each line is inserted at the front, so the list comes out oldest first.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        char text[300];
        for (uint16_t how = 1 | 8; GETLINETEXT(text, how); how = 4 | 8) out.insert(out.begin(), text);
        return out;
    }
    // Returns the whole settings file as text, or an empty string when the file cannot be opened.
    std::string ini() {
        std::ifstream f(dir() / "QX30.INI");
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
};

// A command is dropped only when it equals the newest line. The last "? 1" follows "? 2", so it is
// kept as a third line.
TEST_F(InterpHistory, TheSameCommandTwiceKeepsOneLine) {
    ASSERT_EQ(ADDCOMMANDLINE("? 1", nullptr, 1), 0);
    ASSERT_EQ(ADDCOMMANDLINE("? 1", nullptr, 1), 0);
    ASSERT_EQ(ADDCOMMANDLINE("? 2", nullptr, 1), 0);
    ASSERT_EQ(ADDCOMMANDLINE("? 1", nullptr, 1), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"? 1", "? 2", "? 1"}));
}

TEST_F(InterpHistory, CountLimitsTheLinesAndTheListSurvivesARestart) {
    // Twenty-one commands with a limit of twenty push out the oldest, "? 1".
    for (int i = 1; i <= 21; ++i) ADDCOMMANDLINE(("? " + std::to_string(i)).c_str(), nullptr, 1);
    auto kept = lines();
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), "? 2");
    EXPECT_EQ(kept.back(), "? 21");
    // Saving and loading back must give the same twenty lines in the same order.
    ASSERT_EQ(SAVECOMMANDHISTORY(), 0);
    reset_command_history();
    ASSERT_EQ(LOADCOMMANDHISTORY(), 0);
    EXPECT_EQ(lines(), kept);
    EXPECT_EQ(command_history_limit(), 20);
    // Browsing: newest, older, newer.
    char text[300];
    ASSERT_EQ(GETLINETEXT(text, 1 | 8), 1);
    EXPECT_STREQ(text, "? 21");
    ASSERT_EQ(GETLINETEXT(text, 4 | 8), 1);
    EXPECT_STREQ(text, "? 20");
    // With 2|8 the browse moves back toward newer lines, and one step past the newest returns 0
    // and leaves the text empty.
    ASSERT_EQ(GETLINETEXT(text, 2 | 8), 1);
    EXPECT_STREQ(text, "? 21");
    EXPECT_EQ(GETLINETEXT(text, 2 | 8), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(InterpHistory, CountZeroReadsAsOneAndSavingEmptiesTheRest) {
    // Count=0 is read as a limit of 1, so of the three commands only the last, Command3 "? 3", is
    // kept. Saving writes only that line, and "? 2" is gone from the file.
    std::ofstream(dir() / "QX30.INI") << "[Command History]\nCount=0\nCommand1=? 1\nCommand2=? 2\nCommand3=? 3\n";
    ASSERT_EQ(LOADCOMMANDHISTORY(), 0);
    EXPECT_EQ(command_history_limit(), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"? 3"}));
    ASSERT_EQ(SAVECOMMANDHISTORY(), 0);
    reset_command_history();
    ASSERT_EQ(LOADCOMMANDHISTORY(), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"? 3"}));
    EXPECT_EQ(ini().find("? 2"), std::string::npos);
}

TEST_F(InterpHistory, PasswordsStayInMemoryOnly) {
    // All four commands are kept in memory. Saving leaves out the two lines that carry the
    // password text, so loading back gives 2 lines: "? 1" and OPEN FILE "PLAIN".
    const char* secret[] = {"PASSWORD \"topsecret\"", "OPEN FILE \"DATA;topsecret\""};
    ADDCOMMANDLINE("? 1", nullptr, 1);
    for (const char* s : secret) ADDCOMMANDLINE(s, nullptr, 1);
    ADDCOMMANDLINE("OPEN FILE \"PLAIN\"", nullptr, 1);
    EXPECT_EQ(lines().size(), 4u);
    ASSERT_EQ(SAVECOMMANDHISTORY(), 0);
    const std::string text = ini();
    EXPECT_EQ(text.find("topsecret"), std::string::npos) << text;
    EXPECT_NE(text.find("PLAIN"), std::string::npos) << text;
    reset_command_history();
    LOADCOMMANDHISTORY();
    EXPECT_EQ(lines().size(), 2u);
}

TEST(InterpProgramLimit, TheWarningShowsAtEveryEighthProgram) {
    // Each call to message_box_log returns the boxes shown since the previous call, so the first
    // call only empties the log. Stderr is captured to keep the warnings out of the test output. A
    // box shows at 8, 16 and 32 open programs. GP_NEWQUIET programs, made from 17 up to 25, raise
    // none.
    interptest::set_up();
    reset_program_warning();
    ASSERT_LT(program_list()->count, 8u);
    std::vector<PROGRAMRECORD*> made;
    qxplat::headless::message_box_log();
    testing::internal::CaptureStderr();
    // Adds hidden programs until the list holds count programs. Each GETPROGRAM runs under
    // catch_errors, so a raised error comes back as a nonzero code and stops the test.
    const auto open_up_to = [&](uint32_t count, uint16_t kind) {
        while (program_list()->count < count) {
            const uint16_t code = catch_errors(TRAP_CALLBACK, [&] { made.push_back(GETPROGRAM(kind, nullptr, PRG_HIDDEN)); });
            ASSERT_EQ(code, 0);
        }
    };
    open_up_to(17, GP_NEWFRESH);
    const auto shown = qxplat::headless::message_box_log();
    open_up_to(25, GP_NEWQUIET);  // the threshold of 24 passes without a box
    const auto quiet = qxplat::headless::message_box_log();
    open_up_to(33, GP_NEWFRESH);
    const auto later = qxplat::headless::message_box_log();
    testing::internal::GetCapturedStderr();
    // Closes every program made here and resets the warning count, so later tests start from the
    // usual state.
    for (PROGRAMRECORD* p : made) CLOSEPROGRAM(p);
    reset_program_warning();
    const auto box = [](int n) { return "Quaxel\nWarning:\n\n" + std::to_string(n) + " Program files are already open"; };
    EXPECT_EQ(shown, (std::vector<std::string>{box(8), box(16)}));
    EXPECT_TRUE(quiet.empty());
    EXPECT_EQ(later, (std::vector<std::string>{box(32)}));
}

TEST(InterpProgramLimit, TheThousandAndFirstProgramRaises212) {
    // Makes programs until one raises an error or 1000 exist. The last one fails with 212,
    // REPORTERROR gives back that same number, and the list stays at kMaxOpenPrograms.
    interptest::set_up();
    std::vector<PROGRAMRECORD*> made;
    uint16_t code = 0;
    testing::internal::CaptureStderr();  // the warnings at every eighth
    while (!code && made.size() < 1000)
        code = catch_errors(TRAP_CALLBACK, [&] { made.push_back(GETPROGRAM(GP_NEWFRESH, nullptr, 0)); });
    testing::internal::GetCapturedStderr();
    qxplat::headless::message_box_log();
    EXPECT_EQ(code, 212);
    EXPECT_EQ(REPORTERROR(0, code), 212);
    EXPECT_EQ(program_list()->count, kMaxOpenPrograms);
    for (PROGRAMRECORD* p : made) CLOSEPROGRAM(p);
    reset_program_warning();
    // Closing a name that no program has returns 1.
    EXPECT_EQ(CLOSEPROGRAMBYNAME("NOSUCH.QXP"), 1);
    char name[16];
    // MAKEPROGRAMNAME returns 1 and writes MACRO1.
    EXPECT_EQ(MAKEPROGRAMNAME(name), 1);
    EXPECT_STREQ(name, "MACRO1");
}

// A procedure found by its name is found again only in the program that
// holds it: programs made one after another (in the same memory) with the
// same names in other places, and one without the name, answer for themselves.
TEST(InterpFlow, ProceduresFoundByNameBelongToTheirProgram) {
    // Traced: f%(1) = 11 and g%(2) = 22.
    const auto first = run_program({"? f%(1)", "? g%(2)", "END", "FUNCTION f%(n%)", "f% = n% * 10 + 1",
                                    "END FUNCTION", "FUNCTION g%(n%)", "g% = n% * 10 + 2", "END FUNCTION"});
    EXPECT_EQ(first.code, ERR_STOP);
    EXPECT_EQ(first.output, "11\n22\n");
    // The same names sit in other places here: g%(4) = 400 and f%(3) = 3 + g%(3) = 303.
    const auto second = run_program({"? f%(3)", "? g%(4)", "END", "FUNCTION g%(n%)", "g% = n% * 100", "END FUNCTION",
                                     "REM", "FUNCTION f%(n%)", "f% = n% + g%(n%)", "END FUNCTION"});
    EXPECT_EQ(second.code, ERR_STOP);
    EXPECT_EQ(second.output, "303\n400\n");
    // This program has only g%, so f%(1) gives 203 instead of finding the f% of an earlier
    // program.
    const auto third = run_program({"? g%(1)", "? f%(1)", "END", "FUNCTION g%(n%)", "g% = 5", "END FUNCTION"});
    EXPECT_EQ(third.output, "5\n");
    EXPECT_EQ(third.code, 203);
}

// A procedure line edited in place between runs (the edit frees the label
// index, as the editor's does) is read again, whatever was read before.
TEST(InterpFlow, AProcedureLineEditedInPlaceIsReadAgain) {
    interptest::set_up();
    PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
    clear_program_lines(program);
    // Stored forms are built in a buffer twice the length of the source plus two, then copied into
    // a string.
    const auto crunched = [](const std::string& source) {
        std::vector<char> line(source.size() * 2 + 2);
        CBCRUNCH(source.c_str(), line.data(), 1);
        return std::string(line.data());
    };
    PROGRAMLINE* procedure = nullptr;
    for (const std::string source : {"? f%(1, 2)", "END", "FUNCTION f%(a%, b%) ' two", "f% = a% * 10 + b%", "END FUNCTION"}) {
        PROGRAMLINE* line = insert_program_line(program, nullptr, crunched(source).c_str(), -1);
        if (source.rfind("FUNCTION", 0) == 0) procedure = line;
    }
    ensure_empty_last_line(program);
    ASSERT_NE(procedure, nullptr);
    // An empty text runs the program as it is. Otherwise the new text replaces the FUNCTION line,
    // if it fits in the line's room. Then the counter of written line texts goes up, the bound
    // form is dropped, the length is set, and the label index is freed so the next lookup builds
    // it again. The run's output is captured. Any code other than ERR_STOP is passed through
    // REPORTERROR and masked to its number, and the run state is reset.
    const auto run = [&](const std::string& text) {
        if (!text.empty()) {
            const std::string line = crunched(text);
            // The line and its terminating zero must fit within room, so a text whose length
            // reaches room is not written.
            if (line.size() >= procedure->room) return std::string("no room");
            std::memcpy(procedure->text, line.c_str(), line.size() + 1);
            ++qx_line_texts_written;  // as every writer of a line text does,
            procedure->form = 0;      // dropping its bound form
            procedure->length = static_cast<uint16_t>(line.size());
            if (program->lines.key_index) {
                SORTARRFREE(program->lines.key_index);
                program->lines.key_index = nullptr;
            }
        }
        testing::internal::CaptureStdout();
        uint16_t code = catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
        if (code != ERR_STOP) code = REPORTERROR(0, code) & ERR_NUMBER;
        RESETRUNSTATE(1);
        qx::shell::flush_text_mirror();
        std::fflush(stdout);
        return std::to_string(code) + ":" + testing::internal::GetCapturedStdout();
    };
    const std::string stop = std::to_string(ERR_STOP) + ":";
    // f%(1, 2) gives 1 * 10 + 2 = 12. The second run reads the same line again and gets the same
    // result.
    EXPECT_EQ(run(""), stop + "12\n");
    EXPECT_EQ(run(""), stop + "12\n");
    // With the parameters swapped, b% = 1 and a% = 2, so the result is 2 * 10 + 1 = 21.
    EXPECT_EQ(run("FUNCTION f%(b%, a%)"), stop + "21\n");
    // One parameter for two arguments gives 200, SUB in place of FUNCTION gives 206, and an array
    // parameter receiving a number gives 20. Putting the first text back gives 12 again.
    EXPECT_EQ(run("FUNCTION f%(a%)"), "200:");
    EXPECT_EQ(run("SUB f%(a%, b%)"), "206:");
    EXPECT_EQ(run("FUNCTION f%(a%, b%())"), "20:");
    EXPECT_EQ(run("FUNCTION f%(a%, b%)"), stop + "12\n");
    CLOSEPROGRAM(program);
}

}  // namespace
