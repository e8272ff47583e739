// Error traps: the nesting limit, the walk by mask, control bits, reporting
// and the program-error clean-up.
#include <gtest/gtest.h>

#include <new>

#include "interp/services.h"
#include "interp_support.h"
#include "qx/errortext.h"

using namespace qx::interp;

namespace {

// Pushes traps down to the given depth; the innermost pusher's caught code.
uint16_t push_down(int levels) {
    uint16_t innermost = 0;
    const uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
        if (levels > 1) innermost = push_down(levels - 1);
    });
    return levels > 1 ? innermost : code;
}

TEST(InterpTraps, TheHundredAndEleventhTrapIsNotPushed) {
    ASSERT_EQ(g_trap_depth, 0);
    EXPECT_EQ(push_down(110), 0);
    EXPECT_EQ(push_down(111), 278);
    EXPECT_EQ(g_trap_depth, 0);
}

// Memory that cannot be had is the system's error, not the end of the
// program.
TEST(InterpTraps, MemoryThatCannotBeHadIsError88) {
    EXPECT_EQ(catch_errors(TRAP_CALLBACK, [] { throw std::bad_alloc(); }), 88);
    EXPECT_EQ(g_trap_depth, 0);
}

TEST(InterpTraps, ConfirmedBitIsCleared) {
    const uint16_t code = catch_errors(TRAP_CALLBACK, [] { RAISEERROR(ERR_CONFIRMED | 27); });
    EXPECT_EQ(code, 27);
    REPORTERROR(0, code);
}

TEST(InterpTraps, CodesGoToTheTrapThatAcceptsThem) {
    // A stop under a library callback's trap stops there; a run-loop code
    // passes it and reaches the run loop's trap.
    uint16_t inner = 0;
    uint16_t outer = catch_errors(TRAP_RUNLOOP, [&] {
        inner = catch_errors(TRAP_CALLBACK, [] { RAISEERROR(ERR_STOP); });
    });
    EXPECT_EQ(inner, ERR_STOP);
    EXPECT_EQ(outer, 0);
    REPORTERROR(0, inner);
    inner = 0xFFFF;
    outer = catch_errors(TRAP_RUNLOOP, [&] {
        inner = catch_errors(TRAP_CALLBACK, [] { RAISEERROR(ERR_RUNLOOP); });
    });
    EXPECT_EQ(inner, 0xFFFF);  // the callback's trap never returned
    EXPECT_EQ(outer, ERR_RUNLOOP);
    EXPECT_EQ(g_trap_depth, 0);
    REPORTERROR(0, outer);
}

TEST(InterpTraps, TheFirstTextStaysUntilReported) {
    const uint16_t code = catch_errors(TRAP_CALLBACK, [] {
        const uint16_t inner = catch_errors(TRAP_CALLBACK, [] { RAISEERRORTEXT("FIRST", 27); });
        RAISEERRORTEXT("SECOND", inner);
    });
    EXPECT_EQ(code, 27);
    EXPECT_STREQ(QXGETERRORTEXT(), "FIRST");
    REPORTERROR(0, code);
    EXPECT_STREQ(QXGETERRORTEXT(), "");
}

int g_flushes = 0;
int g_closes = 0;

TEST(InterpTraps, BreakAndEndOfFileSkipTheFlushUnlessRecordsChangedInBulk) {
    g_hooks.flush_window_files = [] { ++g_flushes; };
    g_hooks.close_channel_files = [] { ++g_closes; };
    const struct {
        uint16_t code;
        bool bulk;
        int flushes;
    } cases[] = {{8, false, 0}, {10, false, 0}, {11, false, 0}, {10, true, 1}, {27, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        g_flushes = g_closes = 0;
        g_run.bulk_change = c.bulk;
        const uint16_t code = catch_errors(TRAP_RUNLOOP, [&] { RAISEERROR(c.code); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(g_flushes, c.flushes);
        EXPECT_EQ(g_closes, 1);
        EXPECT_FALSE(g_run.bulk_change);
        EXPECT_EQ(g_run.err_number, c.code);
        REPORTERROR(0, code);
    }
    g_hooks.flush_window_files = nullptr;
    g_hooks.close_channel_files = nullptr;
}

TEST(InterpTraps, MaskedErrorsLetTheProgramGoOn) {
    // SET ERROR n OFF: the program goes on with its next line after error n.
    // (The masks are cleared when a run begins: set it as the run begins.)
    interptest::set_up();
    g_hooks.debug_notify = [](uint16_t kind) {
        if (kind == 1) set_mask_bit(g_run.program_mask, 27, true);
    };
    const auto ran = interptest::run_program({"? 1", "? LOG(0)", "? 2"});
    g_hooks.debug_notify = nullptr;
    set_mask_bit(g_run.program_mask, 27, false);
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "1\n2\n");
    EXPECT_EQ(g_run.err_number, 27);
}

TEST(InterpTraps, ReportShowsOnlyWhatIsNotQuietOrMasked) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(REPORTERROR(REPORT_SHOW, 27), 27 | ERR_QUIET);
    EXPECT_EQ(REPORTERROR(REPORT_SHOW, 27 | ERR_SILENT), 27 | ERR_SILENT);
    set_mask_bit(g_run.report_mask, 29, true);
    EXPECT_EQ(REPORTERROR(REPORT_SHOW | REPORT_PROGRAM, 29), 29);
    set_mask_bit(g_run.report_mask, 29, false);
    EXPECT_EQ(REPORTERROR(REPORT_SHOW | REPORT_PROGRAM, 20), 20 | ERR_QUIET | ERR_CONFIRMED);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Invalid numeric parameter"), std::string::npos);
    EXPECT_NE(shown.find("Data types don't match"), std::string::npos);
    EXPECT_EQ(shown.find("Closing parenthesis"), std::string::npos);
}

}  // namespace

namespace {

TEST(InterpTraps, AnArmedHandlerTakesTheErrorAtItsLine) {
    // ON ERROR is armed as the run begins, at the program's fourth line.
    interptest::set_up();
    g_hooks.debug_notify = [](uint16_t kind) {
        if (kind != 1) return;
        LISTNODE* n = g_run.program->lines.first;
        for (int i = 0; i < 4; ++i) n = n->next;
        g_run.handler_line = reinterpret_cast<PROGRAMLINE*>(n);
        g_run.handler_program = g_run.program;
        g_run.handler_state = 1;
    };
    const auto ran = interptest::run_program({"? 1", "? LOG(0)", "? 2", "? 3"});
    g_hooks.debug_notify = nullptr;
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "1\n3\n");
    EXPECT_EQ(g_run.err_number, 27);
    EXPECT_EQ(g_run.handler_state, 0);
}

}  // namespace
