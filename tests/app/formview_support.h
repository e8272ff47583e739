// Support of the file layer's tests: a started shell in a folder of its own
// (drive C:) on virtual time, the engine callbacks in the main session,
// database files made from definition texts, and errors caught as the
// interpreter's traps catch them.
#pragma once
#include <sys/resource.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "records/filelayer.h"
#include "records/files/callbacks.h"
#include "records/recstate.h"
#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp_support.h"
#include "qx/errortext.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/lock.h"
#include "qxplat/clock.h"
#include "shell_support.h"

namespace fvtest {

using interptest::Caught;
using interptest::caught;

class FileLayerTest : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        qxplat::clock_set_virtual(100000, 1700000000000LL);
        qx::fe::set_password_hash_limits(0, 0);
        qx::shell::install_ports();
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        qxplat::headless::message_box_log();
        qx::records::reset_formview_state();
        qx::records::install_engine_callbacks(MAINSESSION);
        qx::interp::g_run.program_running = 0;
        notices.clear();
        qx::host::g_windows.notify_window_change = [](WINDOWCONTEXT*, uint16_t kind) {
            notices.push_back(kind);
        };
    }
    void TearDown() override {
        close_all();
        qx::interp::g_run.program_running = 0;
        qx::records::reset_formview_state();
        qxplat::headless::message_box_script({});
        ShellTest::TearDown();
        qxplat::clock_set_real();
    }

    // Closes every file of every window.
    void close_all() {
        for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
            auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
            while (w->open_files.first) {
                auto* f = reinterpret_cast<FILEOBJECT*>(w->open_files.first);
                if (FILECLOSEFREE(f, 0) && w->open_files.first == &f->link) break;
            }
            w->current_file = nullptr;
        }
    }

    // Makes C:\NAME.QXF from a definition text (lines end with CR LF).
    void make(const std::string& name, const std::string& definition) {
        write(name + ".QXD", definition);
        write(name + ".QXF", "");
        FILEOBJECT* f = nullptr;
        ASSERT_EQ(FILENEWOBJ(MAINSESSION, ("C:\\" + name + ".QXF").c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
        ASSERT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0)
            << MAINSESSION->error_text;
        std::filesystem::remove(dir() / (name + ".QXF"));
        ASSERT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 0) << MAINSESSION->error_text;
        ASSERT_EQ(FILECLOSEFREE(f, 0), 0);
        MAINSESSION->error_text[0] = 0;
    }

    // Opens a file in the current window: the caught error.
    Caught open(const std::string& name, uint16_t flags = 0) {
        return caught([&] { OPENDBFILE(name.c_str(), 33, flags); });
    }
    FILEOBJECT* current() { return CURWINDOW ? CURWINDOW->current_file : nullptr; }
    FIELDREC* field(FILEOBJECT* f, const char* name) {
        LISTNODE* node = nullptr;
        if (LISTFINDKEY(&f->fields, name, &node) || !node) {
            ADD_FAILURE() << "no field " << name;
            return nullptr;
        }
        return reinterpret_cast<FIELDREC*>(node);
    }
    // A text value whose characters live as long as the test.
    DMLVALUE text_value(const std::string& text) {
        texts_.push_back(text);
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = texts_.back().data();
        v.v.str.len = uint16_t(text.size());
        return v;
    }
    static DMLVALUE number(double d) {
        DMLVALUE v{};
        v.type = DML_FLOAT;
        v.v.real = d;
        return v;
    }
    // Adds a record through the file layer: field values as texts.
    void add(FILEOBJECT* f, const std::vector<std::pair<const char*, std::string>>& values) {
        ASSERT_EQ(FILENEWREC(f, NR_BLANK | NR_RELEASE), 0);
        for (const auto& value : values) {
            const char* name = value.first;
            const std::string& text = value.second;
            Caught c = caught([&] { SETFIELDFROMTEXT(field(f, name), text.c_str(), uint16_t(text.size())); });
            ASSERT_EQ(c.code, 0) << name << " " << c.text;
        }
        ASSERT_EQ(STORERECORD(f, 0), 0) << MAINSESSION->error_text;
    }
    std::string value(FILEOBJECT* f, const char* name) { return FIELDVALUETRIMMED(field(f, name)); }
    uint32_t ticks() { return qxplat::GetTickCount(); }

    static inline std::vector<uint16_t> notices;

private:
    std::deque<std::string> texts_;
};

}  // namespace fvtest
