// The editors' Find and Replace beside grep -F and sed on the same text
// (plain timed program): Find of an absent text through a 20,000-line
// program, and Replace of every match in a 1 MB text buffer.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "editors/text/editor.h"
#include "editors/text/find.h"
#include "interp/hostport.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qxplat/user.h"
#include "shell/ports.h"
#include "shell/shell.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double run_tool(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) == -1) return -1;
    return seconds_since(t0);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/qxbenchXXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir / "win");
    setenv("QX_WINDIR", (dir / "win").c_str(), 1);
    setenv("QX_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("QX_DRIVE_C", dir.c_str(), 1);
    setenv("QX_SINGLEUSER", "1", 1);
    std::filesystem::current_path(dir);
    qx::shell::install_ports();
    if (!qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL)) {
        std::fprintf(stderr, "the shell did not start\n");
        return 1;
    }
    // A program of 20,000 lines, and the same text in a file.
    PROGRAMRECORD* program = qx::interp::g_run.program;
    {
        std::ofstream out(dir / "PROGRAM.TXT");
        for (int i = 0; i < 20000; ++i) {
            const std::string line = "total = total + price(" + std::to_string(i) + ") * 2 ' line " + std::to_string(i);
            std::string crunched;
            qx::crunch_line(line, true, &crunched);
            qx::interp::insert_program_line(program, nullptr, crunched.c_str(), -1);
            out << line << "\n";
        }
    }
    qx::interp::ensure_empty_last_line(program);
    uint16_t column = 0;
    uint32_t at = 0;
    TXOPENBUFFER(nullptr, 0, &column, &at);
    qx::editors::set_search("absent text", "", 0);
    qx::editors::make_search_text();
    auto t0 = std::chrono::steady_clock::now();
    const uint16_t found = TXSEARCH(0, 0, "ABSENT TEXT");
    const double find = seconds_since(t0);
    const double grep = run_tool("grep -F -c 'absent text' '" + (dir / "PROGRAM.TXT").string() + "' >/dev/null");
    std::printf("find absent text, 20000 program lines: qx %.3f s (found %u)   grep -F %.3f s\n", find, found, grep);

    // A text of 1 MB with a match in every line.
    {
        TEXTBUFFER* tb = qx::editors::text_buffer();
        auto* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
        ruler->left = 0;
        ruler->right = 70;
        std::ofstream out(dir / "TEXT.TXT");
        PROGRAMLINE* last = nullptr;
        size_t size = 0;
        for (int i = 0; size < 1000000; ++i) {
            const std::string line = "the cat sat on the mat and looked at line " + std::to_string(i) + " of it";
            last = qx::editors::insert_text_line(&tb->lines, last, line.c_str(), uint16_t(line.size()), TLF_HARDEND);
            last->editor_word = TXDISPLAYLENGTH(last->text);
            out << line << "\n";
            size += line.size() + 1;
        }
    }
    TXOPENBUFFER(nullptr, 1, &column, &at);
    qx::editors::set_search("cat", "dog", SEARCH_NOCONFIRM);
    qx::editors::make_search_text();
    t0 = std::chrono::steady_clock::now();
    qx::interp::catch_errors(TRAP_CALLBACK, [] { qx::editors::replace_from_caret(); });
    const double replace = seconds_since(t0);
    const double sed = run_tool("sed 's/cat/dog/g' '" + (dir / "TEXT.TXT").string() + "' >/dev/null");
    std::printf("replace every match, 1 MB text:         qx %.3f s   sed %.3f s\n", replace, sed);
    qx::shell::shut_down();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
