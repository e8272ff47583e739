// Database files of random definitions, written through the named interface
// as an outside program writes them. The input is read as a little program:
// first the definition (field types and widths, a first text field of any
// width up to 4000, indexes), then operations (store a new record, read by
// position or key through an index or in storage order, change the current
// record, remove it, close and open the file again). A model of the records
// follows every operation; at the end the file must hold exactly the model's
// records, every index must hold each of them in key order, and the file must
// check whole. A difference aborts, so it is a finding.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

constexpr uint16_t kShare = QXFILE_SHARE_WRITE | QXFILE_SHARE_DELETE;
constexpr uint16_t kExclusive = kShare | QXFILE_SHARE_EXCLUSIVE | QXFILE_SHARE_DENYWRITE;
constexpr uint16_t kLock = 0x100;
constexpr size_t kMaxOps = 40;
constexpr size_t kMaxFields = 6;

struct World {
    fs::path dir;
    std::string data;  // the data file's DOS name
    World() {
        dir = private_folder("qxfuzzr");
        const std::string segment = "qxfuzz-records-" + std::to_string(getpid());
        setenv("QX_LOCK_SEGMENT", segment.c_str(), 1);
        qxplat::dos_commit_to_disk(false);
        data = "Z:" + (dir / "RECS.QXF").string();
        for (char& c : data)
            if (c == '/') c = '\\';
    }
    ~World() {
        std::error_code ec;
        fs::remove_all(dir, ec);
        qxlock::remove_segment(qxlock::segment_name());
    }
    void clear() {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    }
};

World& world() {
    static World w;
    return w;
}

// The input, byte by byte; zeros once it is used up.
struct Input {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool more() const { return at < n; }
    uint8_t u8() { return at < n ? p[at++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    int32_t i32() { return int32_t(uint32_t(u16()) | uint32_t(u16()) << 16); }
};

[[noreturn]] void finding(const char* what, long a = 0, long b = 0) {
    std::fprintf(stderr, "records: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

enum Kind { kText, kReal, kInt16, kInt32, kDate, kTime };

struct Field {
    Kind kind;
    uint16_t width = 0;     // text: characters of an element
    uint16_t elements = 1;  // text: elements
    bool indexed = false;
    uint16_t type() const {
        static const uint16_t types[] = {QXFILE_TEXT, QXFILE_REAL, QXFILE_INT16,
                                         QXFILE_INT32, QXFILE_DATE, QXFILE_TIME};
        return types[kind];
    }
};

// A value of one field: texts per element, or a number.
struct Value {
    std::vector<std::string> texts;
    int32_t i = 0;
    double real = 0;
    bool empty = true;
    bool operator==(const Value& o) const {
        if (empty || o.empty) return empty == o.empty;
        return texts == o.texts && i == o.i && real == o.real;
    }
};

// The record's serial number (the model's key) is a last field of its own.
using Record = std::vector<Value>;

struct Run {
    World& w;
    Input& in;
    uintptr_t session = QXFILE_NONE;
    uintptr_t file = QXFILE_NONE;
    std::vector<Field> fields;
    std::vector<uintptr_t> handles;                // the fields', then the serial's
    std::vector<std::pair<uintptr_t, size_t>> indexes;  // index, its field's number
    std::map<int32_t, Record> model;
    int32_t next_serial = 1;
    int32_t current = 0;  // the serial of the current record when it is stored
    bool shared = false;  // open for other users too: records are locked to change
    bool locked = false;  // the current record is locked
    Record image;         // the current record's values, as the program gave them

    Run(World& world, Input& input) : w(world), in(input) {}

    uintptr_t serial_field() const { return handles.back(); }

    // A definition line of field i.
    std::string definition(size_t i, const Field& f) const {
        const std::string name = "F" + std::to_string(i);
        switch (f.kind) {
        case kText:
            return name + ";TXT;" + std::to_string(f.width) + (f.elements > 1 ? " M" + std::to_string(f.elements) : "") +
                   ";" + std::to_string(i) + ";0";
        case kReal: return name + ";NUM;999999.99;" + std::to_string(i) + ";0";
        case kInt16: return name + ";NMI;-99999.;" + std::to_string(i) + ";0";
        case kInt32: return name + ";NML;-0000000000.;" + std::to_string(i) + ";0";
        case kDate: return name + ";DAT;dd/mm/yy;" + std::to_string(i) + ";0";
        case kTime: return name + ";TIM;;" + std::to_string(i) + ";0";
        }
        return {};
    }

    void define() {
        const size_t count = 1 + in.u8() % kMaxFields;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t b = in.u8();
            Field f{};
            // The first field is a text more often than not, of any width.
            f.kind = i == 0 && (b & 0x80) == 0 ? kText : Kind(b % 6);
            if (f.kind == kText) {
                const uint16_t w = in.u16();
                if (i == 0 || (b & 0x40)) {
                    f.width = uint16_t(1 + w % 4000);
                } else {
                    f.width = uint16_t(1 + w % 300);
                }
                if ((b & 0x30) == 0x30) {
                    f.elements = uint16_t(2 + in.u8() % 6);
                    // The definition cuts the width so the elements fit 4000.
                    if (uint32_t(f.width) * f.elements > 4000) f.width = uint16_t(4000 / f.elements);
                }
            }
            f.indexed = (b & 0x08) != 0;
            fields.push_back(f);
        }
    }

    uint16_t make() {
        if (uint16_t e = FILECREATEFILE(session, w.data.c_str(), in.u8() & 1, definition(0, fields[0]).c_str(), nullptr,
                                        nullptr, nullptr, nullptr, &file))
            return e;
        uintptr_t h = QXFILE_NONE;
        if (FILENUMFIELD(file, 0, &h)) finding("first field");
        handles.push_back(h);
        for (size_t i = 1; i < fields.size(); ++i) {
            if (uint16_t e = FILEADDFIELD(file, definition(i, fields[i]).c_str(), nullptr, nullptr, nullptr, nullptr, &h))
                finding("a field of a sound definition refused", long(i), e);
            handles.push_back(h);
        }
        if (uint16_t e =
                FILEADDFIELD(file, "SERIAL;NML;-0000000000.;40;0", nullptr, nullptr, nullptr, nullptr, &h))
            finding("serial field", e);
        handles.push_back(h);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!fields[i].indexed) continue;
            uintptr_t x = QXFILE_NONE;
            if (uint16_t e = FILEADDINDEX(handles[i], &x)) finding("index refused", long(i), e);
        }
        if (uint16_t e = FILESAVEDEF(file)) finding("definition not saved", e);
        find_indexes();
        return 0;
    }

    // The index handles and their fields, after making or opening.
    void find_indexes() {
        indexes.clear();
        uint32_t n = 0;
        FILECOUNTINDEXES(file, &n);
        for (uint32_t k = 0; k < n; ++k) {
            uintptr_t x = QXFILE_NONE, f = QXFILE_NONE;
            if (FILENUMINDEX(file, k, &x) || FILEINDEXFIELD(x, &f)) finding("index lost", long(k));
            const auto at = std::find(handles.begin(), handles.end(), f);
            if (at == handles.end()) finding("index on no field", long(k));
            indexes.emplace_back(x, size_t(at - handles.begin()));
        }
    }

    void reopen() {
        if (uint16_t e = FILECLOSEFILE(file)) finding("close", e);
        file = QXFILE_NONE;
        shared = in.u8() & 1;
        if (uint16_t e = FILEOPENFILE(session, w.data.c_str(), shared ? kShare : kExclusive, &file))
            finding("open again", e);
        locked = false;
        handles.clear();
        for (uint32_t i = 0; i <= fields.size(); ++i) {
            uintptr_t h = QXFILE_NONE;
            if (FILENUMFIELD(file, i, &h)) finding("field after opening", long(i));
            handles.push_back(h);
        }
        find_indexes();
        note_current();
    }

    // A text: letters, digits and blanks (never at the end, which storing
    // drops), n characters.
    std::string text(size_t n) {
        std::string t(n, ' ');
        const uint8_t seed = in.u8();
        for (size_t k = 0; k < n; ++k) {
            const uint32_t v = uint32_t(seed + k * 7 + k / 13);
            t[k] = (v % 11 == 0 && k + 1 < n && k > 0) ? ' ' : char(v % 3 ? 'a' + v % 26 : '0' + v % 10);
        }
        return t;
    }

    // Whether a text array's elements and the tabs between them (up to its
    // last element with a value) pass the 4000 characters a record keeps:
    // such a record is refused with 47, never cut.
    static bool too_long(const std::vector<std::string>& texts) {
        size_t joined = 0, last = 0;
        for (size_t k = 0; k < texts.size(); ++k) {
            joined += texts[k].size();
            if (!texts[k].empty()) last = k;
        }
        return joined + last > 4000;
    }

    bool too_long(const Record& r) const {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].kind == kText && fields[i].elements > 1 && too_long(r[i].texts)) return true;
        return false;
    }

    // Gives field i a value from the input; the model's value changes when
    // the field took it.
    void assign(size_t i, Value& v) {
        const Field& f = fields[i];
        const uintptr_t h = handles[i];
        const uint8_t how = in.u8();
        if (f.kind == kText) {
            if (v.texts.size() != f.elements) v.texts.assign(f.elements, "");
            const uint16_t el = uint16_t(how % f.elements);
            // Lengths up to the width and one past it; around 1024 too.
            size_t n;
            switch (how >> 5) {
            case 0: n = 0; break;
            case 1: n = f.width; break;
            case 2: n = size_t(f.width) + 1; break;
            case 3: n = std::min<size_t>(f.width, 1023 + (how & 3)); break;
            default: n = in.u16() % (size_t(f.width) + 2); break;
            }
            const std::string t = text(n);
            const uint16_t e = FILEASSIGNEXT(h, el, QXFILE_TEXT, 0, 0, t.c_str());
            if (n > f.width) {
                if (e != 47) finding("a text past the width taken", long(n), e);
                return;
            }
            if (e) finding("a text within the width refused", long(n), e);
            v.texts[el] = t;
            v.empty = std::all_of(v.texts.begin(), v.texts.end(), [](const std::string& s) { return s.empty(); });
            return;
        }
        Value nv;
        nv.empty = false;
        switch (f.kind) {
        case kReal: nv.real = double(in.i32()) / 100.0; break;
        case kInt16: nv.i = int16_t(in.u16()); break;
        case kDate: nv.i = int32_t(in.u16()) + 700000; break;
        case kTime: nv.i = int32_t(uint32_t(in.i32()) % 86400000u); break;
        default: nv.i = in.i32(); break;
        }
        if (uint16_t e = FILEASSIGNEXT(h, 0, f.type(), nv.i, nv.real, nullptr)) finding("a number refused", long(i), e);
        v = nv;
    }

    // The current record's value of field i.
    Value value(size_t i) {
        const Field& f = fields[i];
        Value v;
        uint16_t type = 0;
        int32_t i32 = 0;
        double real = 0;
        static char buf[4100];
        if (f.kind == kText) {
            v.texts.assign(f.elements, "");
            for (uint16_t el = 0; el < f.elements; ++el) {
                buf[0] = 0;
                if (uint16_t e = FILEVALUEEXT(handles[i], el, &type, &i32, &real, buf, sizeof buf))
                    finding("a text not read", long(i), e);
                if (!(type & QXFILE_NOVALUE)) v.texts[el] = buf;
            }
            v.empty = std::all_of(v.texts.begin(), v.texts.end(), [](const std::string& s) { return s.empty(); });
            return v;
        }
        if (uint16_t e = FILEVALUEEXT(handles[i], 0, &type, &i32, &real, buf, sizeof buf))
            finding("a number not read", long(i), e);
        v.empty = (type & QXFILE_NOVALUE) != 0;
        if (!v.empty) {
            v.i = f.kind == kReal ? 0 : i32;
            v.real = f.kind == kReal ? real : 0;
        }
        return v;
    }

    static std::string describe(const Value& v) {
        if (v.empty) return "(empty)";
        std::string d;
        for (const std::string& t : v.texts) d += "[" + std::to_string(t.size()) + ": " + t.substr(0, 40) + "] ";
        return d + std::to_string(v.i) + " " + std::to_string(v.real);
    }

    int32_t serial() {
        uint16_t type = 0;
        int32_t i32 = 0;
        double real = 0;
        char buf[4];
        if (FILEVALUEEXT(serial_field(), 0, &type, &i32, &real, buf, sizeof buf)) finding("serial not read");
        return (type & QXFILE_NOVALUE) ? 0 : i32;
    }

    // The current record's values against the image the model has of it.
    void compare(const Record& want, int32_t s) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const Value got = value(i);
            if (!(got == want[i])) {
                std::fprintf(stderr, "stored: %s\nread:   %s\n", describe(want[i]).c_str(), describe(got).c_str());
                finding("a value read is not the one stored", s, long(i));
            }
        }
    }

    // After a read: the record must be the model's, as stored.
    void check_current() {
        const int32_t s = serial();
        const auto it = model.find(s);
        if (it == model.end()) finding("a record read that is not stored", s);
        image = it->second;
        compare(image, s);
        current = s;
    }

    void note_current() {
        const int32_t s = serial();
        current = model.count(s) ? s : 0;
        if (current) check_current();
    }

    void store_new() {
        if (uint16_t e = FILENEW(file)) finding("new record", e);
        current = 0;
        Record r(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) assign(i, r[i]);
        const int32_t s = next_serial++;
        if (FILEASSIGNEXT(serial_field(), 0, QXFILE_INT32, s, 0, nullptr)) finding("serial");
        const uint16_t keep = in.u8() & 1;
        if (too_long(r)) {
            if (uint16_t e = FILEWRITE(file, keep); e != 47) finding("an array past 4000 characters taken", s, e);
            current = 0;
            return;
        }
        if (uint16_t e = FILEWRITE(file, keep)) finding("a new record not stored", s, e);
        model[s] = r;
        image = r;
        current = s;
        locked = shared && keep;
        compare(image, s);
    }

    void change() {
        if (!current) return;
        if (shared && !locked) {
            // A record others may change is written only under its lock.
            if (uint16_t e = FILEWRITE(file, 0); e != 177) finding("a record written without its lock", current, e);
            return;
        }
        const uint8_t which = in.u8();
        for (size_t i = 0; i < fields.size(); ++i)
            if (which & (1u << i)) assign(i, image[i]);
        const uint16_t keep = which >> 7;
        if (too_long(image)) {
            // Refused: the file keeps the record as it was; the image keeps
            // the values given.
            if (uint16_t e = FILEWRITE(file, keep); e != 47)
                finding("an array past 4000 characters taken", current, e);
            compare(image, current);
            return;
        }
        if (uint16_t e = FILEWRITE(file, keep)) finding("a change not stored", current, e);
        model[current] = image;
        locked = shared && keep;
        compare(image, current);
    }

    void remove() {
        if (!current) return;
        if (shared && !locked) {
            if (uint16_t e = FILEDELETE(file); e != 177) finding("a record removed without its lock", current, e);
            return;
        }
        if (uint16_t e = FILEDELETE(file)) finding("a removal refused", current, e);
        model.erase(current);
        current = 0;
        locked = false;
        note_current();
    }

    void read() {
        const uint8_t b = in.u8();
        static const uint16_t codes[] = {1, 2, 4, 8};
        const uint16_t code = codes[b & 3];
        uintptr_t x = QXFILE_NONE;
        if ((b & 4) && !indexes.empty()) x = indexes[(b >> 3) % indexes.size()].first;
        const uint16_t e = FILEREAD(file, x, nullptr, uint16_t(code | (shared ? kLock : 0)));
        locked = false;
        if (e == 0) {
            locked = shared;
            check_current();
        } else if (e == 10) {
            if ((code == 1 || code == 2) && !model.empty()) finding("first or last found nothing", long(model.size()));
            note_current();
        } else {
            finding("a read failed", code, e);
        }
    }

    // A key of a stored record's value looked up through its index.
    void find() {
        if (indexes.empty() || model.empty()) return;
        const uint8_t b = in.u8();
        const auto& [x, fi] = indexes[b % indexes.size()];
        if (fi >= fields.size()) return;
        auto it = model.begin();
        std::advance(it, in.u8() % model.size());
        const Value& v = it->second[fi];
        uint8_t key[128];
        uint16_t len = 0;
        if (key_of(x, fi, v, key, &len)) return;
        const uint16_t e = FILEREADEXT(file, x, len, key, shared ? kLock : 0);
        if (e) finding("a stored key not found", it->first, e);
        locked = shared;
        // The record found has the same key.
        uint8_t got[128];
        uint16_t got_len = 0;
        if (key_of(x, fi, value(fi), got, &got_len)) finding("no key of the record found");
        if (got_len != len || std::memcmp(got, key, len)) finding("a key found another record's", it->first);
        note_current();
    }

    // The key image of a value for an index on field fi; an empty value's
    // is the key of no value.
    uint16_t key_of(uintptr_t x, size_t fi, const Value& v, uint8_t* key, uint16_t* len) {
        const Field& f = fields[fi];
        if (v.empty) {
            key[0] = 0x01;
            key[1] = 0;
            *len = 2;
            return 0;
        }
        if (f.kind == kText)
            return FILEKEYVALUEEXT(x, QXFILE_TEXT, 0, 0, v.texts[0].c_str(), len, key, 128);
        return FILEKEYVALUEEXT(x, f.type(), v.i, v.real, nullptr, len, key, 128);
    }

    // The whole file against the model.
    void check_all() {
        uint8_t info[QXFILE_INFO_SIZE];
        FILEINFOFILE(file, info);
        const uint32_t count = uint32_t(info[0] | info[1] << 8 | info[2] << 16 | uint32_t(info[3]) << 24);
        if (count != model.size()) finding("the record count is not the records'", long(count), long(model.size()));
        std::map<int32_t, int> seen;
        uint16_t e = FILEREAD(file, QXFILE_NONE, nullptr, 1);
        for (; e == 0; e = FILEREAD(file, QXFILE_NONE, nullptr, 4)) {
            check_current();
            if (seen[current]++) finding("a record met twice", current);
        }
        if (e != 10) finding("storage order walk", e);
        if (seen.size() != model.size()) finding("records lost", long(seen.size()), long(model.size()));
        for (const auto& [x, fi] : indexes) {
            size_t n = 0;
            std::vector<uint8_t> last;
            for (e = FILEREAD(file, x, nullptr, 1); e == 0; e = FILEREAD(file, x, nullptr, 4)) {
                ++n;
                if (n > model.size()) finding("an index holds more entries than records", long(n));
                check_current();
                uint8_t key[128];
                uint16_t len = 0;
                if (fi < fields.size() && !key_of(x, fi, value(fi), key, &len)) {
                    std::vector<uint8_t> k(key, key + len);
                    if (!last.empty() && k < last) finding("an index out of key order", long(n));
                    last = k;
                }
            }
            if (e != 10) finding("index walk", e);
            if (n != model.size()) finding("an index does not hold every record", long(n), long(model.size()));
        }
        std::string report;
        if (qx::fe::verify_file(reinterpret_cast<FILEOBJECT*>(~file), &report)) {
            std::fprintf(stderr, "%s\n", report.c_str());
            finding("the file does not check whole");
        }
    }

    void go() {
        define();
        if (FILEINIT(0, 0, "FUZZ", 0, 64, 16, &session)) std::abort();
        if (make() == 0) {
            for (size_t k = 0; k < kMaxOps && in.more(); ++k) {
                switch (in.u8() % 8) {
                case 0:
                case 1: store_new(); break;
                case 2: change(); break;
                case 3: remove(); break;
                case 4:
                case 5: read(); break;
                case 6: find(); break;
                case 7: reopen(); break;
                }
            }
            check_all();
            FILECLOSEFILE(file);
        }
        FILETERM(session);
    }
};

}  // namespace

int record_operations(const uint8_t* data, size_t size) {
    World& w = world();
    w.clear();
    Input in{data, size};
    Run run(w, in);
    run.go();
    return 0;
}

}  // namespace qxfuzz
