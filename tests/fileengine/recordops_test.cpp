// Record operations end to end: a file with text, number, date and time
// fields and two indexes, one unique.
#include <gtest/gtest.h>

#include <algorithm>

#include "qx/fe_driver.h"
#include "qx/fe_verify.h"
#include "records_db.h"

namespace {

// NAME's index is the unique one, which DuplicateUniqueKeyChangesNothing checks. CITY's index
// allows repeats, such as Bergen twice.
const char* kDef =
    "NAME;TXT IXU;20;0;0\r\n"
    "CITY;TXT IXD;10;1;0\r\n"
    "AMOUNT;NUM;9999.99;2;0\r\n"
    "BORN;DAT;dd/mm/yy;3;0\r\n"
    "AT;TIM;;4;0\r\n";

struct Person {
    const char* name;
    const char* city;
    double amount;
    int32_t born;
    int32_t at;
};

// Written in this order: storage order is Carol, Alice, Dave, Bob, and name order is Alice, Bob,
// Carol, Dave. The born and at values are stored raw as DML_DATE and DML_TIME.
const Person kPeople[] = {
    {"Carol", "Oslo", 12.5, 20000, 3600000},
    {"Alice", "Bergen", 7.25, 21000, 7200000},
    {"Dave", "Aarhus", 100, 22000, 0},
    {"Bob", "Bergen", 0.5, 23000, 60000},
};

class Records : public fetest::PeopleTest {
protected:
    void SetUp() override {
        PeopleTest::SetUp();
        create(kDef);
        // If create failed, SetUp stops here, before looking up indexes in a file that does not
        // exist.
        if (HasFatalFailure()) return;
        names = index_on("NAME");
        cities = index_on("CITY");
        ASSERT_NE(names, nullptr);
        ASSERT_NE(cities, nullptr);
    }
    // Starts a blank new record, assigns all five fields and writes it. An ASSERT here leaves only
    // insert, not the test.
    void insert(const Person& p) {
        ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
        ASSERT_EQ(assign_text("NAME", p.name), 0) << session->error_text;
        ASSERT_EQ(assign_text("CITY", p.city), 0);
        ASSERT_EQ(assign_number("AMOUNT", DML_FLOAT, p.amount), 0);
        ASSERT_EQ(assign_number("BORN", DML_DATE, p.born), 0);
        ASSERT_EQ(assign_number("AT", DML_TIME, p.at), 0);
        ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
        EXPECT_GT(file->current_record, 0);
    }
    void insert_all() {
        for (const Person& p : kPeople) insert(p);
    }
    INDEXREC* names = nullptr;
    INDEXREC* cities = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(Records, InsertReadUpdateDelete) {
    insert_all();
    EXPECT_EQ(file->header.records, 4u);
    EXPECT_EQ(walk(names), (Names{"Alice", "Bob", "Carol", "Dave"}));
    EXPECT_EQ(walk(cities, "CITY"), (Names{"Aarhus", "Bergen", "Bergen", "Oslo"}));
    // With no index, walk gives storage order, which is the order of insertion.
    EXPECT_EQ(walk(nullptr), (Names{"Carol", "Alice", "Dave", "Bob"}));
    // Every value as written.
    ASSERT_EQ(find(names, "Carol"), 0);
    EXPECT_EQ(text("CITY"), "Oslo");
    double amount = 0;
    // AMOUNT's value is read as an 8-byte double; BORN and AT are read as 4-byte integers.
    std::memcpy(&amount, field("AMOUNT")->value, 8);
    EXPECT_EQ(amount, 12.5);
    int32_t born = 0, at = 0;
    std::memcpy(&born, field("BORN")->value, 4);
    std::memcpy(&at, field("AT")->value, 4);
    EXPECT_EQ(born, 20000);
    EXPECT_EQ(at, 3600000);
    // Reading next from the last record gives 10 and stays.
    ASSERT_EQ(find(names, "Dave"), 0);
    const int32_t dave = file->current_record;
    // RD_NEXT from the last key gives 10, and the file stays on Dave with his values.
    EXPECT_EQ(FILEREADREC(file, names, nullptr, RD_NEXT, 0), 10);
    EXPECT_EQ(file->current_record, dave);
    EXPECT_EQ(text("NAME"), "Dave");
    // A key changed: the old key is gone, the new one found.
    ASSERT_EQ(find(names, "Bob"), 0);
    // Rewriting Bob as Zed moves his key. Looking up Bob then gives 10 and lands on the next key,
    // Carol.
    ASSERT_EQ(assign_text("NAME", "Zed"), 0);
    ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
    EXPECT_EQ(find(names, "Bob"), 10);
    EXPECT_EQ(text("NAME"), "Carol") << "the absent key lands on the next one";
    ASSERT_EQ(find(names, "Zed"), 0);
    EXPECT_EQ(text("CITY"), "Bergen");
    EXPECT_EQ(walk(names), (Names{"Alice", "Carol", "Dave", "Zed"}));
    // Deleting reads the following record.
    ASSERT_EQ(find(names, "Carol"), 0);
    // Deleting with 1 and the names index reads the record that follows in name order: Carol is
    // removed, and Dave becomes current.
    ASSERT_EQ(FILEDELETEREC(file, 1, names), 0) << session->error_text;
    EXPECT_EQ(text("NAME"), "Dave");
    EXPECT_EQ(file->header.records, 3u);
    EXPECT_EQ(find(names, "Carol"), 10);
    EXPECT_EQ(walk(names), (Names{"Alice", "Dave", "Zed"}));
    EXPECT_EQ(walk(cities, "CITY"), (Names{"Aarhus", "Bergen", "Bergen"}));
    EXPECT_EQ(walk(nullptr), (Names{"Alice", "Dave", "Zed"}));
}

// Closing and opening the database again keeps every index entry.
TEST_F(Records, IndexesSurviveReopening) {
    insert_all();
    ASSERT_EQ(FILECLOSEFREE(file, 0), 0);
    file = nullptr;
    // The file is opened again by its DOS name, with the fixture's kShare.
    ASSERT_EQ(FILEOPENBYNAME(session, 0, nullptr, "D:\\PEOPLE.QXF", nullptr, nullptr, kShare, nullptr, &file),
              0)
        << session->error_text;
    names = index_on("NAME");
    cities = index_on("CITY");
    EXPECT_EQ(walk(names), (Names{"Alice", "Bob", "Carol", "Dave"}));
    EXPECT_EQ(walk(cities, "CITY"), (Names{"Aarhus", "Bergen", "Bergen", "Oslo"}));
    ASSERT_EQ(find(names, "Dave"), 0);
    EXPECT_EQ(text("CITY"), "Aarhus");
}

TEST_F(Records, DuplicateUniqueKeyChangesNothing) {
    insert_all();
    // Assigned by a user, the duplicate is found at once.
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    // A value assigned by the user is checked against the unique index at once, and the duplicate
    // gives 57.
    EXPECT_EQ(assign_text("NAME", "Alice"), 57);
    // Stored without the check, the write refuses it.
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>("Alice");
    v.v.str.len = 5;
    // FILESTOREVALUE puts the value into the record without that check, so the duplicate reaches
    // FILEWRITEREC.
    ASSERT_EQ(FILESTOREVALUE(field("NAME"), 0, &v), 0);
    ASSERT_EQ(assign_text("CITY", "Paris"), 0);
    // The block count taken here shows that the refused write used no new space.
    const uint32_t blocks = file->header.blocks;
    EXPECT_EQ(FILEWRITEREC(file, 0), 57);
    EXPECT_EQ(file->header.records, 4u);
    EXPECT_EQ(file->header.blocks, blocks);
    EXPECT_EQ(walk(names), (Names{"Alice", "Bob", "Carol", "Dave"}));
    EXPECT_EQ(walk(cities, "CITY"), (Names{"Aarhus", "Bergen", "Bergen", "Oslo"}));
    // A stored record changed to another's key.
    ASSERT_EQ(find(names, "Bob"), 0);
    ASSERT_EQ(FILESTOREVALUE(field("NAME"), 0, &v), 0);
    EXPECT_EQ(FILEWRITEREC(file, 0), 57);
    EXPECT_EQ(walk(names), (Names{"Alice", "Bob", "Carol", "Dave"}));
}

// Deleting the only record leaves a count of 0, sets the 0x2000 layout flag and leaves NAME with
// no value. The names index is empty.
TEST_F(Records, DeletingTheOnlyRecordStartsANewOne) {
    insert(kPeople[0]);
    ASSERT_EQ(FILEREADREC(file, nullptr, nullptr, RD_FIRST, 0), 0);
    ASSERT_EQ(FILEDELETEREC(file, 1, nullptr), 0);
    EXPECT_EQ(file->header.records, 0u);
    EXPECT_TRUE(file->layout_flags & 0x2000);
    EXPECT_TRUE(field("NAME")->attr & FA_NOVALUE);
    EXPECT_EQ(walk(names), Names{});
}

// Index operations that fail part-way.
struct Failing {
    // Only the target index fails, with 59. Every other add goes through the native driver's
    // DRV_ADDKEY.
    static inline INDEXREC* target = nullptr;
    // A copy of the file's driver table with one slot replaced. Tests point file->driver at it and
    // put the native table back before checking.
    static inline FILEDRIVER table{};
    static uint16_t add(INDEXREC* x, int32_t id) {
        if (x == target) return 59;
        return qx::fe::driver<DRV_ADDKEY>(qx::fe::native_driver())(x, id);
    }
    // A delete fails with 59 only for the target index's driver handle; any other goes through
    // FILEIDXDELETE.
    static uint16_t del(void* handle, const KEYIMAGE* k, uint32_t id) {
        if (target && handle == target->driver_handle) return 59;
        return FILEIDXDELETE(static_cast<INDEXCURSOR*>(handle), k, id);
    }
};

// Adding the new record's key to cities fails. The names key already added is taken back and the
// record is not counted, so every walk is unchanged and names is not marked IX_BUILD.
TEST_F(Records, FailedWriteOfANewRecordChangesNothing) {
    insert_all();
    Failing::table = *file->driver;
    qx::fe::set_driver<DRV_ADDKEY, &Failing::add>(Failing::table);
    Failing::target = cities;
    const FILEDRIVER* native = file->driver;
    file->driver = &Failing::table;
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    ASSERT_EQ(assign_text("NAME", "Eve"), 0);
    ASSERT_EQ(assign_text("CITY", "Rome"), 0);
    EXPECT_EQ(FILEWRITEREC(file, 0), 59);
    // The native table is put back before the checks, so the walks below run without the failing
    // slot.
    file->driver = const_cast<FILEDRIVER*>(native);
    EXPECT_EQ(file->header.records, 4u);
    EXPECT_FALSE(names->flags & IX_BUILD);
    EXPECT_EQ(walk(names), (Names{"Alice", "Bob", "Carol", "Dave"}));
    EXPECT_EQ(walk(nullptr), (Names{"Carol", "Alice", "Dave", "Bob"}));
}

// When a stored record's rewrite fails on cities, error_text gives that index's name and only
// cities is marked IX_BUILD. The names index already holds Bert, matching the data.
TEST_F(Records, FailedWriteOfAStoredRecordMarksTheIndex) {
    insert_all();
    ASSERT_EQ(find(names, "Bob"), 0);
    Failing::table = *file->driver;
    qx::fe::set_driver<DRV_ADDKEY, &Failing::add>(Failing::table);
    Failing::target = cities;
    const FILEDRIVER* native = file->driver;
    file->driver = &Failing::table;
    ASSERT_EQ(assign_text("NAME", "Bert"), 0);
    ASSERT_EQ(assign_text("CITY", "Rome"), 0);
    EXPECT_EQ(FILEWRITEREC(file, 0), 59);
    file->driver = const_cast<FILEDRIVER*>(native);
    EXPECT_STREQ(session->error_text, cities->name);
    EXPECT_TRUE(cities->flags & IX_BUILD);
    EXPECT_FALSE(names->flags & IX_BUILD);
    // The name index follows the data.
    EXPECT_EQ(walk(names), (Names{"Alice", "Bert", "Carol", "Dave"}));
}

// When cities fails to delete its key, the keys already removed are put back. The count, both
// indexes and storage order are all unchanged.
TEST_F(Records, FailedDeletePutsBackTheKeys) {
    insert_all();
    ASSERT_EQ(find(names, "Bob"), 0);
    Failing::table = *file->driver;
    qx::fe::set_driver<DRV_IDXDELETE, &Failing::del>(Failing::table);
    Failing::target = cities;
    const FILEDRIVER* native = file->driver;
    file->driver = &Failing::table;
    EXPECT_EQ(FILEDELETEREC(file, 1, names), 59);
    file->driver = const_cast<FILEDRIVER*>(native);
    EXPECT_EQ(file->header.records, 4u);
    EXPECT_FALSE(names->flags & IX_BUILD);
    EXPECT_EQ(walk(names), (Names{"Alice", "Bob", "Carol", "Dave"}));
    EXPECT_EQ(walk(cities, "CITY"), (Names{"Aarhus", "Bergen", "Bergen", "Oslo"}));
    EXPECT_EQ(walk(nullptr), (Names{"Carol", "Alice", "Dave", "Bob"}));
}

// The object store failing to delete the record's objects (a damaged chain
// of an object): the failure is returned, and the record is gone as after
// any deletion: its keys, its blocks and its count; the next record is read.
TEST_F(Records, ARemovalWhoseObjectsCannotBeDeletedIsCompleted) {
    insert_all();
    // The object hook always fails with 72. FILEDELETEREC returns that code, yet it still removes
    // the record's keys, count and blocks, and it reads the next record. After the reopen,
    // verify_file finds the file consistent.
    session->object_delete = [](FILEOBJECT*, const char*) -> uint16_t { return 72; };
    ASSERT_EQ(find(names, "Bob"), 0);
    EXPECT_EQ(FILEDELETEREC(file, 1, names), 72);
    session->object_delete = nullptr;
    EXPECT_EQ(text("NAME"), "Carol") << "the next record";
    EXPECT_EQ(file->header.records, 3u);
    EXPECT_EQ(walk(names), (Names{"Alice", "Carol", "Dave"}));
    EXPECT_EQ(walk(nullptr), (Names{"Carol", "Alice", "Dave"}));
    ASSERT_EQ(FILECLOSEFREE(file, 0), 0);
    file = nullptr;
    ASSERT_EQ(FILEOPENBYNAME(session, 0, nullptr, "D:\\PEOPLE.QXF", nullptr, nullptr, kShare, nullptr, &file), 0);
    EXPECT_EQ(file->header.records, 3u);
    names = index_on("NAME");
    EXPECT_EQ(walk(names), (Names{"Alice", "Carol", "Dave"}));
    std::string why;
    EXPECT_EQ(qx::fe::verify_file(file, &why), 0) << why;
}

}  // namespace

#include "expr_host.h"

namespace {

// An update lock that reads the header again (as the check of a file does)
// keeps the records this copy wrote since it last put the header into the
// cache: in exclusive use they are committed only later.
TEST_F(Records, AnUpdateLockReadingTheHeaderKeepsThisCopysRecords) {
    // The file is closed and opened again in SH_WRITE | 0x0F sharing before the writes, so the
    // records are written under that use.
    ASSERT_EQ(FILECLOSEFREE(file, 0), 0);
    file = nullptr;
    ASSERT_EQ(FILEOPENBYNAME(session, 0, nullptr, "D:\\PEOPLE.QXF", nullptr, nullptr, SH_WRITE | 0x0F, nullptr,
                             &file),
              0)
        << session->error_text;
    insert_all();
    // A copy of the header just after the writes, compared once the update lock has been taken and
    // ended.
    const DATAFILEHEADER written = file->header;
    ASSERT_EQ(FILEBEGINUPDATE(file, 1 | 8), 0);
    ASSERT_EQ(FILEENDUPDATE(file), 0);
    EXPECT_EQ(file->header.records, written.records);
    EXPECT_EQ(file->header.blocks, written.blocks);
    std::string why;
    EXPECT_EQ(qx::fe::verify_file(file, &why), 0) << why;
    EXPECT_EQ(walk(nullptr).size(), std::size(kPeople));
}

class SharedRecords : public fetest::PeopleTest {
protected:
    // The sharing used to reopen the file in SharedRecords tests.
    static constexpr uint16_t kShared = SH_WRITE | SH_DELETE;
};

TEST_F(SharedRecords, WritingAStoredRecordNeedsItsLock) {
    create(kDef);
    ASSERT_EQ(FILECLOSEFREE(file, 0), 0);
    file = nullptr;
    ASSERT_EQ(FILEOPENBYNAME(session, 0, nullptr, "D:\\PEOPLE.QXF", nullptr, nullptr, kShared, nullptr, &file), 0);
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    ASSERT_EQ(assign_text("NAME", "Ann"), 0);
    ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
    ASSERT_EQ(FILEREADREC(file, nullptr, nullptr, RD_FIRST, 0), 0);
    ASSERT_EQ(assign_text("CITY", "Oslo"), 0);
    // Under this sharing, rewriting a stored record read without a lock gives 177.
    EXPECT_EQ(FILEWRITEREC(file, 0), 177);
    ASSERT_EQ(FILEREADREC(file, nullptr, nullptr, RD_FIRST | RD_LOCK, 0), 0);
    EXPECT_TRUE(file->current_cursor->entry->flags & 0x0100);
    ASSERT_EQ(assign_text("CITY", "Oslo"), 0);
    EXPECT_EQ(FILEWRITEREC(file, 0), 0);
    // After a locked rewrite, the cursor has either no entry or an entry without 0x0100.
    EXPECT_FALSE(file->current_cursor->entry && (file->current_cursor->entry->flags & 0x0100));
    ASSERT_EQ(FILEREADREC(file, nullptr, nullptr, RD_FIRST, 0), 0);
    EXPECT_EQ(text("CITY"), "Oslo");
}

TEST_F(SharedRecords, NewRecordEvaluatesInitialValues) {
    create(kDef);
    using namespace exprtest;
    Host::reset();
    // The test host's parser hooks let FILECOMPILEEXPR build REPLICATE("ab", 2) into CITY's
    // compiled_frm.
    session->parse = &Host::parse;
    session->parse_free = &Host::parse_free;
    FIELDREC* city = field("CITY");
    Host::build = [] { return op(TK_REPLICATE, {txt("ab"), i16(2)}); };
    ASSERT_EQ(FILECOMPILEEXPR(session, "REPLICATE", file->heap, &city->compiled_frm), 0);
    city->attr |= FA_INITIAL;
    // With FA_INITIAL on CITY, NR_INITIAL evaluates the expression, giving "abab". NAME stays
    // empty, and the entry carries 0x0800. Without NR_INITIAL, CITY stays empty.
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_INITIAL | NR_RELEASE), 0);
    EXPECT_EQ(text("CITY"), "abab");
    EXPECT_EQ(text("NAME"), "");
    EXPECT_TRUE(file->current_cursor->entry->flags & 0x0800);
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    EXPECT_EQ(text("CITY"), "");
    // The host is reset so later tests start without its expression state.
    Host::reset();
}

}  // namespace

namespace {

// Texts of every length around the 1024 bytes a record is first encoded in,
// up to the longest a field takes, as the first field of a record (whose
// bytes begin the encoding) and with an index on it.
class LongTexts : public fetest::PeopleTest {
protected:
    // The text field's value of the current record, whole.
    std::string value(const char* name) {
        // Gives "" when the field has no value. Otherwise it reads up to the field's text length
        // and stops at the first NUL, so a value that fills the whole length needs no terminator.
        FIELDREC* f = field(name);
        if (!f->value || (f->attr & FA_NOVALUE)) return "";
        return std::string(reinterpret_cast<const char*>(f->value), strnlen(reinterpret_cast<const char*>(f->value),
                                                                            f->format.text.length));
    }
    static std::string text_of(size_t n, char c) {
        // n copies of c, with a letter from a to z every 97 characters, so shifted or cut text is
        // noticed. For n = 200, 'a' is at 0, 'b' at 97 and 'c' at 194.
        std::string t(n, c);
        for (size_t i = 0; i < n; i += 97) t[i] = char('a' + (i / 97) % 26);
        return t;
    }
    // Closes the file and opens it again, so values come from disk. An ASSERT failure leaves only
    // reopen, which is why callers test HasFatalFailure.
    void reopen() {
        ASSERT_EQ(FILECLOSEFREE(file, 0), 0);
        file = nullptr;
        ASSERT_EQ(FILEOPENBYNAME(session, 0, nullptr, "D:\\PEOPLE.QXF", nullptr, nullptr, kShare, nullptr, &file), 0)
            << session->error_text;
    }
};

TEST_F(LongTexts, AFirstFieldOfEveryLengthIsStoredRewrittenAndReadWhole) {
    const size_t lengths[] = {1, 1023, 1024, 1025, 1026, 1100, 2047, 2048, 3999, 4000};
    // Three definitions: T followed by a number and a short text; T with an index, followed by U;
    // and T alone.
    for (const char* def : {"T;TXT;4000;0;0\r\nN;NUM;9999.99;1;0\r\nU;TXT;10;2;0\r\n",
                            "T;TXT IXD;4000;0;0\r\nU;TXT;10;2;0\r\n", "T;TXT;4000;0;0\r\n"}) {
        SCOPED_TRACE(def);
        // The previous definition's file is closed before its folder is emptied. Each definition
        // then starts from an empty folder.
        if (file) FILECLOSEFREE(file, 0);
        file = nullptr;
        std::filesystem::remove_all(dir());
        std::filesystem::create_directories(dir());
        create(def);
        ASSERT_FALSE(HasFatalFailure());
        // second is true for the definitions that have U. U holds the length each record was first
        // written with, so a record can be told apart from its neighbours.
        const bool second = std::strstr(def, "U;") != nullptr;
        for (size_t n : lengths) {
            ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
            ASSERT_EQ(assign_text("T", text_of(n, 'k')), 0) << n;
            if (second) {
                ASSERT_EQ(assign_text("U", std::to_string(n)), 0);
            }
            ASSERT_EQ(FILEWRITEREC(file, 0), 0) << n << " " << session->error_text;
        }
        // One past the longest is refused and changes nothing.
        ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
        // 4001 characters are refused with 47 at assignment, so nothing reaches the file: the
        // count below is still ten.
        EXPECT_EQ(assign_text("T", text_of(4001, 'k')), 47);
        reopen();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(file->header.records, std::size(lengths));
        // Each rewritten the other way round: short ones long, long ones short.
        uint16_t r = FILEREADREC(file, nullptr, nullptr, RD_FIRST, 0);
        for (size_t i = 0; i < std::size(lengths); ++i) {
            ASSERT_EQ(r, 0) << i;
            EXPECT_EQ(value("T"), text_of(lengths[i], 'k')) << lengths[i];
            if (second) {
                EXPECT_EQ(value("U"), std::to_string(lengths[i]));
            }
            // Record i gets lengths[9 − i] in 'q'. The first record, with 1 character, becomes
            // 4000 long, and the last, with 4000, becomes 1.
            ASSERT_EQ(assign_text("T", text_of(lengths[std::size(lengths) - 1 - i], 'q')), 0);
            ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
            r = FILEREADREC(file, nullptr, nullptr, RD_NEXT, 0);
        }
        EXPECT_EQ(r, 10);
        reopen();
        ASSERT_FALSE(HasFatalFailure());
        std::vector<size_t> seen;
        for (r = FILEREADREC(file, nullptr, nullptr, RD_FIRST, 0); r == 0;
             r = FILEREADREC(file, nullptr, nullptr, RD_NEXT, 0)) {
            const std::string t = value("T");
            EXPECT_EQ(t, text_of(t.size(), 'q'));
            seen.push_back(t.size());
            if (second) {
                // Because storage order is kept, the n-th record read still has U equal to
                // lengths[n − 1].
                EXPECT_EQ(value("U"), std::to_string(lengths[seen.size() - 1]));
            }
        }
        // Storage order is unchanged, and each record has the reversed length, so the lengths read
        // are the list reversed.
        std::vector<size_t> want(std::rbegin(lengths), std::rend(lengths));
        EXPECT_EQ(seen, want);
        std::string why;
        EXPECT_EQ(qx::fe::verify_file(file, &why), 0) << why;
        // Through the index: every record, in key order (the first 100
        // characters), none lost.
        if (INDEXREC* x = index_on("T")) {
            size_t n = 0;
            for (r = FILEREADREC(file, x, nullptr, RD_FIRST, 0); r == 0; r = FILEREADREC(file, x, nullptr, RD_NEXT, 0))
                ++n;
            EXPECT_EQ(n, std::size(lengths));
        }
    }
}

// An element emptied last leaves the other elements of an array stored.
TEST_F(LongTexts, AnArrayWithAnEmptyElementKeepsTheOthers) {
    // The test uses A's elements 0 to 3, each read at a stride of 1001 bytes. Element 3 is filled
    // first, then 1, and element 0 is emptied last.
    create("A;TXT;1000 M4;0;0\r\nB;TXT;5;1;0\r\n");
    ASSERT_FALSE(HasFatalFailure());
    auto assign = [&](uint16_t element, const std::string& t) {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(t.c_str());
        v.v.str.len = uint16_t(t.size());
        return FILEASSIGNFIELD(field("A"), element, &v);
    };
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    ASSERT_EQ(assign(3, text_of(1000, 'x')), 0);
    ASSERT_EQ(assign(1, "b"), 0);
    ASSERT_EQ(assign(0, ""), 0);
    ASSERT_EQ(assign_text("B", "after"), 0);
    ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
    reopen();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(FILEREADREC(file, nullptr, nullptr, RD_FIRST, 0), 0);
    FIELDREC* a = field("A");
    ASSERT_FALSE(a->attr & FA_NOVALUE);
    // Element el starts el × 1001 bytes into A's value and is read as a NUL-ended string.
    const auto element = [&](int el) { return std::string(reinterpret_cast<const char*>(a->value) + el * 1001); };
    EXPECT_EQ(element(0), "");
    EXPECT_EQ(element(1), "b");
    EXPECT_EQ(element(2), "");
    EXPECT_EQ(element(3), text_of(1000, 'x'));
    EXPECT_EQ(text("B"), "after");
}

// A full text array with the tabs between its elements passes the 4000
// characters a record keeps: the record is refused whole and the file keeps
// what it had; the same array one character shorter is stored whole.
TEST_F(LongTexts, AnArrayPastWhatARecordKeepsIsRefusedNotCut) {
    // Four elements of 1000 characters plus three tabs make 4003, past the 4000 a record keeps, so
    // the write gives 47. Shortening element 3 to 997 makes exactly 4000, which is stored.
    create("A;TXT;1000 M4;0;0\r\nB;TXT;5;1;0\r\n");
    ASSERT_FALSE(HasFatalFailure());
    auto assign = [&](uint16_t element, const std::string& t) {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(t.c_str());
        v.v.str.len = uint16_t(t.size());
        return FILEASSIGNFIELD(field("A"), element, &v);
    };
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    ASSERT_EQ(assign_text("B", "first"), 0);
    ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
    for (uint16_t el = 0; el < 4; ++el) ASSERT_EQ(assign(el, text_of(1000, char('p' + el))), 0);
    // The refused rewrite leaves the first record as first written: after the reopen, its A still
    // has no value.
    EXPECT_EQ(FILEWRITEREC(file, 0), 47);
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    for (uint16_t el = 0; el < 4; ++el) ASSERT_EQ(assign(el, text_of(1000, char('p' + el))), 0);
    EXPECT_EQ(FILEWRITEREC(file, 0), 47);
    // 997 characters and three tabs: the most a record keeps.
    ASSERT_EQ(assign(3, text_of(997, 's')), 0);
    ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
    reopen();
    ASSERT_FALSE(HasFatalFailure());
    // Only two records are on disk: the first, and the one whose array was shortened.
    EXPECT_EQ(file->header.records, 2u);
    ASSERT_EQ(FILEREADREC(file, nullptr, nullptr, RD_FIRST, 0), 0);
    EXPECT_EQ(text("B"), "first");
    EXPECT_TRUE(field("A")->attr & FA_NOVALUE);
    ASSERT_EQ(FILEREADREC(file, nullptr, nullptr, RD_NEXT, 0), 0);
    const char* a = reinterpret_cast<const char*>(field("A")->value);
    EXPECT_EQ(std::string(a + 3 * 1001), text_of(997, 's'));
    EXPECT_EQ(std::string(a), text_of(1000, 'p'));
}

// Removing every record through an index, each removal reading the next:
// the last one leaves a new empty record, as in storage order.
TEST_F(LongTexts, RemovingTheLastRecordThroughAnIndexStartsANewOne) {
    create("K;TXT IXD;10;0;0\r\n");
    ASSERT_FALSE(HasFatalFailure());
    INDEXREC* x = index_on("K");
    ASSERT_NE(x, nullptr);
    // Pass 0 deletes in storage order; pass 1 deletes through the K index. Each pass writes b, a
    // and c again.
    for (int through_index = 0; through_index < 2; ++through_index) {
        SCOPED_TRACE(through_index);
        for (const char* k : {"b", "a", "c"}) {
            ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
            ASSERT_EQ(assign_text("K", k), 0);
            ASSERT_EQ(FILEWRITEREC(file, 0), 0);
        }
        INDEXREC* through = through_index ? x : nullptr;
        ASSERT_EQ(FILEREADREC(file, through, nullptr, RD_FIRST, 0), 0);
        for (int left = 3; left > 0; --left) {
            // Each delete reads the next record and lowers the count by one. The last delete
            // starts a new empty record.
            ASSERT_EQ(FILEDELETEREC(file, 1, through), 0) << left << " " << session->error_text;
            EXPECT_EQ(file->header.records, uint32_t(left - 1));
        }
        EXPECT_TRUE(file->layout_flags & 0x2000);
        EXPECT_TRUE(field("K")->attr & FA_NOVALUE);
        // The index is read even in the storage-order pass, and it is empty both ways, giving 10.
        EXPECT_EQ(FILEREADREC(file, x, nullptr, RD_FIRST, 0), 10);
        std::string why;
        EXPECT_EQ(qx::fe::verify_file(file, &why), 0) << why;
    }
}

}  // namespace
