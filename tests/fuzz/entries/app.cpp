// Readers of the main program driven by one input each, in a shell started
// once without a display: the input becomes a file of a private folder that
// is every drive the program may name (C: and Z:), so no path of an input
// reaches outside it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editors/ole/ole.h"
#include "entries.h"
#include "exchange/queryhost/buffers.h"
#include "interp/interp.h"
#include "interp/startprog.h"
#include "editors/programfile.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/iconbar.h"
#include "qx/lock.h"
#include "qx/outwin.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "qxplat/gdi.h"
#include "qxplat/globalmem.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/ole.h"
#include "shell/barprog.h"
#include "shell/msgloop.h"
#include "shell/ports.h"
#include "shell/startup.h"

namespace qxfuzz {
namespace {

namespace fs = std::filesystem;
using namespace qx::interp;
using namespace qx::shell;
using namespace qx::shell;

// Built once per process by world(), so every entry below shares one started shell. The
// environment points drives C: and Z: at the same private folder, keeps the windows and runtime
// folders inside it, and selects the headless display. All of this is set before the platform
// resets and start_up run.
struct AppWorld {
    fs::path dir;
    AppWorld() {
        dir = private_folder("qxfuzza");
        fs::create_directories(dir / "win");
        // The process id makes the lock segment's name differ between processes fuzzing at the
        // same time.
        const std::string segment = "qxfuzz-app-" + std::to_string(getpid());
        setenv("QX_LOCK_SEGMENT", segment.c_str(), 1);
        setenv("QX_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv("QX_WINDIR", (dir / "win").c_str(), 1);
        setenv("QX_DRIVE_C", dir.c_str(), 1);
        setenv("QX_DRIVE_Z", dir.c_str(), 1);
        setenv("QX_DISPLAY", "headless", 1);
        // These variables are removed so that values inherited from the calling environment cannot
        // change how the shell runs.
        for (const char* v : {"QX_ANSWERS", "QXLOCAL", "QX_SINGLEUSER", "QX_CLOCK"}) unsetenv(v);
        // Aborts rather than run with another working folder.
        if (chdir(dir.c_str()) != 0) std::abort();
        qxplat::dos_reset();
        qxplat::headless::reset();
        qx::uwin::register_window_classes();
        qx::ibar::register_window_classes();
        qxplat::headless::message_box_log();
        qx::shell::install_ports();
        qx::shell::reset_shell();
        // Nothing below can run without a started shell, so a failed start ends the process.
        if (!qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL)) std::abort();
        ENDBUSY(0);
        qxplat::headless::use_virtual_time(1000);
    }
    ~AppWorld() {
        // Leaves the folder first so it is not the working directory while it is removed. Removal
        // errors go into ec and are ignored, so the destructor never throws.
        if (chdir("/") == 0) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
    void write(const char* name, const uint8_t* data, size_t size) {
        // Creates or truncates the file of that name in the folder; whether the open worked is not
        // checked.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // Runs a command line as typed (no program running); its error is caught.
    void command(const std::string& source) {
        // Zero-filled room for CBCRUNCH's crunched form of the line: twice the source plus two
        // bytes, so "CLOSE ALL" (9 characters) gets 20.
        std::vector<char> line(source.size() * 2 + 2, 0);
        CBCRUNCH(source.c_str(), line.data(), 1);
        // The run pointer is set inside the trap, so an error raised while running the crunched
        // line comes back as code and is reported rather than ending the process.
        const uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
            g_run.pointer = line.data();
            RUNSTATEMENTS(RUN_CRUNCH);
        });
        if (code) REPORTERROR(0, code);
    }
    // What an input left behind goes: open files, boxes, files made.
    void settle(std::initializer_list<const char*> keep = {}) {
        // Frees what LOAD QUERY or LOAD UPDATE may have filled, then closes every file the input
        // opened.
        FREEQUERYBUFFER();
        FREEUPDATEBUFFER();
        command("CLOSE ALL");
        qxplat::headless::message_box_log();
        // Removes every entry of the folder except win, run and the names in keep, so files an
        // input made cannot reach the next input. For example, label_file keeps CUST.QXF, CUST.QXD
        // and CUST.1 so the database need not be rebuilt.
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name == "win" || name == "run") continue;
            bool kept = false;
            for (const char* k : keep) kept = kept || name == k;
            // Called without an error_code, so a failed removal throws.
            if (!kept) fs::remove_all(e.path());
        }
    }
};

AppWorld& world() {
    static AppWorld w;
    return w;
}

// A database file the inputs may name, made once and again after an input
// took it away.
void ensure_database(AppWorld& w) {
    // Only CUST.QXF is checked. An error in any command is reported by command() and does not stop
    // the process.
    if (fs::exists(w.dir / "CUST.QXF")) return;
    w.command("CREATE \"CUST\"");
    w.command("ADD \"NAME;TXT IXD;20\"");
    w.command("ADD \"AMOUNT;NUM;99999.99\"");
    w.command("ADD \"BORN;DAT\"");
    w.command("MAKE \"CUST\"");
    w.command("CLOSE ALL");
}

}  // namespace

int label_file(const uint8_t* data, size_t size) {
    AppWorld& w = world();
    ensure_database(w);
    w.write("FUZZ.QXB", data, size);
    // The file is named without its extension, as a user would type it.
    w.command("LOAD LABELS \"FUZZ\"");
    // The database's three files survive the clean-up; everything else the load made is removed.
    w.settle({"CUST.QXF", "CUST.QXD", "CUST.1"});
    return 0;
}

int query_file(const uint8_t* data, size_t size) {
    AppWorld& w = world();
    ensure_database(w);
    // The first byte: a query file or an update file.
    const bool update = size && (data[0] & 1);
    // The selector byte is dropped so the file holds only the rest; an empty input stays an empty
    // file.
    if (size) {
        ++data;
        --size;
    }
    w.write(update ? "FUZZ.QXU" : "FUZZ.QXQ", data, size);
    w.command(update ? "LOAD UPDATE \"FUZZ\"" : "LOAD QUERY \"FUZZ\"");
    w.settle({"CUST.QXF", "CUST.QXD", "CUST.1"});
    return 0;
}

int bar_program(const uint8_t* data, size_t size) {
    AppWorld& w = world();
    // The first byte: a menu bar's program or an icon bar's.
    const uint16_t kind = size && (data[0] & 1) ? BAR_ICONBAR : BAR_MENUBAR;
    if (size) {
        ++data;
        --size;
    }
    const char* file = kind == BAR_MENUBAR ? "MNSTART.QXP" : "IBSTART.QXP";
    w.write(file, data, size);
    const std::string path = (w.dir / file).string();
    // C: is the private folder, so this DOS name reaches the file just written.
    std::string dos = "C:\\" + std::string(file);
    // The program is read and its shape checked; only a program of the shape
    // the editors write (definitions and nothing else) is run to build its
    // bar, as the editors load it.
    uint16_t shape = 1;
    // The interpreter's current program is saved here and handed back with GP_GIVEN after the
    // fresh one is closed.
    PROGRAMRECORD* previous = g_run.program;
    PROGRAMRECORD* program = nullptr;
    catch_errors(TRAP_CALLBACK, [&] {
        program = GETPROGRAM(GP_NEWFRESH, nullptr, 0);
        clear_program_lines(program);
        OPENINPUTFILE(dos.c_str());
        const uint16_t e = PRGREADFILE(program, dos.c_str(), 0, 0, 0);
        CLOSEINPUTFILE();
        char name[16] = {};
        if (!e) shape = READSTARTPROGRAM(kind == BAR_MENUBAR ? BARKIND_MENUBAR : BARKIND_ICONBAR, name, program);
    });
    // The program is closed even when the trap fired after it was made.
    if (program) CLOSEPROGRAM(program);
    GETPROGRAM(GP_GIVEN, previous, 0);
    if (shape == 0) {
        BarTree tree;
        IconTree icons;
        uint16_t result = 0;
        // Only the tree matching the bar's kind is passed; the other is null.
        LOADBARPROGRAM(dos.c_str(), kind, kind == BAR_MENUBAR ? &tree : nullptr,
                       kind == BAR_ICONBAR ? &icons : nullptr, &result, nullptr);
    }
    // With nothing kept, this also removes the CUST files if present; ensure_database makes them
    // again when needed.
    w.settle();
    return 0;
}

namespace {

// The one client answers 1 to every notification, for every object loaded.
int client_callback(qxplat::OLECLIENT*, uint16_t, qxplat::LPOLEOBJECT) { return 1; }
qxplat::OLECLIENTVTBL g_client_table{client_callback};
qxplat::OLECLIENT g_client{&g_client_table};

}  // namespace

int objects_file(const uint8_t* data, size_t size) {
    using namespace qxplat;
    AppWorld& w = world();
    const OleLibrary* lib = ole_library();
    // Static, so the client document is registered once per process; failing to register aborts.
    static LHCLIENTDOC doc = 0;
    if (!doc && lib->RegisterClientDoc("Quaxel", "C:\\FUZZ.QXF", 0, &doc) != OLE_OK) std::abort();
    w.write("FUZZ.QXO", data, size);
    const char* kData = "C:\\FUZZ.QXF";
    OLESTORE s;
    uint32_t blocks = 0;
    // The store's next block bounds the ids tried; if the open fails, blocks stays 0 and no object
    // is tried.
    if (OLESTOREOPEN(0, kData, &s) == 0) {
        blocks = s.next_block;
        OLESTORECLOSE(&s);
    }
    OLESTREAMREC* rec = qx::editors::ole::stream_record();
    // Ids run from 1 to blocks − 1, capped at 12: next_block 5 gives ids 1 to 4, next_block 100
    // gives 1 to 12.
    for (uint32_t id = 1; id < blocks && id <= 12; ++id) {
        // Load, as a shown object is.
        LPOLEOBJECT object = nullptr;
        OLESTORE in;
        if (OLESTOREOPEN(0, kData, &in) == 0) {
            // The stream record points at a store only while loading from it and is cleared before
            // that store closes.
            rec->store = &in;
            if (qx::editors::ole::stream_start_read(&in, id) == 0) {
                OLESTATUS st = lib->LoadFromStream(&rec->stream, "StdFileEditing", &g_client, doc, "F", &object);
                // On a protocol error the block is read again from its start as a Static object.
                if (st == OLE_ERROR_PROTOCOL && qx::editors::ole::stream_start_read(&in, id) == 0)
                    lib->LoadFromStream(&rec->stream, "Static", &g_client, doc, "F", &object);
            }
            rec->store = nullptr;
            OLESTORECLOSE(&in);
        }
        if (object) {
            // Asked what it is, drawn, and saved into another store.
            RECT bounds{};
            lib->QueryBounds(object, &bounds);
            int32_t type = 0;
            lib->QueryType(object, &type);
            char name[64];
            uint16_t n = sizeof name;
            lib->QueryName(object, name, &n);
            int16_t option = 0;
            lib->GetLinkUpdateOptions(object, &option);
            // A handle is freed only when GetData succeeded and returned one.
            for (UINT format : {ole_format_native(), ole_format_ownerlink(), ole_format_objectlink(), UINT(8)}) {
                HGLOBAL h = nullptr;
                if (lib->GetData(object, format, &h) == OLE_OK && h) GlobalFree(h);
            }
            // Drawn into a 48×32 memory bitmap. The old object is selected back before the bitmap
            // and DC are deleted.
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, 48, 32);
            HGDIOBJ old = SelectObject(dc, bitmap);
            const RECT area{0, 0, 48, 32};
            lib->Draw(object, dc, &area, nullptr, nullptr);
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
            OLESTORE out;
            if (OLESTOREOPEN(2, "C:\\SAVED.QXF", &out) == 0) {
                rec->store = &out;
                qx::editors::ole::stream_start(&out, 0);
                lib->SaveToStream(object, &rec->stream);
                rec->store = nullptr;
                OLESTORECLOSE(&out);
            }
            lib->Release(object);
        }
        // Copied into a new store, then released.
        if (OLESTORECOPYOPEN(kData, "C:\\COPY.QXF") == 0) {
            int32_t copied = 0;
            OLESTORECOPY(int32_t(id), &copied);
            OLESTORECOPYCLOSE();
        }
        OLESTOREDELETE(kData, int32_t(id));
    }
    // std::remove ignores names that do not exist.
    for (const char* name : {"FUZZ.QXO", "SAVED.QXO", "COPY.QXO"}) std::remove((w.dir / name).c_str());
    return 0;
}

}  // namespace qxfuzz
