// Statement ends of bound text, its length, and the colour classes of the
// program editor.
#include "query_host.h"

namespace {

using qtest::bytes;
using qtest::hex;

class Walker : public qtest::QueryHost {
protected:
    // A bind failure is recorded with the typed text but does not end the test; whatever was
    // written to out is still returned, so a later check fails on its content instead. Every
    // caller in this file keeps the default flags of 2.
    std::string bound(const std::string& typed, uint16_t flags = 2) {
        std::string out;
        EXPECT_EQ(bind(typed, flags, cust, &out), 0) << typed;
        return out;
    }
    // Offset at which CBNDSTAT stops, and the text from there.
    static size_t stop(const std::string& text, uint16_t flags, FILEOBJECT* file = nullptr) {
        // CBNDSTAT returns a pointer into the same buffer, so the difference is the byte offset of
        // the stop. Reaching the terminating NUL gives text.size(), which is what
        // LongTokensAndIndentationNeverStop and QueryUseMarks compare against.
        return static_cast<size_t>(CBNDSTAT(text.c_str(), flags, file) - text.c_str());
    }
};

TEST_F(Walker, StatementEnds) {
    // Set up first because the CREATEOBJECT and o.Item cases refer to o.
    var("o");
    const struct {
        const char* typed;
        uint16_t flags;
        const char* rest;  // uncrunched text from the stop, "" at the NUL
    } cases[] = {
        {"IF Amount > 5 THEN PRINT 1 ELSE PRINT 2", 0x20, ""},
        {"IF Amount > 5 THEN PRINT 1 ELSE PRINT 2", 0, "ELSE PRINT 2"},
        {"IF Amount THEN IF Name THEN PRINT 1 ELSE PRINT 2 ELSE PRINT 3", 0x20, ""},
        {"PRINT 1 ELSE IF Name THEN PRINT 1 ELSE PRINT 2", 0x20, "ELSE IF Name THEN PRINT 1 ELSE PRINT 2"},
        {"THEN IF Name THEN PRINT 1 ELSE PRINT 2 ELSE PRINT 3", 0x20, "ELSE PRINT 3"},
        {"PRINT 1: PRINT 2", 0, ":PRINT 2"},
        {"PRINT 1: PRINT 2", 0x08, ""},
        {"PRINT \"a:b\": PRINT 2", 0, ":PRINT 2"},
        {"o = CREATEOBJECT(\"x\"): PRINT 2", 0, ":PRINT 2"},
        {"o.Item(\"a:b\", 1): PRINT 2", 0, ":PRINT 2"},
        {"PRINT 1 ' note: more", 0, ""},
        {"REM a: b", 0, ""},
        {"Amount, Name ON Total", 0x04, "ON Total"},
        {"Amount, Name ON Total", 0, ""},
        {"Amount, Name REPORT Total", 0x10, "REPORT Total"},
        {"Amount, Name REPORT Total", 0x90, ""},
        {"Amount ORDER Total", 0x90, "ORDER Total"},
        {"Amount WHERE Total", 0x10, "WHERE Total"},
        {"Amount TO Total", 0x10, "TO Total"},
        {"Amount APPEND", 0x10, "APPEND "},
        {"Amount ASK", 0x10, "ASK "},
        {"Amount END", 0x10, "END "},
        {"Amount WHERE Total", 0, ""},
        {"Amount, $", 0x10, "$"},
        {"Amount, $", 0, ""},
    };
    // Each text is bound with the default flags and only the walk's flags vary, so pairs of rows
    // isolate one flag. For example, "PRINT 1: PRINT 2" stops at the colon with 0 but runs to the
    // NUL with 0x08. In these cases colons inside quotes, call arguments, comments and REM do not
    // stop the walk.
    for (const auto& c : cases) {
        const std::string text = bound(c.typed);
        const size_t at = stop(text, c.flags);
        // The rest is uncrunched so the expectation can be written as text. That is why ": PRINT
        // 2" comes back as ":PRINT 2" and a trailing keyword gains a blank.
        EXPECT_EQ(uncrunch(text.substr(at)), c.rest) << c.typed << " / " << std::hex << c.flags;
    }
}

TEST_F(Walker, LongTokensAndIndentationNeverStop) {
    // CREATEOBJECT's id byte is a double quote; an indentation of 58 blanks
    // has a colon for its count.
    const std::string text = bytes({0x1B, ':', 0xFF, 0xFF, 0x22, '(', '1', ')', ':', 'x'});
    // Offset 8 is the colon after ')'. The colon and the quote inside the longer tokens at offsets
    // 1 and 4 are not taken as a statement end.
    EXPECT_EQ(stop(text, 0), 8u);
    // With 0x08 colons do not stop the walk, so it reaches the NUL.
    EXPECT_EQ(stop(text, 0x08), text.size());
}

TEST_F(Walker, QueryUseMarks) {
    const std::string text = bound("Amount + Total.ORDERS + 1");
    // Both marks are cleared first so that only the walks below can set them.
    cust->host.query = orders->host.query = 0;
    stop(text, 0);
    EXPECT_EQ(cust->host.query | orders->host.query, 0);
    // Only the CBS_MARK_FIELDS walk sets FHQ_USED on cust and orders; the flag-0 walk above leaves
    // both clear.
    stop(text, CBS_MARK_FIELDS);
    EXPECT_EQ(cust->host.query, FHQ_USED);
    EXPECT_EQ(orders->host.query, FHQ_USED);

    const std::string all = bound("ALL");
    cust->host.query = 0;
    stop(all, 0, cust);
    EXPECT_EQ(cust->host.query, 0);
    // ALL marks the file passed in only when CBS_MARK_ALL is given. With a null file the walk
    // still runs to the end.
    stop(all, CBS_MARK_ALL, cust);
    EXPECT_EQ(cust->host.query, FHQ_USED);
    EXPECT_EQ(stop(all, CBS_MARK_ALL, nullptr), all.size());
}

TEST_F(Walker, Lengths) {
    EXPECT_EQ(VCRSTRLEN(nullptr), 0u);
    EXPECT_EQ(VCRSTRLEN(""), 0u);
    const std::string pad = bound("x$ = PAD$(Name, 5) + Foo.Bar");
    // The bound text contains a 0xFF-led token, checked next, so this shows the count runs through
    // such tokens to the real NUL.
    EXPECT_EQ(VCRSTRLEN(pad.c_str()), pad.size());
    EXPECT_NE(pad.find(bytes({0xFF, 0x4B})), std::string::npos);
    // A token id that is no reference kind is two bytes, whatever follows.
    EXPECT_EQ(VCRSTRLEN(bytes({0xFF, 0xF8, 'a', 'b', 'c', 'd', 'e'}).c_str()), 7u);
    // A late-bound record holds zero bytes: stepped over by its length.
    std::string late = bytes({0xFF, 0xC6, 10, 0, 0, 0, 0, 1, '.', 'x', '+'});
    late.push_back('\0');
    // Eleven is the whole record plus the three bytes after it; the zero bytes inside the record
    // do not end the count.
    EXPECT_EQ(VCRSTRLEN(late.c_str()), 11u);
    // Cut short by the NUL: no step past it.
    EXPECT_EQ(VCRSTRLEN(bytes({'a', 0xFF}).c_str()), 2u);
    // A lead byte right before the NUL counts as one byte, and two lead bytes as two; the count
    // never reads past the terminator.
    EXPECT_EQ(VCRSTRLEN(bytes({'a', 0xFF, 0xFF}).c_str()), 3u);
    // An unclosed quote also ends at the NUL.
    EXPECT_EQ(VCRSTRLEN(bytes({'"', 'a'}).c_str()), 2u);
}

TEST_F(Walker, ColourClasses) {
    const uint8_t P = EXCLASS_PLAIN, C = EXCLASS_COMMENT, K = EXCLASS_KEYWORD, N = EXCLASS_NAME;
    const struct {
        const char* typed;
        bool program;
        const char* text;
        std::vector<uint8_t> classes;
    } cases[] = {
        {"IF a% > 5 THEN x$=\"q\" ' hi", false, "IF a% > 5 THEN x$ = \"q\"' hi",
         {K, K, P, N, N, P, K, P, P, P, K, K, K, K, P, N, N, P, K, P, P, P, P, K, C, C, C}},
        {"   REM a: b", true, "   REM a: b", {P, P, P, K, K, K, C, C, C, C, C}},
        {"SQL SELECT", false, "SQL SELECT", {K, K, K, K, K, K, K, K, K, K}},
        {"x = (Full Name & 1):y", false, "x = (Full Name &1):y",
         {N, N, K, P, K, N, N, N, N, N, N, N, N, N, N, N, P, K, K, N}},  // '&' ends the name as a suffix
    };
    for (const auto& c : cases) {
        // Twice the typed length plus two leaves room for the crunched form and its terminator.
        std::string crunched(std::strlen(c.typed) * 2 + 2, '\0');
        // The third argument is 1 for the program case, where the leading blanks stay plain
        // characters in the output.
        CBCRUNCH(c.typed, crunched.data(), c.program ? 1 : 0);
        char text[128];
        uint8_t classes[128];
        // length goes in as the capacity of both text and classes, and comes back as the number of
        // characters written, one class per character.
        uint16_t length = sizeof text;
        ASSERT_EQ(EXUNCRUNBUFF(crunched.c_str(), text, classes, &length), 0) << c.typed;
        EXPECT_EQ(std::string(text), c.text);
        // Only the first length entries of classes are compared.
        EXPECT_EQ(std::vector<uint8_t>(classes, classes + length), c.classes) << c.typed;
    }
    // Capacity as for EXUNCRUN.
    std::string crunched(64, '\0');
    CBCRUNCH("PRINT abc", crunched.data(), 0);
    char text[8];
    uint8_t classes[8];
    uint16_t length = 8;
    // An 8-byte buffer cannot hold "PRINT abc". The call returns 33, fills seven characters and
    // the NUL, and leaves length at the capacity.
    EXPECT_EQ(EXUNCRUNBUFF(crunched.c_str(), text, classes, &length), 33);
    EXPECT_EQ(std::string(text), "PRINT a");
    EXPECT_EQ(length, 8);
}

}  // namespace
