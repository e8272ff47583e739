// REGISTER and CALL(): libraries listed in the settings, typed arguments
// and results, texts written back, ordinals and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "interp/extlib.h"
#include "interp/interp.h"
#include "interp_support.h"
#include "testsupport.h"

// Runs the lines after clearing the global variables.
interptest::Ran run_program(std::vector<std::string> lines) {
    // Prepending CLEAR GLOBAL keeps variables set by an earlier program in the same process out of
    // this run; the tests below call this wrapper, not the one in interptest.
    lines.insert(lines.begin(), "CLEAR GLOBAL");
    return interptest::run_program(lines);
}
using namespace qx::interp;

namespace {

// Each test gets a temporary folder that serves as the settings folder, holding a settings file
// that lists two outside libraries.
class InterpCommsExtlib : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The earlier QX_WINDIR is kept so TearDown can put it back; an empty saved value is
        // restored by unsetting the variable.
        saved_ = std::getenv("QX_WINDIR") ? std::getenv("QX_WINDIR") : "";
        ::setenv("QX_WINDIR", dir().c_str(), 1);
        // QXEXTLIB names the built test library by full path, and RELATIVE names it by a relative
        // path; the Refusals cases show the relative entry is refused with 165.
        std::ofstream ini(dir() / "QX30.INI");
        ini << "[Outside Libraries]\nQXEXTLIB=" << (qxtest::bin_dir() / "tests" / "qxextlib.so").string()
            << "\nRELATIVE=tests/qxextlib.so\n";
        ini.close();
        // The allowlist is read once, here, so later changes to the settings file are not seen by
        // REGISTER.
        read_library_allowlist();  // as at start-up
    }
    void TearDown() override {
        // Forgetting every registered function lets the next test register the same names without
        // error 168.
        UNREGISTERFUNCTIONS(nullptr);
        // The refusal cases leave an error number behind, and it is cleared so it does not reach
        // the next test.
        g_run.err_number = 0;
        if (saved_.empty())
            ::unsetenv("QX_WINDIR");
        else
            ::setenv("QX_WINDIR", saved_.c_str(), 1);
        TempDirTest::TearDown();
    }
    std::string saved_;
};

// The first letter of each type text goes with the result and each later letter goes with one
// argument, in order, so "EBA" takes two arguments and "J" takes none; "#5" asks for an ordinal.
TEST_F(InterpCommsExtlib, CallsAListedLibraryWithTypedArguments) {
    // Both "QXEXTLIB.DLL" and "qxextlib" resolve to the QXEXTLIB entry, so the key is matched in
    // any case, with or without the .DLL ending.
    const auto ran = run_program({
        "lib$ = \"QXEXTLIB.DLL\"",
        "REGISTER lib$, \"twice\", \"AA\" : ? CALL(\"twice\", 21)",
        "REGISTER lib$, \"high_half\", \"HJ\" : ? CALL(\"high_half\", 4294901760)",
        "REGISTER lib$, \"add_real\", \"EBA\" : ? CALL(\"add_real\", 1.5, 2)",
        "REGISTER lib$, \"big\", \"J\" : ? CALL(\"big\")",
        "REGISTER lib$, \"#5\", \"A\" : ? CALL(\"#5\")",
        "REGISTER lib$, \"greeting\", \"CA\" : ? \"[\"; CALL(\"greeting\", 1); \"][\"; CALL(\"greeting\", 0); \"]\"",
    });
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // 21 doubled is 42; 4294901760 is 0xFFFF0000, whose high half is 65535; 1.5 + 2 is 3.5;
    // 4000000000 shows a "J" result beyond the signed 32-bit range; greeting(0) gives an empty
    // text, so its brackets print as [].
    EXPECT_EQ(ran.output, "42\n65535\n3.5\n4000000000\n5\n[hello][]\n");
}

TEST_F(InterpCommsExtlib, TextsAndElementsAreWrittenBack) {
    const auto ran = run_program({
        "REGISTER \"qxextlib\", \"shout\", \"AF\"",
        "REGISTER \"qxextlib\", \"exclaim\", \"AG\"",
        "REGISTER \"qxextlib\", \"double_element\", \"AL\"",
        "REGISTER \"qxextlib\", \"halve_real\", \"AN\"",
        "t$ = \"abc\" : ? CALL(\"shout\", t$) : ? t$",
        "t$ = \"hi\" : ? CALL(\"exclaim\", t$) : ? t$",
        "DIM n%%(3) : n%%(2) = 21 : ? CALL(\"double_element\", n%%(2)) : ? n%%(2)",
        "DIM r%(2) : r%(1) = 5 : x% = CALL(\"halve_real\", r%(1)) : ? r%(1)",
    });
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // shout returns 3 and writes ABC back into t$; exclaim returns 3 and t$ comes back as "hi!";
    // the array element 21 becomes 42; r%(1) goes from 5 to 2.5, while halve_real's own result
    // goes into x% and is not printed.
    EXPECT_EQ(ran.output, "3\nABC\n3\nhi!\n42\n42\n2.5\n");
}

// The cases give 168 for a second REGISTER of a name, 166 for a bad or empty type text, 167 for a
// function not in the library, 165 for an unlisted library, 32 for an argument of the wrong type,
// 28 for an over-long text, and 31, 29 or 30 for CALL syntax.
TEST_F(InterpCommsExtlib, Refusals) {
    // When text is set, it is the error text expected in any case, such as the name, the variable
    // or the type letter; for the syntax cases it is null and the text is not checked.
    const struct {
        std::vector<std::string> lines;
        uint16_t code;
        const char* text;
    } cases[] = {
        {{"REGISTER \"qxextlib\", \"twice\", \"AA\"", "REGISTER \"qxextlib\", \"twice\", \"AA\""}, 168, "twice"},
        {{"REGISTER \"qxextlib\", \"twice\", \"KA\""}, 166, "twice"},
        {{"REGISTER \"qxextlib\", \"twice\", \"AK\""}, 166, "twice"},
        {{"REGISTER \"qxextlib\", \"twice\", \"\""}, 166, "twice"},
        {{"REGISTER \"qxextlib\", \"nothere\", \"A\""}, 167, "nothere"},
        {{"REGISTER \"qxextlib\", \"#77\", \"A\""}, 167, "#77"},
        {{"REGISTER \"UNLISTED.DLL\", \"twice\", \"AA\""}, 165, "UNLISTED.DLL"},
        {{"REGISTER \"relative\", \"twice\", \"AA\""}, 165, "relative"},
        {{"REGISTER \"\", \"twice\", \"AA\""}, 165, ""},
        {{"REGISTER \"qxextlib\", \"double_element\", \"AN\"", "DIM n%%(2)", "x% = CALL(\"double_element\", n%%(1))"},
         32, "N"},
        {{"REGISTER \"qxextlib\", \"twice\", \"AA\"", "x% = CALL(\"twice\", \"text\")"}, 32, "A"},
        {{"REGISTER \"qxextlib\", \"shout\", \"AF\"", "t$ = \"aaaaaaaaaaaaaaaa\"", "t$ = t$ + t$ : t$ = t$ + t$ : t$ = t$ + t$ : t$ = t$ + t$", "x% = CALL(\"shout\", t$)"},
         28, "T$"},
        {{"REGISTER \"qxextlib\", \"exclaim\", \"AD\"", "t$ = \"aaaaaaaaaaaaaaaa\"", "t$ = t$ + t$ : t$ = t$ + t$ : t$ = t$ + t$ : t$ = t$ + t$", "x% = CALL(\"exclaim\", t$)"}, 28, "D"},
        {{"x% = CALL(\"none\", 1)"}, 167, "none"},
        {{"REGISTER \"qxextlib\", \"twice\", \"AA\"", "x% = CALL(\"twice\" 1)"}, 31, nullptr},
        {{"REGISTER \"qxextlib\", \"twice\", \"AA\"", "x% = CALL(\"twice\", 1"}, 29, nullptr},
        {{"x% = CALL 1"}, 30, nullptr},
    };
    // t$ is 16 characters doubled four times, which gives 256; that length ends with 28 under both
    // type F, naming T$, and type D, naming D.
    for (const auto& c : cases) {
        const auto ran = run_program(c.lines);
        EXPECT_EQ(ran.code, c.code) << c.lines.back();
        if (c.text) {
            EXPECT_STRCASEEQ(ran.text.c_str(), c.text) << c.lines.back();
        }
        // Without this, a name registered in one case would make the next case's REGISTER end with
        // 168.
        UNREGISTERFUNCTIONS(nullptr);
    }
}

// The list is the one read at start-up: a library listed later (as a
// program can write the settings file) is refused, and a function is taken
// only from the listed library itself, not from one it uses (the C library).
TEST_F(InterpCommsExtlib, OnlyTheListReadAtStartUpAndTheLibrarysOwnFunctions) {
    {
        // The LATE entry is appended after SetUp has read the list, so it names a real library
        // that must still be refused.
        std::ofstream ini(dir() / "QX30.INI", std::ios::app);
        ini << "LATE=" << (qxtest::bin_dir() / "tests" / "qxextlib.so").string() << "\n";
    }
    // system and strlen come from the C library that the test library uses, and they are refused
    // with 167 as not found.
    const struct {
        const char* line;
        uint16_t code;
        const char* text;
    } cases[] = {
        {"REGISTER \"late\", \"twice\", \"AA\"", 165, "late"},
        {"REGISTER \"qxextlib\", \"system\", \"AC\"", 167, "system"},
        {"REGISTER \"qxextlib\", \"strlen\", \"AC\"", 167, "strlen"},
    };
    for (const auto& c : cases) {
        const auto ran = run_program({c.line});
        EXPECT_EQ(ran.code, c.code) << c.line;
        EXPECT_STRCASEEQ(ran.text.c_str(), c.text) << c.line;
        UNREGISTERFUNCTIONS(nullptr);
    }
    // After these refusals the listed library still serves its own function: 2 doubled is 4.
    EXPECT_EQ(run_program({"REGISTER \"qxextlib\", \"twice\", \"AA\" : ? CALL(\"twice\", 2)"}).output, "4\n");
}

// REGISTER CLEAR with a name forgets only that function, so re-registering it does not give 168 (4
// becomes 8); without a name it forgets all (5 becomes 10).
TEST_F(InterpCommsExtlib, ClearForgetsOneOrAll) {
    const auto ran = run_program({
        "REGISTER \"qxextlib\", \"twice\", \"AA\"",
        "REGISTER CLEAR \"twice\"",
        "REGISTER \"qxextlib\", \"twice\", \"AA\" : ? CALL(\"twice\", 4)",
        "REGISTER CLEAR",
        "REGISTER \"qxextlib\", \"twice\", \"AA\" : ? CALL(\"twice\", 5)",
    });
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "8\n10\n");
}

}  // namespace
