// Index building over existing records and index removal.
#include <gtest/gtest.h>

#include <filesystem>

#include "records_db.h"

namespace {

// Intrusive doubly linked list of fields built over a vector. The vector is sized once in the
// initializer, and head and the links point into it, so a KeyList must not be copied or resized.
struct KeyList {
    struct Node {
        LISTNODE link;
        FIELDREC* field;
    };
    LISTHEAD head{};
    std::vector<Node> nodes;
    explicit KeyList(std::initializer_list<FIELDREC*> fields) : nodes(fields.size()) {
        size_t i = 0;
        for (FIELDREC* f : fields) {
            nodes[i].field = f;
            nodes[i].link.prev = i ? &nodes[i - 1].link : nullptr;
            nodes[i].link.next = nullptr;
            if (i) nodes[i - 1].link.next = &nodes[i].link;
            ++i;
        }
        head.first = nodes.empty() ? nullptr : &nodes.front().link;
        head.last = nodes.empty() ? nullptr : &nodes.back().link;
        head.count = uint32_t(nodes.size());
    }
};

// Progress callback that records each count it is given. It returns 0, and the builds that use it
// succeed.
std::vector<uint32_t> g_progress;
uint16_t record_progress(uint32_t count) {
    g_progress.push_back(count);
    return 0;
}

// The duplicate-key callback counts its calls in g_asked and hands back g_answer. An answer of 0
// makes the build fail with 11, and an answer of 1 lets it go on as a non-unique index.
uint16_t g_answer = 0;
int g_asked = 0;
uint16_t duplicate_answer(FILESESSION*, FIELDREC*, uint16_t* answer) {
    ++g_asked;
    *answer = g_answer;
    return 0;
}

// Creates a PEOPLE file with a text NAME, a numeric NUM and a text CODE. It resets the global
// counters because they are shared across tests.
class Build : public fetest::PeopleTest {
protected:
    void SetUp() override {
        PeopleTest::SetUp();
        create("NAME;TXT;20;0;0\r\nNUM;NML;;1;0\r\nCODE;TXT;8;2;0\r\n");
        g_progress.clear();
        g_asked = 0;
    }
    void add(const std::string& name, int32_t num, const std::string& code) {
        // ASSERT inside a void helper returns only from the helper, and the test carries on.
        ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
        ASSERT_EQ(assign_text("NAME", name), 0);
        ASSERT_EQ(assign_number("NUM", DML_LONG, num), 0);
        ASSERT_EQ(assign_text("CODE", code), 0);
        ASSERT_EQ(FILEWRITEREC(file, 0), 0) << session->error_text;
    }
    int32_t num() {
        int32_t v = 0;
        // NUM's value is copied out with memcpy as a 4-byte int32.
        std::memcpy(&v, field("NUM")->value, 4);
        return v;
    }
};

TEST_F(Build, ThousandRecordsWithProgress) {
    // 7919 has no common factor with 1000, so i*7919 mod 1000 visits each of 0..999 exactly once:
    // i=1 gives 919 and i=2 gives 838. That is why the key-order walk below sees every value in
    // turn.
    for (int i = 0; i < 1000; ++i) add("N" + std::to_string(i), (i * 7919) % 1000, "C" + std::to_string(i % 10));
    KeyList keys{field("NUM")};
    INDEXREC* x = nullptr;
    // An interval of 100 over 1000 records gives ten callbacks, at 100, 200 and so on up to 1000.
    ASSERT_EQ(FILEBUILDINDEX(&keys.head, "BYNUM", 0, &record_progress, 100, &x), 0) << session->error_text;
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(g_progress, (std::vector<uint32_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_TRUE(field("NUM")->attr & FA_INDEXED);
    EXPECT_FALSE(field("NUM")->attr & FA_UNIQUE);
    EXPECT_TRUE(std::filesystem::exists(dir() / "PEOPLE.2"));
    // Every record in key order.
    int count = 0;
    int32_t last = -1;
    uint16_t r = FILEREADREC(file, x, nullptr, RD_FIRST, 0);
    while (r == 0) {
        EXPECT_EQ(num(), last + 1);
        last = num();
        ++count;
        r = FILEREADREC(file, x, nullptr, RD_NEXT, 0);
    }
    // Reading past the last record gives 10.
    EXPECT_EQ(r, 10);
    EXPECT_EQ(count, 1000);
    // A second index on the same field is refused; the index goes again.
    KeyList again{field("NUM")};
    // A second index on an already indexed field is refused with 100.
    EXPECT_EQ(FILEBUILDINDEX(&again.head, "AGAIN", 0, nullptr, 0, nullptr), 100);
    EXPECT_EQ(FILEERASEINDEX(x), 0);
    EXPECT_FALSE(field("NUM")->attr & FA_INDEXED);
    EXPECT_FALSE(std::filesystem::exists(dir() / "PEOPLE.2"));
    EXPECT_EQ(file->indexes.count, 0u);
}

TEST_F(Build, UniqueBuildWithADuplicate) {
    add("A", 1, "X1");
    add("B", 2, "X2");
    add("C", 3, "X1");
    add("D", 4, "X3");
    KeyList keys{field("CODE")};
    INDEXREC* x = nullptr;
    // CODE holds X1 twice, so the unique build fails with 57 and leaves no index record, no file,
    // no flag and a ready file.
    EXPECT_EQ(FILEBUILDINDEX(&keys.head, "BYCODE", 1, nullptr, 0, &x), 57);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(file->indexes.count, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir() / "PEOPLE.3"));
    EXPECT_FALSE(field("CODE")->attr & FA_INDEXED);
    EXPECT_EQ(file->state, FS_READY);
    // The host declines: 11; the host allows: a non-unique index.
    session->duplicate_key = &duplicate_answer;
    g_answer = 0;
    EXPECT_EQ(FILEBUILDINDEX(&keys.head, "BYCODE", 1, nullptr, 0, &x), 11);
    EXPECT_FALSE(std::filesystem::exists(dir() / "PEOPLE.3"));
    g_answer = 1;
    ASSERT_EQ(FILEBUILDINDEX(&keys.head, "BYCODE", 1, nullptr, 0, &x), 0);
    // g_asked is 2 because the callback was consulted once in each of the two builds above.
    EXPECT_EQ(g_asked, 2);
    EXPECT_TRUE(field("CODE")->attr & FA_INDEXED);
    EXPECT_FALSE(field("CODE")->attr & FA_UNIQUE);
    EXPECT_EQ(walk(x, "CODE"), (std::vector<std::string>{"X1", "X1", "X2", "X3"}));
    // A unique build without duplicates is unique.
    KeyList names{field("NAME")};
    INDEXREC* y = nullptr;
    ASSERT_EQ(FILEBUILDINDEX(&names.head, "BYNAME", 1, nullptr, 0, &y), 0);
    EXPECT_TRUE(field("NAME")->attr & FA_UNIQUE);
    EXPECT_EQ(walk(y), (std::vector<std::string>{"A", "B", "C", "D"}));
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    // With NAME now unique, assigning the existing value "B" is refused at assignment with 57.
    EXPECT_EQ(assign_text("NAME", "B"), 57);
}

TEST_F(Build, EmptyFileAndBadLists) {
    KeyList none{};
    // An empty field list gives 37. Two fields give 41, with error_text naming the first field.
    EXPECT_EQ(FILEBUILDINDEX(&none.head, "X", 0, nullptr, 0, nullptr), 37);
    KeyList two{field("NAME"), field("CODE")};
    EXPECT_EQ(FILEBUILDINDEX(&two.head, "X", 0, nullptr, 0, nullptr), 41);
    EXPECT_STREQ(session->error_text, "NAME");
    KeyList keys{field("NAME")};
    INDEXREC* x = nullptr;
    ASSERT_EQ(FILEBUILDINDEX(&keys.head, "BYNAME", 0, nullptr, 0, &x), 0);
    // Building over a file with no records succeeds, and the first read then reports 10.
    EXPECT_EQ(FILEREADREC(file, x, nullptr, RD_FIRST, 0), 10);
    EXPECT_EQ(FILEERASEINDEX(nullptr), 1);
}

}  // namespace

namespace {

class AddField : public fetest::PeopleTest {};

TEST_F(AddField, ToAReadyFile) {
    create("NAME;TXT;20;0;0\r\n");
    ASSERT_EQ(FILENEWREC(file, NR_BLANK | NR_RELEASE), 0);
    ASSERT_EQ(assign_text("NAME", "Ann"), 0);
    ASSERT_EQ(FILEWRITEREC(file, 0), 0);
    FIELDREC* added = nullptr;
    // The name here is 17 characters and is refused with 14. A definition followed by 301
    // characters is refused with 33.
    EXPECT_EQ(FILEADDFIELDDEF(file, "A_NAME_OF_SIXTEEN;TXT;5;1;0", nullptr, nullptr, nullptr, nullptr, 0, &added),
              14);
    EXPECT_EQ(FILEADDFIELDDEF(file, ("X;TXT;5;1;0;" + std::string(301, '1')).c_str(), nullptr, nullptr, nullptr, nullptr, 0, &added),
              33);
    // The prefixes "HLP " and "COM " select the text slots and are stripped from the stored texts.
    ASSERT_EQ(FILEADDFIELDDEF(file, "CITY;TXT IXD;10;1;0", nullptr, nullptr, "HLP where", "COM a comment", 1, &added),
              0)
        << session->error_text;
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->name, "CITY");
    EXPECT_EQ(added->index, nullptr);  // the file was ready: no index
    EXPECT_FALSE(added->attr & FA_INDEXED);
    ASSERT_NE(added->texts[TEXT_HLP], nullptr);
    EXPECT_STREQ(added->texts[TEXT_HLP], "where");
    ASSERT_NE(added->texts[TEXT_COM], nullptr);
    EXPECT_STREQ(added->texts[TEXT_COM], "a comment");
    EXPECT_EQ(file->state, FS_READY);
    EXPECT_EQ(text("NAME"), "Ann");
    // The record written before the field was added reads the new field as empty.
    EXPECT_EQ(text("CITY"), "");
}

}  // namespace
