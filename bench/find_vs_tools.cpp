// The editors' Find and Replace beside grep -F and sed on the same text
// (plain timed program): Find of an absent text through a program, and
// Replace of every match in a text buffer, of 100,000 and 1,000,000 lines
// (QX_BENCH_SIZES). Ours is timed in this process (processor time); the
// tools run as children without a shell, and the ratio sets ours beside
// each tool's time less its start. Rounds (QX_BENCH_ROUNDS, 3) alternate
// which goes first.
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "editors/text/editor.h"
#include "editors/text/find.h"
#include "editors/text/textbuf.h"
#include "ports/evaluation.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qxplat/user.h"
#include "shell/ports.h"
#include "shell/shell.h"

namespace {

double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A tool's processor time on a file, run directly (no shell), and the same
// on an empty file: its start, which ours does not pay.
struct Tool {
    std::vector<double> whole, start;
};

void run_tool(Tool& t, const std::string& folder, std::vector<std::string> argv, const std::string& file) {
    argv.push_back(file);
    const qxbench::Sample s = qxbench::run(folder, argv, "");
    argv.back() = "/dev/null";
    const qxbench::Sample e = qxbench::run(folder, argv, "");
    t.whole.push_back(s.cpu);
    t.start.push_back(e.cpu);
}

void print(const char* what, long lines, const std::vector<double>& ours, const Tool& t, const char* tool) {
    const double o = qxbench::median(ours), w = qxbench::median(t.whole), st = qxbench::median(t.start);
    std::printf("%10ld %-22s %9.4f %-8s %9.4f %9.4f %8s\n", lines, what, o, tool, w, st,
                qxbench::ratio(o, w - st).c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    const int rounds = qxbench::rounds(3);
    qxbench::Scratch scratch("find");
    const std::filesystem::path dir = scratch.root();
    setenv("QX_SINGLEUSER", "1", 1);
    std::filesystem::current_path(dir);
    qx::shell::install_ports();
    if (!qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL)) {
        std::fprintf(stderr, "the shell did not start\n");
        return 1;
    }
    std::printf("Find and Replace beside grep -F and sed: medians of %d rounds of processor time; the tools run\n"
                "directly, their start (the same run on an empty file) taken off in the ratio\n",
                rounds);
    std::printf("%10s %-22s %9s %-8s %9s %9s %8s\n", "lines", "work", "ours (s)", "tool", "tool (s)", "start",
                "ratio");
    PROGRAMRECORD* program = qx::interp::g_run.program;
    for (const long lines : qxbench::sizes()) {
        // A program of that many lines, and the same text in a file.
        qx::interp::clear_program_lines(program);
        {
            std::ofstream out(dir / "PROGRAM.TXT");
            for (long i = 0; i < lines; ++i) {
                const std::string line =
                    "total = total + price(" + std::to_string(i) + ") * 2 ' line " + std::to_string(i);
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
        std::vector<double> ours;
        Tool grep;
        uint16_t found = 0;
        qxbench::alternate(
            rounds,
            [&](int) {
                const double t0 = cpu_now();
                found = TXSEARCH(0, 0, "ABSENT TEXT");
                ours.push_back(cpu_now() - t0);
            },
            [&](int) { run_tool(grep, dir, {"grep", "-F", "-c", "absent text"}, (dir / "PROGRAM.TXT").string()); });
        print(found ? "find (FOUND?)" : "find absent text", lines, ours, grep, "grep -F");

        // A text of that many lines with a match in every one; Replace
        // changes it, so each round starts from it anew (not measured).
        std::vector<double> replace;
        Tool sed;
        std::ofstream(dir / "TEXT.TXT").close();
        qxbench::alternate(
            rounds,
            [&](int) {
                qx::editors::reset_text_buffer();
                TEXTBUFFER* tb = qx::editors::text_buffer();
                auto* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
                ruler->left = 0;
                ruler->right = 70;
                std::ofstream out(dir / "TEXT.TXT");
                PROGRAMLINE* last = nullptr;
                for (long i = 0; i < lines; ++i) {
                    const std::string line =
                        "the cat sat on the mat and looked at line " + std::to_string(i) + " of it";
                    last = qx::editors::insert_text_line(&tb->lines, last, line.c_str(), uint16_t(line.size()),
                                                         TLF_HARDEND);
                    last->editor_word = TXDISPLAYLENGTH(last->text);
                    out << line << "\n";
                }
                TXOPENBUFFER(nullptr, 1, &column, &at);
                qx::editors::set_search("cat", "dog", SEARCH_NOCONFIRM);
                qx::editors::make_search_text();
                const double t0 = cpu_now();
                qx::interp::catch_errors(TRAP_CALLBACK, [] { qx::editors::replace_from_caret(); });
                replace.push_back(cpu_now() - t0);
            },
            [&](int) { run_tool(sed, dir, {"sed", "s/cat/dog/g"}, (dir / "TEXT.TXT").string()); });
        print("replace every match", lines, replace, sed, "sed");
    }
    qx::shell::shut_down();
    return 0;
}
