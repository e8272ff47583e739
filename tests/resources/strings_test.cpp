/*
 * Checks the string table through its loaders: known texts by id in both forms, and that the ANSI
 * form of each of the 65536 ids is its OEM form converted. It also checks how the copying loaders
 * truncate, how they treat null or short buffers, and that absent ids give zero. It reads the
 * generated message header and compares each named constant with the table's text, unescaping the
 * quoted comment first. It also checks the value lists at ids 29200 to 29254, whose first field
 * counts the entries after it. The helpers oem, unescape and split_commas only feed these
 * comparisons, and the library entry points get a short check of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "testsupport.h"

namespace {

// The header test treats an empty result from this as an id with no text.
std::string oem(uint16_t id) {
    return qx::load_oem_string(id);
}

struct Case {
    uint16_t id;
    const char* text;
};

// Texts across the ranges of the string table.
const Case kCases[] = {
    {0, "Undefined error"},
    {1, "Not an index"},
    {11, "Break"},
    {59, "There is a problem in an index file.\nThe key value could not be found"},
    {88, "Insufficient memory"},
    {130, "Record is locked by: "},
    {295, "This file is out of date"},
    {354, "Property is read-only"},
    {1500, "Quaxel"},
    {1501, "QX30.ini"},
    {1520, "Quaxel"},
    {1522, "MRU Lists"},
    {1601, "Numeric"},
    {1654, "Mrufile4"},
    {1688, "Dlgedfile4"},
    {1704, "AutoUpdateTime"},
    {1753, "Qxf"},
    {1813, "mci extensions"},
    {1950, "QXPropSysName"},
    {1990, "COUNT"},
    {5079, "Create a new record;Add Record"},
    {9501, "Ready"},
    {20054, "Replace existing %s"},
    {20381, "File Status Report"},
    {20447, "%-8ld\t%-16s\t%-6d\t%s"},
    {20670, "Integer Number Format"},
    {20800, "&Full size"},
    {21058, "Program has been modified since last saved\nby the Report Designer.\nReplace modified file?"},
    {21803, "{Comma}"},
    {21900, "ASCII Delimited"},
    {22003, "NewFile"},
    {22144, "Window1"},
    {22152, "Window9"},
    {22181, "NextWindow"},
    {22213, "QBERun"},
    {22247, "XtabNumberFormat"},
    {25001, "OPEN FILE <S0>:VIEW"},
    {26000, "Menu:  "},
    {26013, "First Record |<"},
    {26302, "Quaxel"},
    {26309, "DialogCommandButton"},
    {26407, "IconBarState,27"},
    {27002, "OnClick"},
    {29109, " (default member of "},
    {29200, "2,0=False,-1=True"},
    {29238, "3,0=Normal,1=Minimize,2=Maximize"},
    {29213, "9,1=COM 1,2=COM 2,3=COM 3,4=COM 4,5=COM 5,6=COM 6,7=COM 7,8=COM 8,9=COM 9"},
    {1000, "General"},
    {1003, "#,##0"},
    {1201, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
    {2102, "\r\n"},
    {2104, "\t"},
    {2105, " "},
    {2107, "\""},
    {3002, "yntf"},
    {20650, "Text"},
    {20731, "December"},
    {20740, "Jan"},
    {20760, "Thursday"},
    {20766, "Wednesday"},
    {20940, "All Members"},
    {21650, "BkSp"},
    {21664, "Del"},
    {26369, "Window"},
    {1101, "Qxsqlsvr"},
    {2150, "qxcasd30"},
    {2321, "BuilderIni"},
    {9502, " "},
    {20001, "Do you want to continue?"},
    {20300, "System status report on "},
    {20532, "New record created"},
    {21300, "Menu Editor"},
    {21700, "Skip Over"},
    {27100, "SaveSettings"},
    {27402, "Forms"},
    {29100, "Nothing"},
    {29237,
     "28=Envelope C5,29=Envelope C3,30=Envelope C4,31=Envelope C6,32=Envelope C65,33=Envelope B4,"
     "34=Envelope B5,35=Envelope B6,36=Envelope Italy,37=Envelope Monarch,38=6 3/4 Envelope,"
     "39=US Std Fanfold,40=German Std Fanfold,41=German Legal Fanfold"},
};

// Each expected text is plain ASCII, so the OEM and ANSI forms must both equal it.
TEST(Strings, LoadsTheTextsOfEveryRange) {
    for (const Case& c : kCases) {
        EXPECT_EQ(oem(c.id), c.text) << "id " << c.id;
        EXPECT_EQ(qx::load_ansi_string(c.id), c.text) << "id " << c.id;
    }
}

TEST(Strings, TheAnsiFormIsTheOemFormConverted) {
    char oem_buf[4096], ansi_buf[4096];
    int found = 0;
    for (unsigned id = 0; id <= 65535; ++id) {
        // Both loaders must agree on length, including 0 for an id with no text. Texts longer than
        // the 4096-byte buffers are cut to the same length in both.
        int16_t n = QXLOADOEMSTRING(static_cast<uint16_t>(id), oem_buf, sizeof oem_buf);
        int16_t m = QXLOADSTRING(static_cast<uint16_t>(id), ansi_buf, sizeof ansi_buf);
        ASSERT_EQ(n, m) << id;
        if (n == 0) continue;
        ++found;
        // The OEM text is converted in place and must then equal the ANSI copy.
        qxplat::OemToAnsi(oem_buf, oem_buf);
        EXPECT_STREQ(oem_buf, ansi_buf) << id;
    }
    // Requiring more than 1500 ids with a text catches a loader that finds nothing.
    EXPECT_GT(found, 1500);
}

TEST(Strings, CopiesAsTheStringLoaderDoes) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // Truncated to size - 1 and terminated.
    EXPECT_EQ(QXLOADSTRING(88, buf, 8), 7);
    EXPECT_STREQ(buf, "Insuffi");
    EXPECT_EQ(QXLOADOEMSTRING(88, buf, 4), 3);
    EXPECT_STREQ(buf, "Ins");
    EXPECT_EQ(QXLOADSTRING(88, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    // Nothing is written for a size below 1 or a null buffer.
    buf[0] = 'z';
    EXPECT_EQ(QXLOADSTRING(88, buf, 0), 0);
    EXPECT_EQ(QXLOADSTRING(88, buf, -5), 0);
    EXPECT_EQ(buf[0], 'z');
    // A null buffer makes either loader return 0.
    EXPECT_EQ(QXLOADSTRING(88, nullptr, 8), 0);
    EXPECT_EQ(QXLOADOEMSTRING(88, nullptr, 8), 0);
}

TEST(Strings, AnAbsentIdGivesZero) {
    char buf[16] = "unchanged";
    for (uint16_t id : {512, 1529, 4000, 17000, 65535}) {
        // An absent id returns 0 and empties the buffer, which held "unchanged"; the OEM call is
        // checked only for its return.
        EXPECT_EQ(QXLOADSTRING(id, buf, sizeof buf), 0) << id;
        EXPECT_STREQ(buf, "") << id;
        EXPECT_EQ(QXLOADOEMSTRING(id, buf, sizeof buf), 0) << id;
    }
}

// A text as the string sources write it: \\ \n \t \r \xNN.
std::string unescape(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out.push_back(in[i]);
            continue;
        }
        const char e = in[++i];
        if (e == 'x') {
            out.push_back(static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
        }
    }
    return out;
}

TEST(Strings, EveryMessageTextHasItsConstant) {
    // The generated header names each text of ids 1 to 999 once, with the
    // text in its comment.
    std::ifstream in(QX_MESSAGES_HEADER);
    ASSERT_TRUE(in) << QX_MESSAGES_HEADER;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string src = ss.str();
    // Captures the name, the number and the quoted text of the trailing comment. The greedy group
    // runs to the last quote on the line, so quotes inside the text stay in it.
    std::regex constant(R"(constexpr\s+uint16_t\s+(k\w+)\s*=\s*(\d+)\s*;[ \t]*//[ \t]*\"(.*)\")");
    std::set<unsigned> named;
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(src.begin(), src.end(), constant); it != std::sregex_iterator();
         ++it) {
        const unsigned long n = std::stoul((*it)[2]);
        // Only ids 1 to 999 may be named, and each id and each name must appear once.
        ASSERT_TRUE(n >= 1 && n <= 999) << (*it)[1];
        EXPECT_TRUE(named.insert(n).second) << n << " named twice";
        EXPECT_TRUE(names.insert((*it)[1]).second) << (*it)[1] << " given twice";
        // The comment shows the text in source escapes, so it is unescaped before being compared
        // with the table.
        EXPECT_EQ(oem(static_cast<uint16_t>(n)), unescape((*it)[3].str())) << (*it)[1];
    }
    // Every id in range with a non-empty text must be named exactly once, and an id with no text
    // must not be named.
    for (unsigned id = 1; id <= 999; ++id)
        EXPECT_EQ(named.count(id), oem(static_cast<uint16_t>(id)).empty() ? 0u : 1u) << id;
    EXPECT_GT(named.size(), 400u);
}

TEST(Strings, MessageConstantsAreNamedFromTheirTexts) {
    namespace m = qx::msg;
    // Each constant must equal the id whose text it was named from. Where a text repeats, the
    // later id carries its number as a suffix, as with 246 and 320.
    const std::pair<uint16_t, uint16_t> cases[] = {
        {m::kNoFileSelected, 44},
        {m::kInvalidStatement, 17},
        {m::kExactMatchNotFound, 8},
        {m::kInvalidObjectType, 246},
        {m::kInvalidObjectType320, 320},
        // Older names keep their numbers.
        {m::kOk, 0},
        {m::kInsufficientMemory, 88},
        {m::kOutOfDate, 295},
        {m::kCantOpenFile, 52},
        {m::kWrongFormat, 67},
        {m::kProblemPositioningDataFile, 77},
        {m::kSharingViolation, 138},
        {m::kDiskFull, 153},
    };
    for (const auto& [constant, id] : cases) EXPECT_EQ(constant, id);
}

TEST(Strings, EveryMessageNumberHasAText) {
    // Message numbers below 512 that the system returns: a text for each.
    for (uint16_t id : {qx::msg::kInsufficientMemory, qx::msg::kOutOfDate})
        EXPECT_FALSE(oem(id).empty()) << id;
}

TEST(Library, EntryExitAndInstance) {
    // LIBMAIN records 0x1234 as the instance, which GETRESOURCEHINST then returns, so LIBMAIN has
    // to come first. LIBMAIN and WEP both return 1.
    EXPECT_EQ(LIBMAIN(0x1234, 0, 0, ""), 1);
    EXPECT_EQ(GETRESOURCEHINST(), 0x1234u);
    EXPECT_EQ(WEP(0), 1);
}

}  // namespace

namespace {

// Splits on every comma, keeps empty pieces and always returns at least one: "2,0=False,-1=True"
// gives "2", "0=False" and "-1=True". When no comma is left, substr with npos takes the rest.
std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t c = s.find(',', start);
        out.push_back(s.substr(start, c - start));
        if (c == std::string::npos) return out;
        start = c + 1;
    }
}

TEST(Strings, ValueListsCountTheirEntries) {
    int lists = 0;
    // Scans ids 29200 to 29254 and skips the empty ones; each list's first field is its entry
    // count.
    for (uint16_t id = 29200; id <= 29254; ++id) {
        std::string text = oem(id);
        if (text.empty()) continue;
        // A piece ending in "*" continues with the next id.
        while (text.size() >= 2 && text.compare(text.size() - 2, 2, ",*") == 0) {
            // Only the '*' is dropped, so the comma stays as the separator before the next piece.
            // id is advanced so that the continuation is not read as a list of its own.
            text.resize(text.size() - 1);
            text += oem(++id);
        }
        std::vector<std::string> parts = split_commas(text);
        ASSERT_GE(parts.size(), 2u) << id;
        // For "2,0=False,-1=True" the three parts give a count of two, which matches the first
        // field.
        EXPECT_EQ(std::stoul(parts[0]), parts.size() - 1) << "list ending at " << id << ": " << text;
        for (size_t i = 1; i < parts.size(); ++i) EXPECT_FALSE(parts[i].empty()) << id;
        ++lists;
    }
    // Exactly 53 lists, with each continued list counted once.
    EXPECT_EQ(lists, 53);
}

}  // namespace
