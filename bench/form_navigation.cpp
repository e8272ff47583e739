// Form navigation beside SQLite: Next over QX_BENCH_MASTERS masters
// (10,000), each with 20 details (200,000 in all), on a form whose 20-row
// block is linked to the master by its key. The masters are walked twice:
// in their stored (sorted) order and through their key's index. SQLite
// walks the same data as an indexed join, 20 rows per master. Wall time of
// each walk; the rows seen must agree.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "formview/filelayer.h"
#include "formview/files/callbacks.h"
#include "formview/forms/forminstance.h"
#include "formview/fvstate.h"
#include "formview/views.h"
#include "interp/interp.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/form.h"
#include "qx/util_list.h"
#include "qxplat/user.h"
#include "shell/ports.h"
#include "shell/shell.h"

namespace {

using qx::formview::find_open_file;
using qx::formview::move_record_refresh;
using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr int kRows = 20;

void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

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

FIELDREC* field(FILEOBJECT* f, const char* name) {
    LISTNODE* node = nullptr;
    if (LISTFINDKEY(&f->fields, name, &node)) return nullptr;
    return reinterpret_cast<FIELDREC*>(node);
}

bool put(FIELDREC* fld, double d) {
    DMLVALUE v{};
    v.type = DML_FLOAT;
    v.v.real = d;
    return fld && FILEASSIGNFIELD(fld, 0, &v) == 0;
}

bool put(FIELDREC* fld, const std::string& text) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(text.data());
    v.v.str.len = uint16_t(text.size());
    return fld && FILEASSIGNFIELD(fld, 0, &v) == 0;
}

FILEOBJECT* open_file(const char* name) {
    uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] { OPENDBFILE(name, 33, 0); });
    return e ? nullptr : find_open_file(CURWINDOW, name);
}

bool fill(uint32_t masters) {
    FILEOBJECT* m = open_file("MAST");
    FILEOBJECT* d = open_file("DET");
    if (!m || !d) return false;
    FIELDREC *id = field(m, "ID"), *name = field(m, "NAME");
    FIELDREC *mid = field(d, "MID"), *seq = field(d, "SEQ"), *item = field(d, "ITEM");
    for (uint32_t i = 1; i <= masters; ++i) {
        if (FILENEWREC(m, NR_BLANK | NR_RELEASE) || !put(id, i) || !put(name, "Master " + std::to_string(i)) ||
            STORERECORD(m, 0))
            return false;
        for (int r = 0; r < kRows; ++r) {
            if (FILENEWREC(d, NR_BLANK | NR_RELEASE) || !put(mid, i) || !put(seq, r) ||
                !put(item, "Item " + std::to_string(r)) || STORERECORD(d, 0))
                return false;
        }
    }
    return true;
}

// The form: the master's name and a 20-row block of the details linked by key.
bool make_form(const char* path) {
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
    auto add = [&](const char* fld, const char* file, int16_t y) -> DATAOBJECT* {
        ADDOBJPARAMS p{fld, uint16_t(-1), 0, nullptr};
        if (ADDOBJECT(ctx, page, FT_TEXTBOX, 100, y, 900, 250, &p, nullptr)) return nullptr;
        auto* o = static_cast<DATAOBJECT*>(p.object);
        char name[40];
        std::strcpy(name, file);
        return DATAFILE(form, o, name, 2) ? nullptr : o;
    };
    DATAOBJECT* n = add("Name", "MAST", 100);
    DATAOBJECT* it = add("Item", "DET", 400);
    DETAILBLOCK* b = nullptr;
    // The rows one below another, as a form's designer lays them out.
    bool ok = n && it && CREATEDB(ctx, page, &b, "DET") == 0 && ADDDBOBJ(ctx, b, it) == 0 &&
              SETDBROWOFFSET(ctx, b, 260) == 0 && SETDBROWS(ctx, b, kRows) == 0;
    struct Feed {
        uint16_t block;
        bool done;
    } feed{b ? b->number : uint16_t(0), false};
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
    uint16_t flags = 0;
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
    DROPFORM(ctx, form);
    RELEASEFORMCONTEXT(ctx);
    SUBHEAPDESTROY(heap);
    return ok;
}

// Opens the form, walks its master to the end; the detail rows seen.
bool ours(bool by_index, double* seconds, uint64_t* rows) {
    if (qx::interp::catch_errors(TRAP_CALLBACK, [] { OPENFORM("NAV", 0, 0); })) return false;
    auto* fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
    FILEOBJECT* m = fi ? fi->main_file : nullptr;
    if (!m) return false;
    m->current_index = by_index ? reinterpret_cast<INDEXREC*>(m->indexes.first) : nullptr;
    auto* node = reinterpret_cast<DATATREENODE*>(fi->data_tree->first);
    bool ok = true;
    const auto start = Clock::now();
    *rows = 0;
    qx::interp::catch_errors(TRAP_CALLBACK, [&] {
        if (!move_record_refresh(CURWINDOW, m, RD_FIRST)) ok = false;
        do *rows += node->records_known;
        while (move_record_refresh(CURWINDOW, m, RD_NEXT));
    });
    *seconds = since(start);
    qx::interp::catch_errors(TRAP_CALLBACK, [] { CLOSEFORM(0); });
    return ok;
}

bool theirs(const std::string& folder, uint32_t masters, double* seconds, uint64_t* rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open((folder + "/nav.db").c_str(), &db)) return false;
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
    sqlite3_exec(db, "COMMIT; CREATE INDEX d_mid ON d(mid);", nullptr, nullptr, nullptr);
    sqlite3_finalize(add_m);
    sqlite3_finalize(add_d);
    sqlite3_stmt* walk = nullptr;
    sqlite3_stmt* block = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, name FROM m ORDER BY id", -1, &walk, nullptr);
    sqlite3_prepare_v2(db, "SELECT d.item FROM d WHERE d.mid = ? LIMIT 20", -1, &block, nullptr);
    const auto start = Clock::now();
    *rows = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        sqlite3_bind_int(block, 1, sqlite3_column_int(walk, 0));
        while (sqlite3_step(block) == SQLITE_ROW) ++*rows;
        sqlite3_reset(block);
    }
    *seconds = since(start);
    sqlite3_finalize(walk);
    sqlite3_finalize(block);
    sqlite3_close(db);
    return true;
}

}  // namespace

int main() {
    const char* env = std::getenv("QX_BENCH_MASTERS");
    const uint32_t masters = env ? uint32_t(std::strtoul(env, nullptr, 10)) : 10000;
    char tmpl[] = "/tmp/qxnavXXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir / "win");
    std::filesystem::create_directories(dir / "sqlite");
    setenv("QX_WINDIR", (dir / "win").c_str(), 1);
    setenv("QX_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("QX_DRIVE_C", dir.c_str(), 1);
    setenv("QX_SINGLEUSER", "1", 1);
    setenv("QX_LOCK_SEGMENT", ("qxnav-" + std::to_string(getpid())).c_str(), 1);
    std::filesystem::current_path(dir);
    qx::shell::install_ports();
    bool ok = qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL);
    if (ok) {
        qx::formview::reset_formview_state();
        qx::formview::install_engine_callbacks(MAINSESSION);
        ok = make_file(dir, "MAST", "ID;NUM IXD;99999;0;1\r\nNAME;TXT;20;1;0\r\n") &&
             make_file(dir, "DET", "MID;NUM IXD;99999;0;0\r\nSEQ;NUM;99;1;0\r\nITEM;TXT;20;2;0\r\n");
    }
    if (!ok) std::fprintf(stderr, "start-up or files failed: %s\n", MAINSESSION ? MAINSESSION->error_text : "");
    const auto start = Clock::now();
    if (ok) ok = fill(masters);
    if (!ok) std::fprintf(stderr, "filling failed: %s\n", MAINSESSION ? MAINSESSION->error_text : "");
    const double filled = since(start);
    for (LISTNODE* n = CURWINDOW ? CURWINDOW->open_files.first : nullptr; ok && n;) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        n = n->next;
        qx::interp::catch_errors(TRAP_CALLBACK, [&] { CLOSEDBFILE(f, 0, 0); });
    }
    if (ok) ok = make_form("C:\\NAV.QXV");
    if (!ok) std::fprintf(stderr, "the form could not be made\n");
    double sorted = 0, indexed = 0, sqlite = 0;
    uint64_t rows_sorted = 0, rows_indexed = 0, rows_sqlite = 0;
    const bool ok_sorted = ok && ours(false, &sorted, &rows_sorted);
    const bool ok_indexed = ok && ours(true, &indexed, &rows_indexed);
    const bool ok_sqlite = theirs((dir / "sqlite").string(), masters, &sqlite, &rows_sqlite);
    qx::shell::shut_down();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    const uint64_t want = uint64_t(masters) * kRows;
    if (!ok_sorted || !ok_indexed || !ok_sqlite || rows_sorted != want || rows_indexed != want ||
        rows_sqlite != want) {
        std::fprintf(stderr, "failed: set-up %d, stored order %d (%llu rows), index %d (%llu), sqlite %d (%llu)\n",
                     ok, ok_sorted, (unsigned long long)rows_sorted, ok_indexed, (unsigned long long)rows_indexed,
                     ok_sqlite, (unsigned long long)rows_sqlite);
        return 1;
    }
    std::printf("%u masters, %llu details (%d-row block), filled in %.1f s\n", masters,
                (unsigned long long)want, kRows, filled);
    std::printf("form Next, stored (sorted) order  %8.3f s  %8.1f masters/s\n", sorted, masters / sorted);
    std::printf("form Next, by the key's index     %8.3f s  %8.1f masters/s\n", indexed, masters / indexed);
    std::printf("sqlite indexed join, 20 per master %7.3f s  %8.1f masters/s\n", sqlite, masters / sqlite);
    return 0;
}
