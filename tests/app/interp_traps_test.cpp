// Error traps: the nesting limit, the walk by mask, control bits, reporting
// and the program-error clean-up.
#include <gtest/gtest.h>

#include <new>

#include "formview_support.h"
#include "interp/channels.h"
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
    interptest::set_up();
    const uint16_t code = catch_errors(TRAP_CALLBACK, [] { RAISEERROR(ERR_CONFIRMED | 27); });
    EXPECT_EQ(code, 27);
    REPORTERROR(0, code);
}

TEST(InterpTraps, CodesGoToTheTrapThatAcceptsThem) {
    interptest::set_up();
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
    interptest::set_up();
    const uint16_t code = catch_errors(TRAP_CALLBACK, [] {
        const uint16_t inner = catch_errors(TRAP_CALLBACK, [] { RAISEERRORTEXT("FIRST", 27); });
        RAISEERRORTEXT("SECOND", inner);
    });
    EXPECT_EQ(code, 27);
    EXPECT_STREQ(QXGETERRORTEXT(), "FIRST");
    REPORTERROR(0, code);
    EXPECT_STREQ(QXGETERRORTEXT(), "");
}

TEST(InterpTraps, MaskedErrorsLetTheProgramGoOn) {
    // SET ERROR OFF n: the program goes on with its next line after error n.
    const auto ran = interptest::run_program({"SET ERROR OFF 27", "? 1", "? LOG(0)", "? 2"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "1\n2\n");
    EXPECT_EQ(g_run.err_number, 27);
}

TEST(InterpTraps, ReportShowsOnlyWhatIsNotQuietOrMasked) {
    interptest::set_up();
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
    const auto ran = interptest::run_program({"ON ERROR GOTO h", "? 1", "? LOG(0)", "? 2", "h: ? 3"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "1\n3\n");
    EXPECT_EQ(g_run.err_number, 27);
    EXPECT_EQ(g_run.handler_state, 0);
}

}  // namespace

namespace {

// The program-error clean-up: the channel files always close; the window's
// files are flushed (their record locks released) unless a break or an end
// of file stopped a run that changed no records in bulk.
class ProgramErrorCleanUp : public fvtest::FileLayerTest {
protected:
    bool locked(FILEOBJECT* f) {
        for (LISTNODE* n = f->entries.first; n; n = n->next)
            if (reinterpret_cast<RECENTRY*>(n)->lock_count) return true;
        return false;
    }
};

TEST_F(ProgramErrorCleanUp, BreakAndEndOfFileSkipTheFlushUnlessRecordsChangedInBulk) {
    make("CUST", "NAME;TXT;10;0;0\r\n");
    ASSERT_EQ(open("CUST").code, 0);
    FILEOBJECT* cust = current();
    add(cust, {{"NAME", "Ann"}});
    write("IN.TXT", "line\r\n");
    const struct {
        uint16_t code;
        bool bulk;
        bool flushed;
    } cases[] = {{8, false, false}, {10, false, false}, {11, false, false}, {10, true, true}, {27, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(fvtest::caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST | RD_LOCK); }).code, 0);
        ASSERT_TRUE(locked(cust));
        ASSERT_EQ(fvtest::caught([&] { OPENINPUTFILE("C:\\IN.TXT"); }).code, 0);
        ASSERT_NE(g_channels.in, nullptr);
        g_run.bulk_change = c.bulk;
        const uint16_t code = catch_errors(TRAP_RUNLOOP, [&] { RAISEERROR(c.code); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(locked(cust), !c.flushed);
        EXPECT_EQ(g_channels.in, nullptr);
        EXPECT_FALSE(g_run.bulk_change);
        EXPECT_EQ(g_run.err_number, c.code);
        REPORTERROR(0, code);
        UNLOCKALLRECORDS();
    }
}

}  // namespace
