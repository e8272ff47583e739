// Connect texts: "KEY=value;KEY={value}" pairs as the ODBC driver manager
// reads them, the checks the link makes before a text reaches a driver, and
// the removal of passwords from what the link gives back or writes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qx::sqllink {

struct ConnectPair {
    std::string key;
    std::string value;
};

// Splits a connect text into pairs: blanks around keys are dropped, a value
// in braces runs to the closing brace ("}}" inside stands for "}"). False for
// a pair without "=", an empty key or an open brace.
bool parse_connect_text(std::string_view text, std::vector<ConnectPair>& out);

// A value as a connect text carries it: as it is, or in braces with "}"
// doubled when it holds a character that would end or change the pair.
std::string connect_value(std::string_view value);

// Joins pairs into a connect text.
std::string join_connect_text(const std::vector<ConnectPair>& pairs);

// Why the link refuses a data source name, a word that goes into a connect
// text, or a pair of a caller's connect text; empty when it is accepted.
std::string refuse_source(std::string_view name);
std::string refuse_word(std::string_view what, std::string_view value);
std::string refuse_pair(const ConnectPair& pair);

// True for PWD and PASSWORD (any case).
bool is_secret_key(std::string_view key);

// A text with every PWD=... and PASSWORD=... pair removed, and each
// occurrence of secret (when not empty) replaced by "***".
std::string scrub(std::string_view text, std::string_view secret = {});

}  // namespace qx::sqllink
