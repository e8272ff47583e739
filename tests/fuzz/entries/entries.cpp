// Readers of the file engine driven by one input each. The input becomes a
// file in a private folder of the process; the engine reads it through its
// own DOS layer as it reads any file.
#include "entries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qx/fe_storage.h"
#include "qx/fileengine.h"

namespace qxfuzz {
namespace {

// One per process through world(). It holds the folder as a host path and as a DOS path, and one
// engine session shared by every entry below.
struct World {
    std::string host;  // private folder, ending in '/'
    std::string dos;   // the same folder as a DOS path
    FILESESSION* session = nullptr;

    World() {
        host = private_folder("qxfuzz") + "/";
        // For example, /tmp/qxfuzzAb12cd/ becomes Z:\tmp\qxfuzzAb12cd\.
        dos = "Z:" + host;
        for (char& c : dos)
            if (c == '/') c = '\\';
        if (qx::fe::session_create(&session)) std::abort();
        qx::fe::set_password_hash_limits(0, 0);
    }
    ~World() {
        // Removes the three names the entries write; the folder itself goes only if nothing else
        // is left in it.
        for (const char* n : {"FUZZ.QXD", "FUZZ.QXF", "FUZZ.1"}) std::remove((host + n).c_str());
        std::remove(host.c_str());
        qx::fe::session_destroy(session);
    }
    void write(const char* name, const uint8_t* data, size_t size) {
        FILE* f = std::fopen((host + name).c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    FILEOBJECT* object() {
        FILEOBJECT* f = nullptr;
        // Every entry needs this object, so failing to make it aborts.
        if (FILENEWOBJ(session, (dos + "FUZZ.QXF").c_str(), nullptr, nullptr, 0, nullptr, &f, 0)) std::abort();
        return f;
    }
};

World& world() {
    static World w;
    return w;
}

// Frees a file object whatever state the reader left it in.
void release(FILEOBJECT* f) {
    // Aborts if the free still fails.
    f->state = FS_NAMED;
    if (FILEFREEOBJ(f)) std::abort();
}

// A record layout of every stored kind: texts, an array of texts, numbers.
struct Layout {
    std::vector<uint8_t> image;
    void add(FILEOBJECT* file, const char* name, uint16_t type, uint16_t len, uint8_t count,
             std::vector<FIELDREC*>& out) {
        FIELDREC* f = nullptr;
        if (FILENEWFIELD(file, name, &f)) std::abort();
        f->attr = type;
        f->format.text.length = len;
        f->format.text.count = count;
        // Text takes (len + 1) × max(count, 1) + 1 with the low bit cleared. NAME (20, 0) gives 22
        // and CODES (5, 3) gives 19, which becomes 18. REAL takes 8, INT16 takes 2 and anything
        // else takes 4.
        if (type == FA_TEXT)
            f->storage_size = uint16_t((((len + 1) * (count > 1 ? count : 1)) + 1) & ~1);
        else
            f->storage_size = type == FA_REAL ? 8 : type == FA_INT16 ? 2 : 4;
        out.push_back(f);
    }
    // Each field takes two bytes before its value. For data_file's fields that is 24, 20, 10, 4
    // and 6 bytes: a 64-byte image with values at 2, 26, 46, 56 and 60. The pointers stay valid
    // only while image is not reassigned and the Layout lives.
    void place(std::vector<FIELDREC*>& fields) {
        size_t size = 0;
        for (FIELDREC* f : fields) size += 2 + f->storage_size;
        image.assign(size, 0);
        size_t off = 0;
        for (FIELDREC* f : fields) {
            f->value = image.data() + off + 2;
            off += 2 + f->storage_size;
        }
    }
};

}  // namespace

std::string private_folder(const char* stem) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place, so it needs a
    // writable buffer; failure aborts.
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    return buf.data();
}

int definition_file(const uint8_t* data, size_t size) {
    World& w = world();
    w.write("FUZZ.QXD", data, size);
    // An empty data file.
    w.write("FUZZ.QXF", nullptr, 0);  // the reader wants its data file
    FILEOBJECT* f = w.object();
    FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr);
    // The definition is freed only if reading moved the object out of FS_NAMED.
    if (f->state != FS_NAMED) FILEFREEDEF(f, FILEREMOVEFIELD, FILEDROPINDEX, FILEFREEFIELDREF, nullptr);
    release(f);
    // The session's error text is cleared so the next input starts without it.
    w.session->error_text[0] = 0;
    return 0;
}

int data_file(const uint8_t* data, size_t size) {
    World& w = world();
    w.write("FUZZ.QXF", data, size);
    if (!qx::fe::session_cache(w.session)) std::abort();
    FILEOBJECT* f = w.object();
    // The definition is made by hand rather than read, so only the data file comes from the input.
    f->state = FS_DEFINED;
    f->share = SH_WRITE | SH_EXCLUSIVE;
    std::vector<FIELDREC*> fields;
    Layout l;
    l.add(f, "NAME", FA_TEXT, 20, 0, fields);
    l.add(f, "CODES", FA_TEXT, 5, 3, fields);
    l.add(f, "PRICE", FA_REAL, 0, 0, fields);
    l.add(f, "COUNT", FA_INT16, 0, 0, fields);
    l.add(f, "KEY", FA_INT32, 0, 0, fields);
    l.place(fields);
    if (FILEDATAATTACH(f) == 0) {
        int32_t id = 0;
        int n = 0;
        // At most 256 records are visited, each read by both read_record_with calls.
        for (uint16_t e = qx::fe::data_scan(f, 0, 1, &id); e == 0 && n < 256;
             e = qx::fe::data_scan(f, id, 4, &id), ++n) {
            qx::fe::read_record_with(f, id, 16);
            qx::fe::read_record_with(f, id, 386);
        }
        // Records asked for by number, valid or not.
        for (int32_t r : {1, 2, 3, 0x7FFF, -1}) qx::fe::data_read_record(f, r);
        FILEDATADETACH(f);
    }
    FILEDATACLOSE(f);
    release(f);
    qx::fe::session_cache_free(w.session);
    w.session->error_text[0] = 0;
    return 0;
}

int index_file(const uint8_t* data, size_t size) {
    World& w = world();
    // The first byte chooses the data file's version the index belongs to.
    uint16_t version = size ? uint16_t(data[0] % 6) : 5;
    if (size) {
        ++data;
        --size;
    }
    w.write("FUZZ.1", data, size);
    if (!qx::fe::session_cache(w.session)) std::abort();
    FILEOBJECT* f = w.object();
    f->share = SH_WRITE | SH_EXCLUSIVE;
    INDEXREC* ix = nullptr;
    if (FILENEWINDEX(f, "IX", &ix)) std::abort();
    ix->number = 1;
    INDEXCURSOR* c = nullptr;
    auto* ctx = reinterpret_cast<FEDRIVERCTX*>(&f->driver_context);
    if (FILEIDXOPEN(ctx, ix, version, 0, nullptr, &c) == 0) {
        int n = 0;
        // Each direction is capped at 512 moves so a looping index still ends.
        for (uint16_t e = FILEIDXMOVE(c, IDXMOVE_FIRST); e == 0 && n < 512; e = FILEIDXMOVE(c, IDXMOVE_NEXT)) ++n;
        n = 0;
        for (uint16_t e = FILEIDXMOVE(c, IDXMOVE_LAST); e == 0 && n < 512; e = FILEIDXMOVE(c, IDXMOVE_PREV)) ++n;
        // The three keys include an empty text; each is looked up, then followed to the next key.
        for (const char* t : {"", "M", "ZZZZ"}) {
            uint8_t b[KEYIMAGE_MAX];
            KEYIMAGE k{0, b};
            qx::fe::key_image(FA_TEXT, 5, t, &k);
            FILEIDXFIND(c, &k, 0, 0);
            FILEIDXMOVE(c, IDXMOVE_NEXTKEY);
        }
        FILEIDXCLOSE(c);
    }
    release(f);
    qx::fe::session_cache_free(w.session);
    w.session->error_text[0] = 0;
    return 0;
}

}  // namespace qxfuzz
