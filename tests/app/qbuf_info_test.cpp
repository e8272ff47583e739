// File and field information (FILEINFO, FIELDINFO$ and the functions that ask
// about one file) and the status reports, on files made through the file layer.
#include <sstream>

#include "formview/fileinfo.h"
#include "formview_support.h"
#include "forked_copy.h"
#include "interp/channels.h"
#include "interp_support.h"
#include "qx/lock.h"

using namespace fvtest;

namespace {

// Fixture that creates CUST with the text fields Name (width 10) and City (width 8), opens it and
// stores Bob of Oslo and Ann of Lima, so each test starts with two records and `cust` as the
// current file.
class QbufInfo : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", "Name;TXT;10;0;0\r\nCity;TXT;8;1;0\r\n");
        // The open must succeed before `current()` is taken as `cust`, and before the records are
        // added to it.
        ASSERT_EQ(open("CUST").code, 0);
        cust = current();
        add(cust, {{"Name", "Bob"}, {"City", "Oslo"}});
        add(cust, {{"Name", "Ann"}, {"City", "Lima"}});
    }
    // A result that is not text comes back as "", so a wrong result type fails the comparison
    // instead of reading a text that isn't there.
    std::string eval_text(const std::string& expression) {
        auto e = interptest::evaluate(expression);
        EXPECT_EQ(e.error, 0) << expression;
        return e.value.type == DML_TEXT ? e.text() : "";
    }
    // Widens a 16-bit integer or 32-bit long to double; any other result type is read as a real.
    double eval_number(const std::string& expression) {
        auto e = interptest::evaluate(expression);
        EXPECT_EQ(e.error, 0) << expression;
        switch (e.value.type) {
            case DML_INTEGER: return e.value.v.i16;
            case DML_LONG: return e.value.v.i32;
            default: return e.value.v.real;
        }
    }
    // A final newline adds no empty entry, but blank lines inside the text are kept, so `out[1] ==
    // ""` checks the report's blank line.
    std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    FILEOBJECT* cust = nullptr;
};

// A lowercase file name still finds CUST. OPEN gives 0 for a missing file and -1 for one already
// open; a missing file raises 5 with its name as the text, and an unknown field raises 16.
TEST_F(QbufInfo, FunctionsAnswerFromTheOpenFile) {
    EXPECT_EQ(eval_number("RECCOUNT(\"CUST\")"), 2);
    EXPECT_EQ(eval_number("FILEINFO(\"CUST\", 1)"), 2);
    EXPECT_EQ(eval_number("FILEINFO(\"cust\", 0)"), 0);
    EXPECT_EQ(eval_number("OPEN(\"NOPE\")"), 0);
    EXPECT_EQ(eval_number("OPEN(\"CUST\")"), -1);
    auto nope = interptest::run_command("? FILEINFO(\"NOPE\", 1)");
    EXPECT_EQ(nope.code, 5);
    EXPECT_EQ(nope.text, "NOPE");
    EXPECT_EQ(eval_text("FIELDINFO$(\"City\", 0)"), "TXT");
    // "City.CUST" names the field together with its file; kind 4 gives City's width, 8, as text.
    EXPECT_EQ(eval_text("FIELDINFO$(\"City.CUST\", 4)"), "8");
    EXPECT_EQ(eval_text("FIELDINFO$(\"City\", 1)"), "");
    auto unknown = interptest::run_command("? FIELDINFO$(\"Town\", 0)");
    EXPECT_EQ(unknown.code, 16);
    // Successive serial numbers, the counter raised in the file's header.
    const double first = eval_number("SER(Name, 1)");
    EXPECT_EQ(eval_number("SER(Name, 1)"), first + 1);
    // Without the second argument SER doesn't raise the counter, so two calls in a row both give
    // first + 2.
    EXPECT_EQ(eval_number("SER(Name)"), first + 2);
    EXPECT_EQ(eval_number("SER(Name)"), first + 2);
}

TEST_F(QbufInfo, KindsOfFileInformation) {
    struct Case {
        uint16_t kind;
        int32_t value;
    };
    // Kind 6 is compared with the header's block size and kind 16 with the record count. Kind 200
    // is unknown and still gives 0 without an error.
    const Case cases[] = {
        {0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}, {6, int32_t(cust->header.block_size)}, {8, 5}, {9, 0},
        {10, 0}, {13, 0}, {14, 0}, {15, -1}, {16, 2}, {19, 0}, {200, 0},
    };
    // Reads the first record so the table's values are taken with a current record.
    ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST); }).code, 0);
    for (const Case& c : cases) {
        // Preset to 99, so a kind that writes nothing fails the value check.
        int32_t value = 99;
        // Run inside `caught` so that a raised error is checked apart from the return code; both
        // must be 0.
        Caught error = caught([&] { EXPECT_EQ(GETFILEINFO("CUST", c.kind, &value), 0) << c.kind; });
        EXPECT_EQ(error.code, 0) << c.kind;
        EXPECT_EQ(value, c.value) << c.kind;
    }
    int32_t value = 0;
    // An empty name means the current file; kind 5 gives the header's block count.
    EXPECT_EQ(GETFILEINFO("", 5, &value), 0);
    EXPECT_EQ(value, int32_t(cust->header.blocks));
    // For a missing file, kind 15 returns 0 and gives 0, while kind 3 returns 5.
    EXPECT_EQ(GETFILEINFO("NOPE", 15, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(GETFILEINFO("NOPE", 3, &value), 5);
    // A new record not yet stored.
    ASSERT_EQ(FILENEWREC(cust, NR_BLANK | NR_RELEASE), 0);
    ASSERT_EQ(FILENEWRECID(cust), 0);
    // With an unsaved new record, kinds 13 and 14 give -1 where the stored first record gave 0.
    EXPECT_EQ(GETFILEINFO("CUST", 13, &value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(GETFILEINFO("CUST", 14, &value), 0);
    EXPECT_EQ(value, -1);
    // "*" answers without a file; no current file gives 44.
    qx::interp::g_channels.input_ended = -1;
    EXPECT_EQ(GETFILEINFO("*", 11, &value), 0);
    EXPECT_EQ(value, -1);
    // Reset so the kind 16 check and later tests don't see an ended input.
    qx::interp::g_channels.input_ended = 0;
    EXPECT_EQ(GETFILEINFO("*", 16, &value), 0);
    EXPECT_EQ(value, 0);
    // With no current file, kind 1 returns 44 but kind 15 still answers 0. Restoring `cust`
    // afterwards keeps the fixture's state for TearDown.
    CURWINDOW->current_file = nullptr;
    EXPECT_EQ(GETFILEINFO("", 1, &value), 44);
    EXPECT_EQ(GETFILEINFO("", 15, &value), 0);
    EXPECT_EQ(value, 0);
    CURWINDOW->current_file = cust;
}

TEST_F(QbufInfo, FieldInformationKinds) {
    // QTY is indexed (IXD); NOTE is calculated (CLC) and has attached FRM, VAL, HLP and COM lines.
    // Kinds 5 to 8 return those texts, and fields without them give "".
    make("ORD", "QTY;NUM IXD;9999;0;0\r\nNOTE;TXT CLC;12;1;0>>>>\r\n FRM \"a\" + \"b\"\r\n VAL 1 = 1\r\n HLP help me\r\n COM a comment\r\n");
    ASSERT_EQ(open("ORD").code, 0);
    FILEOBJECT* ord = current();
    char out[4100];
    const struct {
        const char* field;
        uint16_t kind;
        const char* text;
    } cases[] = {
        {"QTY", 0, "NUM"}, {"QTY", 3, "IXD"}, {"QTY", 4, "9999."}, {"NOTE", 1, "CLC"}, {"NOTE", 5, "\"a\" + \"b\""},
        {"NOTE", 6, "1 = 1"}, {"NOTE", 7, "help me"}, {"NOTE", 8, "a comment"}, {"QTY", 5, ""}, {"NOTE", 9, ""},
    };
    for (const auto& c : cases) {
        // Filling with 'x' makes an unwritten or unterminated buffer fail STREQ instead of
        // matching leftover text.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(GETFIELDINFO(field(ord, c.field), c.kind, out), 0) << c.field << c.kind;
        EXPECT_STREQ(out, c.text) << c.field << " " << c.kind;
    }
}

TEST_F(QbufInfo, TheRecordCountIsReadAfreshFromTheHeader) {
    // A forked process logs on as another user with its own session and lock client, then stores
    // one blank record in CUST and closes it. Exit codes 2, 3 and 4 tell which setup step failed.
    qxtest::Copy other([](qxtest::Channel& ch) {
        FILESESSION* s = nullptr;
        if (qx::fe::session_create(&s) || !qx::fe::session_cache(s)) ::_exit(2);
        uint32_t user = 0, client = 0;
        const LOCKHWND window = qxlock::queue_create_window();
        if (LOCKLOGON(0, 0, 0, 0, 0, "OTHER", &user) || LOCKOPENCLIENT(user, window, &client)) ::_exit(3);
        s->client = client;
        s->user = user;
        s->client_ptr = &s->client;
        FILEOBJECT* f = nullptr;
        if (FILEOPENBYNAME(s, 0, nullptr, "C:\\CUST.QXF", nullptr, nullptr, SH_WRITE | SH_DELETE, nullptr, &f))
            ::_exit(4);
        uint32_t answer = FILENEWREC(f, NR_BLANK | NR_RELEASE);
        if (!answer) answer = FILEWRITEREC(f, 0);
        if (!answer) answer = FILECLOSEFREE(f, 0);
        ch.send(answer);
        // The child waits here, keeping its client logged on until the parent has read the count.
        ch.recv();
        LOCKCLOSECLIENT(client);
        LOCKLOGOFF(user);
    });
    EXPECT_EQ(other.recv(), 0u);
    int32_t count = 0;
    EXPECT_EQ(caught([&] { GETFILEINFO("CUST", 16, &count); }).code, 0);
    // Three records means kind 16 read the header as it is now, not the count this process saw
    // before.
    EXPECT_EQ(count, 3);
    other.send(0);
    // `wait` gives the child's exit status, which is 0 once it has logged off normally.
    EXPECT_EQ(other.wait(), 0);
}

TEST_F(QbufInfo, TheFileStatusReport) {
    // In single-user mode the report has no access-mode line, so the lines below sit at fixed
    // indexes.
    SHARINGMODE = SHARING_SINGLE;
    auto ran = interptest::run_command("STATUS FILE \"CUST\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    const auto out = lines(ran.output);
    ASSERT_GE(out.size(), 8u) << ran.output;
    EXPECT_EQ(out[0].rfind("File status report for: C:\\", 0), 0u) << out[0];
    EXPECT_NE(out[0].find("CUST.QXF     "), std::string::npos) << out[0];
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], "File is valid             Record count: 2");
    EXPECT_EQ(out[3], "Password:      No         Field count:  2");
    EXPECT_EQ(out[4], "Privileges:    All        Index count:  0");
    EXPECT_EQ(out[5].rfind("Block size:    ", 0), 0u) << out[5];
    EXPECT_NE(out[5].find("File size:    "), std::string::npos) << out[5];
    EXPECT_EQ(out[5].substr(out[5].size() - 2), "V5") << out[5];
    // Columns are padded with spaces, never tabs.
    EXPECT_EQ(ran.output.find('\t'), std::string::npos);
    EXPECT_NE(ran.output.find("Field name      Properties       Format               Location\n    Formula\n"),
              std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("\nName           TXT             10"), std::string::npos) << ran.output;

    EXPECT_EQ(interptest::run_command("STATUS FILE \"NOPE\"").code, 5);
    // With locking between users the access mode comes first.
    SHARINGMODE = SHARING_LOCAL;
    ran = interptest::run_command("STATUS FILE \"CUST\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    EXPECT_NE(ran.output.find("\n\nAccess mode:   Shared RW-RW\nFile is valid"), std::string::npos) << ran.output;
    // A missing file raises 5; an empty name raises 40.
    EXPECT_EQ(interptest::run_command("STATUS FILE \"\"").code, 40);
}

TEST_F(QbufInfo, AttachedTextsWrapAfterColumn65) {
    // The formula is 100 characters, 98 x's and two quotes. "    FRM " plus its first 57
    // characters makes 65 columns, and the other 43 characters follow on a line indented by 8.
    const std::string formula = "\"" + std::string(98, 'x') + "\"";
    make("LONG", "NOTE;TXT CON;100;0;0>\r\n FRM " + formula + "\r\n");
    ASSERT_EQ(open("LONG").code, 0);
    auto ran = interptest::run_command("STATUS FILE \"LONG\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    const auto out = lines(ran.output);
    size_t at = 0;
    while (at < out.size() && out[at].rfind("NOTE", 0) != 0) ++at;
    ASSERT_LT(at + 3, out.size()) << ran.output;
    // A trailing '>' on the field's line marks that attached texts follow.
    EXPECT_EQ(out[at].back(), '>') << out[at];
    EXPECT_EQ(out[at + 1], "    FRM " + formula.substr(0, 57));
    EXPECT_EQ(out[at + 2], "        " + formula.substr(57));
    EXPECT_EQ(out[at + 3], "");
}

TEST_F(QbufInfo, TheSystemStatusReportListsEachOpenFile) {
    make("ORD", "QTY;NUM;9999;0;0\r\n");
    ASSERT_EQ(open("ORD").code, 0);
    // With CUST and ORD open, the report counts 2 files open and 2 available, and gives a "File:"
    // line with the full path for each.
    auto ran = interptest::run_command("STATUS");
    ASSERT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output.rfind("System status report on ", 0), 0u) << ran.output;
    EXPECT_NE(ran.output.find("\nFiles open:      2\n"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("\nFiles available: 2\n"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("\nFile: C:\\CUST.QXF\n"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("\nFile: C:\\ORD.QXF\n"), std::string::npos) << ran.output;
}

}  // namespace
