// Programs of tests/programs/interp run through the main program: what each
// prints, its exit status and its messages.
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

// A program and what it prints.
struct ProgramCase {
    const char* program;
    const char* out;
};

class InterpPrograms : public qxtest::ProgramsTest {
protected:
    // Runs each program (as STEM1.QXP, STEM2.QXP ...) with the fast paths on
    // and off: it prints what it should, ends with status 0, and says
    // nothing on standard error.
    template <size_t N>
    void expect_each_both_ways(const std::string& stem, const ProgramCase (&cases)[N]) {
        int k = 0;
        for (const ProgramCase& c : cases) {
            const std::string name = stem + std::to_string(++k) + ".QXP";
            write(name, c.program);
            for (const char* env : {"", "QX_NO_FAST_PATHS=1"}) {
                const Run r = run("qx30", name, "", env);
                EXPECT_EQ(r.out, c.out) << env << "\n" << c.program;
                EXPECT_EQ(r.status, 0) << env << "\n" << c.program;
                EXPECT_EQ(qxtest::program_errors(r.err), "") << env << "\n" << c.program;
            }
        }
    }
};

TEST_F(InterpPrograms, EachProgramWritesWhatItShould) { run_programs("interp", {.at_least = 9}); }

// A dialog that nothing can answer (no display, no input left) ends as
// Cancel and the program goes on to its end, wherever the break key's poll
// of every 16th statement falls behind it and whatever the clock.
TEST_F(InterpPrograms, ADialogNothingAnswersLetsTheRunGoOn) {
    const std::vector<std::string> lines = {
        "st% = 0",
        "ON ERROR GOTO oops",
        "CREATE DIALOG \"ASKNAME\", 10, 10, 200, 80, \"Your name\"",
        "DIALOG \"ASKNAME\", r%",
        "st% = 1",
        "CREATE DIALOG \"BAD\", 10, 10, 0, 80",
        "s2: st% = 2",
        "? \"-- same name again\"",
        "CREATE DIALOG \"ASKNAME\", 10, 10, 20, 80",
        "END",
        "oops: ? \"ERR\", st%, ERRNO, ERR$(ERRNO)",
        "IF st% = 1 THEN RESUME s2",
        "END",
    };
    struct Padding {
        size_t after;  // remarks after this many lines
        int count;
    };
    // The program as it was found (remarks after its second, third and
    // fourth lines), without remarks, then with them elsewhere.
    std::vector<std::vector<Padding>> cases = {{{2, 1}, {3, 4}, {4, 2}}, {}};
    for (int n = 1; n <= 16; ++n) cases.push_back({{4, n}});
    for (size_t at : {1, 2, 5, 6, 8, 11})
        for (int n : {3, 9, 14}) cases.push_back({{at, n}});
    const std::string expected = "ERR 1 41 Invalid parameter\n-- same name again\nERR 2 190 Dialog box already exists\n";
    int k = 0;
    for (const auto& padding : cases) {
        std::string text;
        for (size_t i = 0; i <= lines.size(); ++i) {
            for (const Padding& p : padding)
                if (p.after == i)
                    for (int j = 0; j < p.count; ++j) text += "REM x\n";
            if (i < lines.size()) text += lines[i] + "\n";
        }
        const std::string name = "ASK" + std::to_string(++k) + ".QXP";
        write(name, text);
        for (const char* env : {"QX_CLOCK='2024-05-01 10:00:00'", ""}) {
            const Run r = run("qx30", name, "", env);
            EXPECT_EQ(r.out, expected) << env << "\n" << text;
            EXPECT_EQ(r.status, 0) << env << "\n" << text;
            EXPECT_EQ(qxtest::program_errors(r.err), "") << env << "\n" << text;
        }
    }
}

// ERASE binds the rest of its line again behind it. A call or GOSUB made
// later on that line whose callee frees or makes a global has the whole
// line bound again on its return, as has a NEXT or WEND on a later line
// going back into it: each goes on from the place it left, the same way
// with the fast paths off.
TEST_F(InterpPrograms, APlaceBehindEraseHoldsWhenItsLineIsBoundAgain) {
    const ProgramCase cases[] = {
        // GOSUB before and after ERASE, the subroutine freeing a global.
        {"g% = 5 : x% = 1\n"
         "? 1 : GOSUB s : ERASE x% : GOSUB s : ? \"after\"\n"
         "END\n"
         "s: ? \"in s\"\nERASE g%\nRETURN\n",
         "1\nin s\nin s\nafter\n"},
        // Subroutines making globals, one by DIM.
        {"x% = 1\n"
         "ERASE x% : GOSUB m1 : ? \"a\" : GOSUB m2 : ? \"b\"; a1%; a2%\n"
         "END\n"
         "m1: a1% = 1\nRETURN\n"
         "m2: DIM a2%(3) : a2% = 2\nRETURN\n",
         "a\nb12\n"},
        // A FUNCTION inside an expression and a SUB, freeing and making globals.
        {"g% = 1 : x% = 2 : y% = 3\n"
         "? \"a\" : ERASE x% : y% = 10 + f%(1) + 5 : ? y% : ERASE y% : CALL p() : ? \"c\"; g%\n"
         "END\n"
         "FUNCTION f%(n%)\nERASE g%\nf% = n% + 100\nEND FUNCTION\n"
         "SUB p()\nERASE zz%\nGLOBAL nn%\nnn% = 4\n? \"in p\"; nn%\nEND SUB\n",
         "a\n116\nin p4\nc0\n"},
        // Nested: the subroutine erases, then calls one that frees and makes.
        {"x% = 1 : y% = 2 : g% = 3 : h% = 4\n"
         "ERASE x% : GOSUB a : ? \"back\" : ERASE y% : GOSUB a : ? \"again\"\n"
         "END\n"
         "a: ERASE g% : GOSUB b : ? \"a back\" : RETURN\n"
         "b: ERASE h% : k% = 1 : ? \"in b\"\nRETURN\n",
         "in b\na back\nback\nin b\na back\nagain\n"},
        // A FOR loop on the line: NEXT goes back into the line bound again.
        {"x% = 1\n"
         "ERASE x% : FOR i% = 1 TO 3 : GOSUB s : ? i%; : NEXT i% : ? \"done\"\n"
         "END\n"
         "s: ERASE t% : t% = i%\nRETURN\n",
         "123done\n"},
        // FOR and WHILE behind ERASE, their NEXT and WEND on later lines.
        {"x% = 1 : y% = 0\n"
         "ERASE x% : FOR i% = 1 TO 3 : ? \"i\"; i%\nNEXT i%\n"
         "ERASE y% : WHILE j% < 2 : ? \"j\"; j%\nj% = j% + 1\nWEND\n"
         "? \"end\"\n",
         "i1\ni2\ni3\nj0\nj1\nend\n"},
        // An error in the subroutine, its handler's RESUME NEXT, then RETURN.
        {"ON ERROR GOTO h\nx% = 1 : g% = 2\n"
         "ERASE x% : GOSUB s : ? \"after s\"; g%\n"
         "END\n"
         "s: ERASE g%\nz%(40) = 1\n? \"resumed\"\nRETURN\n"
         "h: ? \"err\"; ERRNO\nRESUME NEXT\n",
         "err101\nresumed\nafter s0\n"},
        // DIM and ERASE several times on one line.
        {"x% = 1 : g% = 2\n"
         "DIM w%(2) : ERASE x% : DIM v%(2) : GOSUB s : ? \"one\" : ERASE w% : GOSUB s : ? \"two\"\n"
         "END\n"
         "s: ERASE g% : DIM u%(1) : ERASE u%\nRETURN\n",
         "one\ntwo\n"},
    };
    expect_each_both_ways("ERASE", cases);
}

// A forward scan that stops partway along a line (the END IF of a block
// skipped, WEND, a CASE that matches, END SELECT) binds the rest of that
// line alone; the statements before it are not bound (a skipped DIM makes
// no array). A NEXT or WEND going back into that line, a return after the
// callee freed or made a global, and a handler's RESUME NEXT that goes on
// to a RETURN bind it again the same way and go on from the place they
// left, the same way with the fast paths off.
TEST_F(InterpPrograms, APlaceBehindASkippedBlockHoldsWhenItsLineIsBoundAgain) {
    const ProgramCase cases[] = {
        // FOR behind END IF, its NEXT on a later line.
        {"x% = 0\nIF x% = 1 THEN\n? \"in\"\nEND IF : FOR i% = 1 TO 3 : ? \"top\"; i%\n? \"i\"; i%\nNEXT i%\n"
         "? \"done\"\nEND\n",
         "top1\ni1\ntop2\ni2\ntop3\ni3\ndone\n"},
        // GOSUB behind END IF, the subroutines freeing and making a global.
        {"g% = 1 : x% = 0\nIF x% = 1 THEN\n? \"in\"\n"
         "END IF : ? \"a\" : GOSUB s : ? \"b\"; g% : GOSUB m : ? \"c\"; n%\nEND\n"
         "s: ERASE g%\nRETURN\nm: n% = 7\nRETURN\n",
         "a\nb0\nc7\n"},
        // The WEND of a loop never entered with FOR behind it; WHILE behind END IF.
        {"j% = 5\nWHILE j% < 2\n? \"never\"\nWEND : FOR i% = 1 TO 2 : ? \"f\"; i%\nNEXT i%\n"
         "x% = 0 : k% = 0\nIF x% THEN\n? \"in\"\nEND IF : WHILE k% < 2 : ? \"k\"; k%\nk% = k% + 1\nWEND\n"
         "? \"done\"\n",
         "f1\nf2\nk0\nk1\ndone\n"},
        // WEND behind END IF, its WHILE on another line.
        {"j% = 0 : x% = 0\nWHILE j% < 2\nIF x% = 1 THEN\n? \"in\"\n"
         "END IF : j% = j% + 1 : ? \"j\"; j% : WEND : ? \"after\"; j%\n? \"done\"\n",
         "j1\nj2\nafter2\ndone\n"},
        // The matching CASE partway along a line; END SELECT behind a CASE run.
        {"v% = 2 : g% = 1\nSELECT CASE v%\nCASE 1\n? \"one\"\nCASE 2 : FOR i% = 1 TO 2 : ? \"c\"; i%\nNEXT i%\n"
         "CASE 3\n? \"three\"\nEND SELECT\n"
         "SELECT CASE v%\nCASE 2\n? \"two\"\nCASE 3\n? \"three\"\nEND SELECT : GOSUB s : ? \"b\"; g%\n"
         "? \"done\"\nEND\ns: ERASE g%\nRETURN\n",
         "c1\nc2\ntwo\nb0\ndone\n"},
        // END SELECT with no CASE matched; a SUB and a FUNCTION behind it
        // freeing and making globals.
        {"v% = 9 : g% = 1 : h% = 2\nSELECT CASE v%\nCASE 1\n? \"one\"\n"
         "END SELECT : ? \"a\" : CALL p() : ? \"b\"; g% : y% = 10 + f%(1) + 5 : ? y% : ? h%\n? nn%\nEND\n"
         "SUB p()\nERASE g%\nGLOBAL nn%\nnn% = 4\nEND SUB\n"
         "FUNCTION f%(n%)\nERASE h%\nf% = n% + 100\nEND FUNCTION\n",
         "a\nb0\n116\n0\n4\n"},
        // An error in the subroutine, its handler's RESUME NEXT, then RETURN.
        {"ON ERROR GOTO h\nx% = 0 : g% = 2\nIF x% = 1 THEN\n? \"in\"\nEND IF : GOSUB s : ? \"after s\"; g%\nEND\n"
         "s: ERASE g%\nz%(40) = 1\n? \"resumed\"\nRETURN\n"
         "h: ? \"err\"; ERRNO\nRESUME NEXT\n",
         "err101\nresumed\nafter s0\n"},
        // The END IF of a skipped ELSE block; the DIM skipped before it makes
        // no array (203).
        {"ON ERROR GOTO h\nx% = 1\nIF x% = 1 THEN\n? \"in\"\nELSE\n? \"else\"\n"
         "DIM a%(5) : END IF : FOR i% = 1 TO 2 : ? \"t\"; i% : GOSUB m\nNEXT i%\n? a%(1)\n? \"done\"\nEND\n"
         "m: n% = i%\nRETURN\nh: ? \"err\"; ERRNO\nRESUME NEXT\n",
         "in\nt1\nt2\nerr203\ndone\n"},
        // A loop on such a line calling a subroutine that frees and makes a
        // global; its NEXT behind another END IF.
        {"x% = 0 : t% = 0\nIF x% = 1 THEN\n? \"in\"\nEND IF : FOR i% = 1 TO 3 : GOSUB s : ? \"top\"; i%; t%\n"
         "IF x% = 1 THEN\n? \"in\"\nEND IF : NEXT i% : ? \"done\"\nEND\n"
         "s: ERASE t% : t% = i% * 10\nRETURN\n",
         "top110\ntop220\ntop330\ndone\n"},
        // An error in the loop on a later line, its handler's RESUME NEXT, then NEXT.
        {"ON ERROR GOTO h\nx% = 0\nIF x% = 1 THEN\n? \"in\"\nEND IF : FOR i% = 1 TO 2 : ? \"top\"; i%\n"
         "z%(40) = 1\nNEXT i%\n? \"done\"\nEND\nh: ? \"err\"; ERRNO\nRESUME NEXT\n",
         "top1\nerr101\ntop2\nerr101\ndone\n"},
    };
    expect_each_both_ways("REST", cases);
}

// A quit that no signal and no closing of the frame asked for, met while a
// program runs, ends the program as an error: it is reported and the exit
// status is 1, never the 0 of a run that ended well.
TEST_F(InterpPrograms, AQuitNobodyAskedForEndsTheRunAsAnError) {
    std::ofstream(dir() / "win" / "QX30.INI")
        << "[Outside Libraries]\nQXEXTLIB=" << (qxtest::bin_dir() / "tests" / "qxextlib.so").string() << "\n";
    write("QUIT.QXP",
          "REGISTER \"qxextlib\", \"post_quit\", \"A\"\n"
          "? \"before\"\n"
          "x% = CALL(\"post_quit\")\n"
          "FOR i% = 1 TO 40 : NEXT\n"
          "? \"after\"\n");
    // In virtual time the break key's poll, which meets the quit, comes at
    // every 16th statement.
    const Run r = run("qx30", "QUIT.QXP", "", "QX_CLOCK='2024-05-01 10:00:00'");
    EXPECT_EQ(r.out, "before\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ended by a quit nobody asked for"), std::string::npos) << r.err;
}

// DOS names as a program meets them: trailing dots and blanks dropped (so
// the sealed settings file is refused by those names too), NUL and CON
// devices that take writes and read empty, never host files.
TEST_F(InterpPrograms, DosNamesReachTheirFileAndDevicesNone) {
    const std::string settings = "[Outside Libraries]\n";
    std::ofstream(dir() / "win" / "QX30.INI") << settings;
    write("NAMES.QXP",
          "ON ERROR GOTO h\n"
          "OPEN \"C:\\WIN\\QX30.INI.\" FOR APPEND\n"
          "OPEN \"C:\\WIN\\QX30.INI \" FOR OUTPUT\n"
          "OPEN \"c:\\win\\qx30.ini . \" FOR INPUT : INPUT LINE a$ : ? a$\n"
          "OPEN \"NUL\" FOR OUTPUT : ? \"gone\" : CLOSE OUTPUT\n"
          "OPEN \"CON.TXT\" FOR APPEND : ? \"gone\" : CLOSE OUTPUT\n"
          "OPEN \"CON\" FOR INPUT : b$ = \"x\" : INPUT LINE b$ : ? \"[\"; b$; \"]\"\n"
          "OPEN \"C:\\NOSUCH\\NUL\" FOR OUTPUT\n"
          "OPEN \"NOTE.TXT. \" FOR OUTPUT : ? \"kept\" : CLOSE OUTPUT\n"
          "LIST \"NOTE.TXT\"\n"
          "END\n"
          "h: ? \"error\"; ERRNO\n"
          "RESUME NEXT\n");
    const Run r = run("qx30", "NAMES.QXP", "", "");
    EXPECT_EQ(r.out, "error52\nerror52\n[Outside Libraries]\n[]\nerror15\nkept\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // The system's own settings may follow; nothing of the program's.
    const std::string ini = qxtest::file_text(dir() / "win" / "QX30.INI");
    EXPECT_EQ(ini.rfind(settings, 0), 0u) << ini;
    EXPECT_EQ(ini.find("gone"), std::string::npos) << ini;
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir() / "win")) names.insert(e.path().filename());
    EXPECT_EQ(names.count("QX30.INI."), 0u);
    EXPECT_EQ(names.count("QX30.INI "), 0u);
    for (const char* device : {"NUL", "CON", "CON.TXT"}) EXPECT_FALSE(std::filesystem::exists(dir() / device)) << device;
    EXPECT_TRUE(std::filesystem::exists(dir() / "NOTE.TXT"));
}

// The system status report gives free memory and disk space as FREE and
// DISKSPACE give them: longs, a figure beyond the largest long as that one.
TEST_F(InterpPrograms, StatusGivesFreeMemoryAndDiskSpaceAsLongs) {
    write("STAT.QXP", "STATUS\n? \"FREE \"; FREE(0)\n? \"DISK \"; DISKSPACE(\"\")\n");
    const Run r = run("qx30", "STAT.QXP", "", "");
    ASSERT_EQ(r.status, 0) << r.err;
    auto figure = [&](const std::string& label) -> long long {
        const size_t at = r.out.find(label);
        if (at == std::string::npos) {
            ADD_FAILURE() << label << " missing:\n" << r.out;
            return -1;
        }
        return std::stoll(r.out.substr(at + label.size()));
    };
    constexpr long long kLargestLong = 2147483647;
    const long long memory = figure("Memory free:"), disk = figure("Disk space free:");
    for (long long v : {memory, disk, figure("FREE "), figure("DISK ")}) {
        EXPECT_GT(v, 0) << r.out;
        EXPECT_LE(v, kLargestLong) << r.out;
    }
    // Figures far beyond the largest long are that one, whatever moved since.
    struct statvfs sv {};
    ASSERT_EQ(::statvfs(dir().c_str(), &sv), 0);
    if (static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize > 4 * 1024ULL * 1024 * 1024) {
        EXPECT_EQ(disk, kLargestLong) << r.out;
        EXPECT_EQ(figure("DISK "), kLargestLong) << r.out;
    }
    if (static_cast<unsigned long long>(::sysconf(_SC_AVPHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) >
        4 * 1024ULL * 1024 * 1024) {
        EXPECT_EQ(memory, kLargestLong) << r.out;
        EXPECT_EQ(figure("FREE "), kLargestLong) << r.out;
    }
}

// Under QX_CLOCK the clock stands still while statements run; a wait moves
// it by the time waited.
TEST_F(InterpPrograms, UnderAFixedClockOnlyWaitsMoveTime) {
    write("CLOCK.QXP",
          "tv% = TIMEVAL(NOW)\nFOR i% = 1 TO 3000 : NEXT\n? TIMEVAL(NOW) - tv%\nWAIT FOR 2\n? TIMEVAL(NOW) - tv%\n");
    const Run r = run("qx30", "CLOCK.QXP", "", "QX_CLOCK='2024-05-01 10:00:00'");
    EXPECT_EQ(r.out, "0\n2000\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
