// Helpers of the query host's tests: what a body writes to the screen, and
// a list of report columns.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp_support.h"
#include "qx/query.h"
#include "qx/util_list.h"
#include "qx/appstate.h"
#include "shell/textarea.h"

namespace qhosttest {

// What a body run under a trap writes to the screen (an open line ends the text).
inline std::string screen_output(const std::function<void()>& body, uint16_t* code = nullptr) {
    interptest::set_up();
    testing::internal::CaptureStdout();
    const uint16_t caught = qx::interp::catch_errors(TRAP_CALLBACK, body);
    if (caught) REPORTERROR(0, caught);
    if (code) *code = caught & ERR_NUMBER;
    else EXPECT_EQ(caught, 0);
    qx::shell::flush_text_mirror();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A column list of n printing columns.
class Columns {
public:
    explicit Columns(size_t n) {
        EXPECT_EQ(LISTINIT(&list_, sizeof(REPCOLUMN), LIST_ZEROFILL, MAINHEAP), 0);
        for (size_t i = 0; i < n; ++i) {
            LISTNODE* node = nullptr;
            EXPECT_EQ(LISTADDNODE(&list_, nullptr, list_.last, &node), 0);
            auto* c = reinterpret_cast<REPCOLUMN*>(node);
            c->flags = RE_COLUMN;
            c->row_flags = RCR_PRINT;
            columns_.push_back(c);
        }
    }
    ~Columns() { LISTDELETE(&list_, nullptr); }
    Columns(const Columns&) = delete;
    Columns& operator=(const Columns&) = delete;
    LISTHEAD* list() { return &list_; }
    REPCOLUMN* operator[](size_t i) { return columns_[i]; }

private:
    LISTHEAD list_{};
    std::vector<REPCOLUMN*> columns_;
};

}  // namespace qhosttest
