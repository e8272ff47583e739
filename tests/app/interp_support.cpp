/*
 * Drives the interpreter from source text for the tests. Each entry point first makes sure the
 * shell's ports exist, along with a window whose text area is mirrored to standard output, the DDE
 * window class and the evaluator callbacks; the evaluator and the programs are initialised only
 * once per process. Source lines are crunched into token form and then evaluated, run as a new
 * program or run as a command line, each under a TRAP_CALLBACK trap. A caught code becomes its
 * error number through REPORTERROR. Printed text is collected by capturing standard output after
 * the mirror is flushed.
 */
#include "interp_support.h"

#include <cstring>

#include "interp/dde.h"
#include "interp/programs.h"
#include "interp/toplevel.h"
#include "interp/services.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "shell/context.h"
#include "shell/ports.h"
#include "qx/appstate.h"
#include "shell/textarea.h"

namespace interptest {

using namespace qx::interp;

void set_up() {
    // The shell's part: the interpreter behind its port, and a window whose
    // text area is mirrored to standard output. (A shell test may have reset
    // the shell since: make them again.)
    qx::shell::install_ports();
    // Only when no window exists: one 4000-byte subheap serves as the file-list heap and the main
    // heap where those are unset. The window list is initialised only while its node size is still
    // zero.
    if (!CURWINDOW) {
        SUBHEAP heap = 0;
        ASSERT_EQ(SUBHEAPCREATE(&heap, 4000, 0), 0);
        if (!FILELISTHEAP) FILELISTHEAP = heap;
        if (!MAINHEAP) MAINHEAP = heap;
        if (!WINDOWLIST.node_size) {
            ASSERT_EQ(LISTINIT(&WINDOWLIST, sizeof(WINDOWCONTEXT), 0, heap), 0);
        }
        CURWINDOW = qx::shell::new_window_context(nullptr, 25);
        ASSERT_NE(CURWINDOW, nullptr);
    }
    qx::shell::set_text_mirror(stdout);
    // The DDE window class again after the window system was reset.
    start_dde();
    // The evaluator and the programs are set up once per process. The ports, window, DDE class and
    // callbacks are redone on every call.
    static bool done = false;
    if (!done) {
        done = true;
        DMLINITIALISE();
        ASSERT_EQ(INITEVALUATOR(), 0);
        ASSERT_EQ(INITPROGRAMS(), 0);
    }
    // The evaluator's callbacks, as the shell fills them at start.
    evaluator_callbacks();
}

std::string crunch(const std::string& source) {
    std::vector<char> line(source.size() * 2 + 2);
    CBCRUNCH(source.c_str(), line.data(), 0);
    char bound[kLineBufferSize];
    uint16_t length = 0;
    // A bind failure is reported, but the bound bytes are still returned, sized by length, so
    // embedded zero bytes survive.
    EXPECT_EQ(bind_line(line.data(), bound, sizeof bound, 0, &length), 0);
    return std::string(bound, length);
}

Evaluated evaluate(const std::string& expression) {
    set_up();
    static std::string code;  // values may point into the code
    code = crunch(expression);
    Evaluated e;
    e.error = catch_errors(TRAP_CALLBACK, [&] {
        const char* end = EVALEXPR(code.c_str());
        // Text left over after the expression raises 109.
        if (*end) RAISEERROR(109);
        e.value = *g_eval.sp;
    });
    REPORTERROR(0, e.error);
    return e;
}

Ran run_program(const std::vector<std::string>& lines) {
    set_up();
    PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
    clear_program_lines(program);
    for (const std::string& source : lines) {
        std::vector<char> line(source.size() * 2 + 2);
        CBCRUNCH(source.c_str(), line.data(), 1);
        insert_program_line(program, nullptr, line.data(), -1);
    }
    ensure_empty_last_line(program);
    Ran ran;
    testing::internal::CaptureStdout();
    ran.code = catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
    // The insert text is read before REPORTERROR, which clears it. ERR_STOP is kept as it is, and
    // any other code is cut to its error number.
    if (const char* text = QXGETERRORTEXT()) ran.text = text;
    if (ran.code != ERR_STOP) ran.code = REPORTERROR(0, ran.code) & ERR_NUMBER;
    RESETRUNSTATE(1);
    qx::shell::flush_text_mirror();
    std::fflush(stdout);
    ran.output = testing::internal::GetCapturedStdout();
    CLOSEPROGRAM(program);
    return ran;
}

Ran run_command(const std::string& source) {
    set_up();
    static std::vector<char> line;
    line.assign(source.size() * 2 + 2, 0);
    CBCRUNCH(source.c_str(), line.data(), 1);  // a command line, as typed
    Ran ran;
    testing::internal::CaptureStdout();
    ran.code = catch_errors(TRAP_CALLBACK, [] {
        g_run.pointer = line.data();
        RUNSTATEMENTS(RUN_CRUNCH);
    });
    // A command that ends normally gives 0, not ERR_STOP, so only a nonzero code carries text and
    // is turned into a number.
    if (const char* text = QXGETERRORTEXT(); text && ran.code) ran.text = text;
    if (ran.code) ran.code = REPORTERROR(0, ran.code) & ERR_NUMBER;
    qx::shell::flush_text_mirror();
    std::fflush(stdout);
    ran.output = testing::internal::GetCapturedStdout();
    return ran;
}

}  // namespace interptest
