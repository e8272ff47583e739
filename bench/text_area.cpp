// Program output into a full, scrolling text area of a data window on the
// virtual screen: TEXTPUTCHAR as the command-line runner's output takes it.
// Counter: lines per second, with the window shown (drawn and scrolled) and
// hidden (stored and mirrored only).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "child_run.h"
#include "qxplat/user.h"
#include "shell/ports.h"
#include "shell/shell.h"

namespace {

// A shell started once in a scratch folder of its own, with its own lock
// segment.
struct Started {
    qxbench::Scratch scratch{"textarea"};
    bool ok = false;
    Started() {
        setenv("QX_SINGLEUSER", "1", 1);
        std::filesystem::current_path(scratch.root());
        qx::shell::install_ports();
        ok = qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL);
    }
    ~Started() { qx::shell::shut_down(); }
};

Started& shell() {
    static Started s;
    return s;
}

void put_lines(benchmark::State& state, bool shown) {
    if (!shell().ok) {
        state.SkipWithError("the shell did not start");
        return;
    }
    qxplat::HWND w = CURWINDOW->window;
    qxplat::ShowWindow(w, shown ? qxplat::SW_SHOWNORMAL : qxplat::SW_HIDE);
    const std::string line = "Record 000123  Smith, John        1999-12-31      1,234.56\r\n";
    int64_t lines = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            for (char c : line) TEXTPUTCHAR(uint8_t(c));
            qxplat::UpdateWindow(w);
        }
        lines += 100;
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

void BM_TextAreaShown(benchmark::State& state) {
    put_lines(state, true);
}
void BM_TextAreaHidden(benchmark::State& state) {
    put_lines(state, false);
}

}  // namespace

BENCHMARK(BM_TextAreaShown);
BENCHMARK(BM_TextAreaHidden);
BENCHMARK_MAIN();
