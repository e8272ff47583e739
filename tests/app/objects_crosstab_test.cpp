// The CrossTabWindow object over the crosstab library of the tests: the
// library's window registers its object, whose members ask the crosstab
// through the library's ordinals 9 to 12 and 20.
#include <cstdlib>
#include <string>

#include "exchange/queryhost/crosstab.h"
#include "formview_support.h"
#include "interp_support.h"
#include "qxplat/module.h"

namespace {

// SetUp sets the QXXTAB_WINDOW environment variable to "1" after the base setup. TearDown clears
// it and unloads the crosstab library, so no test inherits another's loaded module or its log.
class CrosstabWindows : public fvtest::FileLayerTest {
protected:
    void SetUp() override {
        fvtest::FileLayerTest::SetUp();
        ::setenv("QXXTAB_WINDOW", "1", 1);
    }
    void TearDown() override {
        ::unsetenv("QXXTAB_WINDOW");
        UNLOADXTABLIBRARY();
        fvtest::FileLayerTest::TearDown();
    }
    // Looks up the library's exported XTABTESTLOG and calls it with 1. When the table, the module
    // or the export is absent, it returns a marker string instead. The tests read each call as the
    // entries since the previous one, which is why it is also called with its result unused before
    // the step a test checks.
    std::string xtab_log() {
        if (!XTABTABLE || !XTABTABLE->module) return "(not loaded)";
        auto log = reinterpret_cast<const char* (*)(int)>(qxplat::GetProcAddress(XTABTABLE->module, "XTABTESTLOG"));
        return log ? log(1) : "(no log)";
    }
};

// The first program sends a SUM crosstab over three records to a window named "Sums". The second
// asks that window through its object, and its trap prints "err" and ERRNO, then resumes at the
// next line.
TEST_F(CrosstabWindows, TheMembersAskTheCrosstab) {
    interptest::Ran r = interptest::run_program({
        "CREATE \"XT\" : ADD \"CITY;TXT IXD;8\" : ADD \"NAME;TXT;8\" : ADD \"AMOUNT;NUM;9999.99\" : MAKE \"XT\"",
        "BLANK : CITY = \"Oslo\" : NAME = \"Ann\" : AMOUNT = 2.5 : STORE",
        "BLANK : CITY = \"Rome\" : NAME = \"Bob\" : AMOUNT = 4 : STORE",
        "BLANK : CITY = \"Oslo\" : NAME = \"Ann\" : AMOUNT = 1 : STORE",
        "SELECT CROSSTAB SUM CITY, NAME, AMOUNT TO CROSSTAB WINDOW \"Sums\"",
    });
    EXPECT_EQ(r.output, "");
    xtab_log();
    // Every refused member prints its error and the run goes on. GetData(1, 1) is Oslo by Ann, 2.5
    // + 1 = 3.5. GetData(2, 2) is Rome by Bob, 4. GetData(1, 2) has no record and prints 0, so the
    // line reads "3.540".
    r = interptest::run_program({
        "ON ERROR GOTO trap",
        "DIM x AS CrossTabWindow",
        "SET x = Quaxel.Window",
        "? x.Name; \" \"; x.Dimensions.Count; x.Dimensions; x.Dimensions(2)",
        "? x.Dimensions(0)",
        "? x.Aggregate",
        "x.Aggregate = 8",
        "x.Aggregate = 3",
        "? x.GetData(1, 1); x.GetData(2, 2); x.GetData(1, 2)",
        "? x.GetData(1)",
        "? x.GetData(0, 1)",
        "? x.GetLabel(1, 2); x.GetLabel(2, 1)",
        "? x.GetLabel(0, 1)",
        "x.Sizeable = 0",
        "? x.Sizeable",
        "x.Caption = \"Totals by city\"",
        "? x.Caption",
        "x.IconName = \"\"",
        "? \"[\"; x.IconName; \"]\"",
        "n% = Quaxel.Windows.Count",
        "x.Close()",
        "? n% - Quaxel.Windows.Count",
        "END",
        "trap: ? \"err\"; ERRNO",
        "RESUME NEXT",
    });
    // Oslo and Rome by Ann and Bob; dimension 1 has 2 values, 2 has 2.
    EXPECT_EQ(r.output, "CrossTabWindow1 222\nerr102\n1\nerr419\n3.540\nerr330\nerr41\nRomeAnn\nerr41\n0\nTotals by city\n[]\n1\n");
    // The refused Aggregate = 8 leaves no entry, only the accepted 3. The 14 in the third request
    // matches the length of "Totals by city".
    EXPECT_EQ(xtab_log(), "aggregate 3\nrequest 1 0\nrequest 3 14 Totals by city\nrequest 4 0 none\n");
}

// The crosstab commands and Edit Copy go to the crosstab window while one is
// open (the frame's property names it); without it they do nothing.
TEST_F(CrosstabWindows, TheCrosstabCommandsReachItsWindow) {
    interptest::Ran r = interptest::run_program({
        "CREATE \"XC\" : ADD \"CITY;TXT IXD;8\" : ADD \"NAME;TXT;8\" : ADD \"AMOUNT;NUM;9999.99\" : MAKE \"XC\"",
        "BLANK : CITY = \"Oslo\" : NAME = \"Ann\" : AMOUNT = 2.5 : STORE",
        "SELECT CROSSTAB SUM CITY, NAME, AMOUNT TO CROSSTAB WINDOW \"Sums\"",
    });
    EXPECT_EQ(r.output, "");
    xtab_log();
    // Each CALL names one crosstab command, and the last is the Edit Copy command.
    r = interptest::run_program({"CALL XtabPivotXY()", "CALL XtabNextPage()", "CALL XtabProperties()",
                                 "CALL EditCopy()"});
    EXPECT_EQ(r.code, 0x4000) << r.text;
    // One command entry per CALL, in the order they ran.
    EXPECT_EQ(xtab_log(), "command 5066\ncommand 5069\ncommand 5073\ncommand 5044\n");
    // The window is closed first, so the XtabPivotXY that follows finds no crosstab window and
    // leaves nothing in the log.
    r = interptest::run_program({"DIM x AS CrossTabWindow", "SET x = Quaxel.Window", "x.Close()",
                                 "CALL XtabPivotXY()"});
    EXPECT_EQ(r.code, 0x4000) << r.text;
    EXPECT_EQ(xtab_log(), "");
}

}  // namespace
