// A started shell for the editor window's tests, and the current program's
// lines set and read as source text.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/text/editor.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qxplat/headless.h"
#include "shell_support.h"

namespace qxtest {

class EditorShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        ENDBUSY(0);
        qxplat::headless::use_virtual_time(1000);
    }
    void TearDown() override {
        qx::editors::reset_editor();
        qx::editors::reset_text_buffer();
        qx::editors::forget_undelete_list();
        ShellTest::TearDown();
    }
    static PROGRAMRECORD* program() { return qx::interp::g_run.program; }
    // The current program holds these lines (crunched) and its empty last line.
    static void program_lines(const std::vector<std::string>& lines) {
        program()->flags &= uint8_t(~PRG_PROTECTED);
        program()->file_flags = 0;
        std::memset(&program()->file, 0, sizeof program()->file);
        qx::interp::clear_program_lines(program());
        program()->top_line = nullptr;
        program()->scroll_line = program()->caret_line = 0;
        program()->scroll_column = program()->caret_column = 0;
        for (const std::string& l : lines) {
            std::string crunched;
            if (!l.empty()) qx::crunch_line(l, true, &crunched);
            qx::interp::insert_program_line(program(), nullptr, crunched.c_str(), -1);
        }
        qx::interp::ensure_empty_last_line(program());
    }
    // The current program's lines as source text.
    static std::vector<std::string> program_texts() {
        std::vector<std::string> out;
        for (PROGRAMLINE* l = qx::interp::first_program_line(program()); l;
             l = reinterpret_cast<PROGRAMLINE*>(l->link.next))
            out.push_back(l->text[0] ? qx::uncrunch_line(l->text) : "");
        return out;
    }
};

}  // namespace qxtest
