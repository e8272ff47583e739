// Query and update files: their bytes, saving and loading, the database
// files they name, and saves that fail.
#include "query_record.h"
#include "qx/errortext.h"
#include "qx/lock.h"

namespace {

using qtest::QueryRecordTest;

class QueryFiles : public QueryRecordTest {
protected:
    std::string read(const std::string& name) {
        std::ifstream in(dir() / name, std::ios::binary);
        // Reads the whole file as raw bytes, so the CR LF pairs stay in.
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir() / name, std::ios::binary) << bytes;
    }
    // The files of the test's folder.
    std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A query over CUST and ORDERS with the title Sales, a date header, a report, an order and the
    // given condition.
    QUERYRECORD* saved_query(const std::string& condition = "Amount > 5") {
        QUERYRECORD* q = make_query();
        std::snprintf(q->text[QT_TITLE], 81, "Sales");
        q->header_options = QH_DATE;
        EXPECT_EQ(
            set_texts(q, "Amount, Total.ORDERS", "GROUP Name, SUM(Amount)", "Name DESCENDING", condition), 0);
        return q;
    }
    static FILEOBJECT* open_file(WINDOWCONTEXT* w, const char* name) {
        LISTNODE* n = nullptr;
        LISTFINDKEY(&w->open_files, name, &n);
        return reinterpret_cast<FILEOBJECT*>(n);
    }
    static std::vector<std::string> lines(const std::string& bytes) {
        std::vector<std::string> out;
        size_t at = 0;
        // Splits on CR LF. Text after the last CR LF is dropped, and the files always end with
        // one.
        for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
            out.push_back(bytes.substr(at, end - at));
        return out;
    }
    // Another user holding the named lock of a path (without extension).
    struct OtherUser {
        uint32_t user = 0, client = 0, id = 0;
        LOCKHWND window = 0;
        // For as long as the object lives, a user named OTHER holds the named lock of the given
        // kind. The destructor releases everything in reverse order.
        OtherUser(const char* path, uint16_t kind) {
            window = qxlock::queue_create_window();
            EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "OTHER", &user), 0);
            EXPECT_EQ(LOCKOPENCLIENT(user, window, &client), 0);
            EXPECT_EQ(LOCKOPENNAMED(client, path, kind, &id), 0);
            char name[LOCKNAMELEN + 1] = {};
            EXPECT_EQ(LOCKSETNAMED(id, name), 0);
        }
        ~OtherUser() {
            LOCKCLOSENAMED(id);
            LOCKCLOSECLIENT(client);
            LOCKLOGOFF(user);
            qxlock::queue_destroy_window(window);
        }
    };
    // Whether another user could take the named lock now.
    bool lock_is_free(const char* path, uint16_t kind) {
        uint32_t user = 0, client = 0, id = 0;
        const LOCKHWND window = qxlock::queue_create_window();
        EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "PROBE", &user), 0);
        EXPECT_EQ(LOCKOPENCLIENT(user, window, &client), 0);
        EXPECT_EQ(LOCKOPENNAMED(client, path, kind, &id), 0);
        char name[LOCKNAMELEN + 1] = {};
        // LOCKSETNAMED returns 0 when the probe gets the lock, and the probe then gives it up at
        // once.
        const bool free = LOCKSETNAMED(id, name) == 0;
        LOCKCLOSENAMED(id);
        LOCKCLOSECLIENT(client);
        LOCKLOGOFF(user);
        qxlock::queue_destroy_window(window);
        return free;
    }
};

TEST_F(QueryFiles, SavedBytes) {
    QUERYRECORD* q = saved_query();
    // A lowercase name without an extension is saved uppercased, with .QXQ added.
    ASSERT_EQ(QRYSAVEQUERY(q, "D:\\sales"), 0);
    EXPECT_EQ(read("SALES.QXQ"),
              "QX\r\nCUST\r\nORDERS\r\n\r\nD \r\nSales\r\nAmount,Total.ORDERS\r\nGROUP Name, SUM (Amount)\r\n"
              "Amount > 5\r\nName DESCENDING \r\n");
    EXPECT_STREQ(q->file.path, "D:\\SALES.QXQ");
    EXPECT_TRUE(q->options & QO_FILE);
    EXPECT_NE(q->file.stamp, 0u);
    // Saving records the path and a time stamp, and leaves no lock held afterward.
    EXPECT_EQ(q->file.flags & NFL_HELD, 0);

    QUERYRECORD* u = make_query(QK_UPDATE);
    ASSERT_EQ(set_texts(u, "", "", "", "Amount > 5"), 0);
    char assignments[] = "Amount = 1 : Total.ORDERS = 2";
    uint16_t length = 1025;
    ASSERT_EQ(EXPRCHKEVAL(&host, assignments, u->text[QT_COLUMNS], EXC_SEVERAL | EXC_ALL_FILES, &length), 0);
    // The update's kind chooses .QXU, even though .QXQ was passed.
    ASSERT_EQ(QRYSAVEQUERY(u, "D:\\RAISE.QXQ"), 0);  // the kind chooses the extension
    EXPECT_EQ(read("RAISE.QXU"), "QX\r\nCUST\r\nORDERS\r\n\r\nAmount = 1:Total.ORDERS = 2\r\nAmount > 5\r\n");
    // Only the two saved files join the six database files, so no temporary file is left behind.
    EXPECT_EQ(folder(), (std::vector<std::string>{"CUST.QXD", "CUST.QXF", "ORDERS.QXD", "ORDERS.QXF",
                                                  "RAISE.QXU", "SALES.QXQ", "STOCK.QXD", "STOCK.QXF"}));
}

TEST_F(QueryFiles, SaveThenLoad) {
    QUERYRECORD* q = saved_query();
    q->header_options = QH_PAGE;
    ASSERT_EQ(QRYSAVEQUERY(q, "D:\\SALES"), 0);
    QUERYRECORD* r = make_query();
    r->options |= QO_LISTS;
    // The path is given in lowercase. Loading clears QO_LISTS and sets QO_FILE.
    ASSERT_EQ(QRYLOADQUERY(r, "d:\\sales.qxq"), 0);
    for (uint16_t k : {QT_COLUMNS, QT_REPORT, QT_ORDER, QT_CONDITION})
        EXPECT_EQ(bound_text(r, k), bound_text(q, k)) << k;
    EXPECT_STREQ(r->text[QT_TITLE], "Sales");
    EXPECT_EQ(r->header_options, QH_PAGE);
    EXPECT_EQ(r->options & (QO_FILE | QO_LISTS), QO_FILE);
    EXPECT_STREQ(r->file.path, "D:\\SALES.QXQ");
    EXPECT_EQ(r->file.stamp, q->file.stamp);
    EXPECT_EQ(opens, 0);  // both files are open already

    QUERYRECORD* u = make_query(QK_UPDATE);
    ASSERT_EQ(set_texts(u, "", "", "", "Amount > 5"), 0);
    char assignments[] = "Amount = 1 : Total.ORDERS = Total.ORDERS * 2";
    uint16_t length = 1025;
    ASSERT_EQ(EXPRCHKEVAL(&host, assignments, u->text[QT_COLUMNS], EXC_SEVERAL | EXC_ALL_FILES, &length), 0);
    ASSERT_EQ(QRYSAVEQUERY(u, "D:\\RAISE"), 0);
    QUERYRECORD* v = make_query(QK_UPDATE);
    ASSERT_EQ(QRYLOADUPDATE(v, "D:\\RAISE"), 0);
    EXPECT_EQ(bound_text(v, QT_COLUMNS), bound_text(u, QT_COLUMNS));
    EXPECT_EQ(bound_text(v, QT_CONDITION), bound_text(u, QT_CONDITION));
}

TEST_F(QueryFiles, LongTextsAreBrokenAndJoined) {
    // A condition of 200 characters.
    std::string condition = "Amount > 1000";
    while (condition.size() < 170) condition += " AND Amount < " + std::to_string(condition.size() * 7);
    // The literal " OR Name = \"" is 12 characters and the closing quote is 1, so subtracting 13
    // makes the condition exactly 200 characters.
    condition += " OR Name = \"" + std::string(200 - condition.size() - 13, 'n') + "\"";
    QUERYRECORD* q = saved_query(condition);
    ASSERT_EQ(source(q, QT_CONDITION), condition);
    ASSERT_EQ(condition.size(), 200u);
    ASSERT_EQ(QRYSAVEQUERY(q, "D:\\LONG"), 0);
    const std::vector<std::string> l = lines(read("LONG.QXQ"));
    // The 200 characters are split into three pieces. Each piece but the last ends in a backslash
    // that joins it to the next, and a piece is at most 80 characters plus that backslash.
    ASSERT_EQ(l.size(),
              12u);  // QX, two files, blank, options, title, columns, report, 3 condition lines, order
    EXPECT_EQ(l[8].back(), '\\');
    EXPECT_EQ(l[9].back(), '\\');
    EXPECT_NE(l[10].back(), '\\');
    EXPECT_LE(l[8].size(), 81u);
    // The blank where a piece was broken begins the next piece, so joining the pieces without
    // their backslashes gives back the condition.
    EXPECT_EQ(l[9][0], ' ');  // the blank a piece was broken at begins the next
    EXPECT_EQ(l[8].substr(0, l[8].size() - 1) + l[9].substr(0, l[9].size() - 1) + l[10],
              source(q, QT_CONDITION));
    QUERYRECORD* r = make_query();
    ASSERT_EQ(QRYLOADQUERY(r, "D:\\LONG"), 0);
    EXPECT_EQ(bound_text(r, QT_CONDITION), bound_text(q, QT_CONDITION));
}

TEST_F(QueryFiles, TextsEndingInABackslash) {
    QUERYRECORD* q = saved_query("Name = \"C:\\DATA\\");
    // 79 characters and a backslash make 80, the longest title that fits the 81-byte buffer.
    std::snprintf(q->text[QT_TITLE], 81, "%s", (std::string(79, 't') + "\\").c_str());
    ASSERT_EQ(QRYSAVEQUERY(q, "D:\\PATHS"), 0);
    const std::vector<std::string> l = lines(read("PATHS.QXQ"));
    ASSERT_EQ(l.size(), 12u);
    // A text that ends in a backslash is written with that backslash doubled and followed by an
    // empty line, so it is not read as a continuation. The two extra lines give 12 in all.
    EXPECT_EQ(l[5], std::string(79, 't') + "\\\\");
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[9], "Name = \"C:\\DATA\\\\");
    EXPECT_EQ(l[10], "");
    QUERYRECORD* r = make_query();
    ASSERT_EQ(QRYLOADQUERY(r, "D:\\PATHS"), 0);
    EXPECT_EQ(bound_text(r, QT_CONDITION), bound_text(q, QT_CONDITION));
    EXPECT_EQ(bound_text(r, QT_ORDER), bound_text(q, QT_ORDER));
    EXPECT_STREQ(r->text[QT_TITLE], q->text[QT_TITLE]);
}

TEST_F(QueryFiles, LoadErrors) {
    const std::string texts = "  \r\n\r\nAmount\r\n\r\n\r\n\r\n";
    const struct {
        std::string bytes;
        uint16_t error;
    } cases[] = {
        {"qx\r\nCUST\r\n\r\n" + texts, 67},
        {"QXQ\r\nCUST\r\n\r\n" + texts, 67},
        {"", 67},
        {"QX\r\n\r\n" + texts, 44},
        {"QX\r\n", 44},
        {"QX\r\n" + std::string(256, 'C') + "\r\n\r\n" + texts, 67},
        {"QX\r\nCUST\r\n\r\n  \r\n" + std::string(81, 't') + "\r\n", 67},
        {"QX\r\nCUST\r\n\r\n  \r\nTitle\r\nAmount\r\n\r\n", 10},
        {"QX\r\nCUST\r\n\r\n  \r\nTitle\r\nAmount\r\n\r\nAmount +\r\n\r\n", 83},
        {"QX\r\nNOSUCH\r\n\r\n" + texts, 52},
    };
    for (const auto& c : cases) {
        write("BAD.QXQ", c.bytes);
        QUERYRECORD* q = make_query();
        EXPECT_EQ(QRYLOADQUERY(q, "D:\\BAD"), c.error) << c.bytes;
    }
    QUERYRECORD* q = make_query();
    EXPECT_EQ(QRYLOADQUERY(q, "D:\\MISSING"), 68);
    // QRYLOADUPDATE looks for BAD.QXU, which does not exist, so it gives 68 like a missing file.
    EXPECT_EQ(QRYLOADUPDATE(q, "D:\\BAD"), 68);  // an update file is .QXU
}

TEST_F(QueryFiles, LongDatabaseFileLines) {
    // An SQL table line longer than 63 characters names the file after its
    // qualifier's point; the texts that follow are read as texts.
    const std::string line = "SOURCE:" + std::string(90, 'Q') + ".CUST";
    write("SQL.QXQ", "QX\r\n" + line + "\r\n\r\nD \r\nTitle\r\nName\r\n\r\nAmount > 5\r\n\r\n");
    QUERYRECORD* q = make_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\SQL"), 0);
    EXPECT_EQ(opens, 0);
    EXPECT_STREQ(q->text[QT_TITLE], "Title");
    EXPECT_EQ(source(q, QT_COLUMNS), "Name");
    EXPECT_EQ(source(q, QT_CONDITION), "Amount > 5");

    // Saving a line over 255 characters is refused, naming it.
    std::string directory = "SOURCE" + std::string(250, 'S') + ":";
    char* saved_directory = orders->directory;
    const uint16_t saved_share = orders->share;
    orders->directory = directory.data();
    orders->share = SH_SQL;
    QUERYRECORD* s = saved_query();
    const uint16_t r = QRYSAVEQUERY(s, "D:\\LONGNAME");
    // The shared ORDERS object is restored straight after the save, before any check can stop the
    // test.
    orders->directory = saved_directory;
    orders->share = saved_share;
    EXPECT_EQ(r, 14);
    // The error text is the refused line, cut to 80 characters.
    EXPECT_EQ(std::string(QXGETERRORTEXT()), (directory + "ORDERS").substr(0, 80));
    EXPECT_FALSE(std::filesystem::exists(dir() / "LONGNAME.QXQ"));
}

TEST_F(QueryFiles, FileLinesOfOtherKinds) {
    QUERYRECORD* q = saved_query();
    const uint16_t saved_share = orders->share;
    orders->share |= SH_DBASE;
    const uint16_t r = QRYSAVEQUERY(q, "D:\\DBASE");
    orders->share = saved_share;
    ASSERT_EQ(r, 0);
    // With SH_DBASE, the file's line gets .DBF added.
    EXPECT_EQ(lines(read("DBASE.QXQ"))[2], "ORDERS.DBF");
}

TEST_F(QueryFiles, OpeningTheFilesNamed) {
    // ORDERS is open in the second window only; STOCK is open nowhere.
    write("Q.QXQ", "QX\r\nORDERS\r\nSTOCK.DBF\r\nSTOCK\r\n\r\n  \r\n\r\nTotal\r\n\r\n\r\n\r\n");
    FILEOBJECT* first_current = win2->current_file;
    win2->current_file = nullptr;
    QUERYRECORD* q = make_query();
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\Q"), 0);
    EXPECT_EQ(win2->current_file, first_current);  // the first line's file, where it is open
    // ORDERS is found already open in the second window and becomes its current file. STOCK is
    // listed twice but opened only once.
    EXPECT_EQ(states, (std::vector<int>{20}));
    EXPECT_EQ(open_names, (std::vector<std::string>{"STOCK"}));  // once: then it is open
    EXPECT_EQ(open_mode, 2048);
    EXPECT_EQ(recorded, (std::vector<std::string>{"STOCK/0"}));
    EXPECT_NE(open_file(win1, "STOCK"), nullptr);

    write("N.QXQ", "QX\r\nSTOCK2\r\n\r\n  \r\n\r\n\r\n\r\n\r\n\r\n");
    make_file("STOCK2", "Shelf;NMI;;0;0\r\n");
    ASSERT_EQ(QRYLOADQUERY(q, "D:\\N"), 0);
    // STOCK2 is opened with a different mode from STOCK, and it becomes the first window's current
    // file.
    EXPECT_EQ(open_mode, 33);
    EXPECT_EQ(recorded.back(), "STOCK2/33");
    EXPECT_EQ(win1->current_file, open_file(win1, "STOCK2"));
}

TEST_F(QueryFiles, QbeLinesAfterTheTexts) {
    write("QBE.QXQ", "QX\r\nCUST\r\n\r\n  \r\nT\r\nName\r\n\r\nAmount > 1\r\n\r\nx\r\n[QBE 1]\r\n");
    QUERYRECORD* q = make_query();
    // One extra line before [QBE 1] gives 225, yet the texts and QO_FILE are kept.
    EXPECT_EQ(QRYLOADQUERY(q, "D:\\QBE"), 225);
    EXPECT_EQ(source(q, QT_CONDITION), "Amount > 1");
    EXPECT_TRUE(q->options & QO_FILE);
    write("QBE.QXQ",
          "QX\r\nCUST\r\n\r\n  \r\nT\r\nName\r\n\r\nAmount > 1\r\n\r\n1\r\n2\r\n3\r\n4\r\n5\r\n[QBE]\r\n");
    // With exactly five lines between the texts and [QBE], the load succeeds.
    EXPECT_EQ(QRYLOADQUERY(q, "D:\\QBE"), 0);  // only five further lines are read
}

TEST_F(QueryFiles, FailedSaveKeepsTheOldFile) {
    sharing = 2;  // every file is locked
    QUERYRECORD* q = saved_query();
    ASSERT_EQ(QRYSAVEQUERY(q, "D:\\KEEP"), 0);
    const std::string before = read("KEEP.QXQ");
    // A column text whose source does not fit 1025 characters.
    std::string tokens;
    // 300 pairs of 0xFF and TK_DESCENDING: as source this is too long for 1025 characters, so the
    // save fails with 33.
    for (int k = 0; k < 300; ++k) tokens += qtest::bytes({0xFF, TK_DESCENDING});
    std::memcpy(q->text[QT_COLUMNS], tokens.c_str(), tokens.size() + 1);
    EXPECT_EQ(QRYSAVEQUERY(q, "D:\\KEEP"), 33);
    EXPECT_EQ(read("KEEP.QXQ"), before);
    EXPECT_EQ(q->file.flags & NFL_HELD, 0);
    EXPECT_TRUE(lock_is_free("D:\\KEEP", NFK_QUERY));
    // Seven files are the six database files and KEEP.QXQ.
    EXPECT_EQ(folder().size(), 7u);  // no temporary file is left
    // Failing over another existing file: that file and the record's name stay.
    write("OTHER.QXQ", "QX\r\nCUST\r\n\r\n");
    // A failed save over another file leaves that file untouched and keeps the record's path at
    // KEEP.
    EXPECT_EQ(QRYSAVEQUERY(q, "D:\\OTHER"), 33);
    EXPECT_EQ(read("OTHER.QXQ"), "QX\r\nCUST\r\n\r\n");
    EXPECT_STREQ(q->file.path, "D:\\KEEP.QXQ");
    EXPECT_TRUE(lock_is_free("D:\\OTHER", NFK_QUERY));
    std::filesystem::remove(dir() / "OTHER.QXQ");

    // Another user holds the lock: nothing is written.
    QUERYRECORD* r = saved_query("Amount < 3");
    {
        // Leaving this scope releases OTHER's lock.
        OtherUser other("D:\\KEEP", NFK_QUERY);
        EXPECT_EQ(QRYSAVEQUERY(r, "D:\\KEEP"), 137);
        EXPECT_STREQ(lock_user, "OTHER");
    }
    EXPECT_EQ(read("KEEP.QXQ"), before);
    // r was never saved, so its path stays empty after the refusal.
    EXPECT_EQ(r->file.path[0], 0);
    // With the lock free, the save replaces the file, and the lock is released again afterward.
    ASSERT_EQ(QRYSAVEQUERY(r, "D:\\KEEP"), 0);  // replaces it
    EXPECT_NE(read("KEEP.QXQ"), before);
    EXPECT_STREQ(r->file.path, "D:\\KEEP.QXQ");
    EXPECT_TRUE(lock_is_free("D:\\KEEP", NFK_QUERY));
    EXPECT_EQ(folder().size(), 7u);
}

TEST_F(QueryFiles, SaveNeedsACurrentFile) {
    QUERYRECORD* q = saved_query();
    current = win2;
    win2->current_file = nullptr;
    // Saving with the current window having no current file gives 44 and writes no file.
    EXPECT_EQ(QRYSAVEQUERY(q, "D:\\NONE"), 44);
    EXPECT_FALSE(std::filesystem::exists(dir() / "NONE.QXQ"));
}

}  // namespace
