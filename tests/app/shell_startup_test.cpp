// Start-up: the command line, what it opens or runs, the library check, the
// start-up program, a second running copy.
#include <signal.h>

#include "forked_copy.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qx/util_cache.h"
#include "qx/util_event.h"
#include "qxplat/ipc.h"
#include "qx/resloaders.h"
#include "qx/util_dos.h"
#include "qxplat/kernel.h"
#include "shell_support.h"

using namespace qx::shell;
using qxtest::ShellTest;

namespace {

// One command line and what parse_command_line must make of it: the cache number, whether to hide,
// the lock directory and the word to open.
struct Case {
    const char* line;
    uint16_t cache;
    bool hide;
    const char* lock_dir;
    const char* word;
};

TEST(ShellCommandLine, SwitchesAndTheOpenWord) {
    // Without a switch the cache is 9, a bare -c gives 0 and -c99999 is held at 65535; only
    // lower-case -h hides; a slash also starts a switch; the word after a colon word is the open
    // word; after a lone comma only the first following word, A.QXF, is taken.
    const Case cases[] = {
        {"", 9, false, "", ""},
        {"-c", 0, false, "", ""},
        {"-c12", 12, false, "", ""},
        {"/c7 X.QXP", 7, false, "", "X.QXP"},
        {"-H", 9, false, "", ""},
        {"-h", 9, true, "", ""},
        {"-nDIR,X.QXP", 9, false, "DIR", "X.QXP"},
        {":x P.QXP", 9, false, "", "P.QXP"},
        {"-q , A.QXF B.QXP", 9, false, "", "A.QXF"},
        {"-c99999", 65535, false, "", ""},
    };
    for (const Case& c : cases) {
        CommandLine r = parse_command_line(c.line);
        EXPECT_EQ(r.cache, c.cache) << c.line;
        EXPECT_EQ(r.hide, c.hide) << c.line;
        EXPECT_EQ(r.lock_directory, c.lock_dir) << c.line;
        EXPECT_EQ(r.open_word, c.word) << c.line;
        // has_open_word must agree with whether the open word is empty.
        EXPECT_EQ(r.has_open_word, *c.word != 0) << c.line;
    }
}

TEST(ShellCommandLine, HideOnlyTurnsANormalShowIntoHidden) {
    CommandLine hide = parse_command_line("-h");
    // -h turns only a normal show into hidden; a minimized start stays minimized, and -H leaves a
    // normal show normal.
    EXPECT_EQ(start_show_command(hide, qxplat::SW_SHOWNORMAL), qxplat::SW_HIDE);
    EXPECT_EQ(start_show_command(hide, qxplat::SW_SHOWMINIMIZED), qxplat::SW_SHOWMINIMIZED);
    EXPECT_EQ(start_show_command(parse_command_line("-H"), qxplat::SW_SHOWNORMAL), qxplat::SW_SHOWNORMAL);
}

TEST(ShellCommandLine, UserStartProgramNeedsAPlainName) {
    // The name keeps its own case and gets .QXP; a longer one is cut to eight characters, as
    // JOHNSMITHX becomes JOHNSMIT.QXP.
    EXPECT_EQ(user_start_program("alice"), "alice.QXP");
    EXPECT_EQ(user_start_program("JOHNSMITHX"), "JOHNSMIT.QXP");
    EXPECT_EQ(user_start_program("a_1"), "a_1.QXP");
    // Names holding dots, a backslash, a colon or a space, and the empty name, give an empty
    // string, so no program name is made from them.
    EXPECT_EQ(user_start_program("..\\evil"), "");
    EXPECT_EQ(user_start_program("C:X"), "");
    EXPECT_EQ(user_start_program("a b"), "");
    EXPECT_EQ(user_start_program(""), "");
}

using ShellStart = ShellTest;

// The data file is opened in place of a program: no program runs. A file
// that does not open is reported once, by its data file's name.
TEST_F(ShellStart, ADefinitionFileNameOpensTheDataFile) {
    // START.QXP is there but must not run, as the empty output shows.
    write("START.QXP", "? \"start\"\r\n");
    Run r = run("qx30", "D.qxd");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    const size_t named = r.err.find("D.QXF");
    EXPECT_NE(named, std::string::npos) << r.err;
    // find and rfind agree only when the message appears at most once.
    EXPECT_EQ(r.err.find("Can't open this file"), r.err.rfind("Can't open this file")) << r.err;
    // Makes data file D with one field, after which the same command line opens it quietly with
    // status 0.
    write("MAKE.QXP", "CREATE \"D\"\r\nADD \"N;TXT;5\"\r\nMAKE \"D\"\r\n");
    ASSERT_EQ(run("qx30", "MAKE.QXP").status, 0);
    r = run("qx30", "D.qxd");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(ShellStart, AWordAfterAColonWordIsRun) {
    write("P.QXP", "? \"P ran\"\r\n");
    write("START.QXP", "? \"start\"\r\n");
    // The single quotes hand ':x P.QXP' over as one argument, which the parser still splits at the
    // space; only P runs, not START.QXP.
    const Run r = run("qx30", "':x P.QXP'");
    EXPECT_EQ(r.out, "P ran\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellStart, TheLockDirectoryStopsAtTheComma) {
    write("X.QXP", "? \"X ran\"\r\n");
    // The lock directory takes DIR only, so X.QXP is still run.
    const Run r = run("qx30", "-nDIR,X.QXP");
    EXPECT_EQ(r.out, "X ran\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellStart, AnOverlongOpenWordIsRefused) {
    // 255 letters plus .QXP make a 259-character word.
    std::string word(255, 'A');
    word += ".QXP";
    WINMAIN(0, 0, word.c_str(), qxplat::SW_SHOWNORMAL);
    // The refusal is reported; the top level then idles to its end.
    auto log = qxplat::headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Name too long"), std::string::npos) << log[0];
    // The error reaches the top level rather than stopping start-up before it.
    EXPECT_TRUE(top_level_error_seen());
}

TEST_F(ShellStart, WithoutAStartProgramTheIdleProgramEndsWithMessage15) {
    // WINMAIN answers 0 even here; the failure shows only in the exit status 1 and the box naming
    // START.QXP.
    EXPECT_EQ(WINMAIN(0, 0, "", qxplat::SW_SHOWNORMAL), 0);
    auto log = qxplat::headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("START.QXP"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("Can't find this file"), std::string::npos) << log[0];
    EXPECT_EQ(exit_status(), 1);
}

TEST_F(ShellStart, TheStartProgramRunsFromTheCurrentDirectory) {
    write("START.QXP", "? \"start\"\r\n");
    const Run r = run("qx30", "");
    EXPECT_EQ(r.out, "start\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellStart, TheUsersOwnProgramRunsInMultiUserUse) {
    // The user name bob gives the program name bob.QXP, and BOB.QXP runs in place of START.QXP.
    setting("Username", "bob");
    write("BOB.QXP", "? \"bob\"\r\n");
    write("START.QXP", "? \"start\"\r\n");
    const Run r = run("qx30", "");
    EXPECT_EQ(r.out, "bob\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellStart, AnUnsafeUserNameIsNotAProgramName) {
    // user_start_program refuses this name, so start-up falls back to START.QXP.
    setting("Username", "..\\START");
    write("START.QXP", "? \"start\"\r\n");
    const Run r = run("qx30", "");
    EXPECT_EQ(r.out, "start\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ShellStart, TheCacheParameterIsKeptBetween6And10) {
    // The read-ahead exponent is held between 6 and 10: a bare -c (0) becomes 6, 12 becomes 10,
    // the default 9 and 7 are kept, while the page count stays 112 in every case.
    const std::pair<const char*, uint16_t> cases[] = {{"-c", 6}, {"-c12", 10}, {"", 9}, {"-c7", 7}};
    for (auto [line, exponent] : cases) {
        ASSERT_TRUE(start_up(0, line, qxplat::SW_SHOWNORMAL)) << line;
        auto* cache = static_cast<BLOCKCACHE*>(MAINSESSION->cache);
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->read_ahead_exponent, exponent) << line;
        EXPECT_EQ(cache->page_count, 112u) << line;
        // Each pass shuts down so the next start_up builds a fresh cache.
        shut_down();
    }
}

uint16_t good_version(LIBVERSIONRECORD* r) {
    return qx::fill_version(r);
}
// Fills a correct record, then lowers the build to 366.
uint16_t old_version(LIBVERSIONRECORD* r) {
    qx::fill_version(r);
    r->build = 366;
    return 0;
}

TEST_F(ShellStart, ALibraryOfAnOlderBuildStopsTheStart) {
    const LibraryCheck table[] = {{"QXUTIL30.DLL", good_version},
                                  {"QXFORM30.DLL", old_version},
                                  {"QXFILE30.DLL", old_version}};
    // The checks run in table order and only the first failure is reported, so QXFILE30.DLL, also
    // old, gets no box.
    set_library_checks(table, 3);
    EXPECT_EQ(WINMAIN(0, 0, "", qxplat::SW_SHOWNORMAL), 0);
    EXPECT_TRUE(start_failed());
    EXPECT_EQ(exit_status(), 2);
    auto log = qxplat::headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("QXFORM30.DLL"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("This file is out of date"), std::string::npos) << log[0];
    // No frame window was made: the start stops before its windows.
    EXPECT_EQ(HWNDFRAME, nullptr);
}

TEST_F(ShellStart, TheLinkedLibrariesMatch) {
    // With the libraries as linked, the real check raises nothing under the trap.
    EXPECT_EQ(qx::interp::run_trapped(0x41FF, [](void*) { CHECKLIBRARYVERSIONS(); }, nullptr), 0);
}

// The lock manager knows the two copies apart: the second one's user
// carries its number.
TEST_F(ShellStart, ASecondRunningCopyLogsOnWithItsNumber) {
    setting("Username", "ALICE");
    // The first copy runs in its own process; the channel keeps both copies started at once, the
    // first waiting in recv until the test side is done.
    qxtest::Copy first([](qxtest::Channel& ch) {
        bool ok = start_up(0, "", qxplat::SW_SHOWNORMAL);
        char name[LOCKNAMELEN + 1] = {};
        // The lock name is padded with spaces, so the first six characters are compared; the first
        // copy logs on under the plain name.
        ok = ok && LOCKGETUSERNAME(FRAMECONTEXT->lock_client, name) == 0 && std::string(name, 6) == "ALICE ";
        ch.send(ok ? 1u : 0u);
        ch.recv();
        shut_down();
    });
    ASSERT_EQ(first.recv(), 1u);
    ASSERT_TRUE(start_up(0, "", qxplat::SW_SHOWNORMAL));
    char name[LOCKNAMELEN + 1] = {};
    ASSERT_EQ(LOCKGETUSERNAME(FRAMECONTEXT->lock_client, name), 0);
    // The second copy's user carries its number after a colon.
    EXPECT_EQ(std::string(name, 8), "ALICE:2 ");
    shut_down();
    first.send(1);
    // The first copy must end cleanly, with status 0, after its own shut_down.
    EXPECT_EQ(first.wait(), 0);
}

TEST_F(ShellStart, ASecondCopyTakesTheNextFrameClassAndTheFirstCopysUser) {
    setting("Username", "ALICE");
    qxtest::Copy first([](qxtest::Channel& ch) {
        bool ok = start_up(0, "", qxplat::SW_SHOWNORMAL);
        ch.send(ok ? INSTANCENUMBER : 999u);
        ch.recv();  // lives until the test ends
        shut_down();
    });
    // The first copy answers its instance number, 0, or 999 when its start_up failed.
    ASSERT_EQ(first.recv(), 0u);
    // This copy's own name setting is not consulted.
    std::filesystem::remove(dir() / "win" / "QX30.INI");
    setting("Username", "BOB");
    ASSERT_TRUE(start_up(0, "", qxplat::SW_SHOWNORMAL));
    EXPECT_EQ(INSTANCENUMBER, 1);
    EXPECT_STREQ(frame_class_name(), "QXV3DATACLASS1");
    // The second copy takes the first copy's user name, not the BOB of its own setting, and
    // registers its frame under a class name ending in its instance number.
    EXPECT_STREQ(USERNAME, "ALICE");
    char cls[64] = {};
    qxplat::GetClassName(HWNDFRAME, cls, sizeof cls);
    EXPECT_STREQ(cls, "QXV3DATACLASS1");
    shut_down();
    first.send(1);
    EXPECT_EQ(first.wait(), 0);
}

TEST_F(ShellStart, TheRunTimeEditionLoadsItsOwnMenuBar) {
    set_edition(EDITION_RUNTIME);
    ASSERT_TRUE(start_up(0, "", qxplat::SW_SHOWNORMAL));
    // The run-time bar holds a single item, command 5198, and the report host records the edition.
    qxplat::HMENU bar = MENUBARSETS[0].menu->menu;
    EXPECT_EQ(qxplat::GetMenuItemCount(bar), 1);
    EXPECT_EQ(qxplat::GetMenuItemID(bar, 0), 5198u);
    EXPECT_EQ(THEREPORTHOST->edition, EDITION_RUNTIME);
    shut_down();
    set_edition(EDITION_FULL);
    ASSERT_TRUE(start_up(0, "", qxplat::SW_SHOWNORMAL));
    // The full edition's bar has 9 items.
    EXPECT_EQ(qxplat::GetMenuItemCount(MENUBARSETS[0].menu->menu), 9);
}

TEST_F(ShellStart, WithoutMdiModeTheWindowMenuGoesAndOneDataWindowFillsTheFrame) {
    // Interfacemode=0 turns MDI mode off: the bar has 8 items against the full 9, and the current
    // window is a data window made directly as a child of the frame.
    setting("Interfacemode", "0");
    ASSERT_TRUE(start_up(0, "", qxplat::SW_SHOWNORMAL));
    EXPECT_EQ(MDIMODE, 0);
    EXPECT_EQ(qxplat::GetMenuItemCount(MENUBARSETS[0].menu->menu), 8);
    ASSERT_NE(CURWINDOW, FRAMECONTEXT);
    EXPECT_TRUE(is_data_window(CURWINDOW->window));
    EXPECT_EQ(qxplat::GetParent(CURWINDOW->window), HWNDFRAME);
}

TEST_F(ShellStart, TheReportHostPointsAtTheShellsState) {
    ASSERT_TRUE(start_up(0, "", qxplat::SW_SHOWNORMAL));
    ASSERT_TRUE(THEREPORTHOST);
    EXPECT_EQ(THEREPORTHOST->heap, MAINHEAP);
    // current_window points at the variable holding CURWINDOW, so it is compared after
    // dereferencing and follows CURWINDOW when another window becomes current.
    EXPECT_EQ(*THEREPORTHOST->current_window, CURWINDOW);
    EXPECT_EQ(THEREPORTHOST->window_list, &WINDOWLIST);
    EXPECT_EQ(THEREPORTHOST->lock_client, &FRAMECONTEXT->lock_client);
    EXPECT_EQ(THEREPORTHOST->callbacks, THEHOSTCALLBACKS);
    EXPECT_EQ(THEREPORTHOST->library_flags, &LIBRARYFLAGS);
    EXPECT_TRUE(locking_set_up());
    EXPECT_TRUE(FRAMECONTEXT->reserved[0] & WCR_LOCKCLIENT);
    ASSERT_TRUE(THEHOSTCALLBACKS->raise_cancel);
    // The cancel callback answers 0 for these arguments.
    EXPECT_EQ(THEHOSTCALLBACKS->raise_cancel(0, 24), 0);
    // file starts non-null so the test can see REPFOPEN overwrite it with nullptr when the file is
    // missing; the call answers 52.
    FILEOBJECT* file = reinterpret_cast<FILEOBJECT*>(1);
    EXPECT_EQ(REPFOPEN(THEREPORTHOST, "NONE.QXF", 0, 0, &file), 52);
    EXPECT_EQ(file, nullptr);
}

}  // namespace

namespace {

using ShellRestart = ShellTest;

// The program fails in another folder: RESTART.QXP of the start directory
// runs, told where the error arose.
TEST_F(ShellRestart, RestartIsTakenFromTheStartDirectoryOnly) {
    std::filesystem::create_directories(dir() / "SUB");
    // qxp% and qxp$ are what the restart program is told about the error.
    write("RESTART.QXP", "? \"restart\"; qxp%; \" \"; qxp$\r\n");
    write("SUB/RESTART.QXP", "? \"wrong restart\"\r\n");
    write("E.QXP", "SET DIRECTORY \"SUB\"\r\n? LOG(0)\r\n");
    const Run r = run("qx30", "E.QXP");
    EXPECT_EQ(r.out, "restart2 C:\\E.QXP\n");  // the line of the error and its program
    EXPECT_EQ(r.status, 1);
    // The error's own message still goes to stderr, and the status is 1.
    EXPECT_NE(r.err.find("Invalid numeric parameter"), std::string::npos) << r.err;
}

TEST_F(ShellRestart, WithoutRestartMessage15NamesIt) {
    write("E.QXP", "? LOG(0)\r\n");
    const Run r = run("qx30", "E.QXP");
    EXPECT_EQ(r.status, 1);
    const size_t error = r.err.find("Invalid numeric parameter");
    const size_t missing = r.err.find("restart.qxp");
    EXPECT_NE(error, std::string::npos) << r.err;
    EXPECT_NE(missing, std::string::npos) << r.err;
    // The error is reported first, then the message naming the missing restart program.
    EXPECT_LT(error, missing) << r.err;
}

// A RUN hand-over does not end the program: the program it hands over to
// still waits for its input, and the session ends after it.
TEST_F(ShellRestart, OnlyARunTheTopLevelStartedEndsTheProgram) {
    // RUN hands over to Q, so the line after it never prints.
    write("P.QXP", "? \"p\"\r\nRUN \"Q.QXP\"\r\n? \"not here\"\r\n");
    write("Q.QXP", "ASK \"q? \"; a$\r\n? \"[\" + a$ + \"]\"\r\n");
    // x on standard input answers Q's ASK; status 0 with Q's output means the session ended after
    // Q, not when P handed over.
    const Run r = run("qx30", "P.QXP", "x\n");
    EXPECT_EQ(r.out, "p\nq? x\n[x]\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

// Every command of the built-in menu bars and shortcut tables has its name.
void expect_named(qxplat::HMENU menu, int* count) {
    // Walks every item; an item with a sub-menu is searched in turn and is not counted itself.
    for (int i = 0; i < qxplat::GetMenuItemCount(menu); ++i) {
        if (qxplat::HMENU sub = qxplat::GetSubMenu(menu, i)) {
            expect_named(sub, count);
            continue;
        }
        qxplat::UINT id = qxplat::GetMenuItemID(menu, i);
        if (id == 0 || id == 0xFFFFFFFFu) continue;  // separators
        // 16 characters of name and the terminator.
        char name[17];
        ++*count;
        EXPECT_TRUE(menu_item_name(uint16_t(id), name, sizeof name)) << id;
    }
}

TEST(ShellMenus, BuiltInCommandsHaveTheirNames) {
    int count = 0;
    qxplat::HMENU full = QXLOADMENU(5000);
    ASSERT_TRUE(full);
    expect_named(full, &count);
    // The full bar must hold more than 100 named commands, counted over all its sub-menus.
    EXPECT_GT(count, 100);
    qxplat::DestroyMenu(full);
    for (int table : {5194, 5200}) {
        qxplat::HACCEL acc = QXLOADACCELERATORS(uintptr_t(table));
        ASSERT_TRUE(acc) << table;
        qxplat::ACCEL entries[16];
        // Copies at most 16 entries; each table must have at least 4, and each command there needs
        // a name too.
        int n = qxplat::CopyAcceleratorTable(acc, entries, 16);
        EXPECT_GE(n, 4) << table;
        for (int i = 0; i < n; ++i) {
            char name[17];
            EXPECT_TRUE(menu_item_name(entries[i].cmd, name, sizeof name)) << entries[i].cmd;
        }
    }
    // This menu only has to load.
    ASSERT_TRUE(QXLOADMENU(5190));
}

}  // namespace

namespace {

// A short runtime folder for a test's running copies (socket paths have
// room for 107 characters); the fixture's folder comes back before this one
// goes.
class ShortRuntimeDir {
public:
    // Keeps the old QX_RUNTIME_DIR, empty when it was unset, before pointing it at the new folder.
    ShortRuntimeDir() : kept_(std::getenv("QX_RUNTIME_DIR") ? std::getenv("QX_RUNTIME_DIR") : "") {
        // mkdtemp replaces the six X's of base_ in place; on failure the variable is left as it
        // was, and made() reports it.
        made_ = ::mkdtemp(base_) != nullptr;
        if (made_) ::setenv("QX_RUNTIME_DIR", base_, 1);
    }
    // Restores the fixture's folder first, then removes this one with its contents; an unset
    // variable comes back as set to empty.
    ~ShortRuntimeDir() {
        ::setenv("QX_RUNTIME_DIR", kept_.c_str(), 1);
        if (made_) std::filesystem::remove_all(base_);
    }
    bool made() const { return made_; }

private:
    // 16 characters and the terminator fit the 20 bytes; the array must be writable since mkdtemp
    // changes it.
    char base_[20] = "/tmp/qxmsgXXXXXX";
    std::string kept_;
    bool made_ = false;
};

// A running copy whose Quaxel.OnMessage is bound takes a block that another
// copy sends to its frame: the procedure gets the value and the texts, and
// the sender reads back what it changed.
TEST_F(ShellStart, OnMessageTakesABlockSentByAnotherCopy) {
    // The fixture's runtime folder lies inside the test folder; this short one keeps the copies'
    // socket paths within their limit.
    ShortRuntimeDir runtime;
    ASSERT_TRUE(runtime.made());
    // A message of the test's own that ends the first copy's loop.
    constexpr qxplat::UINT kStop = qxplat::WM_USER + 60;
    qxtest::Copy first([](qxtest::Channel& ch) {
        bool ok = start_up(0, "", qxplat::SW_SHOWNORMAL);
        // The program stays open after its run: its SUB takes the messages.
        PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
        qx::interp::clear_program_lines(program);
        for (const char* source : {"Quaxel.OnMessage = \"got\"", "END", "SUB got(v%, a%, b%, c%, d%, s$, t$)",
                                   "s$ = \"got\" + STR$(v%) + \" \" + s$ + \" \" + t$", "b% = v% * 2",
                                   "END SUB"}) {
            std::vector<char> line(std::strlen(source) * 2 + 2);
            CBCRUNCH(source, line.data(), 1);
            qx::interp::insert_program_line(program, nullptr, line.data(), -1);
        }
        qx::interp::ensure_empty_last_line(program);
        // The program binds OnMessage and reaches END, so it stops with ERR_STOP; RESETRUNSTATE(1)
        // then leaves the program loaded so its SUB can still answer.
        const uint16_t code = qx::interp::catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
        RESETRUNSTATE(1);
        // The copy listens for other copies only after the program has stopped, and reports
        // readiness only then.
        ok = ok && code == ERR_STOP && qxplat::ipc::listen(true);
        ch.send(ok ? 1 : 0);
        qxplat::MSG m;
        while (qxplat::GetMessage(&m, nullptr, 0, 0) && m.message != kStop) qxplat::DispatchMessage(&m);
        shut_down();
    });
    ASSERT_EQ(first.recv(), 1u);
    // The first copy, instance 0, has a frame class with no number suffix.
    qxplat::HWND frame = qxplat::ipc::find_window("QXV3DATACLASS", nullptr);
    ASSERT_NE(frame, nullptr);
    double n[4] = {1, 2, 3, 4};
    char text1[300] = "alpha", text2[300] = "be";
    // got builds "got" + STR$(7) + " alpha be" into s$, which comes back in text1, and sets b% to
    // 14, which comes back in n[1]; c% is untouched and n[2] stays 3.
    EXPECT_EQ(EVENTMESSAGE(frame, 1, 7, &n[0], &n[1], &n[2], &n[3], text1, text2), 0);
    EXPECT_STREQ(text1, "got7 alpha be");
    EXPECT_EQ(n[1], 14);
    EXPECT_EQ(n[2], 3);
    qxplat::PostMessage(frame, kStop, 0, 0);
    EXPECT_EQ(first.wait(), 0);
}

// A block posted to a copy whose program waits in WAIT MENU is run during the
// wait: a block sent afterwards reads what the queued procedure stored.
TEST_F(ShellStart, OnMessageQueueRunsWhileTheProgramWaitsForAMenu) {
    ShortRuntimeDir runtime;
    ASSERT_TRUE(runtime.made());
    qxtest::Copy first([](qxtest::Channel& ch) {
        bool ok = start_up(0, "", qxplat::SW_SHOWNORMAL);
        PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
        qx::interp::clear_program_lines(program);
        // got, bound to OnMessageQueue, stores the block's value in n%; tell, bound to OnMessage,
        // hands n% back through a%.
        for (const char* source :
             {"GLOBAL n%", "n% = 0", "Quaxel.OnMessageQueue = \"got\"", "Quaxel.OnMessage = \"tell\"", "WAIT MENU",
              "END", "SUB got(v%, a%, b%, c%, d%, s$, t$)", "n% = v%", "END SUB",
              "SUB tell(v%, a%, b%, c%, d%, s$, t$)", "a% = n%", "END SUB"}) {
            std::vector<char> line(std::strlen(source) * 2 + 2);
            CBCRUNCH(source, line.data(), 1);
            qx::interp::insert_program_line(program, nullptr, line.data(), -1);
        }
        qx::interp::ensure_empty_last_line(program);
        // This copy listens before running, since the program then stays in WAIT MENU.
        ok = ok && qxplat::ipc::listen(true);
        ch.send(ok ? 1 : 0);
        qx::interp::catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
    });
    ASSERT_EQ(first.recv(), 1u);
    qxplat::HWND frame = qxplat::ipc::find_window("QXV3DATACLASS", nullptr);
    ASSERT_NE(frame, nullptr);
    double n[4] = {0, 0, 0, 0};
    char text1[300] = "", text2[300] = "";
    // Sent with 0 where the questions below use 1; got must then store 9, which the questions read
    // through tell.
    ASSERT_EQ(EVENTMESSAGE(frame, 0, 9, &n[0], &n[1], &n[2], &n[3], text1, text2), 0);
    // The queued procedure runs once the waiting copy has taken the block;
    // each question is answered by the copy's own loop.
    int asked = 0;
    double seen = 0;
    // Asks up to 200 times, since got runs only once the waiting copy has taken the first block;
    // each answer carries n% in q[0].
    for (; asked < 200 && seen != 9; ++asked) {
        double q[4] = {0, 0, 0, 0};
        char u1[300] = "", u2[300] = "";
        ASSERT_EQ(EVENTMESSAGE(frame, 1, 0, &q[0], &q[1], &q[2], &q[3], u1, u2), 0);
        seen = q[0];
    }
    EXPECT_EQ(seen, 9);
    // The first copy never leaves WAIT MENU, so it is killed.
    first.kill9();
}

}  // namespace
