// Query by example with the library of the tests beside the test program:
// the entries by ordinal, the callbacks it calls back through, the run of
// the queries its window hands back, and its say over closing files and
// shutting down.
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/queryhost/buffers.h"
#include "exchange/queryhost/qbehost.h"
#include "formview_support.h"
#include "interp_support.h"
#include "qxplat/headless.h"
#include "qxplat/module.h"
#include "shell/windows.h"

namespace {

// Each test starts with QXQBE_HOLD and QXQBE_DESTINATION unset and ends with the window closed and
// the library unloaded. Both variables are read by the test library each time one of its callbacks
// runs, so a value left over from an earlier test would change its answers.
class Qbe : public fvtest::FileLayerTest {
protected:
    void SetUp() override {
        fvtest::FileLayerTest::SetUp();
        ::unsetenv("QXQBE_HOLD");
        ::unsetenv("QXQBE_DESTINATION");
    }
    // QXQBE_HOLD is cleared before the window and library go away, because the library's closing
    // callback answers 11 while the variable names the file, or "*" when it is called with no
    // file.
    void TearDown() override {
        ::unsetenv("QXQBE_HOLD");
        // The window is closed before the library is unloaded, because its window procedure is
        // code of the library.
        CLOSEQBEWINDOW();
        UNLOADQBELIBRARY();
        fvtest::FileLayerTest::TearDown();
    }
    template <typename T>
    T entry(const char* name) {
        // Looks up a symbol exported by the loaded library and casts it to T. It gives nullptr
        // when there is no library table or module, so a caller that may run unloaded must check
        // the result.
        return QBETABLE && QBETABLE->module ? reinterpret_cast<T>(qxplat::GetProcAddress(QBETABLE->module, name))
                                            : nullptr;
    }
    // Passes 1 as clear, so each call returns only what the library logged since the previous
    // call. Every expected log string in these tests counts from the last read.
    std::string log() {
        auto f = entry<const char* (*)(int)>("QBETESTLOG");
        return f ? f(1) : "(not loaded)";
    }
    // CUST with two records, open and current.
    FILEOBJECT* cust() {
        // The three fields come back from QBEGETFIELDINFO in this order, as types 2, 4 and 1.
        make("CUST", "Name;TXT;10;0;0\r\nBorn;DAT;DD/MM/YY;1;0\r\nAmount;NML;9999.99;2;0\r\n");
        EXPECT_EQ(open("CUST").code, 0);
        FILEOBJECT* f = current();
        add(f, {{"Name", "Berg"}});
        add(f, {{"Name", "Smith"}});
        return f;
    }
    // Walks the records of f in its current index, from RD_FIRST through RD_NEXT, until READRECORD
    // returns 0, and collects each Name. Errors raised inside the walk are caught, and their code
    // must be 0.
    std::vector<std::string> names(FILEOBJECT* f) {
        std::vector<std::string> out;
        fvtest::Caught c = fvtest::caught([&] {
            for (uint16_t got = READRECORD(f, f->current_index, nullptr, RD_FIRST); got;
                 got = READRECORD(f, f->current_index, nullptr, RD_NEXT))
                out.push_back(value(f, "Name"));
        });
        EXPECT_EQ(c.code, 0) << c.text;
        return out;
    }
};

TEST_F(Qbe, TheWindowOpensOnceWithTheHostBlockFilledIn) {
    EXPECT_TRUE(LIBRARYFLAGS & LIBF_QBE);
    cust();
    ASSERT_EQ(OPENQBEWINDOW(), 0);
    ASSERT_NE(QBEWINDOW, nullptr);
    // In the log that follows, one open with flags 0 is what shows the second call only activated
    // the window.
    EXPECT_EQ(OPENQBEWINDOW(), 0);  // the window exists: activated, not opened again
    EXPECT_EQ(log(), "open CUST 0\n");
    // QBETESTHOST returns the block the library stored in open_window, and it must be the host's
    // own QBEHOST.
    QBEHOSTBLOCK* h = entry<QBEHOSTBLOCK* (*)()>("QBETESTHOST")();
    ASSERT_EQ(h, &QBEHOST);
    for (void* p : {(void*)h->select_file, (void*)h->open_file, (void*)h->close_file, (void*)h->status_info,
                    (void*)h->field_info, (void*)h->parse, (void*)h->query_oper, (void*)h->query_tree})
        EXPECT_NE(p, nullptr);
    EXPECT_EQ(h->mdi_mode, MDIMODE);
    ASSERT_NE(h->title, nullptr);
    // The title reaches the library as a QBEM_TITLE command, and the library reads it through the
    // block's title pointer. Logging "Orders" therefore shows the block sees the new title by
    // reference.
    SETAPPTITLE("Orders");
    EXPECT_STREQ(*h->title, "Orders");
    EXPECT_EQ(log(), "title Orders\n");
}

TEST_F(Qbe, AFileTheWindowUsesStaysOpen) {
    FILEOBJECT* f = cust();
    ASSERT_EQ(OPENQBEWINDOW(), 0);
    ::setenv("QXQBE_HOLD", "CUST", 1);
    // The library's closing callback answers 11 when QXQBE_HOLD equals the file's name. The host
    // passes that on as error 11 and leaves CUST open.
    EXPECT_EQ(fvtest::caught([&] { CLOSEDBFILE(f, 1, 1); }).code & ERR_NUMBER, 11);
    EXPECT_EQ(qx::records::find_open_file(CURWINDOW, "CUST"), f);
    ::unsetenv("QXQBE_HOLD");
    EXPECT_EQ(fvtest::caught([&] { CLOSEDBFILE(f, 1, 1); }).code, 0);
    EXPECT_EQ(qx::records::find_open_file(CURWINDOW, "CUST"), nullptr);
    // Both attempts reach the library with flag 1. Only the second one, made after the hold was
    // lifted, closed the file.
    EXPECT_EQ(log(), "open CUST 0\nclosing CUST 1\nclosing CUST 1\n");
}

TEST_F(Qbe, ARefusedShutDownIsCancelled) {
    ASSERT_EQ(OPENQBEWINDOW(), 0);
    ::setenv("QXQBE_HOLD", "*", 1);
    // "*" matches the name the closing callback uses when it is called with no file. A refusal
    // there makes QBESHUTDOWN return 1035.
    EXPECT_EQ(QBESHUTDOWN(), 1035);
    ::unsetenv("QXQBE_HOLD");
    EXPECT_EQ(QBESHUTDOWN(), 0);
}

TEST_F(Qbe, SelectingFilesVisitsEachOpenFileOnceTheCurrentWindowsFirst) {
    for (const char* n : {"ALPHA", "BETA", "GAMMA"}) make(n, "Name;TXT;10;0;0\r\n");
    ASSERT_EQ(open("ALPHA").code, 0);
    ASSERT_EQ(open("BETA").code, 0);
    WINDOWCONTEXT* first = CURWINDOW;
    qxplat::HWND second = nullptr;
    // A second data window becomes current, so GAMMA belongs to a different window than ALPHA and
    // BETA.
    ASSERT_EQ(qx::host::new_data_window(&second), 0);
    ASSERT_NE(CURWINDOW, first);
    ASSERT_EQ(open("GAMMA").code, 0);
    ASSERT_EQ(LOADQBEENGINE(), 0);
    std::vector<std::string> seen;
    FILEOBJECT* file = nullptr;
    char name[80];
    // Each call hands back the next open file and its name. A null file with an empty name ends
    // the walk, and the limit of five keeps a walk that never ends from looping forever.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(QBESELECTFILE(&file, name), 0);
        if (!file) {
            EXPECT_STREQ(name, "");
            break;
        }
        seen.push_back(name);
    }
    // The current window's file comes first, then the other window's files in the order they were
    // opened.
    EXPECT_EQ(seen, (std::vector<std::string>{"GAMMA", "ALPHA", "BETA"}));
    close_all();
    file = nullptr;
    EXPECT_EQ(QBESELECTFILE(&file, name), 44);
}

TEST_F(Qbe, OpeningAnOpenFileGivesItsExtensionOnly) {
    FILEOBJECT* f = cust();
    make("ORDERS", "Item;TXT;10;0;0\r\n");
    ASSERT_EQ(LOADQBEENGINE(), 0);
    char name[80] = "CUST";
    char extension[8] = "";
    // CUST is already open, so it is only made current and the extension stays empty. The
    // open-file count of 1 shows no second copy was opened.
    EXPECT_EQ(QBEOPENFILE(name, 0, 0, extension), 0);
    EXPECT_STREQ(extension, "");
    EXPECT_EQ(current(), f);
    EXPECT_EQ(CURWINDOW->open_files.count, 1u);
    std::strcpy(name, "ORDERS");
    EXPECT_EQ(QBEOPENFILE(name, 0, 0, extension), 0);
    EXPECT_STREQ(current()->name, "ORDERS");
    EXPECT_STREQ(name, "ORDERS");
    std::strcpy(name, "NOSUCH");
    EXPECT_NE(QBEOPENFILE(name, 0, 0, extension), 0);
}

TEST_F(Qbe, FieldsAreListedWithTheirKinds) {
    cust();
    ASSERT_EQ(LOADQBEENGINE(), 0);
    FIELDREC* field = nullptr;
    char name[40] = "CUST";
    uint16_t type = 0, flags = 0;
    std::string listed;
    // The first call takes the file's name in name. Each call then overwrites name with a field
    // name and moves field on, and type 0 with an empty name ends the list.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(QBEGETFIELDINFO(&field, name, &type, &flags), 0);
        listed += std::string(name) + ":" + std::to_string(type) + " ";
        if (!type) break;
    }
    EXPECT_EQ(listed, "Name:2 Born:4 Amount:1 :0 ");
    field = nullptr;
    std::strcpy(name, "NOSUCH");
    // A file that does not exist gives 5.
    EXPECT_EQ(QBEGETFIELDINFO(&field, name, &type, &flags), 5);
}

// The library makes an update through the callbacks; the host runs it and
// closes the window.
TEST_F(Qbe, TheWindowsQueriesRunAndTheWindowCloses) {
    FILEOBJECT* f = cust();
    ASSERT_EQ(OPENQBEWINDOW(), 0);
    QUERYRECORD* q = nullptr;
    // Operation 1 hands out a new query record through q, and operation 2 at the end takes it
    // back.
    ASSERT_EQ(QBEHOST.query_oper(1, &q), 0);
    ASSERT_NE(q, nullptr);
    q->kind = QK_UPDATE;
    ASSERT_EQ(QRYSETBUFFERS(q), 0);
    char crunched[200] = {}, back[200] = {};
    // Mode 1 crunches the text and mode 2 turns it back, so the round trip must give back the
    // typed text.
    ASSERT_EQ(QBEHOST.parse("Name = \"Moe\"", crunched, 1), 0);
    ASSERT_EQ(QBEHOST.parse(crunched, back, 2), 0);
    EXPECT_STREQ(back, "Name = \"Moe\"");
    std::strcpy(q->text[QT_COLUMNS], "Name = \"Moe\"");
    q->text[QT_CONDITION][0] = 0;
    // Puts the query in slot 0 of the window record, which holds the queries the next run hands
    // over.
    entry<void (*)(int, QUERYRECORD*)>("QBETESTSETQUERY")(0, q);
    // The update has an empty condition, so it sets every Name to Moe. The log then shows the run
    // followed by the window's close.
    EXPECT_EQ(RUNQBE(0), 0);
    EXPECT_EQ(names(f), (std::vector<std::string>{"Moe", "Moe"}));
    EXPECT_EQ(QBEWINDOW, nullptr);
    EXPECT_EQ(log(), "open CUST 0\nrun\nclose\n");
    EXPECT_EQ(QBEHOST.query_oper(2, q), 0);
}

TEST_F(Qbe, StatementsReachTheLibrary) {
    cust();
    struct Case {
        const char* destination;
        const char* line;
        uint16_t code;
        const char* output;
    } cases[] = {
        {nullptr, "EDIT QBE QUERY, D% : ? D%", 0, "5"},
        {"3074", "EDIT QBE QUERY, D% : ? D%", 0, "1"},
        {nullptr, "SAVE QBE QUERY \"ONE\"", 0, ""},
        {nullptr, "LOAD QBE QUERY \"MISSING\"", 15, ""},
    };
    for (const Case& c : cases) {
        // When QXQBE_DESTINATION is unset, the library's edit sets the destination to QBED_SCREEN;
        // otherwise it takes the variable's number. The two EDIT cases differ only in this and
        // print different D% values.
        if (c.destination) ::setenv("QXQBE_DESTINATION", c.destination, 1);
        else ::unsetenv("QXQBE_DESTINATION");
        const interptest::Ran r = interptest::run_program({c.line});
        EXPECT_EQ(r.code & ERR_NUMBER, c.code) << c.line << r.output << r.text;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << c.line << r.output;
        // A failed load reports the missing query's name as the error text.
        if (c.code) {
            EXPECT_EQ(r.text, "MISSING");
        }
    }
    ::unsetenv("QXQBE_DESTINATION");
    // The program error closes the window.
    EXPECT_EQ(log(), "open CUST 0\nedit 0\nedit 0\nsave ONE\nload MISSING\nclose\n");
    // TO ASK: the destination dialog first; cancelled (11) nothing runs,
    // chosen the library runs (with no window open it answers 11 too).
    for (unsigned key : {qxplat::VK_ESCAPE, qxplat::VK_RETURN}) {
        // A key is queued for the destination dialog. Escape cancels it and nothing reaches the
        // library. Return lets the library's run be logged, but run still answers 11 because no
        // window record exists.
        qxplat::headless::press_at(qxplat::headless::time_now(), key);
        EXPECT_EQ(interptest::run_program({"? QBE QUERY TO ASK"}).code & ERR_NUMBER, 11);
        EXPECT_EQ(log(), key == qxplat::VK_RETURN ? "run\n" : "");
    }
    EXPECT_EQ(QBEWINDOW, nullptr);
}

}  // namespace
