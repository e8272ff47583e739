// Assignment to fields, INPUT into fields and FILLARRAY of the current
// window's files, fields and indexes.
#include <fstream>

#include "formview_support.h"
#include "interp_support.h"

using namespace fvtest;

namespace {

// Makes a file CUST with the fields NAME, AMOUNT and TAGS, opens it as the current window's file
// and starts a blank record, so each test's statements work on that record.
class InterpFields : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST",
             "NAME;TXT;10;0;0\r\n"
             "AMOUNT;NUM;9999.99;1;0\r\n"
             "TAGS;TXT;8 M5;2;0\r\n");
        ASSERT_EQ(open("CUST").code, 0);
        cust = current();
        ASSERT_EQ(FILENEWREC(cust, NR_BLANK | NR_RELEASE), 0);
    }
    void TearDown() override {
        // Clears the error number a refused statement leaves behind, so the next test does not
        // start with it.
        qx::interp::g_run.err_number = 0;
        FileLayerTest::TearDown();
    }
    FILEOBJECT* cust = nullptr;
};

TEST_F(InterpFields, AssignmentsAndInputReachTheRecord) {
    std::ofstream(dir() / "IN.TXT", std::ios::binary) << "12.5,blue\r\n";
    auto ran = interptest::run_command(
        "NAME = \"Smith\" : AMOUNT = 0 ? 1 : 7 : TAGS(2) = \"red\" : OPEN \"IN.TXT\" FOR INPUT : "
        "INPUT AMOUNT : INPUT TAGS(3) : CLOSE INPUT");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(value(cust, "NAME"), "Smith");
    EXPECT_EQ(value(cust, "AMOUNT"), "12.5");
    FIELDREC* tags = field(cust, "TAGS");
    // TAGS has elements, and element picks the one FIELDVALUETRIMMED reads; it is set back to 0 so
    // later reads of the field are not left on element 3.
    tags->element = 2;
    EXPECT_STREQ(FIELDVALUETRIMMED(tags), "red");
    tags->element = 3;
    EXPECT_STREQ(FIELDVALUETRIMMED(tags), "blue");
    tags->element = 0;
    ran = interptest::run_command("TAGS(5) = \"x\"");
    // Elements 2 and 3 were accepted above, but element 5 is refused with 102.
    EXPECT_EQ(ran.code, 102);
}

TEST_F(InterpFields, FillArrayNamesFilesFieldsAndIndexes) {
    auto ran = interptest::run_command(
        "DIM fa$(5) : FILLARRAY fa$, 1 : ? fa$(0); \",\"; fa$(1); \",\"; fa$(2); \",\"; fa$(3); \"|\" : "
        "FILLARRAY fa$(1), 0 : ? fa$(0); \",\"; fa$(1); \",\"; fa$(2); \"|\" : ERASE fa$");
    EXPECT_EQ(ran.code, 0) << ran.text;
    // With 1, FILLARRAY puts the field names in fa$(0) to fa$(2) and leaves fa$(3) empty. With 0
    // on fa$(1), it writes from index 1: CUST goes there, fa$(2) is empty, and fa$(0) keeps NAME
    // from the first fill.
    EXPECT_EQ(ran.output, "NAME,AMOUNT,TAGS,|\nNAME,CUST,|\n");
    ran = interptest::run_command("DIM fb$(1) : FILLARRAY fb$, 1");
    EXPECT_EQ(ran.code, 102);
    // The failed fill reports 102, and its message text names the array fb$.
    EXPECT_EQ(ran.text, "fb$");
    // The failing command never reached an ERASE, so fb$ is erased here to free the name for later
    // commands.
    interptest::run_command("ERASE fb$");
}

}  // namespace
