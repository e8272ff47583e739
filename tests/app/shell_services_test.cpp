// The shell's low-level services: environment, calls into outside
// libraries, the stack check, global blocks, name nodes, the math error
// routine, the context switch and the boxes.
#include <pthread.h>

#include <cfenv>
#include <cmath>
#include <cstring>

#include "qx/errortext.h"
#include "qx/program.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Each test starts from a shell already started with an empty command line. The box log is read
// once and dropped, since each read empties it, so boxes shown during start-up do not count in the
// tests' logs.
class ShellServices : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        qxplat::headless::message_box_log();
    }
    // The code a body raised under a trap, 0 when it returned.
    template <typename F>
    uint16_t caught(F f) {
        // The callable stays on this frame for the whole trapped run, so its address can pass
        // through the trap's void pointer; the captureless lambda casts it back to F and calls it.
        return qx::interp::run_trapped(0x41FF, [](void* v) { (*static_cast<F*>(v))(); }, &f);
    }
};

// PATHEXT begins with PATH and PATH begins with PAT, so any prefix match would answer the wrong
// value.
TEST_F(ShellServices, EnvironmentNamesMatchWhole) {
    ::setenv("PATHEXT", ".COM", 1);
    ::setenv("PATH", "/bin:/usr/bin", 1);
    // Room for 128 characters and the terminator; the 'x' fill makes a missing terminator or a
    // stray write show up.
    char buf[129];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GETENVVAR("PATH", buf), 1);
    EXPECT_STREQ(buf, "/bin:/usr/bin");
    // No variable is named exactly PAT, so the answer is 0 and the buffer still gets an empty
    // string.
    EXPECT_EQ(GETENVVAR("PAT", buf), 0);
    EXPECT_STREQ(buf, "");
    std::string long_value(200, 'v');
    ::setenv("QXLONGVALUE", long_value.c_str(), 1);
    std::memset(buf, 'x', sizeof buf);
    // The 200-character value is cut to 128 characters, and byte 128 holds the terminator rather
    // than the fill.
    EXPECT_EQ(GETENVVAR("QXLONGVALUE", buf), 1);
    EXPECT_EQ(std::strlen(buf), 128u);
    EXPECT_EQ(buf[128], 0);
    ::unsetenv("QXLONGVALUE");
}

extern "C" {
// Each argument lands in its own decimal digit, so a swapped or misread argument shows: a=1, b=2,
// c=3 gives 123.
int16_t callee_sum(int16_t a, int32_t b, int16_t c) {
    return int16_t(a * 100 + b * 10 + c);
}
double callee_scale(double x, int16_t k) {
    return x * k;
}
int32_t callee_length(const char* s) {
    return int32_t(std::strlen(s));
}
struct Wide {
    uint8_t bytes[8];
};
// The out pointer is not in the call's type list, which names only the int16; the 8-byte result
// area reaches the callee as this extra pointer, and byte i becomes v+i.
void callee_fill(int16_t v, Wide* out) {
    for (int i = 0; i < 8; ++i) out->bytes[i] = uint8_t(v + i);
}
}

// An argument block as it stands on the stack: the last argument first.
template <typename... Parts>
std::vector<uint16_t> block(Parts... parts) {
    std::vector<uint16_t> words;
    // Copies a part's bytes into up to four 16-bit words and appends sizeof v / 2 of them: an
    // int16 takes one word, an int32 two, a double or a 64-bit pointer four.
    auto add = [&](auto v) {
        uint16_t w[4] = {};
        std::memcpy(w, &v, sizeof v);
        for (size_t i = 0; i < sizeof v / 2; ++i) words.push_back(w[i]);
    };
    (add(parts), ...);
    return words;
}

TEST_F(ShellServices, TypedCallsIntoOutsideFunctions) {
    const uint8_t types[] = {CDT_INT16, CDT_INT32, CDT_INT16};
    // block(3, 2, 1) puts 3 in c, 2 in b and 1 in a: four words, matching the two int16 and one
    // int32 the types name in declared order.
    auto words = block(int16_t(3), int32_t(2), int16_t(1));
    uint8_t result[4];
    std::memset(result, 0xEE, sizeof result);
    // The result size of 2 bounds the write, which is why result[2] keeps its 0xEE fill.
    EXPECT_EQ(CALLDLLFUNCTION(reinterpret_cast<void (*)()>(callee_sum), words.data(), uint16_t(words.size()), 2,
                              result, types, 3, CDT_INT16),
              0);
    int16_t sum;
    std::memcpy(&sum, result, 2);
    EXPECT_EQ(sum, 123);
    EXPECT_EQ(result[2], 0xEE);

    const uint8_t dtypes[] = {CDT_DOUBLE, CDT_INT16};
    // k=3 comes first and x=1.5 after it, five words; 1.5 times 3 is exactly 4.5, so EXPECT_EQ can
    // compare it.
    auto dwords = block(int16_t(3), 1.5);
    double d = 0;
    EXPECT_EQ(CALLDLLFUNCTION(reinterpret_cast<void (*)()>(callee_scale), dwords.data(), uint16_t(dwords.size()), 8,
                              &d, dtypes, 2, CDT_DOUBLE),
              0);
    EXPECT_EQ(d, 4.5);

    const char* text = "hello";
    const uint8_t ptypes[] = {CDT_POINTER};
    auto pwords = block(text);
    int32_t len = 0;
    EXPECT_EQ(CALLDLLFUNCTION(reinterpret_cast<void (*)()>(callee_length), pwords.data(), uint16_t(pwords.size()), 4,
                              &len, ptypes, 1, CDT_INT32),
              0);
    EXPECT_EQ(len, 5);
}

TEST_F(ShellServices, AOneByteResultWritesOneByte) {
    const uint8_t types[] = {CDT_INT16, CDT_INT32, CDT_INT16};
    // Only c is 7, so the sum is 7 and fits the single byte the result size allows; result[1] must
    // keep its fill.
    auto words = block(int16_t(7), int32_t(0), int16_t(0));
    uint8_t result[2] = {0xEE, 0xEE};
    EXPECT_EQ(CALLDLLFUNCTION(reinterpret_cast<void (*)()>(callee_sum), words.data(), uint16_t(words.size()), 1,
                              result, types, 3, CDT_INT16),
              0);
    EXPECT_EQ(result[0], 7);
    EXPECT_EQ(result[1], 0xEE);
}

TEST_F(ShellServices, ALargeResultComesBackThroughTheHiddenArea) {
    const uint8_t types[] = {CDT_INT16};
    auto words = block(int16_t(10));
    uint8_t result[9];
    std::memset(result, 0xEE, sizeof result);
    EXPECT_EQ(CALLDLLFUNCTION(reinterpret_cast<void (*)()>(callee_fill), words.data(), uint16_t(words.size()), 8,
                              result, types, 1, CDT_VOID),
              0);
    // v=10 makes bytes 10 through 17, all inside the 8-byte result; the ninth byte must stay 0xEE.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(result[i], 10 + i);
    EXPECT_EQ(result[8], 0xEE);
}

TEST_F(ShellServices, ArgumentsThatDoNotFillTheBlockAreRefused) {
    const uint8_t types[] = {CDT_INT32};
    auto words = block(int16_t(1));
    int16_t r = 0;
    // One int32 needs two words but the count says one; the second call claims three words while
    // naming no types. Both give 166: the words the types take must equal the count, whether too
    // few or too many.
    EXPECT_EQ(CALLDLLFUNCTION(reinterpret_cast<void (*)()>(callee_sum), words.data(), 1, 2, &r, types, 1, CDT_INT16),
              166);
    EXPECT_EQ(CALLDLLFUNCTION(reinterpret_cast<void (*)()>(callee_sum), words.data(), 3, 2, &r, types, 0, CDT_INT16),
              166);
}

// Recurses until the stack check refuses; answers the depth reached.
int descend(int depth) {
    // The volatile pad makes each frame at least 512 bytes.
    volatile char pad[512];
    pad[0] = char(depth);
    // CHECKSTACK answers nonzero once too little stack is left; the depth then passes back
    // unchanged through each return.
    if (CHECKSTACK()) return depth + pad[0] * 0;
    const int reached = descend(depth + 1);
    return reached + pad[0] * 0;  // the frame is used after the call: no tail call
}

void* small_stack(void* out) {
    *static_cast<int*>(out) = descend(0);
    return nullptr;
}

TEST_F(ShellServices, TheStackCheckMeasuresTheThreadsStack) {
    // The main test thread has plenty of stack left, so the check does not refuse.
    EXPECT_EQ(CHECKSTACK(), 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    int depth = -1;
    ASSERT_EQ(pthread_create(&t, &attr, small_stack, &depth), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    // About 256 KB less 8 KB of frames of at least 512 bytes each.
    EXPECT_GT(depth, 50);
    // Each frame takes at least 512 bytes, so more than 512 frames would mean the check measured
    // past this thread's own 256 KB.
    EXPECT_LT(depth, 256 * 1024 / 512);
}

TEST_F(ShellServices, GlobalBlocksByAddress) {
    void* p = nullptr;
    // Answers a handle and, through p, the locked address; the block must start zeroed, checked at
    // its last byte.
    uintptr_t h = GLOBALALLOCLOCK(0x0042, 100, &p);
    ASSERT_NE(h, 0u);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(p)[99], 0);
    // The block is freed by its address alone, without the handle.
    GLOBALFREEPTR(p);
    EXPECT_GT(GETFREEMEMORY(), 0u);
}

TEST_F(ShellServices, NameNodesCountTheListLinks) {
    LISTHEAD list{};
    ASSERT_EQ(LISTINIT(&list, sizeof(PROGRAMLINE), 0, MAINHEAP), 0);
    // A length of -1 takes the whole string, 7 characters; a null node to follow puts each new
    // node at the front, so b ends up before a.
    LISTNODE* a = INSERTNAMENODE(&list, nullptr, "PRINT 1", -1);
    ASSERT_TRUE(a);
    LISTNODE* b = INSERTNAMENODE(&list, nullptr, "abcdef", 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(list.first, b);
    EXPECT_EQ(b->next, a);
    auto* line = reinterpret_cast<PROGRAMLINE*>(a);
    EXPECT_EQ(line->length, 7);
    EXPECT_STREQ(line->text, "PRINT 1");
    EXPECT_EQ(line->editor_word, 0);
    EXPECT_EQ(line->editor_byte, 0);
    EXPECT_EQ(line->form, 0u);
    // Node size: length + 1 + 30, rounded down to a multiple of 4; the room
    // is what follows the fixed part (27 bytes: the links, the bound form,
    // room, length, a word and a byte).
    EXPECT_EQ(name_node_size(7), 36);
    EXPECT_EQ(line->room, 36 - 27);
    // For 0: 31 rounds down to 28, which leaves one byte, just the terminator.
    EXPECT_EQ(name_node_size(0), 28);
    // Rounding down drops at most 3 bytes, so n+31-3-27 = n+1 bytes always remain.
    for (uint16_t n = 0; n < 300; ++n) EXPECT_GE(name_node_size(n) - 27, n + 1) << n;
    EXPECT_STREQ(reinterpret_cast<PROGRAMLINE*>(b)->text, "abc");
    LISTDELETE(&list, nullptr);
}

TEST_F(ShellServices, MathErrorsRaiseTheirMessagesWithTheFunctionsName) {
    EXPECT_EQ(caught([] { MATHERROR(MATH_DOMAIN, "sqrt"); }), 27);
    EXPECT_STREQ(QXGETERRORTEXT(), "SQRT");
    REPORTERROR(0, 27);  // the text stays until the error is reported
    EXPECT_EQ(caught([] { MATHERROR(MATH_OVERFLOW, "exponentialfunction99"); }), 161);
    // The 21-character name is cut to its first 20 characters, in capitals.
    EXPECT_STREQ(QXGETERRORTEXT(), "EXPONENTIALFUNCTION9");
    EXPECT_EQ(caught([] { MATHERROR(MATH_SING, "log"); }), 161);
    // Partial loss of precision raises nothing, so the body returns and the trap answers 0.
    EXPECT_EQ(caught([] { MATHERROR(MATH_PLOSS, "sin"); }), 0);
    EXPECT_EQ(caught([] {
                  // volatile keeps the division from being folded, so it really sets the
                  // divide-by-zero flag before MATHERROR runs.
                  volatile double zero = 0;
                  volatile double r = 1 / zero;
                  (void)r;
                  MATHERROR(MATH_FPFAULT, nullptr);
              }),
              159);
    // Raising the floating-point fault clears the flag the division left behind.
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
}

// Records which window is current inside the switch; its 5 comes back as the switch's own result.
uint16_t answer_current(void* out) {
    *static_cast<WINDOWCONTEXT**>(out) = CURWINDOW;
    return 5;
}

// other is first the context for the inner switch and is then overwritten, through the out
// pointer, with the window current inside it.
struct Nested {
    WINDOWCONTEXT* other;
    uint16_t result;
};
uint16_t nest(void* v) {
    auto* n = static_cast<Nested*>(v);
    n->result = WITHWINDOWCONTEXT(n->other, answer_current, &n->other);
    return 0;
}
// Never returns, so the switch must undo itself on the error path.
uint16_t fail(void*) {
    raise_error("FILE", 44);
}

TEST_F(ShellServices, TheContextSwitchRestoresTheCurrentWindow) {
    WINDOWCONTEXT* start = CURWINDOW;
    ASSERT_NE(start, FRAMECONTEXT);
    WINDOWCONTEXT* seen = nullptr;
    EXPECT_EQ(WITHWINDOWCONTEXT(FRAMECONTEXT, answer_current, &seen), 5);
    EXPECT_EQ(seen, FRAMECONTEXT);
    EXPECT_EQ(CURWINDOW, start);
    // A second switch inside a switch is refused; the same context is not.
    WINDOWCONTEXT* third = new_window_context(nullptr, 4);
    Nested n{third, 0};
    EXPECT_EQ(WITHWINDOWCONTEXT(FRAMECONTEXT, nest, &n), 0);
    // Switching to a third context inside a switch answers 467 without running the callback, while
    // nest itself still returns 0.
    EXPECT_EQ(n.result, 467);
    Nested same{FRAMECONTEXT, 0};
    EXPECT_EQ(WITHWINDOWCONTEXT(FRAMECONTEXT, nest, &same), 0);
    EXPECT_EQ(same.result, 5);
    // An error inside is raised again after the switch is undone.
    EXPECT_EQ(caught([] { WITHWINDOWCONTEXT(FRAMECONTEXT, fail, nullptr); }), 44);
    EXPECT_EQ(CURWINDOW, start);
    // A later switch still works, so the error left no switch marked as active.
    EXPECT_EQ(WITHWINDOWCONTEXT(FRAMECONTEXT, answer_current, &seen), 5);
    free_window_context(third);
}

TEST_F(ShellServices, ClosingTheCurrentWindowMakesTheFrameCurrent) {
    ASSERT_NE(CURWINDOW, FRAMECONTEXT);
    // Destroying the OS window behind the current context makes the frame context current.
    DestroyWindow(CURWINDOW->window);
    EXPECT_EQ(CURWINDOW, FRAMECONTEXT);
}

TEST_F(ShellServices, AClosedFileLeavesTheWindowWithoutACurrentFile) {
    // The report host's address serves only as a non-null marker for the window's current file.
    CURWINDOW->current_file = reinterpret_cast<FILEOBJECT*>(THEREPORTHOST);
    EXPECT_EQ(REPSTATE(THEREPORTHOST, 1, 0), 0);
    EXPECT_NE(CURWINDOW->current_file, nullptr);
    // With 2 and 1 the window's current file is cleared, while the call with 1 and 0 left it in
    // place.
    EXPECT_EQ(REPSTATE(THEREPORTHOST, 2, 1), 0);
    EXPECT_EQ(CURWINDOW->current_file, nullptr);
}

TEST_F(ShellServices, BoxAnswersAsTheProgramTakesThem) {
    const struct {
        uint16_t style;
        int answer;
        uint16_t result;
    } cases[] = {{36, IDYES, 1}, {36, IDNO, 0}, {35, IDYES, 1}, {35, IDNO, 2}, {35, IDCANCEL, 0},
                 {33, IDOK, 1},  {33, IDCANCEL, 0}, {292, 0, 0}, {291, 0, 2}};
    // Each case scripts one answer for the next box and checks the program's numbering of it:
    // under style 35, IDYES, IDNO and IDCANCEL give 1, 2 and 0.
    for (const auto& c : cases) {
        headless::message_box_script({c.answer});
        EXPECT_EQ(MESSAGEBOX(20009, 0, c.style), c.result) << c.style << " " << c.answer;
    }
    auto log = headless::message_box_log();
    ASSERT_FALSE(log.empty());
    // The log joins title and text with a newline, so each entry starts with the title line.
    EXPECT_EQ(log[0].substr(0, 7), "Quaxel\n");
}

TEST_F(ShellServices, ErrorsShowTheirTextAndQuietOnesDoNot) {
    // With a file name, error 15 shows one box: the name, a blank line, then the message.
    EXPECT_EQ(ERRORBOX("C:\\X.QXF", 15), 1);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Quaxel\nC:\\X.QXF\n\nCan't find this file");
    headless::clear_beeps();
    // None of these errors shows a box; four of the five ring the bell.
    for (uint16_t n : {10, 11, 8, 364, 0x200 | 20}) EXPECT_EQ(ERRORBOX(nullptr, n), 1) << n;
    EXPECT_TRUE(headless::message_box_log().empty());
    EXPECT_EQ(headless::beeps().size(), 4u);  // 364 has no bell
    MESSAGEOPTIONS = 0x10;
    MESSAGEBELLS = 0x10;
    headless::clear_beeps();
    // With these bits set in both settings, error 10 no longer rings the bell.
    EXPECT_EQ(ERRORBOX(nullptr, 10), 1);
    EXPECT_TRUE(headless::beeps().empty());
    headless::message_box_script({IDCANCEL});
    // The scripted IDCANCEL makes ERRORBOX answer 0.
    EXPECT_EQ(ERRORBOX(nullptr, 0x2800 | 20), 0);
}

}  // namespace
