// The named file interface: sessions, handles, fields and indexes by number,
// key values, and an outside program built on its header alone.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "fe_support.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/lock.h"
#include "qxfile.h"

namespace {

// Each test names a lock segment from its process id and a random number and exports it through
// QX_LOCK_SEGMENT before FILEINIT, so concurrent runs use separate segments. TearDown ends the
// session first, then removes the segment.
class NamedApiTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg = "/qxfe-named-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg.c_str(), 1);
        // FILEINIT hands the session back as a handle; the 4 passed here is checked as
        // handle_limit in the first test.
        ASSERT_EQ(FILEINIT(0, 0, "NAMED", 0, 16, 4, &session), 0);
    }
    void TearDown() override {
        // Skipped when a test has already ended the session and reset the handle.
        if (session != QXFILE_NONE) {
            EXPECT_EQ(FILETERM(session), 0);
        }
        qxlock::remove_segment(seg);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }
    // Handles are bitwise complements of pointers: s() undoes that for the session, and h()
    // applies it to any object.
    FILESESSION* s() const { return reinterpret_cast<FILESESSION*>(~session); }
    // A file object with a definition read from a text, as the engine holds it.
    FILEOBJECT* defined(const std::string& base, const std::string& def) {
        // Writes an empty data file beside a definition file. FILEREADDEF then parses the
        // definition through the engine's own field, index and reference callbacks.
        fetest::write_file(dir() / (base + ".QXF"), "");
        fetest::write_file(dir() / (base + ".QXD"), def);
        FILEOBJECT* f = nullptr;
        EXPECT_EQ(FILENEWOBJ(s(), fetest::dos_name(dir() / (base + ".QXF")).c_str(), nullptr, nullptr, 0,
                             nullptr, &f, 0),
                  0);
        EXPECT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0)
            << s()->error_text;
        return f;
    }
    static uintptr_t h(const void* p) { return ~reinterpret_cast<uintptr_t>(p); }
    std::string seg;
    uintptr_t session = QXFILE_NONE;
};

// Three fields, NAME, COUNT and TOTAL. NAME and TOTAL carry the IXU and IXD marks, giving the two
// indexes counted below.
const char* kDefinition =
    "5\r\n"
    "NAME;TXT IXU;20;0;0\r\n"
    "COUNT;NMI;999.;1;0\r\n"
    "TOTAL;NML IXD;99999.;2;0\r\n";

TEST_F(NamedApiTest, ASessionHasItsOwnUserClientCacheAndCallbacks) {
    FILESESSION* p = s();
    EXPECT_NE(p->cache, nullptr);
    EXPECT_EQ(p->client_ptr, &p->client);
    EXPECT_NE(p->before_open, nullptr);
    EXPECT_NE(p->open_failed, nullptr);
    EXPECT_NE(p->after_open, nullptr);
    EXPECT_NE(p->after_close, nullptr);
    // The other slots stay empty: no formulas, lock conflicts returned at once.
    EXPECT_EQ(p->crunch, nullptr);
    EXPECT_EQ(p->evaluate, nullptr);
    EXPECT_EQ(p->record_lock, nullptr);
    // The default logic characters, which FILELOGICCHARS replaces in a later test.
    EXPECT_STREQ(p->logic_chars, "yntfYNTF");
    EXPECT_EQ(p->handle_limit, 4);
    EXPECT_EQ(p->handle_count, 0);
}

TEST_F(NamedApiTest, HandleLimitingCountsOpensAndCloses) {
    FILESESSION* p = s();
    // Four opens fill the limit of 4 set in SetUp.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p->before_open(p), 0);
        p->after_open(p);
    }
    EXPECT_EQ(p->handle_count, 4);
    // Nothing of the session's files can be released: the limit holds.
    EXPECT_EQ(p->before_open(p), 52);
    // after_close with a nonzero code returns that code and keeps the count. With code 0 it frees
    // one slot, which lets the next before_open pass.
    EXPECT_EQ(p->after_close(p, 6), 6);
    EXPECT_EQ(p->handle_count, 4);
    EXPECT_EQ(p->after_close(p, 0), 0);
    EXPECT_EQ(p->handle_count, 3);
    EXPECT_EQ(p->before_open(p), 0);
    uint16_t retry = 7;
    // For both codes 2 and 4, open_failed clears retry, so the caller is not asked to try again.
    EXPECT_EQ(p->open_failed(p, 2, "X", &retry), 0);
    EXPECT_EQ(retry, 0);
    EXPECT_EQ(p->open_failed(p, 4, "X", &retry), 0);
    EXPECT_EQ(retry, 0) << "no handle was released";
}

TEST_F(NamedApiTest, LogicCharactersAndFormats) {
    // An 18-character set is refused with 33 and the old set kept; a 17-character set is accepted
    // and stored as given.
    EXPECT_EQ(FILELOGICCHARS(session, "jnwfJNWFjnwfJNWFjn"), 33);
    EXPECT_STREQ(s()->logic_chars, "yntfYNTF");
    EXPECT_EQ(FILELOGICCHARS(session, "jnwfJNWFjnwfJNWFj"), 0);
    EXPECT_STREQ(s()->logic_chars, "jnwfJNWFjnwfJNWFj");

    NUMFORMAT nf{NF_THOUSANDS, 0, 6, 2, ' ', '0'};
    ASSERT_EQ(FILENFORM(session, &nf), 0);
    // Compares the first 6 bytes of the session's stored number format with the record passed in.
    EXPECT_EQ(std::memcmp(s()->num_format, &nf, 6), 0);
    NUMSEPS seps{',', '.', 1, "EUR"};
    ASSERT_EQ(FILENFORMDATA(session, &seps), 0);
    EXPECT_EQ(s()->seps.decimal, ',');
    EXPECT_STREQ(s()->seps.currency, "EUR");
    DATEFORMAT df{'.', '.', 0x21, 0x43, ':', 0};
    ASSERT_EQ(FILEDFORM(session, &df), 0);
    EXPECT_EQ(std::memcmp(s()->date_format, &df, 6), 0);
    DATENAMES names = qx::fe::default_date_names();
    // Starts from the default names and changes one month, so the session copy can be seen to
    // carry the change.
    std::strcpy(names.month[0], "Januar");
    ASSERT_EQ(FILEDATENAMES(session, &names), 0);
    EXPECT_STREQ(s()->date_names.month[0], "Januar");
}

TEST_F(NamedApiTest, FieldsAndIndexesByNumber) {
    FILEOBJECT* f = defined("CUST", kDefinition);
    // h(f) turns the object pointer into the handle form the named calls take.
    uintptr_t file = h(f);
    uint32_t n = 0;
    ASSERT_EQ(FILECOUNTFIELDS(file, &n), 0);
    EXPECT_EQ(n, 3u);
    ASSERT_EQ(FILECOUNTINDEXES(file, &n), 0);
    EXPECT_EQ(n, 2u);

    uintptr_t field = 0;
    // Field numbers start at 0, so 3 is one past the last of three fields. The call fails with 16
    // and sets the out handle to QXFILE_NONE.
    EXPECT_EQ(FILENUMFIELD(file, 3, &field), 16) << "the number equal to the count";
    EXPECT_EQ(field, QXFILE_NONE);
    ASSERT_EQ(FILENUMFIELD(file, 1, &field), 0);
    char name[32];
    ASSERT_EQ(FILENAMEFIELD(field, name, sizeof name), 0);
    EXPECT_STREQ(name, "COUNT");
    // A 5-byte buffer cannot hold "COUNT" and its terminator, giving 14; 6 bytes fit.
    EXPECT_EQ(FILENAMEFIELD(field, name, 5), 14);
    EXPECT_EQ(FILENAMEFIELD(field, name, 6), 0);
    uintptr_t index = 0;
    // COUNT has no index, so the call returns 1 and no handle.
    EXPECT_EQ(FILEFIELDINDEX(field, &index), 1);
    EXPECT_EQ(index, QXFILE_NONE);

    FIELDINFO info{};
    ASSERT_EQ(FILEINFOFIELD(field, &info), 0);
    EXPECT_STREQ(info.name, "COUNT");
    const uint16_t attr = info.attr;  // packed record: read by copy
    EXPECT_EQ(attr, FA_INT16);

    // Index numbers also start at 0. Index 0 is keyed on NAME, and FILEFIELDINDEX maps NAME back
    // to that same handle.
    EXPECT_EQ(FILENUMINDEX(file, 2, &index), 1);
    ASSERT_EQ(FILENUMINDEX(file, 0, &index), 0);
    uintptr_t key_field = 0;
    ASSERT_EQ(FILEINDEXFIELD(index, &key_field), 0);
    ASSERT_EQ(FILENAMEFIELD(key_field, name, sizeof name), 0);
    EXPECT_STREQ(name, "NAME");
    uintptr_t back = 0;
    ASSERT_EQ(FILEFIELDINDEX(key_field, &back), 0);
    EXPECT_EQ(back, index);
    ASSERT_EQ(FILENAMEINDEX(index, name, sizeof name), 0);

    uint8_t rec[QXFILE_INFO_SIZE];
    // Filled with 0xEE so the 16-bit little-endian counts read at offsets 12, 14 and 18 must have
    // been written by FILEINFOFILE.
    std::memset(rec, 0xEE, sizeof rec);
    ASSERT_EQ(FILEINFOFILE(file, rec), 0);
    EXPECT_EQ(rec[12] | rec[13] << 8, 0);  // small links
    EXPECT_EQ(rec[14] | rec[15] << 8, 3);  // fields
    EXPECT_EQ(rec[18] | rec[19] << 8, 2);  // indexes
}

TEST_F(NamedApiTest, KeyValuesOfTextsAndNumbers) {
    FILEOBJECT* f = defined("KEYS", kDefinition);
    uintptr_t by_name = 0, by_total = 0;
    ASSERT_EQ(FILENUMINDEX(h(f), 0, &by_name), 0);
    ASSERT_EQ(FILENUMINDEX(h(f), 1, &by_total), 0);

    uint8_t a[KEYIMAGE_MAX], b[KEYIMAGE_MAX];
    uint16_t la = 0, lb = 0;
    // The EXT form and the DMLVALUE form must give the same image. A QXFILEKEY one byte shorter
    // than that image fails with 33.
    ASSERT_EQ(FILEKEYVALUEEXT(by_name, DML_TEXT, 0, 0, "Miller", &la, a, sizeof a), 0);
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>("Miller");
    v.v.str.len = 6;
    QXFILEKEY k{sizeof b, b};
    ASSERT_EQ(FILEKEYVALUE(by_name, &v, &k), 0);
    ASSERT_EQ(k.length, la);
    EXPECT_EQ(std::memcmp(a, b, la), 0);
    k.length = uint16_t(la - 1);
    EXPECT_EQ(FILEKEYVALUE(by_name, &v, &k), 33);

    // A text longer than 100 characters is keyed by its first 100.
    std::string long_text(150, 'x');
    std::string hundred(100, 'x');
    // The 150-character and 100-character texts must produce byte-identical images of equal
    // length.
    ASSERT_EQ(FILEKEYVALUEEXT(by_name, DML_TEXT, 0, 0, long_text.c_str(), &la, a, sizeof a), 0);
    ASSERT_EQ(FILEKEYVALUEEXT(by_name, DML_TEXT, 0, 0, hundred.c_str(), &lb, b, sizeof b), 0);
    ASSERT_EQ(la, lb);
    EXPECT_EQ(std::memcmp(a, b, la), 0);

    // Numbers: the order of the images is the order of the values.
    ASSERT_EQ(FILEKEYVALUEEXT(by_total, DML_LONG, -5, 0, nullptr, &la, a, sizeof a), 0);
    ASSERT_EQ(FILEKEYVALUEEXT(by_total, DML_LONG, 7, 0, nullptr, &lb, b, sizeof b), 0);
    // Compared over the shorter length, -5 sorts before 7 on the TOTAL index.
    EXPECT_LT(std::memcmp(a, b, la < lb ? la : lb), 0);
    EXPECT_EQ(FILEKEYVALUEEXT(by_total, DML_OBJECT, 0, 0, nullptr, &la, a, sizeof a), 20);
}

// FILETERM has to close the object left open. session is reset so TearDown does not end it a
// second time.
TEST_F(NamedApiTest, TermClosesTheFilesOfTheSession) {
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(FILENEWOBJ(s(), fetest::dos_name(dir() / "A.QXF").c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
    EXPECT_EQ(FILETERM(session), 0);
    session = QXFILE_NONE;
}

TEST_F(NamedApiTest, HandlesOfNothingAreRefused) {
    uint32_t n = 0;
    uintptr_t out = 0;
    char buf[8];
    // QXFILE_NONE passed as the handle gets 41, whichever call receives it.
    EXPECT_EQ(FILECOUNTFIELDS(QXFILE_NONE, &n), 41);
    EXPECT_EQ(FILENUMINDEX(QXFILE_NONE, 0, &out), 41);
    EXPECT_EQ(FILENAMEINDEX(QXFILE_NONE, buf, sizeof buf), 41);
    EXPECT_EQ(FILELOGICCHARS(QXFILE_NONE, "yn"), 41);
    EXPECT_EQ(FILEREAD(QXFILE_NONE, QXFILE_NONE, nullptr, 0), 41);
}

// Runs the separately built outside_program on the temporary folder with its own lock segment.
// Each test expects exit status 0 and the exact output "ok\n".
class NamedApiOutside : public qxtest::TempDirTest {};

TEST_F(NamedApiOutside, AProgramWithOnlyTheHeaderRuns) {
    std::random_device rd;
    std::string seg = "/qxfe-outside-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    std::string out;
    int status = qxtest::run_command(
        "QX_LOCK_SEGMENT=" + seg + " " + (qxtest::bin_dir() / "tests" / "outside_program").string() + " " + dir().string(), &out);
    // The segment is removed here, since only the child's environment named it.
    qxlock::remove_segment(seg);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ok\n");
}

// Names without a drive or folder are files of the program's current folder
// (here drive D:, its current folder its root), as they are to the system's
// own programs.
TEST_F(NamedApiOutside, ANameWithoutFolderIsAFileOfTheCurrentFolder) {
    std::random_device rd;
    std::string seg = "/qxfe-outside-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    // The program runs from run, with QX_DRIVE_D set to run and a "here" argument. Every listed
    // file, including one under SUB, must then exist inside run.
    std::filesystem::create_directories(dir() / "run");
    std::filesystem::create_directories(dir() / "run" / "SUB");
    std::string out;
    const std::string run = (dir() / "run").string();
    int status = qxtest::run_command("cd '" + run + "' && QX_DRIVE_D='" + run + "' QX_LOCK_SEGMENT=" + seg + " " +
                                         (qxtest::bin_dir() / "tests" / "outside_program").string() + " '" +
                                         dir().string() + "' here",
                                     &out);
    qxlock::remove_segment(seg);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ok\n");
    for (const char* made : {"NEWF.QXF", "NEWF.QXD", "NEWG.QXF", "SUB/NEWH.QXF", "NEWI.QXF"})
        EXPECT_TRUE(std::filesystem::exists(dir() / "run" / made)) << made;
}

}  // namespace

namespace {

// make reads the definition into an object, replaces the empty data file through FILECREATEDATA
// for writing, and closes the object. It returns the name FILEOPENFILE takes.
class NamedRecordsTest : public NamedApiTest {
protected:
    // A new empty database made with the engine's own calls.
    std::string make(const std::string& base, const std::string& def) {
        fetest::write_file(dir() / (base + ".QXD"), def);
        fetest::write_file(dir() / (base + ".QXF"), "");
        std::string name = fetest::dos_name(dir() / (base + ".QXF"));
        FILEOBJECT* f = nullptr;
        EXPECT_EQ(FILENEWOBJ(s(), name.c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
        EXPECT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0);
        // The placeholder data file is deleted before FILECREATEDATA writes the data file in its
        // place.
        std::filesystem::remove(dir() / (base + ".QXF"));
        EXPECT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 0) << s()->error_text;
        EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
        return name;
    }
    uintptr_t field(uintptr_t file, uint32_t n) {
        uintptr_t h = QXFILE_NONE;
        EXPECT_EQ(FILENUMFIELD(file, n, &h), 0);
        return h;
    }
};

TEST_F(NamedRecordsTest, AnEmptyFileOpensWithANewRecordAndTakesValues) {
    // Three fields: a text, a 16-bit number and TAGS, used below as an array of texts.
    std::string name = make("PEOPLE", "NAME;TXT;20;0;0\r\nCOUNT;NMI;999.;1;0\r\nTAGS;TXT;5 LRM3;2;0\r\n");
    uintptr_t file = QXFILE_NONE;
    ASSERT_EQ(FILEOPENFILE(session, name.c_str(), QXFILE_SHARE_WRITE, &file), 0) << s()->error_text;
    uintptr_t nm = field(file, 0), count = field(file, 1);

    DMLVALUE v{};
    char buf[32];
    ASSERT_EQ(FILEVALUE(nm, 0, &v, buf, sizeof buf), 0);
    EXPECT_EQ(v.type, DML_TEXT | 0x40) << "a new record has no values";

    ASSERT_EQ(FILESTRINGASSIGN(nm, 0, "Miller"), 0);
    ASSERT_EQ(FILEVALUE(nm, 0, &v, buf, sizeof buf), 0);
    EXPECT_EQ(v.type, DML_TEXT);
    EXPECT_EQ(v.v.str.len, 6);
    EXPECT_STREQ(v.v.str.text, "Miller");
    // The text is placed in the caller's buf. A 6-byte buf cannot hold "Miller" and its
    // terminator, giving 33.
    EXPECT_EQ(v.v.str.text, buf);
    EXPECT_EQ(FILEVALUE(nm, 0, &v, buf, 6), 33);

    // A 16-bit integer comes back sign-extended with its type.
    ASSERT_EQ(FILEASSIGNEXT(count, 0, DML_INTEGER, -5, 0, nullptr), 0);
    uint16_t type = 0;
    int32_t n = 0;
    double r = 0;
    // FILEVALUEEXT splits the value across separate type, integer, real and text outputs.
    ASSERT_EQ(FILEVALUEEXT(count, 0, &type, &n, &r, buf, sizeof buf), 0);
    EXPECT_EQ(type, DML_INTEGER);
    EXPECT_EQ(n, -5);
    EXPECT_EQ(FILEASSIGNEXT(count, 0, DML_OBJECT, 0, 0, nullptr), 20);

    // A text assigned to a numeric field is converted: "42" reads back as the integer 42 and as a
    // text containing 42.
    ASSERT_EQ(FILESTRINGASSIGN(count, 0, "42"), 0);
    ASSERT_EQ(FILEVALUEEXT(count, 0, &type, &n, &r, buf, sizeof buf), 0);
    EXPECT_EQ(n, 42);
    ASSERT_EQ(FILESTRINGVALUE(count, 0, buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("42"), std::string::npos);

    // Elements of an array of texts; a number past the last gives the last.
    uintptr_t tags = field(file, 2);
    ASSERT_EQ(FILESTRINGASSIGN(tags, 2, "red"), 0);
    // Element 2 is the last assigned, so reading element 9 yields its "red" in buf.
    ASSERT_EQ(FILEVALUE(tags, 9, &v, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "red");

    EXPECT_EQ(FILECLOSEFILE(file), 0);
}

TEST_F(NamedRecordsTest, AFailedOpenLeavesNoFileBehind) {
    uintptr_t file = 0;
    // The open of a missing file fails, sets the handle to QXFILE_NONE and leaves the session's
    // file list empty.
    EXPECT_NE(FILEOPENFILE(session, fetest::dos_name(dir() / "ABSENT.QXF").c_str(), 1, &file), 0);
    EXPECT_EQ(file, QXFILE_NONE);
    EXPECT_EQ(s()->files.count, 0u);
}

}  // namespace
