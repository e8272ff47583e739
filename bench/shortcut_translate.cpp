// Key messages that match no speed key, as every key typed into a program
// with its own menu bar meets them: ACCTRANSLATE over a shortcut list of 120
// entries beside the platform's TranslateAccelerator over a table of the
// same keys. Counter: messages per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "editors/menu/shortcuts.h"

namespace {

constexpr int kEntries = 120;

// Ctrl+Alt combinations of F1-F24 and the letters, none of them typed below.
std::vector<ACCENTRY> entries() {
    std::vector<ACCENTRY> out;
    for (int i = 0; i < kEntries; ++i) {
        ACCENTRY e{};
        e.command = uintptr_t(6000 + i);
        e.key = uint16_t(i < 24 ? 112 + i : 'A' + (i - 24) % 26);
        e.flags = uint8_t(ACCF_CTRL | ACCF_ALT | (i >= 50 ? ACCF_SHIFT : 0) | (i >= 76 ? ACCF_CHAR : 0));
        out.push_back(e);
    }
    return out;
}

// Digits and punctuation: key downs and characters that no entry names.
std::vector<qxplat::MSG> messages() {
    std::vector<qxplat::MSG> out;
    for (int c = '0'; c <= '9'; ++c) {
        qxplat::MSG m{};
        m.message = qxplat::WM_KEYDOWN;
        m.wParam = qxplat::WPARAM(c);
        out.push_back(m);
        m.message = qxplat::WM_CHAR;
        out.push_back(m);
    }
    return out;
}

void list_translation(benchmark::State& state) {
    ACCLIST* list = ACCLISTNEW();
    for (const ACCENTRY& e : entries()) ACCLISTADD(list, &e);
    std::vector<qxplat::MSG> keys = messages();
    int64_t n = 0;
    for (auto _ : state)
        for (qxplat::MSG& m : keys) {
            benchmark::DoNotOptimize(ACCTRANSLATE(nullptr, list, nullptr, nullptr, &m));
            ++n;
        }
    state.counters["messages/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    ACCLISTFREE(list);
}

void table_translation(benchmark::State& state) {
    std::vector<qxplat::ACCEL> table;
    for (const ACCENTRY& e : entries()) {
        qxplat::ACCEL a{};
        a.fVirt = uint8_t(((e.flags & ACCF_CHAR) ? 0 : qxplat::FVIRTKEY) | qxplat::FCONTROL | qxplat::FALT |
                          ((e.flags & ACCF_SHIFT) ? qxplat::FSHIFT : 0));
        a.key = e.key;
        a.cmd = uint16_t(e.command);
        table.push_back(a);
    }
    qxplat::HACCEL accel = qxplat::CreateAcceleratorTable(table.data(), int(table.size()));
    std::vector<qxplat::MSG> keys = messages();
    int64_t n = 0;
    for (auto _ : state)
        for (qxplat::MSG& m : keys) {
            benchmark::DoNotOptimize(qxplat::TranslateAccelerator(nullptr, accel, &m));
            ++n;
        }
    state.counters["messages/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    qxplat::DestroyAcceleratorTable(accel);
}

BENCHMARK(list_translation);
BENCHMARK(table_translation);

}  // namespace

BENCHMARK_MAIN();
