// Sessions, file objects, companion names and the road of every DOS open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fe_support.h"

using fetest::read_file;
using fetest::write_file;

namespace {

using SessionTest = fetest::SessionTest;

// Tests of file sessions and file objects: a new session's built-in settings, how FILENEWOBJ
// splits a DOS name into object name, directory and base name, companion file names, making and
// freeing field and index nodes, and the callbacks run around DOS opens. The four callbacks share
// the global g_calls, which DosOpen resets and installs on the session in SetUp, so each test
// reads counts and results from it after a call. open_failed can write a missing definition file
// and ask for a retry, letting a test watch a failed open turn into a success.
struct Calls {
    int before = 0, failed = 0, after = 0, closed = 0;
    uint16_t before_result = 0;
    uint16_t failed_result = 0;
    uint16_t last_error = 0;
    std::string last_name;
    std::filesystem::path create_on_failure;
} g_calls;

// Counts the call and returns before_result; a nonzero value cancels the open and becomes the
// caller's result, as 99 does below.
uint16_t before_open(FILESESSION*) {
    ++g_calls.before;
    return g_calls.before_result;
}

// Records the error and name; when create_on_failure is set it writes a one-field definition
// there, clears the path so this happens once, and sets *retry to 1. failed_result is returned,
// and a nonzero setting becomes read_def's result (77 below).
uint16_t open_failed(FILESESSION*, uint16_t error, const char* name, uint16_t* retry) {
    ++g_calls.failed;
    g_calls.last_error = error;
    g_calls.last_name = name;
    if (!g_calls.create_on_failure.empty()) {
        write_file(g_calls.create_on_failure, "A;TXT;5;0;0\r\n");
        g_calls.create_on_failure.clear();
        *retry = 1;
    }
    return g_calls.failed_result;
}

uint16_t after_open(FILESESSION*) {
    ++g_calls.after;
    return 0;
}

// Hands result back unchanged, so closes report what they would without the callback.
uint16_t after_close(FILESESSION*, uint16_t result) {
    ++g_calls.closed;
    return result;
}

}  // namespace

// Besides the default settings, checks the exact sizes of the shared structures, so a change to
// any field layout fails here.
TEST_F(SessionTest, ANewSessionHoldsTheBuiltInSettings) {
    EXPECT_EQ(session->self, session);
    EXPECT_STREQ(session->logic_chars, "yntfYNTF");
    EXPECT_EQ(std::memcmp(session->date_format, "  2C\0\0", 6), 0);
    EXPECT_EQ(session->seps.decimal, '.');
    EXPECT_EQ(session->seps.thousands, ',');
    EXPECT_STREQ(session->seps.currency, "$");
    EXPECT_STREQ(session->date_names.month[5], "June");
    EXPECT_EQ(session->client_ptr, &session->client);
    EXPECT_EQ(session->files.count, 0u);
    EXPECT_EQ(sizeof(FIELDINFO), 76u);
    EXPECT_EQ(sizeof(DATENAMES), 279u);
    EXPECT_EQ(sizeof(NUMSEPS), 9u);
    EXPECT_EQ(sizeof(NUMFORMAT), 6u);
    EXPECT_EQ(sizeof(DATEFORMAT), 6u);
}

TEST_F(SessionTest, NamesSplitIntoDirectoryAndBaseName) {
    struct Case {
        const char* name;
        const char* alias;
        uint16_t result;
        const char* objname;
        const char* dir;
        const char* base;
    } cases[] = {
        {"C:\\DATA\\SALES.QXF", nullptr, 0, "SALES", "C:\\DATA\\", "SALES"},
        {"ITEMS", nullptr, 0, "ITEMS", "", "ITEMS"},
        {"c:\\data\\orders.qxf", nullptr, 0, "orders", "C:\\DATA\\", "ORDERS"},
        {"X:", nullptr, 0, "X:", "", "X:"},
        {"C:\\DATA\\STOCK.QXF", "PARTS", 0, "PARTS", "C:\\DATA\\", "STOCK"},
        {"C:\\DATA\\", nullptr, 40, nullptr, nullptr, nullptr},
        {"C:\\A.QXF", "ALIAS_THAT_IS_THIRTY_ONE_CHARS_", 14, nullptr, nullptr, nullptr},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ12345", nullptr, 14, nullptr, nullptr, nullptr},
        {"PAYROLL:dbo.STAFF", nullptr, 185, nullptr, nullptr, nullptr},
    };
    // A null alias takes the object name from the base name as written, while directory and base
    // name come out upper-cased; a drive-only name keeps X: whole. The 31-character alias and the
    // 31-character name are both refused with 14.
    for (const Case& c : cases) {
        // A nonnull dummy, so the check that a failed call sets *f to null proves something.
        FILEOBJECT* f = reinterpret_cast<FILEOBJECT*>(1);
        EXPECT_EQ(FILENEWOBJ(session, c.name, c.alias, nullptr, 0, nullptr, &f, 0), c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, c.objname) << c.name;
        EXPECT_STREQ(f->directory, c.dir) << c.name;
        EXPECT_STREQ(f->base_name, c.base) << c.name;
        EXPECT_EQ(f->state, FS_NAMED);
        EXPECT_EQ(f->data_mode, DM_CLOSED);
        EXPECT_EQ(f->session, session);
        EXPECT_EQ(f->current_record, FE_NO_RECORD);
        EXPECT_EQ(f->lock_file_id, -1);
        EXPECT_EQ(f->two_bytes[0], 1);
        EXPECT_EQ(f->two_bytes[1], 0);
        EXPECT_EQ(f->fields.flags, 0x113);
        EXPECT_EQ(f->indexes.flags, 0x113);
        EXPECT_EQ(f->cursors.flags, 0x10);
        EXPECT_EQ(f->entries.flags, 0x10);
    }
    // Five of the nine cases succeed, and each successful object stays in the session's list.
    EXPECT_EQ(session->files.count, 5u);
    // The objects stand in the session's list in the order they were made.
    EXPECT_STREQ(reinterpret_cast<FILEOBJECT*>(session->files.first)->name, "SALES");
    FILEOBJECT* dup = nullptr;
    // A name differing from the existing SALES object only in folder and letter case is refused.
    EXPECT_NE(FILENEWOBJ(session, "D:\\OTHER\\sales.QXF", nullptr, nullptr, 0, nullptr, &dup, 0), 0);
    EXPECT_EQ(FILENEWOBJ(session, "D:\\X.QXF", nullptr, nullptr, 0, nullptr, &dup, SH_DBASE), 165);
}

TEST_F(SessionTest, AnOpenTextNamesTheBaseAfterTheObject) {
    FILEOBJECT* f = nullptr;
    // Given an open text, the alias S2 becomes the base name too instead of SALES.
    ASSERT_EQ(FILENEWOBJ(session, "C:\\DATA\\SALES.QXF", "S2", "query text", 0, nullptr, &f, 0), 0);
    EXPECT_STREQ(f->name, "S2");
    EXPECT_STREQ(f->base_name, "S2");
    EXPECT_STREQ(f->open_text, "query text");
}

TEST_F(SessionTest, CompanionFileNames) {
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(FILENEWOBJ(session, "C:\\DATA\\SALES.QXF", nullptr, nullptr, 0, nullptr, &f, 0), 0);
    struct Case {
        int kind;
        const char* name;
    } cases[] = {
        {0, "C:\\DATA\\SALES"},          {1, "C:\\DATA\\SALES.1"},       {42, "C:\\DATA\\SALES.42"},
        {999, "C:\\DATA\\SALES.999"},    {1500, "C:\\DATA\\SALES.999"},  {FK_QXF, "C:\\DATA\\SALES.QXF"},
        {FK_QXD, "C:\\DATA\\SALES.QXD"}, {FK_QXO, "C:\\DATA\\SALES.QXO"}, {FK_DBF, "C:\\DATA\\SALES.DBF"},
        {FK_DBD, "C:\\DATA\\SALES.DBD"}, {FK_MDX, "C:\\DATA\\SALES.MDX"}, {FK_NDX, "C:\\DATA\\SALES.NDX"},
    };
    // Numeric kinds become numeric extensions capped at 999, so 1500 gives .999; kind 0 gives the
    // path with no extension.
    for (const Case& c : cases) EXPECT_EQ(qx::fe::companion_name(f, c.kind), c.name) << c.kind;
    // With SH_DBASE set the native kinds map to .DBF and .DBD, and FILEDEFAULTEXT follows the same
    // flag.
    f->share |= SH_DBASE;
    EXPECT_EQ(qx::fe::companion_name(f, FK_QXF), "C:\\DATA\\SALES.DBF");
    EXPECT_EQ(qx::fe::companion_name(f, FK_QXD), "C:\\DATA\\SALES.DBD");
    char ext[8];
    FILEDEFAULTEXT(f, ext);
    EXPECT_STREQ(ext, ".DBF");
    f->share &= uint16_t(~SH_DBASE);
    FILEDEFAULTEXT(f, ext);
    EXPECT_STREQ(ext, ".QXF");
}

TEST_F(SessionTest, FieldAndIndexNodes) {
    FILEOBJECT* f = object("NODES");
    FIELDREC* a = nullptr;
    FIELDREC* b = nullptr;
    ASSERT_EQ(FILENEWFIELD(f, "A", &a), 0);
    EXPECT_EQ(a->state, 1);
    EXPECT_EQ(a->file, f);
    // Field names clash regardless of case: A exists, so a is refused with 42 and its name is kept
    // in error_text.
    EXPECT_EQ(FILENEWFIELD(f, "a", &b), 42);
    EXPECT_STREQ(session->error_text, "a");
    EXPECT_EQ(FILENEWFIELD(f, "B", &b), 0);
    EXPECT_EQ(FILENEWFIELD(f, "A", &b), 42);
    EXPECT_STREQ(session->error_text, "a");  // the first failure's name stays
    INDEXREC* ix = nullptr;
    INDEXREC* iy = nullptr;
    ASSERT_EQ(FILENEWINDEX(f, "BYA", &ix), 0);
    // A duplicate index name is refused as well, with 257.
    EXPECT_EQ(FILENEWINDEX(f, "BYA", &iy), 257);
    // State 3 makes FILEFREEFIELD refuse with 41; the node frees only once its state is back to 1,
    // leaving B alone in the list.
    a->state = 3;
    EXPECT_EQ(FILEFREEFIELD(a), 41);
    a->state = 1;
    EXPECT_EQ(FILEFREEFIELD(a), 0);
    EXPECT_EQ(f->fields.count, 1u);
    ix->state = 3;
    EXPECT_EQ(FILEFREEINDEX(ix), 41);
    ix->state = 1;
    EXPECT_EQ(FILEFREEINDEX(ix), 0);
    // FS_DEFINED likewise blocks FILEFREEOBJ; after FS_NAMED the object is freed and leaves the
    // session's list.
    f->state = FS_DEFINED;
    EXPECT_EQ(FILEFREEOBJ(f), 41);
    f->state = FS_NAMED;
    EXPECT_EQ(FILEFREEOBJ(f), 0);
    EXPECT_EQ(session->files.count, 0u);
}

class DosOpen : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Resetting g_calls keeps counts and settings of earlier tests from carrying over.
        g_calls = Calls{};
        session->before_open = before_open;
        session->open_failed = open_failed;
        session->after_open = after_open;
        session->after_close = after_close;
    }
};

TEST_F(DosOpen, EveryOpenAndClosePassesTheCallbacks) {
    write_file(dir() / "CB.QXF", "");
    write_file(dir() / "CB.QXD", "A;TXT;5;0;0\r\n");
    FILEOBJECT* f = object("CB");
    // Reading the definition runs one open and close, so before, after and closed each count 1;
    // writing it goes through the callbacks again.
    ASSERT_EQ(read_def(f), 0);
    EXPECT_EQ(g_calls.before, 1);
    EXPECT_EQ(g_calls.after, 1);
    EXPECT_EQ(g_calls.closed, 1);
    EXPECT_EQ(g_calls.failed, 0);
    ASSERT_EQ(FILEWRITEDEF(f, 0), 0);
    EXPECT_EQ(g_calls.before, 2);
    EXPECT_EQ(g_calls.closed, 2);
}

TEST_F(DosOpen, TheBeforeOpenCallbackCancelsTheOpen) {
    write_file(dir() / "CB.QXF", "");
    write_file(dir() / "CB.QXD", "A;TXT;5;0;0\r\n");
    g_calls.before_result = 99;
    FILEOBJECT* f = object("CB");
    // The 99 from before_open becomes read_def's result, and after_open never runs.
    EXPECT_EQ(read_def(f), 99);
    EXPECT_EQ(g_calls.after, 0);
}

TEST_F(DosOpen, AFailedOpenIsRetriedWhenTheCallbackAsks) {
    write_file(dir() / "CB.QXF", "");
    // CB.QXD is missing at first; open_failed writes it and asks for a retry, so the read succeeds
    // with exactly one failure recorded.
    g_calls.create_on_failure = dir() / "CB.QXD";
    FILEOBJECT* f = object("CB");
    ASSERT_EQ(read_def(f), 0);
    EXPECT_EQ(g_calls.failed, 1);
    EXPECT_EQ(g_calls.last_error, 2);
    EXPECT_NE(g_calls.last_name.find("CB.QXD"), std::string::npos);
    EXPECT_EQ(g_calls.after, 1);
}

TEST_F(DosOpen, FailuresThatNoCallbackReported) {
    write_file(dir() / "CB.QXF", "");
    FILEOBJECT* f = object("CB");
    // With no file created by the callback and failed_result 0, read_def gives 68 and names CB.QXD
    // in error_text; a nonzero failed_result then replaces that result.
    EXPECT_EQ(read_def(f), 68);
    EXPECT_NE(std::string(session->error_text).find("CB.QXD"), std::string::npos);
    session->error_text[0] = 0;
    g_calls.failed_result = 77;
    EXPECT_EQ(read_def(f), 77);
    // A folder that does not exist cannot take a new definition file.
    FILEOBJECT* g = nullptr;
    std::string name = fetest::dos_name(dir() / "MISSING" / "NEW.QXF");
    ASSERT_EQ(FILENEWOBJ(session, name.c_str(), nullptr, nullptr, 0, nullptr, &g, 0), 0);
    g_calls.failed_result = 0;
    session->error_text[0] = 0;
    // Writing a definition into a folder that does not exist gives 69, and the callback receives
    // error 3.
    EXPECT_EQ(FILEWRITEDEF(g, 0), 69);
    EXPECT_EQ(g_calls.last_error, 3);
}

TEST_F(SessionTest, HostFoldersAreFoundWithoutRegardToCase) {
    std::filesystem::create_directories(dir() / "Mixed" / "Case");
    write_file(dir() / "Mixed" / "Case" / "data.qxf", "");
    write_file(dir() / "Mixed" / "Case" / "Data.QXD", "A;TXT;5;0;0\r\n");
    FILEOBJECT* f = nullptr;
    // The DOS name is all upper case while the host folders and files are mixed case, so every
    // part of the path must be matched without regard to case.
    std::string name = fetest::dos_name(dir() / "MIXED" / "CASE" / "DATA.QXF");
    ASSERT_EQ(FILENEWOBJ(session, name.c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
    ASSERT_EQ(read_def(f), 0) << session->error_text;
    EXPECT_EQ(f->fields.count, 1u);
    ASSERT_EQ(FILEWRITEDEF(f, 0), 0);
    // FILEWRITEDEF rewrites the existing mixed-case Data.QXD instead of making another file,
    // padding each column to a fixed width.
    EXPECT_EQ(read_file(dir() / "Mixed" / "Case" / "Data.QXD"),
              "A              ;TXT             ;5                     ;0  ;0\r\n");
}
