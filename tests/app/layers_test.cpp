// The main program's parts stand in one order and call one way: a part uses
// the parts below it, never one above it. A lower part reaches a higher one
// only through a typed port that the shell fills at start-up (the parts
// below the interpreter reach it through the port headers of app/ports/,
// which are no part: every part may include them, and they include none), so
// no source of a part includes a header of a part above it, or names a
// namespace of one.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchangeport.h"
#include "formview/formviewport.h"
#include "objects/objectsport.h"
#include "records/recordsport.h"
#include "shell/ports.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

fs::path app_dir() {
    return fs::absolute(qxtest::data_dir()).parent_path().parent_path() / "app";
}

// The parts from the bottom up: the folder of app/, its namespace, and for a
// part that may not use every part below it, the ones it may use.
struct Part {
    std::string folder;
    std::string name_space;  // empty: its names are not told apart
    std::vector<std::string> uses;
};

const std::vector<Part>& parts() {
    static const std::vector<Part> order = {
        {"records", "qx::records", {}},
        {"exchange", "qx::exchange", {"records"}},
        {"formview", "qx::formview", {}},
        {"objects", "qx::objects", {}},
        {"editors", "qx::editors", {}},
        {"interp", "qx::interp", {}},
        {"shell", "qx::shell", {}},
    };
    return order;
}

int rank_of(const std::string& folder) {
    for (size_t i = 0; i < parts().size(); ++i)
        if (parts()[i].folder == folder) return int(i);
    return -1;
}

// May a source of part `from` use part `to`?
bool may_use(int from, int to) {
    if (from == to) return true;
    const Part& part = parts()[size_t(from)];
    return part.uses.empty() ? to < from
                             : std::find(part.uses.begin(), part.uses.end(), parts()[size_t(to)].folder) !=
                                   part.uses.end();
}

// Every use of another part by one source: the part used and what shows it
// (the header included, or the line naming its namespace).
struct Use {
    int part;
    std::string what;
};

struct Source {
    std::string file;  // path under app/
    int part;
    std::vector<Use> uses;
};

std::vector<Use> uses_in(std::istream& in) {
    std::vector<Use> out;
    const std::regex include(R"re(^\s*#\s*include\s+"([a-z]+)/[^"]+")re");
    std::string raw;
    while (std::getline(in, raw)) {
        std::smatch m;
        if (raw.find("#") != std::string::npos && std::regex_search(raw, m, include)) {
            const int to = rank_of(m[1].str());
            const std::string header = raw.substr(raw.find('"') + 1, raw.rfind('"') - raw.find('"') - 1);
            if (to >= 0) out.push_back({to, "includes " + header});
            continue;
        }
        const std::string line = raw.substr(0, raw.find("//"));
        if (line.find("::") == std::string::npos) continue;
        for (size_t i = 0; i < parts().size(); ++i) {
            const std::string& ns = parts()[i].name_space;
            if (!ns.empty() && line.find(ns + "::") != std::string::npos)
                out.push_back({int(i), "names " + ns});
        }
    }
    return out;
}

// The sources of every part with their uses, read once.
const std::vector<Source>& sources() {
    static const std::vector<Source> all = [] {
        std::vector<Source> out;
        for (size_t i = 0; i < parts().size(); ++i) {
            for (const auto& entry : fs::recursive_directory_iterator(app_dir() / parts()[i].folder)) {
                if (!entry.is_regular_file()) continue;
                const std::string ext = entry.path().extension().string();
                if (ext != ".cpp" && ext != ".h") continue;
                std::ifstream in(entry.path());
                out.push_back({fs::relative(entry.path(), app_dir()).string(), int(i), uses_in(in)});
            }
        }
        return out;
    }();
    return all;
}

TEST(Layers, EveryPartUsesOnlyThePartsBelowIt) {
    int checked = 0;
    for (const Source& s : sources()) {
        for (const Use& u : s.uses) {
            ++checked;
            EXPECT_TRUE(may_use(s.part, u.part))
                << s.file << " (" << parts()[size_t(s.part)].folder << ") " << u.what << " of "
                << parts()[size_t(u.part)].folder << ", which is not below it";
        }
    }
    EXPECT_GT(checked, 1000);
}

// The header through which the parts above a part reach it (its face). A
// part's port headers (<part>/<name>port.h, at the top of its folder) are
// open to every part too. The shell, the top part, has none.
const std::vector<std::pair<std::string, std::string>>& faces() {
    static const std::vector<std::pair<std::string, std::string>> all = {
        {"records", "records/records.h"},   {"exchange", "exchange/exchange.h"},
        {"formview", "formview/formview.h"}, {"objects", "objects/objects.h"},
        {"editors", "editors/editors.h"},   {"interp", "interp/interp.h"},
    };
    return all;
}

// The includes of another part's insides that stay, each with its reason
// (docs/ARCHITECTURE.md lists them too): the source, the header.
const std::vector<std::pair<std::string, std::string>>& inside_includes() {
    static const std::vector<std::pair<std::string, std::string>> all = {
        // The export table of the file engine's callbacks names every one
        // of them under its number, beside the forms' own export.
        {"formview/ordinals.cpp", "records/files/callbacks.h"},
    };
    return all;
}

// Whether header, included from a source of another part, is that part's
// face or one of its port headers.
bool is_face_or_port(const std::string& part, const std::string& header) {
    for (const auto& [folder, face] : faces())
        if (folder == part && header == face) return true;
    static const std::regex port(R"re(^[a-z]+/[a-z]*port\.h$)re");
    return std::regex_match(header, port);
}

TEST(Layers, PartsReachOtherPartsThroughTheirFaces) {
    EXPECT_LE(inside_includes().size(), 6u);
    std::vector<bool> seen(inside_includes().size(), false);
    int checked = 0;
    for (const Source& s : sources()) {
        for (const Use& u : s.uses) {
            if (u.part == s.part || u.what.rfind("includes ", 0) != 0) continue;
            const std::string& part = parts()[size_t(u.part)].folder;
            const auto face =
                std::find_if(faces().begin(), faces().end(), [&](const auto& f) { return f.first == part; });
            if (face == faces().end()) continue;
            ++checked;
            const std::string header = u.what.substr(std::strlen("includes "));
            if (is_face_or_port(part, header)) continue;
            const auto exception = std::find(inside_includes().begin(), inside_includes().end(),
                                             std::make_pair(s.file, header));
            if (exception != inside_includes().end()) {
                seen[size_t(exception - inside_includes().begin())] = true;
                continue;
            }
            ADD_FAILURE() << s.file << " (" << parts()[size_t(s.part)].folder << ") includes " << header
                          << ", a header inside " << part << ", not its face " << face->second;
        }
    }
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << "no longer needed: the exception " << inside_includes()[i].first << " includes "
                             << inside_includes()[i].second;
    EXPECT_GT(checked, 250);
}

// The parts below the interpreter reach it and the shell only through the
// port headers.
TEST(Layers, PartsBelowTheInterpreterUseItOnlyThroughPorts) {
    const int interp = rank_of("interp");
    for (const Source& s : sources()) {
        if (s.part >= interp) continue;
        for (const Use& u : s.uses) EXPECT_LT(u.part, interp) << s.file << " " << u.what;
    }
}

TEST(Layers, ThePortHeadersIncludeNoPart) {
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(app_dir() / "ports")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        for (const Use& u : uses_in(in)) {
            ++checked;
            ADD_FAILURE() << entry.path().filename() << " " << u.what;
        }
    }
    EXPECT_EQ(checked, 0);
}

// The operations of a port (all of its members are pointers to functions)
// that are left empty.
template <typename Port>
int empty_operations(const Port& port) {
    using Operation = void (*)();
    static_assert(sizeof(Port) % sizeof(Operation) == 0);
    int empty = 0;
    for (size_t at = 0; at < sizeof(Port); at += sizeof(Operation)) {
        Operation operation = nullptr;
        std::memcpy(&operation, reinterpret_cast<const char*>(&port) + at, sizeof operation);
        if (!operation) ++empty;
    }
    return empty;
}

// Start-up fills every operation of the ports by which a part reaches the
// parts above it: none is called through null.
TEST(Layers, ThePortsUpwardAreFilledWhole) {
    qx::shell::install_ports();
    EXPECT_EQ(empty_operations(qx::records::g_above), 0);
    EXPECT_EQ(empty_operations(qx::exchange::g_above), 0);
    EXPECT_EQ(empty_operations(qx::formview::g_above), 0);
    EXPECT_EQ(empty_operations(qx::objects::g_above), 0);
}

// Nothing fills a table of function pointers from a static constructor: the
// ports are filled in one function at start-up.
TEST(Layers, NoPartRegistersItselfFromAStaticConstructor) {
    const std::regex registration(R"(^\s*(struct|class)\s+\w*(Registration|Link|Hook|Installation)\w*\s*\{)");
    for (const Part& part : parts()) {
        for (const auto& entry : fs::recursive_directory_iterator(app_dir() / part.folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line))
                if (line.find("struct") != std::string::npos || line.find("class") != std::string::npos)
                    EXPECT_FALSE(std::regex_search(line, registration))
                        << entry.path().filename() << ": " << line;
        }
    }
}

// ---- The parts' libraries ----

// The symbols one library defines and the ones it uses, from nm: every
// object's name beside them.
struct LibrarySymbols {
    std::map<std::string, std::string> strong;  // defined, not weak: symbol -> object
    std::set<std::string> any;                  // defined in any way (weak and unique too)
    std::multimap<std::string, std::string> used;  // undefined: symbol -> object
};

LibrarySymbols read_symbols(const std::string& library) {
    LibrarySymbols out;
    const std::string command = std::string(QX_NM) + " -A -P \"" + library + "\" 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        // "lib.a[object.o]: symbol type [value size]"
        std::string text(line);
        const size_t colon = text.find("]: ");
        if (colon == std::string::npos) continue;
        const size_t open = text.rfind('[', colon);
        const std::string object = open == std::string::npos ? "" : text.substr(open + 1, colon - open - 1);
        std::istringstream fields(text.substr(colon + 3));
        std::string symbol, type;
        if (!(fields >> symbol >> type) || type.size() != 1) continue;
        const char t = type[0];
        if (t == 'U') {
            out.used.emplace(symbol, object);
        } else if (t == 'w' || t == 'v') {
            // A weak reference with no definition is no use; a local weak
            // definition is an inline copy.
            out.any.insert(symbol);
        } else {
            out.any.insert(symbol);
            // Weak (W, V: inline functions and templates of headers) and
            // unique (u: their static locals) definitions are copies that any
            // part may carry.
            if (t != 'W' && t != 'V' && t != 'u' && std::isupper(static_cast<unsigned char>(t)))
                out.strong.emplace(symbol, object);
        }
    }
    return out;
}

std::string demangled(const std::string& symbol) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) + " (" + symbol + ")" : symbol;
}

// The part libraries from the bottom up: "name=path|name=path|...".
std::vector<std::pair<std::string, std::string>> part_libraries() {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(QX_PART_LIBRARIES);
    std::string item;
    while (std::getline(in, item, '|')) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos) out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return out;
}

// No part's objects use a symbol that only a part above it defines: calls,
// data and vtables go down the order, or up through a port.
TEST(Layers, NoPartLibraryUsesASymbolOfAPartAboveIt) {
    const auto libraries = part_libraries();
    ASSERT_EQ(libraries.size(), parts().size() + 1) << QX_PART_LIBRARIES;
    std::vector<LibrarySymbols> symbols;
    size_t used = 0;
    for (const auto& [name, path] : libraries) {
        ASSERT_TRUE(fs::exists(path)) << path;
        symbols.push_back(read_symbols(path));
        EXPECT_FALSE(symbols.back().strong.empty()) << name << " defines nothing: nm failed?";
        used += symbols.back().used.size();
    }
    EXPECT_GT(used, 1000u);
    for (size_t low = 0; low < symbols.size(); ++low) {
        for (const auto& [symbol, object] : symbols[low].used) {
            if (symbols[low].any.count(symbol)) continue;
            for (size_t high = low + 1; high < symbols.size(); ++high) {
                const auto it = symbols[high].strong.find(symbol);
                if (it == symbols[high].strong.end()) continue;
                ADD_FAILURE() << libraries[low].first << " (" << object << ") uses " << demangled(symbol)
                              << ", defined by " << libraries[high].first << " (" << it->second
                              << ") above it";
            }
        }
    }
}

}  // namespace
