// The engine's side of the form navigation benchmark, through its named
// interface as an outside program would use it: filling the files, and the
// bare fetch of the rows a form's Next shows, with no form: each master in
// its key's order, then the details of its key through the details' index,
// every value copied out.
#include "nav_fetch.h"

#include <time.h>

#include <cstring>

#include "qxfile.h"

namespace navbench {

namespace {

constexpr uint16_t kFirst = 0x01, kNext = 0x04;

double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string dos_path(const std::string& host) {
    std::string dos = "Z:" + host;
    for (char& c : dos)
        if (c == '/') c = '\\';
    return dos;
}

// The first step of a run that failed and its message.
struct Steps {
    uint16_t error = 0;
    std::string step;
    bool ok(const char* what, uint16_t e) {
        if (!error && e) {
            error = e;
            step = what;
        }
        return error == 0;
    }
    std::string note() const { return step + ": message " + std::to_string(error); }
};

// A session with MAST.QXF and DET.QXF of a folder open and their fields
// (MAST: ID, NAME; DET: MID, SEQ, ITEM) and key indexes found.
struct Files {
    uintptr_t session = QXFILE_NONE, master = QXFILE_NONE, detail = QXFILE_NONE;
    uintptr_t id = 0, name = 0, mid = 0, seq = 0, item = 0, master_index = 0, detail_index = 0;
    Files(const std::string& folder, uint16_t share, Steps& steps) {
        steps.ok("FILEINIT", FILEINIT(0, 0, "NAVBENCH", 0, 2048, 64, &session)) &&
            steps.ok("open MAST",
                     FILEOPENFILE(session, dos_path(folder + "/MAST.QXF").c_str(), share, &master)) &&
            steps.ok("open DET",
                     FILEOPENFILE(session, dos_path(folder + "/DET.QXF").c_str(), share, &detail)) &&
            steps.ok("fields of MAST", FILENUMFIELD(master, 0, &id)) &&
            steps.ok("fields of MAST", FILENUMFIELD(master, 1, &name)) &&
            steps.ok("fields of DET", FILENUMFIELD(detail, 0, &mid)) &&
            steps.ok("fields of DET", FILENUMFIELD(detail, 1, &seq)) &&
            steps.ok("fields of DET", FILENUMFIELD(detail, 2, &item)) &&
            steps.ok("index of MAST", FILENUMINDEX(master, 0, &master_index)) &&
            steps.ok("index of DET", FILENUMINDEX(detail, 0, &detail_index));
    }
    ~Files() {
        if (detail != QXFILE_NONE) FILECLOSEFILE(detail);
        if (master != QXFILE_NONE) FILECLOSEFILE(master);
        if (session != QXFILE_NONE) FILETERM(session);
    }
};

}  // namespace

bool fetch(const std::string& folder, int rows, Fetched* out) {
    Steps steps;
    Files f(folder, QXFILE_SHARE_WRITE, steps);  // shared: the form may keep them open
    out->masters = out->rows = 0;
    if (steps.error) {
        out->note = steps.note();
        return false;
    }
    uint8_t key[128];
    uint16_t key_length = 0, type = 0;
    int32_t v32 = 0;
    double master = 0, detail = 0;
    char text[64];
    char shown[64];
    const double start = cpu_now();
    for (uint16_t e = FILEREAD(f.master, f.master_index, nullptr, kFirst); e == 0;
         e = FILEREAD(f.master, f.master_index, nullptr, kNext)) {
        FILEVALUEEXT(f.id, 0, &type, &v32, &master, text, sizeof text);
        FILEVALUEEXT(f.name, 0, &type, &v32, &detail, shown, sizeof shown);
        ++out->masters;
        if (!steps.ok("key", FILEKEYVALUEEXT(f.detail_index, QXFILE_REAL, 0, master, nullptr, &key_length,
                                             key, sizeof key)))
            break;
        int seen = 0;
        for (uint16_t g = FILEREADEXT(f.detail, f.detail_index, key_length, key, 0); g == 0 && seen < rows;
             g = FILEREAD(f.detail, f.detail_index, nullptr, kNext)) {
            FILEVALUEEXT(f.mid, 0, &type, &v32, &detail, text, sizeof text);
            if (detail != master) break;
            FILEVALUEEXT(f.item, 0, &type, &v32, &detail, shown, sizeof shown);
            ++seen;
        }
        out->rows += uint64_t(seen);
    }
    out->seconds = cpu_now() - start;
    if (steps.error) out->note = steps.note();
    return steps.error == 0;
}

bool fill(const std::string& folder, uint32_t masters, int rows, std::string* note) {
    Steps steps;
    Files f(folder, QXFILE_SHARE_WRITE | QXFILE_SHARE_EXCLUSIVE, steps);
    for (uint32_t i = 1; !steps.error && i <= masters; ++i) {
        const std::string n = "Master " + std::to_string(i);
        steps.ok("new master", FILENEW(f.master)) &&
            steps.ok("master's ID", FILEASSIGNEXT(f.id, 0, QXFILE_REAL, 0, double(i), nullptr)) &&
            steps.ok("master's NAME", FILEASSIGNEXT(f.name, 0, QXFILE_TEXT, 0, 0, n.c_str())) &&
            steps.ok("store master", FILEWRITE(f.master, 0));
        for (int r = 0; !steps.error && r < rows; ++r) {
            const std::string t = "Item " + std::to_string(r);
            steps.ok("new detail", FILENEW(f.detail)) &&
                steps.ok("detail's MID", FILEASSIGNEXT(f.mid, 0, QXFILE_REAL, 0, double(i), nullptr)) &&
                steps.ok("detail's SEQ", FILEASSIGNEXT(f.seq, 0, QXFILE_REAL, 0, double(r), nullptr)) &&
                steps.ok("detail's ITEM", FILEASSIGNEXT(f.item, 0, QXFILE_TEXT, 0, 0, t.c_str())) &&
                steps.ok("store detail", FILEWRITE(f.detail, 0));
        }
    }
    if (steps.error) *note = steps.note();
    return steps.error == 0;
}

}  // namespace navbench
