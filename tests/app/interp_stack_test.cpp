// The interpreter's stack check: frames the shell found roomy are not asked
// about again, and a frame deeper than all of them is.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "interp/fastpaths.h"
#include "interp/services.h"
#include "interp/shellport.h"

using namespace qx::interp;

namespace {

// A shell that refuses frames more than kRoom bytes below the first frame
// it was asked about, and counts what it is asked.
constexpr size_t kRoom = 1200;
const char* g_first = nullptr;
int g_asked = 0;

uint16_t shell_check() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    ++g_asked;
    if (!g_first) g_first = here;
    return here < g_first && size_t(g_first - here) > kRoom ? 279 : 0;
}

// Checks the stack at each of depth nested frames, the outermost first.
[[gnu::noinline]] void probe(int depth, std::vector<uint16_t>& answers) {
    volatile char room[400];
    room[0] = 0;
    answers.push_back(check_stack());
    if (depth > 1) probe(depth - 1, answers);
    room[1] = room[0];
}

TEST(InterpStack, FramesDeeperThanTheRoomyOnesAreAskedAgain) {
    if (!g_fast_paths) GTEST_SKIP() << "the roomy frames are remembered only with the fast paths";
    const auto shells = g_shell.check_stack;
    g_shell.check_stack = shell_check;
    std::vector<uint16_t> first, again;
    int asked_first = 0, asked_again = 0;
    // A thread of its own: the check remembers roomy frames per thread.
    std::thread([&] {
        probe(10, first);
        asked_first = g_asked;
        g_asked = 0;
        probe(10, again);
        asked_again = g_asked;
    }).join();
    g_shell.check_stack = shells;
    g_first = nullptr;
    g_asked = 0;

    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 279);
    for (size_t i = 1; i < first.size(); ++i) EXPECT_LE(first[i - 1], first[i]) << i;  // refused from some depth on
    EXPECT_EQ(again, first);
    EXPECT_EQ(asked_first, 10);
    // Again, only the refused frames are asked about.
    int refused = 0;
    for (uint16_t a : first) refused += a == 279;
    EXPECT_EQ(asked_again, refused);
}

}  // namespace
