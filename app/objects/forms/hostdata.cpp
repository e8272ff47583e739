// The host data of form files: each form, page and object carries its Tag
// and its bound event procedures as a QXOM record (length, tag, version 4,
// flag word, items), written and read field by field through the form
// library's stream routine. Records of the older layout are only read.
//
// Everything read is bounded by the record's own length: an item, a text or
// a name that would reach past it, a binding of another size than 7 bytes,
// a name longer than 15 characters or a binding of a slot that holds no
// event port is refused with 67 and nothing beyond the record is read.
#include <cstring>
#include <string>
#include <vector>

#include "objects/core/eventport.h"
#include "objects/forms/forms.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

namespace {

constexpr uint32_t kTag = 0x51584F4D;  // "QXOM", the Q in the highest byte
constexpr uint16_t kVersion = 4;
constexpr uint16_t kFlags = 1;
constexpr uint16_t kKindTag = 1;
constexpr uint16_t kKindBinding = 2;
constexpr uint16_t kBindingSize = 7;
constexpr uint16_t kLongestName = 15;

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v));
    put16(b, static_cast<uint16_t>(v >> 16));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return get16(p) | (uint32_t(get16(p + 2)) << 16); }

// A reader of at most `left` more bytes of the record.
struct Reader {
    FORMSTREAMPROC proc;
    void* stream;
    uint32_t left;
    uint16_t read(void* buffer, uint32_t count) {
        if (count > left) return msg::kFileDataInWrongFormat;
        while (count) {
            const uint16_t step = static_cast<uint16_t>(std::min<uint32_t>(count, 0x8000));
            if (proc(stream, buffer, step)) return msg::kProblemReadingFile;
            buffer = static_cast<uint8_t*>(buffer) + step;
            count -= step;
            left -= step;
        }
        return 0;
    }
};

// Binds a procedure to the port in the object's slot (a slot beyond the
// class's slots is skipped).
uint16_t bind_slot(OBJECT* object, uint16_t slot, uint16_t mode, uint8_t letter, const char* name) {
    if (!object || slot >= object->desc->slot_count) return 0;
    EVENTPORT* port = OBEVENTPORT(object, slot);
    if (!port) return msg::kFileDataInWrongFormat;
    if (mode > 3 || letter < 'A' || letter > 'D') return msg::kFileDataInWrongFormat;
    if (std::strlen(name) > kLongestName) return msg::kFileDataInWrongFormat;
    port->mode = static_cast<uint8_t>(mode);
    port->priority = static_cast<uint8_t>(letter - 'A');
    std::memset(port->procedure, 0, sizeof port->procedure);
    std::memcpy(port->procedure, name, std::strlen(name));
    return 0;
}

// The older layout: a 16-bit length N and N bytes, six of which are read.
uint16_t read_older(Reader& r, const uint8_t* first, OBJECT* object) {
    const uint16_t n = get16(first);
    if (n < 9) return msg::kFileDataInWrongFormat;
    std::vector<uint8_t> data(n);
    std::memcpy(data.data(), first + 2, 6);
    r.left = n - 6u;
    if (uint16_t err = r.read(data.data() + 6, n - 6u)) return err;
    if (std::memcmp(data.data(), "QXOM", 5) != 0) return 0;
    const uint16_t count = get16(&data[5]);
    if (9u + uint32_t(count) * 7u > n) return msg::kFileDataInWrongFormat;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = &data[9u + i * 7u];
        const uint16_t offset = get16(e + 5);
        if (offset >= n) return msg::kFileDataInWrongFormat;
        const void* end = std::memchr(&data[offset], 0, n - offset);
        if (!end) return msg::kFileDataInWrongFormat;
        if (uint16_t err = bind_slot(object, get16(e), get16(e + 2), e[4], reinterpret_cast<const char*>(&data[offset])))
            return err;
    }
    return 0;
}

}  // namespace

uint16_t read_host_data(FORMSTREAMPROC proc, void* stream, OBJECT* object) {
    uint8_t head[8];
    Reader r{proc, stream, sizeof head};
    if (uint16_t err = r.read(head, sizeof head)) return err;
    if (get32(head + 4) != kTag) return read_older(r, head, object);
    // The length counts the tag already read.
    const uint32_t length = get32(head);
    if (length < 10) return msg::kFileDataInWrongFormat;
    r.left = length - 4;
    uint8_t fields[6];
    if (uint16_t err = r.read(fields, sizeof fields)) return err;
    if (get16(fields + 2) > kFlags) return msg::kThisFileRequiresALaterVersionOfThe;
    if (get16(fields) > kVersion) return msg::kFileDataInWrongFormat;
    const uint16_t count = get16(fields + 4);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t item[4];
        if (uint16_t err = r.read(item, sizeof item)) return err;
        const uint16_t kind = get16(item), n = get16(item + 2);
        if (kind == kKindTag) {
            std::vector<char> text(n + 1u, 0);
            if (uint16_t err = r.read(text.data(), n)) return err;
            if (!n || text[n - 1] != 0) return msg::kFileDataInWrongFormat;
            if (object) object->tag = text.data();
        } else if (kind == kKindBinding) {
            if (n != kBindingSize) return msg::kFileDataInWrongFormat;
            uint8_t b[kBindingSize];
            if (uint16_t err = r.read(b, sizeof b)) return err;
            const uint16_t m = get16(b + 5);
            if (m > kLongestName) return msg::kFileDataInWrongFormat;
            char name[kLongestName + 1] = {};
            if (m) {
                if (uint16_t err = r.read(name, m + 1u)) return err;
                if (name[m] != 0 || std::strlen(name) != m) return msg::kFileDataInWrongFormat;
            }
            if (uint16_t err = bind_slot(object, get16(b), get16(b + 2), b[4], name)) return err;
        } else {
            return msg::kFileDataInWrongFormat;
        }
    }
    // Bytes of the record after its items are passed over.
    uint8_t rest[256];
    while (r.left)
        if (uint16_t err = r.read(rest, std::min<uint32_t>(r.left, sizeof rest))) return err;
    return 0;
}

int16_t write_host_data(FORMSTREAMPROC proc, void* stream, OBJECT* object) {
    if (!object) return -1;
    std::vector<uint8_t> items;
    uint16_t count = 0;
    if (!object->tag.empty()) {
        const std::string& tag = object->tag;
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(tag.size(), 0xFFFE) + 1);
        put16(items, kKindTag);
        put16(items, n);
        items.insert(items.end(), tag.begin(), tag.begin() + (n - 1));
        items.push_back(0);
        ++count;
    }
    for (uint16_t slot = 0; slot < object->slots.size(); ++slot) {
        EVENTPORT* port = OBEVENTPORT(object, slot);
        if (!port || !port->procedure[0]) continue;
        const uint16_t m = static_cast<uint16_t>(strnlen(port->procedure, sizeof port->procedure));
        put16(items, kKindBinding);
        put16(items, kBindingSize);
        put16(items, slot);
        put16(items, port->mode);
        items.push_back(static_cast<uint8_t>('A' + (port->priority & 3)));
        put16(items, m);
        items.insert(items.end(), port->procedure, port->procedure + m);
        items.push_back(0);
        ++count;
    }
    if (!count) return -1;
    std::vector<uint8_t> record;
    put32(record, static_cast<uint32_t>(10 + items.size()));
    put32(record, kTag);
    put16(record, kVersion);
    put16(record, kFlags);
    put16(record, count);
    record.insert(record.end(), items.begin(), items.end());
    for (size_t at = 0; at < record.size();) {
        const uint16_t step = static_cast<uint16_t>(std::min<size_t>(record.size() - at, 0x8000));
        if (proc(stream, record.data() + at, step)) return static_cast<int16_t>(msg::kProblemWritingFile);
        at += step;
    }
    return 0;
}

extern "C" int16_t OBFORMHOSTDATA(FORMSTREAMPROC proc, void* stream, FORMHEAD* record, uint16_t operation,
                                  uint32_t) {
    if (!proc) return static_cast<int16_t>(msg::kInvalidParameter);
    OBJECT* object = OBOFRECORD(record);
    if (operation == 1) return write_host_data(proc, stream, object);
    if (operation == 2) return static_cast<int16_t>(read_host_data(proc, stream, object));
    return static_cast<int16_t>(msg::kInvalidParameter);
}

}  // namespace qx::objects::forms
