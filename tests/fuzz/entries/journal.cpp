// The change journal as the engine meets it when a data file is opened: a
// small database with two indexes is made once; each input becomes the
// journal beside a fresh copy of it, which is then opened (the journal played
// back or refused), checked whole and closed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "entries.h"
#include "qx/fe_verify.h"
#include "qx/fileengine.h"
#include "qx/lock.h"
#include "qxfile.h"
#include "qxplat/dos.h"

namespace qxfuzz {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kShared = QXFILE_SHARE_WRITE | QXFILE_SHARE_DELETE;
constexpr uint16_t kExclusive = kShared | QXFILE_SHARE_EXCLUSIVE | QXFILE_SHARE_DENYWRITE;

std::string dos_name(const fs::path& p) {
    std::string n = "Z:" + p.string();
    for (char& c : n)
        if (c == '/') c = '\\';
    return n;
}

uint32_t crc32_of(uint32_t crc, const uint8_t* p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

struct World {
    fs::path dir;
    std::string data;                            // the data file's DOS name
    std::map<std::string, std::string> pristine;  // the files as made
    World() {
        dir = private_folder("qxfuzzj");
        const std::string segment = "qxfuzz-journal-" + std::to_string(getpid());
        setenv("QX_LOCK_SEGMENT", segment.c_str(), 1);
        // What a process wrote the host keeps: nothing is asked of the disk.
        qxplat::dos_commit_to_disk(false);
        data = dos_name(dir / "PEOPLE.QXF");
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, who = 0, seq = 0, note = 0, x = 0;
        if (FILEINIT(0, 0, "MAKE", 0, 32, 16, &s) ||
            FILECREATEFILE(s, data.c_str(), 0, "WHO;TXT;10;0;0", nullptr, nullptr, nullptr, nullptr, &f))
            std::abort();
        FILENUMFIELD(f, 0, &who);
        if (FILEADDFIELD(f, "SEQNO;NML;-0000000000.;1;0", nullptr, nullptr, nullptr, nullptr, &seq) ||
            FILEADDFIELD(f, "NOTE;TXT;250;2;0", nullptr, nullptr, nullptr, nullptr, &note) ||
            FILEADDINDEX(who, &x) || FILEADDINDEX(seq, &x) || FILESAVEDEF(f))
            std::abort();
        for (int k = 0; k < 60; ++k) {
            const std::string name = "w" + std::to_string(k * 7919 % 1000);
            const std::string text(size_t(k * 37 % 200), char('a' + k % 26));
            if (FILENEW(f) || FILESTRINGASSIGN(who, 0, name.c_str()) ||
                FILEASSIGNEXT(seq, 0, QXFILE_INT32, k, 0, nullptr) || FILESTRINGASSIGN(note, 0, text.c_str()) ||
                FILEWRITE(f, 0))
                std::abort();
        }
        if (FILECLOSEFILE(f) || FILETERM(s)) std::abort();
        for (const auto& e : fs::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            pristine[e.path().filename().string()] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    ~World() {
        std::error_code ec;
        fs::remove_all(dir, ec);
        qxlock::remove_segment(qxlock::segment_name());
    }
    void restore() {
        for (const auto& e : fs::directory_iterator(dir))
            if (!pristine.count(e.path().filename().string())) fs::remove(e.path());
        for (const auto& [name, bytes] : pristine) std::ofstream(dir / name, std::ios::binary) << bytes;
    }
};

World& world() {
    static World w;
    return w;
}

}  // namespace

int journal_file(const uint8_t* data, size_t size) {
    World& w = world();
    w.restore();
    // The first byte: bit 0 seals each entry with its right check (so the
    // input reaches the play-back), bit 1 opens the file shared.
    const uint8_t mode = size ? data[0] : 0;
    std::vector<uint8_t> j(data + (size ? 1 : 0), data + size);
    if ((mode & 1) && j.size() >= 16) {
        const uint8_t* nonce = j.data() + 8;
        size_t at = 16;
        while (at + 3 <= j.size()) {
            const uint8_t kind = j[at];
            size_t body = kind == 1 ? 7 : kind == 2 ? 9 : 0;
            if (!body || at + body > j.size()) break;
            if (kind == 2) body += size_t(j[at + 7] | j[at + 8] << 8);
            if (at + body + 4 > j.size()) break;
            const uint32_t check = crc32_of(crc32_of(0, nonce, 4), j.data() + at, body);
            for (int k = 0; k < 4; ++k) j[at + body + size_t(k)] = uint8_t(check >> (8 * k));
            at += body + 4;
        }
    }
    std::ofstream(w.dir / "PEOPLE.QXJ", std::ios::binary)
        .write(reinterpret_cast<const char*>(j.data()), std::streamsize(j.size()));
    uintptr_t s = QXFILE_NONE, f = QXFILE_NONE;
    if (FILEINIT(0, 0, "FUZZ", 0, 32, 16, &s)) std::abort();
    if (FILEOPENFILE(s, w.data.c_str(), (mode & 2) ? kShared : kExclusive, &f) == 0) {
        std::string report;
        qx::fe::verify_file(reinterpret_cast<FILEOBJECT*>(~f), &report);
        FILECLOSEFILE(f);
    }
    FILETERM(s);
    return 0;
}

}  // namespace qxfuzz
