// Form navigation: Next over masters, each with 20 details, on a form whose
// 20-row block is linked to the master by its key, walked in their stored
// (sorted) order and through their key's index; beside it the bare fetch of
// the same rows (each master in key order, its details through their index,
// every value copied out) by our engine's named interface and by SQLite, so
// that like is set beside like: the form's Next against the goal per
// master, the two bare fetches against each other. Sizes count the details:
// 100,000 and 1,000,000 (5,000 and 50,000 masters; QX_BENCH_SIZES); rounds
// (QX_BENCH_ROUNDS, 3) alternate which side goes first, and the medians of
// processor time are printed. The rows seen must agree.
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "records/filelayer.h"
#include "records/files/callbacks.h"
#include "formview/forms/forminstance.h"
#include "records/recstate.h"
#include "formview/views.h"
#include "interp/interp.h"
#include "nav_fetch.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/form.h"
#include "qx/util_list.h"
#include "qxplat/user.h"
#include "shell/ports.h"
#include "shell/shell.h"

namespace {

using qx::records::find_open_file;
using qx::formview::move_record_refresh;
double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Both the number of rows in the form's block and the number of details per master; the SQLite
// LIMIT and the expected row count depend on it.
constexpr int kRows = 20;

// Binary mode, so the "\r\n" line ends in the definitions reach the file unchanged.
void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Writes the definition beside an empty data file, opens the object on the C: path, and reads the
// definition. It then removes the empty .QXF before FILECREATEDATA and closes. Any nonzero return
// gives false.
bool make_file(const std::filesystem::path& dir, const std::string& name, const std::string& definition) {
    write_text(dir / (name + ".QXD"), definition);
    write_text(dir / (name + ".QXF"), "");
    FILEOBJECT* f = nullptr;
    if (FILENEWOBJ(MAINSESSION, ("C:\\" + name + ".QXF").c_str(), nullptr, nullptr, 0, nullptr, &f, 0)) return false;
    if (FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr)) return false;
    std::filesystem::remove(dir / (name + ".QXF"));
    if (FILECREATEDATA(f, nullptr, SH_WRITE)) return false;
    return FILECLOSEFREE(f, 0) == 0;
}

// The form: the master's name and a 20-row block of the details linked by key.
bool make_form(const char* path) {
    // All form-building memory comes from this heap. It is destroyed only after the form is
    // dropped and the context released.
    SUBHEAP heap = 0;
    SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL);
    FORMCONTEXT* ctx = GETFORMCONTEXT(nullptr, heap);
    SETFORMASPECT(ctx, 96, 96);
    SETFIELDEXTRA(ctx, FORM_HOST_BYTES);
    FONTLISTENTRY font{};
    std::strcpy(font.face, "Arial");
    font.pitch_family = 0x22;
    SETFORMFONT(ctx, nullptr, &font, 10);
    FORMRECORD* form = nullptr;
    CREATEFORM(ctx, 0, 0, &GETINFO, 0, &form, "F");
    auto* page = static_cast<PAGERECORD*>(form->page);
    // Adds a text box for one field at height y and ties it to the named file. Returns null on any
    // failure.
    auto add = [&](const char* fld, const char* file, int16_t y) -> DATAOBJECT* {
        ADDOBJPARAMS p{fld, uint16_t(-1), 0, nullptr};
        if (ADDOBJECT(ctx, page, FT_TEXTBOX, 100, y, 900, 250, &p, nullptr)) return nullptr;
        auto* o = static_cast<DATAOBJECT*>(p.object);
        char name[40];
        std::strcpy(name, file);
        return DATAFILE(form, o, name, 2) ? nullptr : o;
    };
    // The master's Name sits above the detail Item, which becomes the block's row.
    DATAOBJECT* n = add("Name", "MAST", 100);
    DATAOBJECT* it = add("Item", "DET", 400);
    DETAILBLOCK* b = nullptr;
    // The rows one below another, as a form's designer lays them out.
    bool ok = n && it && CREATEDB(ctx, page, &b, "DET") == 0 && ADDDBOBJ(ctx, b, it) == 0 &&
              SETDBROWOFFSET(ctx, b, 260) == 0 && SETDBROWS(ctx, b, kRows) == 0;
    // State for the link callback: the block's number (0 if the block was not made) and whether
    // the one link has been given.
    struct Feed {
        uint16_t block;
        bool done;
    } feed{b ? b->number : uint16_t(0), false};
    // The callback gets &feed as host. Its first call fills a single link from MAST.Id to DET.Mid
    // in the block; every later call returns 18 without filling anything.
    SETLINKS(
        form, nullptr,
        [](FILELINK* l, void* host) -> uint16_t {
            auto* f = static_cast<Feed*>(host);
            if (f->done) return 18;
            f->done = true;
            std::strcpy(l->file1, "MAST");
            std::strcpy(l->field1, "Id");
            l->block1 = 0;
            std::strcpy(l->file2, "DET");
            std::strcpy(l->field2, "Mid");
            l->block2 = f->block;
            return 0;
        },
        &feed);
    // Passed as host to the file callback, which empties the buffer and writes this 0 into out.
    uint16_t flags = 0;
    // SETFORMFILES and SAVEFORM run only if everything before succeeded.
    ok = ok &&
         SETFORMFILES(
             form,
             [](const char*, char* buffer, uint16_t* out, uint16_t, void* host) -> uint16_t {
                 buffer[0] = 0;
                 *out = *static_cast<uint16_t*>(host);
                 return 0;
             },
             &flags) == 0 &&
         SAVEFORM(ctx, form, path, nullptr, 0) == 0;
    // Cleanup runs whether or not the form was saved.
    DROPFORM(ctx, form);
    RELEASEFORMCONTEXT(ctx);
    SUBHEAPDESTROY(heap);
    return ok;
}

// Opens the form, walks its master to the end; the detail rows seen.
bool ours(bool by_index, double* seconds, uint64_t* rows) {
    // "NAV" is the form make_size saved as C:\NAV.QXV. A trapped error while opening gives false.
    if (qx::interp::catch_errors(TRAP_CALLBACK, [] { OPENFORM("NAV", 0, 0); })) return false;
    auto* fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
    FILEOBJECT* m = fi ? fi->main_file : nullptr;
    if (!m) return false;
    // The first index of the main file for the indexed walk, or null to walk in stored order.
    m->current_index = by_index ? reinterpret_cast<INDEXREC*>(m->indexes.first) : nullptr;
    // Detail rows are read from this node's records_known after each move.
    auto* node = reinterpret_cast<DATATREENODE*>(fi->data_tree->first);
    bool ok = true;
    const double start = cpu_now();
    *rows = 0;
    // The do-while adds the current count once even if the first move fails; ok is then false, and
    // check() reports it.
    qx::interp::catch_errors(TRAP_CALLBACK, [&] {
        if (!move_record_refresh(CURWINDOW, m, RD_FIRST)) ok = false;
        do *rows += node->records_known;
        while (move_record_refresh(CURWINDOW, m, RD_NEXT));
    });
    *seconds = cpu_now() - start;
    // The timing ends before the form is closed, so opening and closing are not counted.
    qx::interp::catch_errors(TRAP_CALLBACK, [] { CLOSEFORM(0); });
    return ok;
}

// Masters get ids 1 to masters, each with 20 details numbered 0 to 19. The index on d.mid is built
// only after the load.
bool make_sqlite(const std::string& path, uint32_t masters) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db)) return false;
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE m(id INTEGER PRIMARY KEY, name TEXT);"
                 "CREATE TABLE d(mid INTEGER, seq INTEGER, item TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* add_m = nullptr;
    sqlite3_stmt* add_d = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO m VALUES(?, ?)", -1, &add_m, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO d VALUES(?, ?, ?)", -1, &add_d, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (uint32_t i = 1; i <= masters; ++i) {
        const std::string n = "Master " + std::to_string(i);
        sqlite3_bind_int(add_m, 1, int(i));
        sqlite3_bind_text(add_m, 2, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(add_m);
        sqlite3_reset(add_m);
        for (int r = 0; r < kRows; ++r) {
            const std::string item = "Item " + std::to_string(r);
            sqlite3_bind_int(add_d, 1, int(i));
            sqlite3_bind_int(add_d, 2, r);
            sqlite3_bind_text(add_d, 3, item.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(add_d);
            sqlite3_reset(add_d);
        }
    }
    // COMMIT and index creation run in one call, and ok needs both.
    const bool ok = sqlite3_exec(db, "COMMIT; CREATE INDEX d_mid ON d(mid);", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_finalize(add_m);
    sqlite3_finalize(add_d);
    sqlite3_close(db);
    return ok;
}

// The same walk in SQLite: each master in key order, then its 20 details
// through the index, every value copied out as the bare fetch of ours does.
bool theirs(const std::string& path, double* seconds, uint64_t* rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db)) return false;
    sqlite3_stmt* walk = nullptr;
    sqlite3_stmt* block = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, name FROM m ORDER BY id", -1, &walk, nullptr);
    // The LIMIT equals kRows.
    sqlite3_prepare_v2(db, "SELECT d.mid, d.item FROM d WHERE d.mid = ? LIMIT 20", -1, &block, nullptr);
    char shown[64];
    const double start = cpu_now();
    *rows = 0;
    // Masters in id order. Each one's details come through d_mid, and the text is copied into
    // shown as the bare fetch of ours does.
    while (sqlite3_step(walk) == SQLITE_ROW) {
        const int id = sqlite3_column_int(walk, 0);
        std::snprintf(shown, sizeof shown, "%s", reinterpret_cast<const char*>(sqlite3_column_text(walk, 1)));
        sqlite3_bind_int(block, 1, id);
        while (sqlite3_step(block) == SQLITE_ROW) {
            if (sqlite3_column_int(block, 0) != id) break;
            std::snprintf(shown, sizeof shown, "%s", reinterpret_cast<const char*>(sqlite3_column_text(block, 1)));
            ++*rows;
        }
        // A reset is needed before the next master's id is bound.
        sqlite3_reset(block);
    }
    *seconds = cpu_now() - start;
    sqlite3_finalize(walk);
    sqlite3_finalize(block);
    sqlite3_close(db);
    return true;
}

// Makes the files and the form of one size in the drive's folder.
bool make_size(const std::filesystem::path& dir, uint32_t masters, double* filled) {
    // The files the last size's form left open.
    for (LISTNODE* n = CURWINDOW ? CURWINDOW->open_files.first : nullptr; n;) {
        // Files the previous form left open are closed before their files are deleted below.
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        n = n->next;
        qx::interp::catch_errors(TRAP_CALLBACK, [&] { CLOSEDBFILE(f, 0, 0); });
    }
    // Deletes only regular files named MAST., DET. or NAV.; the sqlite folder stays.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file() && (n.rfind("MAST.", 0) == 0 || n.rfind("DET.", 0) == 0 || n.rfind("NAV.", 0) == 0))
            std::filesystem::remove(e.path());
    }
    // MAST is indexed on ID and DET on MID, the two fields the form links.
    bool ok = make_file(dir, "MAST", "ID;NUM IXD;99999;0;1\r\nNAME;TXT;20;1;0\r\n") &&
              make_file(dir, "DET", "MID;NUM IXD;99999;0;0\r\nSEQ;NUM;99;1;0\r\nITEM;TXT;20;2;0\r\n");
    if (!ok) std::fprintf(stderr, "files failed: %s\n", MAINSESSION ? MAINSESSION->error_text : "");
    // Only the filling is timed; making the files and the form is not.
    const double start = cpu_now();
    std::string note;
    if (ok) ok = navbench::fill(dir.string(), masters, kRows, &note);
    if (!ok) std::fprintf(stderr, "filling failed: %s\n", note.c_str());
    *filled = cpu_now() - start;
    if (ok) ok = make_form("C:\\NAV.QXV");
    if (!ok) std::fprintf(stderr, "the form could not be made\n");
    return ok;
}

}  // namespace

int main() {
    const int rounds = qxbench::rounds(3);
    qxbench::Scratch scratch("nav");
    const std::filesystem::path dir = scratch.root();
    // Set before the shell starts.
    setenv("QX_SINGLEUSER", "1", 1);
    std::filesystem::current_path(dir);
    qx::shell::install_ports();
    bool ok = qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL);
    if (ok) {
        // These run only after a successful start.
        qx::records::reset_formview_state();
        qx::records::install_engine_callbacks(MAINSESSION);
    }
    if (!ok) {
        std::fprintf(stderr, "start-up failed\n");
        return 1;
    }
    std::printf("form navigation: Next over the masters of a form with a %d-row block linked by key, beside the\n"
                "bare fetch of the same rows by our engine and by SQLite; medians of %d rounds of processor time\n",
                kRows, rounds);
    std::printf("%10s %-36s %9s %11s %8s\n", "details", "walk", "seconds", "ms/master", "ratio");
    for (const long size : qxbench::sizes()) {
        // At least one master: 100,000 details give 5,000 masters, and a size of 10 gives 1 master
        // with 20 wanted rows.
        const uint32_t masters = uint32_t(std::max(1L, size / kRows));
        const uint64_t want = uint64_t(masters) * kRows;
        double filled = 0;
        // SQLite's file in a folder of its own: the drive's names stay the form's.
        std::filesystem::create_directories(dir / "sqlite");
        const std::string db = (dir / "sqlite" / "nav.db").string();
        // Any failure ends the program with 1, and later sizes are skipped.
        if (!make_size(dir, masters, &filled) || !make_sqlite(db, masters)) return 1;
        std::vector<double> sorted, indexed, bare, sqlite;
        std::string failed;
        // Keeps only the first failure. A walk fails when its call fails or its row count differs
        // from want.
        auto check = [&](const char* walk, bool ok, uint64_t rows) {
            if ((!ok || rows != want) && failed.empty())
                failed = std::string(walk) + (ok ? "" : " failed") + ", rows " + std::to_string(rows);
        };
        // The first side runs three walks of ours: the form in stored order, the form by index,
        // and the bare fetch. The second side runs SQLite's fetch.
        qxbench::alternate(
            rounds,
            [&](int) {
                double t = 0;
                uint64_t rows = 0;
                bool ok = ours(false, &t, &rows);
                check("form, stored order", ok, rows);
                sorted.push_back(t);
                ok = ours(true, &t, &rows);
                check("form, by index", ok, rows);
                indexed.push_back(t);
                navbench::Fetched f;
                ok = navbench::fetch(dir.string(), kRows, &f);
                check(("bare fetch, ours " + f.note).c_str(), ok, f.rows);
                bare.push_back(f.seconds);
            },
            [&](int) {
                double t = 0;
                uint64_t rows = 0;
                const bool ok = theirs(db, &t, &rows);
                check("bare fetch, SQLite", ok, rows);
                sqlite.push_back(t);
            });
        // Stops with 1 rather than print times for walks that saw the wrong rows.
        if (!failed.empty()) {
            std::fprintf(stderr, "%s (%llu rows wanted)\n", failed.c_str(), (unsigned long long)want);
            return 1;
        }
        const double a = qxbench::median(sorted), b = qxbench::median(indexed), c = qxbench::median(bare),
                     d = qxbench::median(sqlite);
        // Milliseconds per master, e.g. 0.5 s over 5,000 masters prints 0.1000.
        auto line = [&](const char* size_text, const char* what, double t, const std::string& ratio) {
            std::printf("%10s %-36s %9.3f %11.4f %8s\n", size_text, what, t, t * 1000.0 / masters, ratio.c_str());
        };
        const std::string n = std::to_string(want);
        line(n.c_str(), "form Next, stored (sorted) order", a, "");
        line("", "form Next, by the key's index", b, "");
        line("", "bare fetch, ours (named interface)", c, "");
        // Only the SQLite line carries a ratio: our bare fetch's median over SQLite's.
        line("", "bare fetch, SQLite", d, qxbench::ratio(c, d));
        std::printf("%10s %u masters, filled in %.2f s\n", "", masters, filled);
        std::fflush(stdout);
    }
    std::printf("ratio: our bare fetch's time over SQLite's (below 1: ours is faster)\n");
    qx::shell::shut_down();
    return 0;
}
