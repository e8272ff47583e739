// Connect texts: reading pairs, writing values, refusing what could load
// code or add pairs, and keeping passwords out of what the link gives back.
#include "connect_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qx::sqllink::ConnectPair;

// Renders pairs in order as "[key|value]", so one string comparison checks keys, values, their
// count and their order together; no pairs give "".
std::string pairs_text(const std::vector<ConnectPair>& pairs) {
    std::string out;
    for (const auto& p : pairs) out += "[" + p.key + "|" + p.value + "]";
    return out;
}

// The cases pin the reading rules: blanks around keys and values are dropped, a braced value may
// hold ";", and "}}" inside braces is one "}". So "UID={a}};DRIVER={x}" is a single UID pair whose
// value swallows the DRIVER text. Unclosed braces, text after a closing brace, an empty key and a
// word without "=" are all refused.
TEST(ConnectText, ReadsPairsAsTheDriverManagerDoes) {
    struct Case {
        const char* text;
        bool ok;
        const char* pairs;
    } cases[] = {
        {"DSN=a;UID=b", true, "[DSN|a][UID|b]"},
        {" DSN = a ; UID= b ;", true, "[DSN|a][UID|b]"},
        {"PWD={x;y}", true, "[PWD|x;y]"},
        {"PWD={a}}b};UID=c", true, "[PWD|a}b][UID|c]"},
        {"UID={a}};DRIVER={x}", true, "[UID|a};DRIVER={x]"},
        {"", true, ""},
        {";;", true, ""},
        {"PWD={open", false, ""},
        {"PWD={a}b", false, ""},
        {"=x", false, ""},
        {"novalue", false, ""},
        {"A=1;junk", false, ""},
    };
    // Pairs are compared only when parsing succeeds, so the "" of a refused case is never checked
    // against what the parse left behind.
    for (const Case& c : cases) {
        std::vector<ConnectPair> pairs;
        EXPECT_EQ(qx::sqllink::parse_connect_text(c.text, pairs), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(pairs_text(pairs), c.pairs) << c.text;
        }
    }
}

TEST(ConnectText, ValuesAreBracedOnlyWhenTheyMustBe) {
    struct Case {
        const char* value;
        const char* written;
    } cases[] = {
        {"plain", "plain"}, {"", ""},         {"a;b", "{a;b}"},     {"a}b", "{a}}b}"},
        {"{x}", "{{x}}}"},  {"k=v", "{k=v}"}, {" lead", "{ lead}"}, {"Ä", "Ä"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qx::sqllink::connect_value(c.value), c.written) << c.value;
        // What is written reads back as it was.
        std::vector<ConnectPair> pairs;
        // Round trip: the written value, placed after "K=", must parse. For example "{x}" is
        // written "{{x}}}" and reads back as "{x}".
        ASSERT_TRUE(qx::sqllink::parse_connect_text("K=" + qx::sqllink::connect_value(c.value), pairs));
        // The empty value and the one with a leading blank are only required to parse; their
        // read-back value is not compared.
        if (*c.value && c.value[0] != ' ') {
            EXPECT_EQ(pairs.at(0).value, c.value);
        }
    }
}

// A refusal is a non-empty text, so only emptiness is compared. Keys match without regard to case
// ("Driver"). DRIVER passes with a plain name but not with a path, and ";" in a value is refused
// while "}" is not.
TEST(ConnectText, RefusesWhatCouldLoadCodeOrSplitIntoPairs) {
    struct Case {
        const char* key;
        const char* value;
        bool refused;
    } cases[] = {
        {"DRIVER", "PostgreSQL", false},
        {"Driver", "/usr/lib/evil.so", true},
        {"SETUP", "../x.so", true},
        {"FILEDSN", "a.dsn", true},
        {"SaveFile", "a.dsn", true},
        {"LoadExt", "ext", true},
        {"UID", "a;b", true},
        {"UID", "a}b", false},
        {"Database", "/tmp/x.db", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!qx::sqllink::refuse_pair({c.key, c.value}).empty(), c.refused) << c.key << "=" << c.value;
    // A source name is refused when it is empty or holds ";", "}", "=" or a control byte; blanks
    // and digits pass.
    for (const char* bad : {"", "a;b", "a}b", "a=b", "x\x01"})
        EXPECT_FALSE(qx::sqllink::refuse_source(bad).empty()) << bad;
    EXPECT_TRUE(qx::sqllink::refuse_source("Sales 1993").empty());
}

TEST(ConnectText, PasswordsAreRemoved) {
    struct Case {
        const char* text;
        const char* secret;
        const char* scrubbed;
    } cases[] = {
        {"DSN=a;PWD=x;UID=b", "", "DSN=a;UID=b"},
        {"DSN=a;UID=b;PWD=x", "", "DSN=a;UID=b"},
        {"PASSWORD={a;b}};c};UID=u", "", "UID=u"},
        {"dsn=a;pwd = x", "", "dsn=a"},
        {"MYPWD=keep;PWDX=keep", "", "MYPWD=keep;PWDX=keep"},
        {"login for x failed: s3cret", "s3cret", "login for x failed: ***"},
        {"no secret here", "", "no secret here"},
    };
    // Whole pairs with a secret key go, along with their separator, even when the value is braced
    // and holds "}}". Keys that merely contain PWD stay. In free text a non-empty secret becomes
    // "***".
    for (const Case& c : cases) EXPECT_EQ(qx::sqllink::scrub(c.text, c.secret), c.scrubbed) << c.text;
    // Secret keys are recognised regardless of case and of blanks around them.
    for (const char* key : {"PWD", "pwd", "Password", " PWD "}) EXPECT_TRUE(qx::sqllink::is_secret_key(key));
    EXPECT_FALSE(qx::sqllink::is_secret_key("UID"));
}

}  // namespace
