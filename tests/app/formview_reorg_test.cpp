// Reorganising a file into a fresh copy (in place through a temporary name,
// with its passwords and rights; a header that disagrees with the data file;
// a rename that fails) and the test of DEBUG FILE on damaged indexes.
#include <filesystem>
#include <fstream>

#include "formview/views.h"
#include "formview_support.h"
#include "interp_support.h"
#include "program_runner.h"
#include "qx/fe_bulk.h"
#include "qx/fe_driver.h"
#include "qx/fe_verify.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

namespace fs = std::filesystem;

const char* const kCust = "NAME;TXT IXD;20;0;0\r\nNUM;NUM IXD;9999;1;0\r\n";

class Reorganize : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
        ASSERT_EQ(open("CUST").code, 0);
    }
    void TearDown() override {
        qxplat::dos_fail_call(qxplat::DosCall::rename, 0);
        FileLayerTest::TearDown();
    }
    // Records N1..Nn; with holes, every other one is removed again.
    void fill(int n, bool holes) {
        FILEOBJECT* f = current();
        for (int i = 1; i <= n; ++i) {
            const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
            add(f, {{"NAME", "N" + number}, {"NUM", std::to_string(i)}});
        }
        if (!holes) return;
        const auto r = interptest::run_program({"SELECT FIRST", "WHILE NOT EOF(\"CUST\")", "SELECT NEXT LOCK",
                                                "IF NOT EOF(\"CUST\") THEN SELECT REMOVE", "WEND"});
        ASSERT_EQ(r.code, 0x4000) << r.text;
    }
    // The NAME values through the NAME index.
    std::string names() {
        FILEOBJECT* f = current();
        std::string out;
        caught([&] {
            INDEXREC* ix = field(f, "NAME")->index;
            for (bool got = READRECORD(f, ix, nullptr, 0x10001); got;
                 got = READRECORD(f, ix, nullptr, 0x10004))
                out += value(f, "NAME") + " ";
        });
        return out;
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.path().filename().string().rfind("QXXRE", 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }
    void set_passwords(const char* read, const char* update, const char* full) {
        FILEOBJECT* f = current();
        uint8_t area[sizeof f->header.passwords] = {};
        ASSERT_EQ(FILEPASSSET(area, PASS_READ, read), 0);
        ASSERT_EQ(FILEPASSSET(area, PASS_UPDATE, update), 0);
        ASSERT_EQ(FILEPASSSET(area, PASS_FULL, full), 0);
        ASSERT_EQ(FILESETPASSAREA(f, area), 0);
    }
    bool box_says(const std::vector<std::string>& boxes, const std::string& text) {
        for (const auto& b : boxes)
            if (b.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Reorganize, InPlaceThroughATemporaryNameKeepsRecordsPasswordsAndRights) {
    fill(40, true);
    set_passwords("r", "u", "f");
    close_all();
    ASSERT_EQ(open("CUST;;u").code, 0);
    const uint16_t rights = current()->host.open_flags & FHO_RIGHTS;
    ASSERT_EQ(rights, FHO_READ | FHO_WRITE);
    const uint16_t share = current()->share;
    const auto before = fs::file_size(dir() / "CUST.QXF");
    const std::string kept = names();
    EXPECT_EQ(kept.substr(0, 12), "N01 N03 N05 ");
    qxplat::headless::message_box_log();
    const Caught c = caught([&] { REORGFILE(current(), "CUST", 0); });
    ASSERT_EQ(c.code, 0) << c.text;
    ASSERT_NE(current(), nullptr);
    EXPECT_STREQ(current()->name, "CUST");
    EXPECT_EQ(current()->header.records, 20u);
    EXPECT_EQ(current()->host.open_flags & FHO_RIGHTS, rights);
    EXPECT_EQ(current()->share & 0x0F, share & 0x0F);
    EXPECT_EQ(CURWINDOW->open_files.count, 1u);
    EXPECT_LT(fs::file_size(dir() / "CUST.QXF"), before);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(qxplat::headless::message_box_log().empty());
    EXPECT_EQ(names(), kept);
    // The new file asks for the same passwords.
    close_all();
    EXPECT_EQ(open("CUST;;u").code, 0);
    EXPECT_EQ(current()->host.open_flags & FHO_RIGHTS, FHO_READ | FHO_WRITE);
    close_all();
    EXPECT_EQ(open("CUST;;wrong").code, 6);
}

TEST_F(Reorganize, IntoAnotherNameLeavesTheOldFileAndRefusesAnExistingTarget) {
    fill(6, false);
    const Caught c = caught([&] { REORGFILE(current(), "COPY", 0); });
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_STREQ(current()->name, "COPY");
    EXPECT_EQ(current()->header.records, 6u);
    EXPECT_EQ(CURWINDOW->open_files.count, 2u);
    FILEOBJECT* cust = qx::records::find_open_file(CURWINDOW, "CUST");
    ASSERT_NE(cust, nullptr);
    EXPECT_EQ(cust->share & 0x0F, current()->share & 0x0F);
    const Caught again = caught([&] { REORGFILE(cust, "COPY", 0); });
    EXPECT_EQ(again.code, 43);
    EXPECT_EQ(cust->host.layer_flags & FHL_SHARE_SAVED, 0);
    EXPECT_TRUE(leftovers().empty());
}

// The header's block count short of the data file: up to 512 bytes pass
// without a word, 513 show the note.
TEST_F(Reorganize, AHeaderShortOfTheDataByMoreThan512BytesShowsTheNote) {
    fill(3, false);
    close_all();
    const auto size = fs::file_size(dir() / "CUST.QXF");
    struct Case {
        uint64_t extra;
        bool note;
    };
    for (const Case& k : {Case{512, false}, Case{513, true}}) {
        SCOPED_TRACE(k.extra);
        fs::resize_file(dir() / "CUST.QXF", size + k.extra);
        ASSERT_EQ(open("CUST").code, 0);
        qxplat::headless::message_box_log();
        const Caught c = caught([&] { REORGFILE(current(), "CUST", 0); });
        ASSERT_EQ(c.code, 0) << c.text;
        EXPECT_EQ(box_says(qxplat::headless::message_box_log(),
                           "The sizes in the header and source files don't match"),
                  k.note);
        EXPECT_EQ(current()->header.records, 3u);
        close_all();
        ASSERT_EQ(fs::file_size(dir() / "CUST.QXF"), size);
    }
}

// A rename that fails while the files change places (moving the old ones
// aside, or the new ones in) leaves the old file as it was, open, with its
// share mode, and nothing of the copy behind.
TEST_F(Reorganize, AFailedRenameLeavesTheOldFileIntactAndOpen) {
    fill(10, true);
    const uint16_t share = current()->share;
    const auto before = fs::file_size(dir() / "CUST.QXF");
    for (uint64_t n : {1, 5}) {
        SCOPED_TRACE(n);
        qxplat::dos_fail_call(qxplat::DosCall::rename, n);
        const Caught c = caught([&] { REORGFILE(current(), "CUST", 0); });
        EXPECT_NE(c.code, 0);
        qxplat::dos_fail_call(qxplat::DosCall::rename, 0);
        ASSERT_NE(current(), nullptr);
        EXPECT_STREQ(current()->name, "CUST");
        EXPECT_EQ(current()->share & 0x0F, share & 0x0F);
        EXPECT_EQ(current()->header.records, 5u);
        EXPECT_EQ(CURWINDOW->open_files.count, 1u);
        EXPECT_EQ(fs::file_size(dir() / "CUST.QXF"), before);
        EXPECT_TRUE(leftovers().empty());
        EXPECT_EQ(names(), "N01 N03 N05 N07 N09 ");
    }
}

TEST_F(Reorganize, TheStatementParsesItsClauses) {
    fill(4, false);
    auto r = interptest::run_command("REORGANIZE FILE \"CUST\" TO \"CUST\"");
    EXPECT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(interptest::run_command("REORGANIZE \"COPY\" 1").code, 109);
    EXPECT_EQ(interptest::run_command("REORGANIZE FILE \"NOPE\" TO \"X\"").code, 5);
    r = interptest::run_command("REORGANIZE TO \"" + std::string(79, 'A') + "\"");
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(fs::exists(dir() / "COPY.QXF"));
}

// In bulk and record by record (the load switched off), the same file gives
// the same data file, and indexes that hold the same entries in the same
// order; the elements of a text array after an empty one stay.
TEST_F(Reorganize, InBulkGivesWhatStoringRecordByRecordGives) {
    make("ARR", "NAME;TXT IXD;40;0;0\r\nNUM;NUM IXD;9999;1;0\r\nTAGS;TXT;5 M3;2;0\r\nCODE;TXT IXU;8;3;0\r\n");
    ASSERT_EQ(open("ARR", OPENREQ_EXCLUSIVE).code, 0);  // no commit per record
    FILEOBJECT* arr = current();
    auto put = [&](const char* name, uint16_t element, const std::string& text) {
        DMLVALUE v = text_value(text);
        ASSERT_EQ(FILESTOREVALUE(field(arr, name), element, &v), 0);
    };
    for (int i = 0; i < 160; ++i) {
        ASSERT_EQ(FILENEWREC(arr, NR_BLANK | NR_RELEASE), 0);
        put("NAME", 0, i % 3 ? "N" + std::to_string(i % 17) : std::string(30, char('a' + i % 5)));
        DMLVALUE n = number(i % 11);
        ASSERT_EQ(FILESTOREVALUE(field(arr, "NUM"), 0, &n), 0);
        put("TAGS", 0, "t" + std::to_string(i % 4));
        if (i % 4 == 0) put("TAGS", 2, "z");
        put("CODE", 0, "C" + std::to_string(i));
        ASSERT_EQ(STORERECORD(arr, 0), 0) << MAINSESSION->error_text;
    }
    const auto removed = interptest::run_program({"SELECT FIRST", "WHILE NOT EOF(\"ARR\")", "SELECT NEXT LOCK",
                                                  "IF NOT EOF(\"ARR\") THEN SELECT REMOVE", "WEND"});
    ASSERT_EQ(removed.code, 0x4000) << removed.text;
    struct Copy {
        const char* name;
        bool bulk;
    };
    for (const Copy& c : {Copy{"SLOW", false}, Copy{"BULK", true}}) {
        qx::fe::set_bulk_load(c.bulk);
        const Caught r = caught([&] { REORGFILE(arr, c.name, 0); });
        qx::fe::set_bulk_load(true);
        ASSERT_EQ(r.code, 0) << r.text;
    }
    FILEOBJECT* slow = qx::records::find_open_file(CURWINDOW, "SLOW");
    FILEOBJECT* bulk = qx::records::find_open_file(CURWINDOW, "BULK");
    ASSERT_TRUE(slow && bulk);
    EXPECT_EQ(slow->header.records, 80u);
    // Each index's records in its order, with the keys' values.
    auto walk = [&](FILEOBJECT* f) {
        std::vector<std::string> out;
        caught([&] {
            for (LISTNODE* n = f->indexes.first; n; n = n->next) {
                auto* ix = reinterpret_cast<INDEXREC*>(n);
                for (bool got = READRECORD(f, ix, nullptr, 0x10001); got; got = READRECORD(f, ix, nullptr, 0x10004))
                    out.push_back(std::string(ix->name) + " " + value(f, ix->key_field->name) + " " +
                                  std::to_string(f->current_record));
            }
        });
        return out;
    };
    const auto want = walk(slow);
    EXPECT_EQ(want.size(), 240u);
    EXPECT_EQ(walk(bulk), want);
    std::string why;
    EXPECT_EQ(qx::fe::verify_file(bulk, &why), 0) << why;
    FILEFLUSH(slow);
    FILEFLUSH(bulk);
    EXPECT_EQ(qxtest::file_text(dir() / "BULK.QXF"), qxtest::file_text(dir() / "SLOW.QXF"));
    // Every record's array as it was stored: "t" and i % 4, "", and "z"
    // when i % 4 is 0 (record i has the code "C" and i).
    for (FILEOBJECT* f : {slow, bulk}) {
        FIELDREC* tags = field(f, "TAGS");
        auto element = [&](int e) { return std::string(reinterpret_cast<const char*>(tags->value) + e * 6); };
        int seen = 0;
        caught([&] {
            for (bool got = READRECORD(f, nullptr, nullptr, 0x10001); got;
                 got = READRECORD(f, nullptr, nullptr, 0x10004), ++seen) {
                const int i = std::stoi(value(f, "CODE").substr(1));
                EXPECT_EQ(element(0) + "," + element(1) + "," + element(2),
                          "t" + std::to_string(i % 4) + ",," + (i % 4 ? "" : "z"))
                    << f->name << " record " << i;
            }
        });
        EXPECT_EQ(seen, 80) << f->name;
    }
}

// A unique index whose file holds a key twice (its definition made unique
// afterwards): the bulk copy starts again record by record, which skips the
// second record as storing it refuses it, with the note that the counts
// differ; both ways give the same file.
TEST_F(Reorganize, AKeyHeldTwiceInAUniqueIndexIsSkippedAsWhenStoring) {
    make("DUP", "CODE;TXT IXD;8;0;0\r\nNAME;TXT;8;1;0\r\n");
    ASSERT_EQ(open("DUP").code, 0);
    for (const char* code : {"A", "B", "A", "C"}) add(current(), {{"CODE", code}, {"NAME", code}});
    close_all();
    std::string def = qxtest::file_text(dir() / "DUP.QXD");
    def.replace(def.find("IXD"), 3, "IXU");
    write("DUP.QXD", def);
    ASSERT_EQ(open("DUP").code, 0);
    FILEOBJECT* dup = current();
    for (const char* target : {"SLOW", "BULK"}) {
        qx::fe::set_bulk_load(std::string(target) == "BULK");
        qxplat::headless::message_box_log();
        const Caught r = caught([&] { REORGFILE(dup, target, 0); });
        qx::fe::set_bulk_load(true);
        ASSERT_EQ(r.code, 0) << r.text;
        EXPECT_EQ(current()->header.records, 3u) << target;
        EXPECT_TRUE(box_says(qxplat::headless::message_box_log(), "The new file has a different record count"))
            << target;
    }
    FILEFLUSH(qx::records::find_open_file(CURWINDOW, "SLOW"));
    FILEFLUSH(qx::records::find_open_file(CURWINDOW, "BULK"));
    EXPECT_EQ(qxtest::file_text(dir() / "BULK.QXF"), qxtest::file_text(dir() / "SLOW.QXF"));
}

// A write or commit that fails anywhere in an in-place REORGANIZE (in bulk)
// leaves the file's records under its name, as they were; the failure is
// reported.
TEST_F(Reorganize, AWriteThatFailsAnywhereLeavesTheFileWhole) {
    fill(12, true);
    const std::string kept = names();
    close_all();
    const fs::path base = dir() / "base";
    fs::create_directories(base);
    for (const auto& e : fs::directory_iterator(dir()))
        if (e.path().filename().string().rfind("CUST.", 0) == 0) fs::copy(e.path(), base / e.path().filename());
    auto restore = [&] {
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.is_regular_file()) fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(base)) fs::copy(e.path(), dir() / e.path().filename());
    };
    ASSERT_EQ(open("CUST").code, 0);
    const uint64_t before = qxplat::dos_fault_count();
    ASSERT_EQ(caught([&] { REORGFILE(current(), "CUST", 0); }).code, 0);
    const uint64_t total = qxplat::dos_fault_count() - before;
    close_all();
    ASSERT_GT(total, 4u);
    int failed = 0;
    for (uint64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("failed at " + std::to_string(n) + " of " + std::to_string(total));
        restore();
        ASSERT_EQ(open("CUST").code, 0);
        qxplat::dos_fault_at(n, qxplat::DosFault::fail);
        failed += caught([&] { REORGFILE(current(), "CUST", 0); }).code != 0;
        qxplat::dos_fault_at(0, qxplat::DosFault::none);
        if (!current()) ASSERT_EQ(open("CUST").code, 0);
        EXPECT_STREQ(current()->name, "CUST");
        EXPECT_EQ(names(), kept);
        close_all();
    }
    EXPECT_GT(failed, 0);
}

// DEBUG FILE on an index whose keys were written out of order and an index
// that misses a record: one line per record that breaks the order in each
// pass, one LOOKUP line naming the index; the file is left as it was.
TEST_F(Reorganize, DebugFileReportsKeysOutOfOrderAndMissingRecords) {
    for (const char* n : {"A", "B", "C", "D", "E"}) add(current(), {{"NAME", n}, {"NUM", "1"}});
    FILEOBJECT* f = current();
    INDEXREC* by_name = field(f, "NAME")->index;
    INDEXREC* by_num = field(f, "NUM")->index;
    // C's key becomes "Z" in the NAME index; D leaves the NUM index.
    int32_t c_id = 0, d_id = 0;
    caught([&] {
        for (bool got = READRECORD(f, nullptr, nullptr, 0x10001); got;
             got = READRECORD(f, nullptr, nullptr, 0x10004)) {
            if (value(f, "NAME") == "C") c_id = f->current_cursor->record_id;
            if (value(f, "NAME") == "D") d_id = f->current_cursor->record_id;
        }
    });
    ASSERT_GT(c_id, 0);
    ASSERT_GT(d_id, 0);
    auto key_of = [&](INDEXREC* ix, DMLVALUE v, uint8_t* bytes) {
        KEYIMAGE k{0, bytes};
        EXPECT_EQ(FILEKEYFROMVALUE(ix, &v, &k), 0);
        return k;
    };
    uint8_t b1[KEYIMAGE_MAX + 1], b2[KEYIMAGE_MAX + 1], b3[KEYIMAGE_MAX + 1];
    auto* name_cursor = static_cast<INDEXCURSOR*>(by_name->driver_handle);
    auto* num_cursor = static_cast<INDEXCURSOR*>(by_num->driver_handle);
    const KEYIMAGE c_key = key_of(by_name, text_value("C"), b1), z_key = key_of(by_name, text_value("Z"), b2),
                   d_key = key_of(by_num, number(1), b3);
    ASSERT_EQ(FILEIDXDELETE(name_cursor, &c_key, uint32_t(c_id)), 0);
    ASSERT_EQ(FILEIDXINSERT(name_cursor, &z_key, uint32_t(c_id)), 0);
    ASSERT_EQ(FILEIDXDELETE(num_cursor, &d_key, uint32_t(d_id)), 0);
    ASSERT_EQ(FILEIDXFLUSH(name_cursor), 0);
    ASSERT_EQ(FILEIDXFLUSH(num_cursor), 0);
    FILEFLUSH(f);
    auto bytes = [&] {
        std::string all;
        for (const char* part : {"CUST.QXF", "CUST.1", "CUST.2"}) all += qxtest::file_text(dir() / part);
        return all;
    };
    const std::string before = bytes();
    qxplat::headless::message_box_log();
    const auto r = interptest::run_command("DEBUG FILE \"CUST\"");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.output,
              "Testing: FILE CUST  ASCENDING\n"
              "Testing: FILE CUST  DESCENDING\n"
              "Testing: FILE CUST  INDEX NAME  ASCENDING\n"
              "FILE CUST  INDEX NAME  ASCENDING : C\n"
              "Testing: FILE CUST  INDEX NAME  DESCENDING\n"
              "FILE CUST  INDEX NAME  DESCENDING : E\n"
              "Testing: FILE CUST  INDEX NUM  ASCENDING\n"
              "Testing: FILE CUST  INDEX NUM  DESCENDING\n"
              "Testing: FILE CUST  LOOKUP\n"
              "FILE CUST  INDEX NAME  LOOKUP : C\n"
              "FILE CUST  INDEX NUM  LOOKUP : 1\n");
    // The NUM passes count 4 of 5 records: one box each.
    const auto boxes = qxplat::headless::message_box_log();
    EXPECT_EQ(std::count_if(
                  boxes.begin(), boxes.end(),
                  [](const std::string& b) { return b.find("Records processed: 4") != std::string::npos; }),
              2);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(f->host.layer_flags & FHL_SHARE_SAVED, 0);
    EXPECT_EQ(interptest::run_command("DEBUG FILE \"CUST\" REORGANIZE").code, 17);
    EXPECT_EQ(interptest::run_command("DEBUG FILE \"NOPE\"").code, 5);
}

}  // namespace

namespace {

using ReorgPrograms = qxtest::ProgramsTest;

// A file of 1,000 records with every other one removed, reorganised into
// its own name: 500 records, half the data file, nothing for DEBUG FILE.
TEST_F(ReorgPrograms, EachProgramWritesWhatItShould) {
    run_programs("reorg", {.at_least = 1, .after = [this](const fs::path&, const std::string&) {
                               // The 1,000 records took 64,064 bytes before.
                               EXPECT_LT(fs::file_size(dir() / "CUST.QXF"), 40000u);
                               EXPECT_FALSE(fs::exists(dir() / "QXXREORG.QXF"));
                           }});
}

}  // namespace
