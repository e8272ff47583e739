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

}  // namespace

bool fetch(const std::string& folder, int rows, Fetched* out) {
    uintptr_t s = QXFILE_NONE, m = QXFILE_NONE, d = QXFILE_NONE;
    uintptr_t id = 0, name = 0, mid = 0, item = 0, mix = 0, dix = 0;
    const uint16_t share = QXFILE_SHARE_WRITE;  // the form may keep them open
    uint16_t e = FILEINIT(0, 0, "NAVFETCH", 0, 2048, 64, &s);
    const char* step = "FILEINIT";
    auto next = [&](const char* what, uint16_t r) {
        if (!e) {
            e = r;
            step = what;
        }
    };
    if (!e) next("open MAST", FILEOPENFILE(s, dos_path(folder + "/MAST.QXF").c_str(), share, &m));
    if (!e) next("open DET", FILEOPENFILE(s, dos_path(folder + "/DET.QXF").c_str(), share, &d));
    if (!e) next("fields", FILENUMFIELD(m, 0, &id) | FILENUMFIELD(m, 1, &name) | FILENUMFIELD(d, 0, &mid) |
                               FILENUMFIELD(d, 2, &item));
    if (!e) next("indexes", FILENUMINDEX(m, 0, &mix) | FILENUMINDEX(d, 0, &dix));
    bool ok = e == 0;
    if (!ok) out->note = std::string(step) + ": message " + std::to_string(e);
    out->masters = out->rows = 0;
    if (ok) {
        uint8_t key[128];
        uint16_t key_length = 0, type = 0;
        int32_t v32 = 0;
        double master = 0, detail = 0;
        char text[64];
        char shown[64];
        const double start = cpu_now();
        for (uint16_t e = FILEREAD(m, mix, nullptr, kFirst); ok && e == 0; e = FILEREAD(m, mix, nullptr, kNext)) {
            FILEVALUEEXT(id, 0, &type, &v32, &master, text, sizeof text);
            FILEVALUEEXT(name, 0, &type, &v32, &detail, shown, sizeof shown);
            ++out->masters;
            if (uint16_t k = FILEKEYVALUEEXT(dix, QXFILE_REAL, 0, master, nullptr, &key_length, key, sizeof key)) {
                out->note = "key: message " + std::to_string(k);
                ok = false;
                break;
            }
            int seen = 0;
            for (uint16_t f = FILEREADEXT(d, dix, key_length, key, 0); f == 0 && seen < rows;
                 f = FILEREAD(d, dix, nullptr, kNext)) {
                FILEVALUEEXT(mid, 0, &type, &v32, &detail, text, sizeof text);
                if (detail != master) break;
                FILEVALUEEXT(item, 0, &type, &v32, &detail, shown, sizeof shown);
                ++seen;
            }
            out->rows += uint64_t(seen);
        }
        out->seconds = cpu_now() - start;
    }
    if (d != QXFILE_NONE) FILECLOSEFILE(d);
    if (m != QXFILE_NONE) FILECLOSEFILE(m);
    if (s != QXFILE_NONE) FILETERM(s);
    return ok;
}

bool fill(const std::string& folder, uint32_t masters, int rows, std::string* note) {
    uintptr_t s = QXFILE_NONE, m = QXFILE_NONE, d = QXFILE_NONE;
    uintptr_t id = 0, name = 0, mid = 0, seq = 0, item = 0;
    uint16_t e = FILEINIT(0, 0, "NAVFILL", 0, 2048, 64, &s);
    const char* step = "FILEINIT";
    auto next = [&](const char* what, uint16_t r) {
        if (!e) {
            e = r;
            step = what;
        }
    };
    const uint16_t share = QXFILE_SHARE_WRITE | QXFILE_SHARE_EXCLUSIVE;
    if (!e) next("open MAST", FILEOPENFILE(s, dos_path(folder + "/MAST.QXF").c_str(), share, &m));
    if (!e) next("open DET", FILEOPENFILE(s, dos_path(folder + "/DET.QXF").c_str(), share, &d));
    if (!e) next("fields", FILENUMFIELD(m, 0, &id) | FILENUMFIELD(m, 1, &name) | FILENUMFIELD(d, 0, &mid) |
                               FILENUMFIELD(d, 1, &seq) | FILENUMFIELD(d, 2, &item));
    for (uint32_t i = 1; !e && i <= masters; ++i) {
        const std::string n = "Master " + std::to_string(i);
        next("master", FILENEW(m) | FILEASSIGNEXT(id, 0, QXFILE_REAL, 0, double(i), nullptr) |
                           FILEASSIGNEXT(name, 0, QXFILE_TEXT, 0, 0, n.c_str()));
        if (!e) next("store master", FILEWRITE(m, 0));
        for (int r = 0; !e && r < rows; ++r) {
            const std::string t = "Item " + std::to_string(r);
            next("detail", FILENEW(d) | FILEASSIGNEXT(mid, 0, QXFILE_REAL, 0, double(i), nullptr) |
                               FILEASSIGNEXT(seq, 0, QXFILE_REAL, 0, double(r), nullptr) |
                               FILEASSIGNEXT(item, 0, QXFILE_TEXT, 0, 0, t.c_str()));
            if (!e) next("store detail", FILEWRITE(d, 0));
        }
    }
    if (e) *note = std::string(step) + ": message " + std::to_string(e);
    if (d != QXFILE_NONE) FILECLOSEFILE(d);
    if (m != QXFILE_NONE) FILECLOSEFILE(m);
    if (s != QXFILE_NONE) FILETERM(s);
    return e == 0;
}

}  // namespace navbench
