// Support of the editors' tests: a folder of its own as drive T: with the
// interpreter set up, files written and read byte for byte, crunched lines,
// and operations run under a trap as the run loop runs them.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editors/namedfile.h"
#include "editors/programfile.h"
#include "editors/text/textbuf.h"
#include "editors/text/textfile.h"
#include "interp/channels.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "testsupport.h"

namespace edtest {

using interptest::Caught;
using interptest::caught;

// Runs an operation that reads its arguments at the program pointer from
// the crunched form of a typed argument text (such as "\"T:\\P\", TEXT").
template <typename F>
Caught with_arguments(const std::string& arguments, F&& body) {
    static std::vector<char> line;
    line.assign(arguments.size() * 2 + 2, 0);
    CBCRUNCH(arguments.c_str(), line.data(), 0);
    return caught([&] {
        qx::interp::g_run.pointer = line.data();
        body();
    });
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string crunched(const std::string& source) {
    std::vector<char> out(source.size() * 2 + 2);
    CBCRUNCH(source.c_str(), out.data(), 1);
    return out.data();
}

// The lines of a program, its head sentinel left out.
inline std::vector<std::string> lines_of(PROGRAMRECORD* program) {
    std::vector<std::string> out;
    for (PROGRAMLINE* l = qx::interp::first_program_line(program); l;
         l = reinterpret_cast<PROGRAMLINE*>(l->link.next))
        out.emplace_back(l->text);
    return out;
}

// A folder of its own as drive T:, the interpreter and a fresh text buffer.
class EditorsTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        interptest::set_up();
        ASSERT_EQ(qxplat::dos_map_drive('T' - 'A', dir().c_str()), 0);
        qx::editors::reset_text_buffer();
        qx::editors::editor_settings() = qx::editors::EditorSettings{};
        qx::interp::g_channels.ansi_convert = false;
        qxplat::headless::message_box_script({});
        qxplat::headless::message_box_log();
    }
    void TearDown() override {
        qx::editors::reset_text_buffer();
        qx::interp::g_channels.ansi_convert = false;
        qxplat::dos_reset();
        TempDirTest::TearDown();
    }
    void write(const std::string& name, const std::string& body) {
        std::ofstream(dir() / name, std::ios::binary) << body;
    }
    std::string read(const std::string& name) { return slurp(dir() / name); }
    // A new current program loaded from T:\name by LOAD's loader.
    Caught load(const std::string& name) {
        return with_arguments("\"T:\\" + name + "\"", [] { PRGLOADFILE(PLF_NONEW); });
    }
    PROGRAMRECORD* current() { return qx::interp::g_run.program; }
};

}  // namespace edtest
